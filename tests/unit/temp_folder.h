// A fresh host directory that a test works in: it is the current directory for the
// test's length, and no BRAQ_DRIVE_ variable of the caller's environment leaks in.
#pragma once

#include <gtest/gtest.h>
#include <limits.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "host/files.h"
#include "host/run_end.h"

namespace braq {

class TempFolderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (char drive = 'A'; drive <= 'Z'; ++drive) {
      const std::string name = std::string("BRAQ_DRIVE_") + drive;
      const char* value = std::getenv(name.c_str());
      savedDrives_.emplace_back(name, value ? std::optional<std::string>(value) : std::nullopt);
      unsetenv(name.c_str());
    }
    char pattern[] = "/tmp/braq-unit-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    char resolved[PATH_MAX];
    ASSERT_NE(realpath(pattern, resolved), nullptr);
    root_ = resolved;
    savedDirectory_ = std::filesystem::current_path();
    ASSERT_EQ(chdir(root_.c_str()), 0);
  }

  void TearDown() override {
    CloseAllFiles();
    std::filesystem::current_path(savedDirectory_);
    for (const auto& [name, value] : savedDrives_) {
      if (value) {
        setenv(name.c_str(), value->c_str(), 1);
      } else {
        unsetenv(name.c_str());
      }
    }
    std::error_code ignored;
    std::filesystem::remove_all(root_, ignored);
  }

  std::string Host(const std::string& relative) const { return root_ + "/" + relative; }

  void MakeFile(const std::string& relative, const std::string& bytes = "") const {
    std::filesystem::create_directories(std::filesystem::path(Host(relative)).parent_path());
    std::ofstream(Host(relative), std::ios::binary) << bytes;
  }

  void MakeDirectory(const std::string& relative) const {
    std::filesystem::create_directories(Host(relative));
  }

  void MakeLink(const std::string& relative, const std::string& target) const {
    ASSERT_EQ(symlink(target.c_str(), Host(relative).c_str()), 0);
  }

  void MakeReadOnly(const std::string& relative) const {
    ASSERT_EQ(chmod(Host(relative).c_str(), 0444), 0);
  }

  void EnterDirectory(const std::string& relative) const {
    ASSERT_EQ(chdir(Host(relative).c_str()), 0);
  }

  std::string Read(const std::string& relative) const {
    std::ifstream in(Host(relative), std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
  }

  bool Exists(const std::string& relative) const {
    struct stat status {};
    return lstat(Host(relative).c_str(), &status) == 0;
  }

  std::string root_;

 private:
  std::filesystem::path savedDirectory_;
  std::vector<std::pair<std::string, std::optional<std::string>>> savedDrives_;
};

// The run-time error a call ends with, 0 when it returns.
template <class Call>
int StopNumberOf(Call&& call) {
  try {
    call();
  } catch (const RunStop& stop) {
    return stop.errorNumber;
  }
  return 0;
}

}  // namespace braq
