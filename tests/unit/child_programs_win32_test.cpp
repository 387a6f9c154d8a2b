// RunCommand through the real cmd.exe, with a stand-in program (record_arguments.exe, beside
// this test) in the adapters' folder that writes down every run and its arguments.
#include <gtest/gtest.h>
#include <windows.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "harvest/harvest.h"
#include "host/programs/child_programs.h"
#include "host/programs/file_area_folders.h"
#include "host/session/run_end.h"
#include "stop_of.h"

namespace braq {
namespace {

namespace fs = std::filesystem;

std::optional<std::wstring> Variable(const wchar_t* name) {
  const DWORD size = GetEnvironmentVariableW(name, nullptr, 0);
  if (size == 0) return std::nullopt;
  std::wstring value(size, L'\0');
  value.resize(GetEnvironmentVariableW(name, value.data(), size));
  return value;
}

void SetVariable(const wchar_t* name, const std::optional<std::wstring>& value) {
  SetEnvironmentVariableW(name, value ? value->c_str() : nullptr);
}

fs::path TestProgramFolder() {
  wchar_t own[MAX_PATH] = {};
  GetModuleFileNameW(nullptr, own, MAX_PATH);
  return fs::path(own).parent_path();
}

class RunCommandThroughCmdExe : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_ = fs::temp_directory_path() / ("braq-run-" + std::to_string(GetCurrentProcessId()));
    fs::remove_all(folder_);
    fs::create_directories(adapters_ = folder_ / "adapters");
    fs::create_directories(later_ = folder_ / "later");
    const fs::path recorder = TestProgramFolder() / "record_arguments.exe";
    // A line cut at "&" would run CALC.ZIP through PATHEXT: CALC.ZIP.exe records that.
    for (const fs::path& copy :
         {adapters_ / "PKUNZIP.exe", adapters_ / "CALC.ZIP.exe", later_ / "PKUNZIP.exe"})
      fs::copy_file(recorder, copy);
    for (const wchar_t* name : {L"PATH", L"COMSPEC", L"BRAQ_RECORD", L"X"})
      saved_.emplace_back(name, Variable(name));
    SetVariable(L"PATH", later_.wstring() + L";" + Variable(L"PATH").value_or(L""));
    SetVariable(L"BRAQ_RECORD", (folder_ / "runs").wstring());
    // What %X% or !X! would become if cmd.exe expanded it: a second command.
    SetVariable(L"X", L"Y&CALC");
    // Written with "/", as a folder made of the program's own may be.
    SetFirstProgramFolder(adapters_.generic_string());
  }

  void TearDown() override {
    SetFirstProgramFolder("");
    for (const auto& [name, value] : saved_) SetVariable(name, value);
    fs::remove_all(folder_);
  }

  // Each run of a stand-in: its path, then its arguments, "|" between.
  std::vector<std::string> TakeRuns() {
    std::vector<std::string> runs;
    std::ifstream file(folder_ / "runs", std::ios::binary);
    for (std::string line; std::getline(file, line);) runs.push_back(line);
    file.close();
    fs::remove(folder_ / "runs");
    return runs;
  }

  std::string Adapter() const { return (adapters_ / "PKUNZIP.exe").string(); }
  std::string Folder() const { return folder_.string() + "\\"; }

  fs::path folder_;
  fs::path adapters_;
  fs::path later_;
  std::vector<std::pair<const wchar_t*, std::optional<std::wstring>>> saved_;
};

TEST_F(RunCommandThroughCmdExe, AnArchiveNameReachesTheAdapterAsWrittenAndStartsNothingElse) {
  for (const char* name : {"A&CALC.ZIP", "B^X.ZIP", "%PATH%.ZIP", "(A).ZIP", "!X!.ZIP", "%X%.ZIP",
                           "A^&CALC.ZIP", "%%X%%.ZIP", "A)&CALC.ZIP", "PLAIN.ZIP"}) {
    RunCommand(ExtractorLine("PKUNZIP ", Folder(), name));
    EXPECT_EQ(TakeRuns(),
              std::vector<std::string>{Adapter() + "|" + Folder() + name + "|FILE_ID.DIZ|DESC.SDI"})
        << name;
  }
}

