#include "argument_names.h"

namespace kalvoro::cli {

std::string SystemFullPath(const std::string& name) { return name; }

}  // namespace kalvoro::cli
