// Where the data files are: a name in a directory, or in the current directory.
#pragma once

#include <string>
#include <string_view>

namespace stockhand {

// `name` inside `directory`; an empty directory means the current directory (the bare name).
inline std::string DataPath(std::string_view directory, std::string_view name) {
  if (directory.empty()) return std::string(name);
  std::string path(directory);
  if (path.back() != '/') path += '/';
  return path + std::string(name);
}

}  // namespace stockhand
