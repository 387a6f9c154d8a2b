// The Windows host's own files: its drives, attributes, code page 437 names, error codes, the
// board's hold and the private folders.
#include <windows.h>

#include <algorithm>
#include <cctype>
#include <cstring>

#include "catalog/file_area.h"
#include "harvest/description.h"
#include "host/files/directory.h"
#include "host/files/dos_names.h"
#include "host/files/dos_view.h"
#include "host/files/host_paths.h"
#include "host/files/open_file.h"
#include "host/files/private_folder.h"
#include "host/files/text_file.h"
#include "host/files/wide_text.h"
#include "host/session/board_lock.h"
#include "host/session/host_errors.h"
#include "listing/archive_list.h"
#include "stop_of.h"
#include "temp_folder.h"

namespace braq {
namespace {

using Names = std::vector<std::string>;

// Adds to the temporary folder what only a Windows host has: file attributes and drive letters.
// Listed looks at files the way the program itself lists archives, so tests compare DOS names.
class WindowsFilesTest : public TempFolderTest {
 protected:
  Names Listed(const std::string& pattern) const {
    ArchiveList list;
    BuildArchiveList(pattern, list);
    return {list.names.begin() + 1, list.names.end()};  // the names sit at positions 1 to n
  }

  // Adds to the attributes the file already has. A failed assertion leaves only this helper; the
  // test itself goes on.
  void SetAttribute(const std::string& relative, DWORD attribute) const {
    const std::wstring path = WideFromUtf8(Host(relative));
    ASSERT_TRUE(SetFileAttributesW(path.c_str(), GetFileAttributesW(path.c_str()) | attribute));
  }

