#include "store.h"

#include <filesystem>

namespace stockhand::bench {

bool Store::Create(const std::string& dir) {
  Close();
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  dir_ = dir;
  durable_ = false;
  return CreateFiles();
}

std::vector<std::string> Store::Files() const {
  std::vector<std::string> files;
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator(dir_, ec))
    if (entry.is_regular_file()) files.push_back(entry.path().string());
  return files;
}

}  // namespace stockhand::bench
