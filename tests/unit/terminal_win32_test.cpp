// The console host on standard handles that are not a console: redirected input and output.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <io.h>
#include <windows.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "host/console/console.h"
#include "host/console/keyboard.h"
#include "host/console/terminal.h"
#include "host/session/session.h"

namespace braq {
namespace {

// Gives the program other standard handles for one test, and its console state afresh.
class RedirectedHandlesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    savedInput_ = GetStdHandle(STD_INPUT_HANDLE);
    savedOutput_ = GetStdHandle(STD_OUTPUT_HANDLE);
    folder_ = std::filesystem::temp_directory_path() /
              ("braq-unit-" + std::to_string(GetCurrentProcessId()));
    std::filesystem::create_directories(folder_);
  }
  void TearDown() override {
    RestoreTerminal();
    DiscardTypedKeys();
    SetStdHandle(STD_INPUT_HANDLE, savedInput_);
    SetStdHandle(STD_OUTPUT_HANDLE, savedOutput_);
    for (HANDLE handle : opened_) CloseHandle(handle);
    std::error_code ignored;
    std::filesystem::remove_all(folder_, ignored);
  }

  HANDLE Keep(HANDLE handle) {
    opened_.push_back(handle);
    return handle;
  }

  std::filesystem::path FileWith(const std::string& name, const std::string& bytes) {
    const std::filesystem::path path = folder_ / name;
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
  }

  HANDLE Open(const std::filesystem::path& path, DWORD access, DWORD disposition) {
    return Keep(CreateFileW(path.c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                            disposition, FILE_ATTRIBUTE_NORMAL, nullptr));
  }

  static void Start() {
    TakeTerminal();
    EnterProgramMode();
  }

  std::filesystem::path folder_;

 private:
  HANDLE savedInput_ = nullptr;
  HANDLE savedOutput_ = nullptr;
  std::vector<HANDLE> opened_;
};

TEST_F(RedirectedHandlesTest, InputFromAFileGivesOneByteAKeyUntilItsEnd) {
  SetStdHandle(STD_INPUT_HANDLE,
               Open(FileWith("keys", std::string("a\x1b\0;", 4)), GENERIC_READ, OPEN_EXISTING));
  Start();
  EXPECT_FALSE(TheConsoleFlags().inputIsConsole);
  // A byte 0 is a key of its own here: redirected input has no scan codes.
  for (const std::string& key :
       {std::string("a"), std::string("\x1b"), std::string(1, '\0'), std::string(";")})
    EXPECT_EQ(PollKey(), key);
  EXPECT_FALSE(KeyboardInputEnded());
  EXPECT_EQ(PollKey(), "");
  EXPECT_TRUE(KeyboardInputEnded());
  EXPECT_EQ(PollKey(), "");
  WaitForAnyKey();  // returns at once: nothing more can come
}

TEST_F(RedirectedHandlesTest, InputFromAPipeIsLookedAtWithoutWaiting) {
  HANDLE readEnd = nullptr;
  HANDLE writeEnd = nullptr;
  ASSERT_NE(CreatePipe(&readEnd, &writeEnd, nullptr, 0), 0);
  Keep(readEnd);
  SetStdHandle(STD_INPUT_HANDLE, readEnd);
  Start();
  DWORD written = 0;
  WriteFile(writeEnd, "x\x1b", 2, &written, nullptr);
  EXPECT_EQ(PollKey(), "x");
  EXPECT_EQ(PollKey(), "\x1b");
  EXPECT_EQ(PollKey(), "");  // the writer is still there: no key, no end
  EXPECT_FALSE(KeyboardInputEnded());
  WriteFile(writeEnd, "y", 1, &written, nullptr);
  CloseHandle(writeEnd);
  EXPECT_EQ(PollKey(), "y");
  EXPECT_EQ(PollKey(), "");
  EXPECT_TRUE(KeyboardInputEnded());
}

TEST_F(RedirectedHandlesTest, OutputToAFileIsPlainTextWithCrLf) {
  const std::filesystem::path path = folder_ / "out";
  SetStdHandle(STD_OUTPUT_HANDLE, Open(path, GENERIC_WRITE, CREATE_ALWAYS));
  Start();
  EXPECT_FALSE(TheConsoleFlags().outputIsConsole);
  SetTextColour(PcColour::Yellow);
  ConsoleWrite("one\ntwo");
  ConsoleWriteLine("\xb0");
  ConsoleWriteLine("");
  std::ifstream in(path, std::ios::binary);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "one\r\ntwo\xb0\r\n\r\n");
}

TEST_F(RedirectedHandlesTest, TheSessionPutsStandardOutputInBinaryMode) {
  char name[] = "braq";
  char* argv[] = {name, nullptr};
  StartSession(1, argv);
  // The previous mode is given back: binary already, so a CR LF of the program stays as it is.
  EXPECT_EQ(_setmode(_fileno(stdout), _O_BINARY), _O_BINARY);
  EXPECT_EQ(_setmode(_fileno(stdin), _O_BINARY), _O_BINARY);
  RestoreTerminal();
  RestoreTerminal();  // a second time does nothing
}

}  // namespace
}  // namespace braq