  // A drive letter no drive has, or 0.
  static char FreeDrive() {
    // Bit 0 stands for A, so Z is bit 25. The search runs down from Z and stops at D, leaving out
    // A to C.
    const DWORD drives = GetLogicalDrives();
    for (char letter = 'Z'; letter >= 'D'; --letter) {
      if ((drives & (DWORD{1} << (letter - 'A'))) == 0) return letter;
    }
    return 0;
  }
};

TEST_F(WindowsFilesTest, DrivesAreWindowsDrives) {
  MakeFile("board/Files/tools.arj");
  EnterDirectory("board");
  // Taken after entering the folder, as the empty DOS path must give exactly this directory.
  const std::string board = Host("board");
  EXPECT_EQ(HostPathOfOrStop("").path, board);
  EXPECT_EQ(HostPathOfOrStop("\\").path, board.substr(0, 3));  // the current drive's root
  EXPECT_EQ(Listed("FILES\\*.ARJ"), Names{"TOOLS.ARJ"});
  // The length depends on where the temporary folder lies, so the full path is tried only when it
  // has at most 129 characters.
  std::string dosPath = UpperCase(board) + "\\FILES\\*.ARJ";
  if (dosPath.size() <= 129) {
    EXPECT_EQ(Listed(dosPath), Names{"TOOLS.ARJ"});
  }

  const char free = FreeDrive();
  ASSERT_NE(free, 0);
  const std::string drive{free, ':'};
  // A letter without a drive is an error of the device, not a missing path or an empty list.
  EXPECT_EQ(StopOf([&] { Listed(drive + "\\*.ARJ"); }), RunError::DeviceUnavailable);
}

// A file with the hidden or system attribute is passed over as if it were not there: a delete
// reports it as not found and leaves it, and a hidden catalog counts as absent. Read-only alone
// does not hide a file.
TEST_F(WindowsFilesTest, HiddenAndSystemFilesAreNoOrdinaryFiles) {
  for (const char* name : {"SHOWN.ARJ", "HIDDEN.ARJ", "SYSTEM.ARJ", "RO.ARJ"}) MakeFile(name, "x");
  SetAttribute("HIDDEN.ARJ", FILE_ATTRIBUTE_HIDDEN);
  SetAttribute("SYSTEM.ARJ", FILE_ATTRIBUTE_SYSTEM);
  MakeReadOnly("RO.ARJ");
  EXPECT_EQ(Listed("*.ARJ"), (Names{"RO.ARJ", "SHOWN.ARJ"}));
  EXPECT_EQ(StopOf([] { DeleteFiles("HIDDEN.ARJ"); }), RunError::FileNotFound);
  EXPECT_TRUE(Exists("HIDDEN.ARJ"));

  MakeFile("FILEAREA.DAT");
  SetAttribute("FILEAREA.DAT", FILE_ATTRIBUTE_HIDDEN);
  EXPECT_FALSE(CatalogPresent());
}

// Both refusals come first and must leave the file in place. After MakeWritableOrStop has cleared
// the attribute, the same delete goes through.
TEST_F(WindowsFilesTest, TheReadOnlyAttributeStopsDeletesAndAppends) {
  MakeFile("FILE_ID.DIZ", "x");
  MakeReadOnly("FILE_ID.DIZ");
  EXPECT_TRUE(IsReadOnlyFile(Host("FILE_ID.DIZ")));
  EXPECT_EQ(StopOf([] { DeleteFiles("FILE_ID.DIZ"); }), RunError::PathFileAccessError);
  EXPECT_EQ(StopOf([] { OpenTextFile("FILE_ID.DIZ", 1, TextFileMode::Appending); }),
            RunError::PathFileAccessError);
  EXPECT_TRUE(Exists("FILE_ID.DIZ"));
  MakeWritableOrStop("FILE_ID.DIZ");
  EXPECT_FALSE(IsReadOnlyFile(Host("FILE_ID.DIZ")));
  DeleteFiles("FILE_ID.DIZ");
  EXPECT_FALSE(Exists("FILE_ID.DIZ"));
}

// DOS names are code page 437 bytes; a name with a character the code page lacks, or one that
// is no 8.3 name (whatever short name Windows gave it), is not there for DOS.
TEST_F(WindowsFilesTest, NamesAreCodePage437AndNeverShortNames) {
  // Host("") gives the folder with a backslash at its end, so a file name can follow it directly
  // in the path expected below.
  const std::wstring folder = WideFromUtf8(Host(""));
  // The four names are one with a letter the code page has, one with a letter it lacks, one with
  // ten letters before the dot, and a plain one. They are created through the wide Windows call,
  // so the conversion being tested has no part in making them.
  for (const wchar_t* name : {L"\u00fcber.arj", L"\u0101.arj", L"longername.arj", L"plain.arj"}) {
    const HANDLE file = CreateFileW((folder + L"\\" + name).c_str(), GENERIC_WRITE, 0, nullptr,
                                    CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    DWORD written = 0;
    WriteFile(file, "text\r\n", 6, &written, nullptr);
    // The file was opened without sharing, so it has to be closed before the host can open it.
    CloseHandle(file);
  }
  // Only two of the four are seen. The first letter of the other name stays byte 0x81, as only its
  // ASCII letters turn to upper case, and that byte is expected after P.
  EXPECT_EQ(Listed("*.ARJ"), (Names{"PLAIN.ARJ",
                                    "\x81"
                                    "BER.ARJ"}));
  // The DOS bytes lead back to the name as it stands on disk: 0x81 becomes two bytes of UTF-8 and
  // the letters are in lower case again.
  const HostPath host = HostPathOfOrStop(
      "\x81"
      "BER.ARJ");
  EXPECT_TRUE(host.exists);
  EXPECT_EQ(host.path, Host("") +
                           "\xc3\xbc"
                           "ber.arj");  // UTF-8
  OpenTextFile(
      "\x81"
      "BER.ARJ",
      1, TextFileMode::Reading);
  EXPECT_EQ(ReadTextLine(1), "text");
  CloseAllFiles();
  // LONGER~1.ARJ is the usual form of a short name for longername.arj. Looking up, searching and
  // deleting must all miss it, whether or not the volume makes such names.
  EXPECT_FALSE(HostPathOfOrStop("LONGER~1.ARJ").exists);
  EXPECT_EQ(FindFirstMatch("LONGER~1.ARJ"), "");
  EXPECT_EQ(StopOf([] { DeleteFiles("LONGER~1.ARJ"); }), RunError::FileNotFound);
}

TEST_F(WindowsFilesTest, LinksAreTakenAsThemselves) {
  MakeFile("target.txt", "kept");
  MakeDirectory("real");
  std::error_code refused;
  // Windows lets a process create links only with a privilege or a system setting, so a refusal
  // skips the test instead of failing it.
  std::filesystem::create_symlink(Host("target.txt"), Host("DESC.SDI"), refused);
  if (refused) GTEST_SKIP() << "no symbolic links here: " << refused.message();
  std::filesystem::create_directory_symlink(Host("real"), Host("FILE_ID.DIZ"), refused);
  if (refused) GTEST_SKIP() << "no directory links here: " << refused.message();
  // A link to a file and one to a directory are both of kind Other, not what they point to.
  EXPECT_EQ(EntryKindAtOrStop("DESC.SDI"), EntryKind::Other);
  EXPECT_EQ(EntryKindAtOrStop("FILE_ID.DIZ"), EntryKind::Other);
  EXPECT_EQ(StopOf([] { OpenTextFile("DESC.SDI", 1, TextFileMode::Reading); }),
            RunError::PathFileAccessError);
  // Removing takes away the link alone; the checks below find both targets as they were.
  RemoveEntryOrStop("DESC.SDI");
  RemoveEntryOrStop("FILE_ID.DIZ");
  EXPECT_FALSE(Exists("DESC.SDI"));
  EXPECT_FALSE(Exists("FILE_ID.DIZ"));
  EXPECT_EQ(Read("target.txt"), "kept");
  EXPECT_TRUE(Exists("real"));

  // An import list planted as a link is never written through, also by the entry's append.
  std::filesystem::create_symlink(Host("target.txt"), Host("BRAQ.TMP"), refused);
  // The links above could be made, so a refusal here is a failure and no reason to skip.
  ASSERT_FALSE(refused) << refused.message();
  EXPECT_EQ(StopOf([] { OpenTextFile("BRAQ.TMP", 1, TextFileMode::Appending); }),
            RunError::PathFileAccessError);
  EXPECT_EQ(StopOf([] { AppendImportEntry("A.ZIP", {std::string(60, 'a')}); }),
            RunError::PathFileAccessError);
  // Asking for the import list stops the run at a link. It neither answers no nor removes the
  // link.
  EXPECT_EQ(StopOf([] { ImportListPresent(); }), RunError::PathFileAccessError);
  EXPECT_EQ(Read("target.txt"), "kept");
}

// Several Windows codes share one run-time error: a sharing violation, a lock violation and write
// protection all give 70, while a plain access refusal gives 75.
TEST(WindowsErrors, WindowsCodesAreTheRunTimeErrorsDosGave) {
  struct ErrorCase {
    DWORD code;
    int runTimeError;
  };
  const ErrorCase cases[] = {
      {ERROR_FILE_NOT_FOUND, 53},    {ERROR_PATH_NOT_FOUND, 76},   {ERROR_ACCESS_DENIED, 75},
      {ERROR_SHARING_VIOLATION, 70}, {ERROR_LOCK_VIOLATION, 70},   {ERROR_WRITE_PROTECT, 70},
      {ERROR_DISK_FULL, 61},         {ERROR_HANDLE_DISK_FULL, 61}, {ERROR_TOO_MANY_OPEN_FILES, 67},
      {ERROR_NOT_READY, 71},         {ERROR_INVALID_NAME, 64},     {ERROR_INVALID_DRIVE, 68},
      {ERROR_NOT_DOS_DISK, 72},      {ERROR_WRITE_FAULT, 25},      {ERROR_CRC, 57},
      {ERROR_OUTOFMEMORY, 7},        {ERROR_NOT_SUPPORTED, 73},
  };
  for (const ErrorCase& c : cases) {
    EXPECT_EQ(static_cast<int>(RunTimeErrorFromHost(static_cast<int>(c.code))), c.runTimeError)
        << c.code;
  }
}

// The second run is another process: the unit tests again, running only this case, in the board
// this process holds.
TEST_F(WindowsFilesTest, OneRunHoldsTheBoard) {
  wchar_t board[MAX_PATH];
  // The variable is set only for the second process and holds the board's directory, so this
  // branch is that process's whole test. In the first process the call returns 0 and the test goes
  // on below.
  if (GetEnvironmentVariableW(L"BRAQ_TEST_SECOND_RUN", board, MAX_PATH) != 0) {
    // SetUp has already moved the second process into a fresh folder of its own, so it must go to
    // the board first.
    ASSERT_TRUE(SetCurrentDirectoryW(board));
    EXPECT_EQ(StopOf([] { HoldBoardDirectoryOrStop(); }), RunError::PermissionDenied);
    return;
  }
  wchar_t self[MAX_PATH];
  ASSERT_GT(GetModuleFileNameW(nullptr, self, MAX_PATH), 0u);
  // Runs the second process to its end and returns its exit code. Code 0 means that its test
  // passed, which is to say that it was refused the board.
  const auto secondRun = [&](const std::string& directory) {
    std::wstring line =
        L"\"" + std::wstring(self) + L"\" --gtest_filter=WindowsFilesTest.OneRunHoldsTheBoard";
    // The child gets a copy of this process's environment, so the variable has to be set before
    // the start. It is cleared right after, so that this process does not take the second role
    // itself.
    SetEnvironmentVariableW(L"BRAQ_TEST_SECOND_RUN", WideFromUtf8(directory).c_str());
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    // CreateProcessW may write into the command line, so it needs a buffer that can be changed.
    const bool started = CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr,
                                        nullptr, &startup, &process) != 0;
    SetEnvironmentVariableW(L"BRAQ_TEST_SECOND_RUN", nullptr);
    // A value of its own, so that a failed start does not pass for a test result.
    if (!started) return DWORD{999};
    // Before the process has ended, its exit code would only say that it is still running.
    WaitForSingleObject(process.hProcess, INFINITE);
    DWORD code = 0;
    GetExitCodeProcess(process.hProcess, &code);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return code;
  };
  MakeDirectory("board");
  EnterDirectory("board");
  HoldBoardDirectoryOrStop();
  // A second call in the same process must return without a stop, though another process is
  // refused.
  HoldBoardDirectoryOrStop();                          // held once for the whole run
  EXPECT_EQ(secondRun(UpperCase(Host("board"))), 0u);  // the same board in other letters
}

TEST(WindowsPrivateFolder, IsPlainAndGoesWithEverythingInIt) {
  const std::string folder = MakePrivateFolder("braq-test");
  ASSERT_FALSE(folder.empty());
  // The check begins after the drive letter and its colon. The characters allowed include no
  // space, so the path needs no quotes on a command line.
  EXPECT_TRUE(std::all_of(folder.begin() + 2, folder.end(), [](char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || std::strchr("\\._-", c) != nullptr;
  })) << folder;
  EXPECT_TRUE(IsHostDirectory(folder));
  std::filesystem::create_directories(folder + "\\sub\\deeper");
  std::ofstream(folder + "\\sub\\deeper\\MEMBER.TXT") << "x";
  // Leaves the file read-only, which Windows refuses to delete. The removal has to cope with that
  // two levels down.
  std::filesystem::permissions(folder + "\\sub\\deeper\\MEMBER.TXT",
                               std::filesystem::perms::owner_read);
  RemovePrivateFolder(folder);
  EXPECT_FALSE(IsHostDirectory(folder));
}

// A name without an ending finds the .EXE, and a full path comes back unchanged. A program that is
// not found gives an empty string and no stop.
TEST(WindowsHostPaths, ProgramsAreFoundByTheirEndings) {
  const std::string cmd = FindOnPath("cmd");
  EXPECT_TRUE(UpperCase(cmd).ends_with("\\CMD.EXE")) << cmd;
  EXPECT_EQ(FindOnPath(cmd), cmd);
  EXPECT_TRUE(IsExecutableFile(cmd));
  EXPECT_EQ(FindOnPath("no-such-program-here"), "");
  const std::string folder = RunningProgramFolder();
  // Holds only while the test program is built under this name.
  EXPECT_TRUE(IsHostRegularFile(folder + "\\braq_unit_tests.exe")) << folder;
  // A folder is not taken for a program, though it exists.
  EXPECT_FALSE(IsExecutableFile(folder));
  EXPECT_TRUE(IsHostDirectory(folder));
}

TEST(WindowsHostPaths, PathEntriesInQuotesAndTheFoldersGiven) {
  const std::string cmd = FindOnPath("cmd");
  const std::string system = cmd.substr(0, cmd.rfind('\\'));
  // Kept to be put back: PATH belongs to the whole process and later tests search it too.
  const std::wstring path = EnvironmentVariable(L"PATH");
  // The first entry does not exist and the second stands in quotes. Both must be listed, the
  // second without its quotes, and the search must get past the first.
  SetEnvironmentVariableW(L"PATH", WideFromUtf8("C:\\no-such-folder;\"" + system + "\"").c_str());
  const std::vector<std::string> folders = PathFolders();
  const std::string found = FindOnPath("cmd");
  // PATH is put back before the results are checked, so a failed check cannot leave it changed.
  SetEnvironmentVariableW(L"PATH", path.c_str());
  EXPECT_EQ(folders, (Names{"C:\\no-such-folder", system}));
  EXPECT_EQ(found, cmd);
  EXPECT_EQ(FindInFolders("cmd", {"C:\\no-such-folder"}), "");
  // A backslash at the end of a folder is not doubled in the result.
  EXPECT_EQ(FindInFolders("cmd", {"C:\\no-such-folder", system + "\\"}), cmd);
  // With the ending given, its letters may differ in case from those of the first search, so both
  // sides are compared in upper case.
  EXPECT_EQ(UpperCase(FindInFolders("cmd.exe", {system})), UpperCase(cmd));
}

}  // namespace
}  // namespace braq
