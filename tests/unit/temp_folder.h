// A fresh host directory that a test works in: it is the current directory for the
// test's length, and no BRAQ_DRIVE_ variable of the caller's environment leaks in.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "host/files/open_file.h"

namespace braq {

// Puts each test in an empty directory of its own and gives back what it changed in the process:
// the drive variables and the current directory. The helpers turn a relative name into a path
// below root_, so they still reach the folder after EnterDirectory has moved the current
// directory.
class TempFolderTest : public ::testing::Test {
 protected:
  void SetUp() override {
#if !defined(_WIN32)
    // Windows' drives are its own; only the POSIX host maps them from the environment.
    for (char drive = 'A'; drive <= 'Z'; ++drive) {
      const std::string name = std::string("BRAQ_DRIVE_") + drive;
      // The text is copied before unsetenv, which may take the pointer's storage away. An unset
      // variable is kept as nullopt, apart from one set to an empty value.
      const char* value = std::getenv(name.c_str());
      savedDrives_.emplace_back(name, value ? std::optional<std::string>(value) : std::nullopt);
      unsetenv(name.c_str());
    }
    const std::filesystem::path base = "/tmp";
#else
    const std::filesystem::path base = std::filesystem::temp_directory_path();
#endif
    std::random_device entropy;
    std::filesystem::path folder;
    // create_directory gives false for a directory already there, so a taken name draws another
    // number. Other failures throw and end the loop.
    do {
      folder = base / ("braq-unit-" + std::to_string(entropy()));
    } while (!std::filesystem::create_directory(folder));
    // Without symbolic links in it, root_ can be compared with paths built from the current
    // directory.
    root_ = std::filesystem::canonical(folder).make_preferred().string();
    savedDirectory_ = std::filesystem::current_path();
    std::filesystem::current_path(root_);
  }

  void TearDown() override {
    // Open files belong to the host, not to this object, and would last into the next test.
    // Windows would also refuse to delete them.
    CloseAllFiles();
    // The folder has to be left before it goes: Windows does not delete a process's current
    // directory.
    std::filesystem::current_path(savedDirectory_);
#if !defined(_WIN32)
    for (const auto& [name, value] : savedDrives_) {
      if (value) {
        setenv(name.c_str(), value->c_str(), 1);
      } else {
        unsetenv(name.c_str());
      }
    }
#endif
    std::error_code ignored;
    std::filesystem::permissions(root_, std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::add, ignored);
    RemoveAll(root_);
  }

  // The host path of a path relative to the folder, written with '/'.
  std::string Host(const std::string& relative) const {
    return (std::filesystem::path(root_) / relative).make_preferred().string();
  }

  void MakeFile(const std::string& relative, const std::string& bytes = "") const {
    std::filesystem::create_directories(std::filesystem::path(Host(relative)).parent_path());
    // Binary mode keeps CR, LF and Ctrl-Z as given. The temporary stream closes at the end of the
    // statement, so the bytes are in the file before the test opens it.
    std::ofstream(Host(relative), std::ios::binary) << bytes;
  }

  void MakeDirectory(const std::string& relative) const {
    std::filesystem::create_directories(Host(relative));
  }

  // The target is stored as written: a relative one counts from the link's own folder, and it need
  // not exist.
  void MakeLink(const std::string& relative, const std::string& target) const {
    std::filesystem::create_symlink(target, Host(relative));
  }

  void MakeReadOnly(const std::string& relative) const {
    std::filesystem::permissions(Host(relative), std::filesystem::perms::owner_read |
                                                     std::filesystem::perms::group_read |
                                                     std::filesystem::perms::others_read);
  }

  void EnterDirectory(const std::string& relative) const {
    std::filesystem::current_path(Host(relative));
  }

  // A missing file reads as "", just as an empty one does; Exists tells them apart.
  std::string Read(const std::string& relative) const {
    std::ifstream in(Host(relative), std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
  }

  bool Exists(const std::string& relative) const {
    std::error_code ignored;
    // The link itself is looked at, so a dangling link counts as there.
    return std::filesystem::symlink_status(Host(relative), ignored).type() !=
           std::filesystem::file_type::not_found;
  }

  std::string root_;

 private:
  // Read-only files are made writable first: Windows refuses to delete them.
  static void RemoveAll(const std::filesystem::path& folder) {
    std::error_code ignored;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder, ignored)) {
      // Changing permissions follows links, which would alter a target that may lie outside the
      // folder.
      if (!entry.is_symlink(ignored))
        std::filesystem::permissions(entry.path(), std::filesystem::perms::owner_write,
                                     std::filesystem::perm_options::add, ignored);
    }
    std::filesystem::remove_all(folder, ignored);
  }

  std::filesystem::path savedDirectory_;
  std::vector<std::pair<std::string, std::optional<std::string>>> savedDrives_;
};

}  // namespace braq
