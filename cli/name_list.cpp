#include "name_list.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <stdexcept>

namespace kalvoro::cli {

std::vector<std::string> ReadNameList(const std::string& list, char separator) {
  const bool standard_input = list == "-";
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> owned(standard_input ? nullptr : std::fopen(list.c_str(), "rb"),
                                                        &std::fclose);
  std::FILE* stream = standard_input ? stdin : owned.get();
  if (stream == nullptr) throw std::runtime_error(std::strerror(errno));
  std::vector<std::string> names;
  std::string name;
  for (int c = std::getc(stream); c != EOF; c = std::getc(stream)) {
    if (static_cast<char>(c) != separator) {
      name += static_cast<char>(c);
    } else if (!name.empty()) {
      names.push_back(std::move(name));
      name.clear();
    }
  }
  if (std::ferror(stream)) throw std::runtime_error(std::strerror(errno));
  if (!name.empty()) names.push_back(std::move(name));
  return names;
}

}  // namespace kalvoro::cli