// The quotes "%" adds must not let cmd.exe take the command's own quotes off.
TEST_F(RunCommandThroughCmdExe, AQuotedExtractorCommandKeepsItsQuotesWhateverTheName) {
  const fs::path program = folder_ / "7 Z" / "PK.exe";
  fs::create_directories(program.parent_path());
  fs::copy_file(TestProgramFolder() / "record_arguments.exe", program);
  std::string command(1, '"');
  command += program.string();
  command += "\" ";
  for (const char* name : {"PLAIN.ZIP", "A%B.ZIP", "A%B&CALC.ZIP", "A%B%&CALC.ZIP", "(%X%).ZIP"}) {
    RunCommand(ExtractorLine(command, Folder(), name));
    EXPECT_EQ(TakeRuns(), std::vector<std::string>{program.string() + "|" + Folder() + name +
                                                   "|FILE_ID.DIZ|DESC.SDI"})
        << name;
  }
}

TEST_F(RunCommandThroughCmdExe, TheLinesOwnRedirectionStillWorks) {
  const std::string output = Folder() + "OUT.TXT";
  RunCommand(CommandParts{{"PKUNZIP "}, {"A&CALC.ZIP", true}, {" > " + output}});
  EXPECT_EQ(TakeRuns(), std::vector<std::string>{Adapter() + "|A&CALC.ZIP"});
  std::ifstream file(output);
  std::stringstream text;
  text << file.rdbuf();
  EXPECT_EQ(text.str(), "recorded\n");
}

TEST_F(RunCommandThroughCmdExe, NamesAreCodePage437) {
  RunCommand(CommandParts{{"PKUNZIP "},
                          {"\x9a"
                           "BER.ZIP",
                           true}});
  EXPECT_EQ(TakeRuns(), std::vector<std::string>{Adapter() + "|\xc3\x9c"
                                                             "BER.ZIP"});
}

TEST_F(RunCommandThroughCmdExe, TheLimitCountsTheLineAsWrittenNotAsEscaped) {
  const std::string word = Folder() + "%%%%%%%%.%%%";
  const std::string head = "PKUNZIP ";
  std::string tail(124 - head.size() - word.size(), 'X');
  tail[0] = ' ';
  ASSERT_EQ(head.size() + word.size() + tail.size(), 124u);
  RunCommand(CommandParts{{head}, {word, true}, {tail}});
  EXPECT_EQ(TakeRuns(), std::vector<std::string>{Adapter() + "|" + word + "|" + tail.substr(1)});
  EXPECT_EQ(StopOf([&] {
              RunCommand(CommandParts{{head}, {word, true}, {tail + "X"}});
            }),
            RunError::IllegalFunctionCall);
  EXPECT_TRUE(TakeRuns().empty());
}

TEST_F(RunCommandThroughCmdExe, WithoutComspecTheSystemsCmdExeRunsTheLine) {
  SetVariable(L"COMSPEC", std::nullopt);
  RunCommand("PKUNZIP ONE.ZIP");
  EXPECT_EQ(TakeRuns(), std::vector<std::string>{Adapter() + "|ONE.ZIP"});
}

// Uploads land in the file area's directories: a current directory that is one of them is left
// out of the PATH that cmd.exe searches (which cmd.exe is told to search instead of the current
// directory), so an upload there never passes for the board's program.
TEST_F(RunCommandThroughCmdExe, ACurrentDirectoryOfTheFileAreaIsLeftOutOfThePath) {
  const fs::path board = folder_ / "board";
  fs::create_directories(board);
  const fs::path before = fs::current_path();
  fs::current_path(board);
  wchar_t current[MAX_PATH] = {};
  GetCurrentDirectoryW(MAX_PATH, current);
  std::string entry(1, ';');  // appended: GCC 12 warns falsely (-Wrestrict) on ";" + string
  entry += fs::path(current).string();
  entry += ';';
  RunCommand("PKUNZIP \"%PATH%\"");
  const std::vector<std::string> usual = TakeRuns();
  SetFileAreaDirectories({board.string()});
  RunCommand("PKUNZIP \"%PATH%\"");
  const std::vector<std::string> inArea = TakeRuns();
  SetFileAreaDirectories({});
  fs::current_path(before);
  ASSERT_EQ(usual.size(), 1u);
  ASSERT_EQ(inArea.size(), 1u);
  EXPECT_NE(usual[0].find(entry), std::string::npos) << usual[0];
  EXPECT_EQ(inArea[0].find(entry), std::string::npos) << inArea[0];
  EXPECT_NE(inArea[0].find(later_.string()), std::string::npos) << inArea[0];
}

TEST_F(RunCommandThroughCmdExe, AnInterpreterThatCannotStartStopsTheRunAsAnIllegalFunctionCall) {
  SetVariable(L"COMSPEC", (folder_ / "NOWHERE.EXE").wstring());
  EXPECT_EQ(StopOf([] { RunCommand("PKUNZIP ONE.ZIP"); }), RunError::IllegalFunctionCall);
  EXPECT_TRUE(TakeRuns().empty());
}

}  // namespace
}  // namespace braq
