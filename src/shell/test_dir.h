// A temporary directory of its own for one test (or one benchmark run), made with mkdtemp under
// TMPDIR (or /tmp) so that two runs at once never share one, and removed with everything in it
// when the test ends.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <string>

namespace stockhand {

class TestDir {
 public:
  // "<prefix>-XXXXXX"; path() is empty when none could be made.
  explicit TestDir(const std::string& prefix = "stockhand") {
    std::string pattern = (std::filesystem::temp_directory_path() / (prefix + "-XXXXXX")).string();
    char* made = mkdtemp(pattern.data());
    if (made != nullptr) path_ = made;
  }
  ~TestDir() {
    std::error_code ignored;
    if (!path_.empty()) std::filesystem::remove_all(path_, ignored);
  }
  TestDir(const TestDir&) = delete;
  TestDir& operator=(const TestDir&) = delete;

  const std::string& path() const { return path_; }
  std::string Path(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

}  // namespace stockhand
