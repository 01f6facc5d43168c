/*
 * Both functions pass the given name through, with no failure text.
 */
#include "argument_names.h"

namespace kalvoro::cli {

std::string SystemFullPath(const std::string& name) { return name; }

std::vector<ListedName> ExpandWildcards(const std::string& argument) { return {{argument, ""}}; }

}  // namespace kalvoro::cli
