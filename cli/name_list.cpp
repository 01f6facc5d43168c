#include "name_list.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <stdexcept>

namespace kalvoro::cli {

std::vector<ListedName> ReadNameList(const std::string& list, char separator) {
  const bool standard_input = list == "-";
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> owned(standard_input ? nullptr : OpenNameListFile(list),
                                                        &std::fclose);
  std::FILE* stream = standard_input ? stdin : owned.get();
  if (stream == nullptr) throw std::runtime_error(std::strerror(errno));
  // The whole list is read first: whether it is UTF-8 shows only at its end.
  std::string bytes;
  char buffer[65536];
  for (std::size_t read; (read = std::fread(buffer, 1, sizeof buffer, stream)) > 0;) bytes.append(buffer, read);
  if (std::ferror(stream)) throw std::runtime_error(std::strerror(errno));
  return SplitNameList(bytes, separator, &ReadLegacyName);
}

}  // namespace kalvoro::cli
