/*
 * Follows a program word from the search to a prepared DOSBox run. FindDosProgram picks the file,
 * BoardRun turns it and the typed line into drives, directories and a command line, PrepareDosbox
 * writes these into a private folder, and FinishDosbox reads the exit code back and removes that
 * folder. DOSBox itself is not started: the tests read the files meant for it and write its result
 * file themselves. Environment variables and the current directory belong to the whole process, so
 * a test must set them before the lookup that depends on them. The last test checks the write
 * bounds on a real thread and a child process.
 */
#include <fcntl.h>
#include <stdlib.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>

#include "host/files/dos_view.h"
#include "host/programs/dos_programs.h"
#include "host/programs/dosbox.h"
#include "host/programs/file_area_folders.h"
#include "host/programs/write_bounds.h"
#include "saved_variables.h"
#include "stop_of.h"
#include "temp_folder.h"

namespace braq {
namespace {

// The board lives at C:\ (the test's folder); the variables these tests set are put back.
class DosProgramsTest : public TempFolderTest {
 protected:
  void SetUp() override {
    TempFolderTest::SetUp();
    setenv("BRAQ_DRIVE_C", root_.c_str(), 1);
  }

  // The DOS name found for a word, or "-" for none.
  static std::string Found(const std::string& word) {
    const std::optional<DosProgram> program = FindDosProgram(word);
    return program ? program->dosName + " in " + program->hostFolder : "-";
  }

  SavedVariables saved_{"BRAQ_DOS_PATH",   "TMPDIR",     "DISPLAY",
                        "WAYLAND_DISPLAY", "XAUTHORITY", "HOME"};
};

TEST_F(DosProgramsTest, TriesComExeBatInTheCurrentDirectoryThenEachDosPathDirectory) {
  MakeDirectory("BBS");
  MakeDirectory("TOOLS/WCFILE.COM");  // a directory of that name is passed over
  MakeFile("TOOLS/wcfile.bat");
  MakeFile("TOOLS/WCFILE.EXE");
  MakeFile("UTIL/WCFILE.COM");
  MakeFile("UTIL/HYPER.COM");
  MakeFile("UTIL/NOTES.TXT");
  MakeFile("BBS/local.bat");
  EnterDirectory("BBS");
  // Entries that cannot be used (a missing directory, an unmapped drive, an empty entry, a bad
  // name) are passed over without ending the search, so the two good ones at the end still count.
  setenv("BRAQ_DOS_PATH", "C:\\MISSING;Q:\\NODRIVE;;C:\\BAD|NAME;c:\\tools;C:\\UTIL", 1);
  const std::string tools = Host("TOOLS");
  const std::string util = Host("UTIL");
  // The directory order outranks the extension order: all three extensions are tried in TOOLS
  // before UTIL is looked at. WCFILE.COM in TOOLS is a directory, so WCFILE.EXE there wins over
  // the WCFILE.COM in UTIL.
  EXPECT_EQ(Found("WCFILE"), "WCFILE.EXE in " + tools);
  EXPECT_EQ(Found("wcfile.bat"), "WCFILE.BAT in " + tools);
  // A word with an extension asks for that file alone, so the search goes past TOOLS, where only a
  // directory has the name.
  EXPECT_EQ(Found("WCFILE.COM"), "WCFILE.COM in " + util);
  EXPECT_EQ(Found("hyper"), "HYPER.COM in " + util);
  // A program from the current directory is reported with the folder "." and not with its full
  // host path.
  EXPECT_EQ(Found("LOCAL"), "LOCAL.BAT in .");
  // The file is there, but only COM, EXE and BAT count as programs, with the extension typed or
  // not.
  EXPECT_EQ(Found("NOTES.TXT"), "-");
  EXPECT_EQ(Found("NOTES"), "-");
  EXPECT_EQ(Found("C:\\UTIL\\WCFILE"), "WCFILE.COM in " + util);
  EXPECT_EQ(Found("C:\\BBS\\WCFILE"), "-");  // a word with a path looks there only
  EXPECT_EQ(Found("LONGER-NAME"), "-");
  unsetenv("BRAQ_DOS_PATH");
  EXPECT_EQ(Found("WCFILE"), "-");
}

// Uploads land in the file area's directories: an upload named like the board's program must
// not run in its place, however the directory's path is spelt.
TEST_F(DosProgramsTest, NeverTakesAProgramFromADirectoryOfTheFileArea) {
  MakeFile("BBS/WCFILE.COM");
  MakeFile("FILES/HYPER.COM");
  MakeFile("UTIL/WCFILE.EXE");
  MakeLink("alias", "BBS");
  EnterDirectory("BBS");
  setenv("BRAQ_DOS_PATH", "C:\\FILES;C:\\UTIL", 1);
  // Neither entry is spelt the way the search reaches the directory: one goes through a link, the
  // other ends in "/.". Comparing path texts would miss both, so the directories themselves have
  // to be compared.
  SetFileAreaDirectories({Host("alias"), Host("FILES") + "/."});
  EXPECT_EQ(Found("WCFILE"), "WCFILE.EXE in " + Host("UTIL"));
  EXPECT_EQ(Found("HYPER"), "-");
  EXPECT_EQ(Found("C:\\BBS\\WCFILE"), "-");
  EXPECT_EQ(Found("C:\\UTIL\\WCFILE"), "WCFILE.EXE in " + Host("UTIL"));
  // The list stays in force between calls, so it has to be emptied here or it would reach into
  // later tests. The lookup that follows also shows that nothing but the list kept BBS\WCFILE.COM
  // from being found.
  SetFileAreaDirectories({});
  EXPECT_EQ(Found("WCFILE"), "WCFILE.COM in .");
}

// A current directory removed under the search: the DOS view can no longer place a DOS path.
TEST_F(DosProgramsTest, TheSearchThatNeverStopsFindsNoneWhereTheViewCannotLook) {
  MakeFile("UTIL/HYPER.COM");
  MakeDirectory("GONE");
  EnterDirectory("GONE");
  setenv("BRAQ_DOS_PATH", "C:\\UTIL", 1);
  // Shows first that the program can be found, so that the misses below come from the removed
  // directory and not from a wrong setup.
  ASSERT_TRUE(FindDosProgramIfReadable("HYPER"));
  ASSERT_EQ(rmdir(Host("GONE").c_str()), 0);
  EXPECT_TRUE(StopOf([] { FindDosProgram("HYPER"); }));
  EXPECT_FALSE(FindDosProgramIfReadable("HYPER"));
}

TEST_F(DosProgramsTest, BoardRunShowsTheDrivesAndTheCurrentDirectoryAndKeepsTheTail) {
  MakeFile("BBS/WCFILE.COM");
  MakeFile("TOOLS/ARJ.EXE");
  EnterDirectory("BBS");
  setenv("BRAQ_DOS_PATH", "C:\\TOOLS;C:\\MISSING", 1);

  // The typed word and the blanks before it give way to the program's full DOS path. The rest of
  // the line is kept as typed, with its double blank and its redirection.
  const DosboxRun here = BoardRun(*FindDosProgram("wcfile"), "  wcfile /D:BRAQ.TMP  /A:4>NUL");
  ASSERT_EQ(here.drives.size(), 1u);
  EXPECT_EQ(here.drives[0].letter, 'C');
  EXPECT_EQ(here.drives[0].hostFolder, root_);
  EXPECT_FALSE(here.drives[0].readOnly);
  EXPECT_EQ(here.startDirectory, "C:\\BBS");
  EXPECT_EQ(here.commandLine, "C:\\BBS\\WCFILE.COM /D:BRAQ.TMP  /A:4>NUL");
  // MISSING is dropped, since only directories that are there are handed on.
  EXPECT_EQ(here.searchPath, std::vector<std::string>{"C:\\TOOLS"});
  EXPECT_TRUE(here.headless);

  const DosboxRun there = BoardRun(*FindDosProgram("ARJ"), "ARJ e C:\\FILES\\%1%PATH%.ARJ");
  // The percent signs come through single at this stage. They are doubled later, when
  // PrepareDosbox writes the batch file.
  EXPECT_EQ(there.commandLine, "C:\\TOOLS\\ARJ.EXE e C:\\FILES\\%1%PATH%.ARJ");
  setenv("DISPLAY", ":0", 1);
  EXPECT_FALSE(BoardRun(*FindDosProgram("ARJ"), "ARJ").headless);
}

TEST_F(DosProgramsTest, DirectoriesWithoutADosPathBecomeDrivesOfTheirOwn) {
  MakeFile("Board Files/BBS/WCFILE.COM");
  MakeFile("bbs2/Long Tools/ARJ.COM");
  setenv("BRAQ_DRIVE_D", Host("bbs2").c_str(), 1);
  setenv("BRAQ_DOS_PATH", "D:\\LONGTO~1;C:\\", 1);  // the mangled name is not the folder's
  // "Board Files" holds a blank and so is no DOS name, which leaves the BBS folder beneath it
  // without a path on drive C. It is mounted as a drive of its own under E, the next letter after
  // C and D.
  EnterDirectory("Board Files/BBS");
  const DosboxRun run = BoardRun(*FindDosProgram("WCFILE"), "WCFILE /A:1");
  ASSERT_EQ(run.drives.size(), 3u);
  EXPECT_EQ(run.drives[2].letter, 'E');
  EXPECT_EQ(run.drives[2].hostFolder, Host("Board Files/BBS"));
  EXPECT_EQ(run.startDirectory, "E:\\");
  EXPECT_EQ(run.commandLine, "E:\\WCFILE.COM /A:1");
  EXPECT_EQ(run.searchPath, std::vector<std::string>{"C:\\"});

  setenv("BRAQ_DOS_PATH", Host("bbs2/Long Tools").c_str(), 1);
  EXPECT_EQ(Found("ARJ"), "-");  // a host path is no DOS path
  // The folder could also be reached as C:\BBS2, but the drive whose root it is takes precedence.
  EXPECT_EQ(DosDirectoryOf(Host("bbs2")), "D:\\");
  EXPECT_EQ(DosDirectoryOf(Host("bbs2/Long Tools")), std::nullopt);
  EXPECT_EQ(DosDirectoryOf(Host("Board Files")), std::nullopt);
}

class DosboxSettingsTest : public DosProgramsTest {
 protected:
  // A run built by hand, so the settings can be checked without a program search. It has one
  // writable and one read-only drive, and a percent sign in the start directory to show the
  // escaping.
  DosboxRun Run(const std::string& line) const {
    DosboxRun run;
    run.drives = {{'C', root_, false}, {'D', Host("RO"), true}};
    run.startDirectory = "C:\\A%B";
    run.searchPath = {"D:\\"};
    run.commandLine = line;
    return run;
  }

  std::vector<std::string> LeftInTemporary() const {
    std::vector<std::string> names;
    // The iterator throws if tmp is not there, so a test has to make that folder before it calls
    // this.
    for (const auto& entry : std::filesystem::directory_iterator(Host("tmp")))
      names.push_back(entry.path().filename());
    return names;
  }
};

TEST_F(DosboxSettingsTest, WritesTheLinesIntoAPrivateFolderWithPercentSignsKept) {
  MakeDirectory("tmp");
  setenv("TMPDIR", Host("tmp").c_str(), 1);
  DosboxLaunch launch;
  ASSERT_EQ(PrepareDosbox("/usr/bin/dosbox", Run("C:\\X.COM 100% %1 > NUL"), launch),
            DosboxProblem::None);
  const std::string& folder = launch.folder;
  // Searching backwards from position 0 can only match at the very start, so this asks whether the
  // folder's path begins with the prefix.
  EXPECT_EQ(folder.rfind(Host("tmp/braq-dosbox-"), 0), 0u) << folder;
  EXPECT_EQ(launch.arguments,
            (std::vector<std::string>{"/usr/bin/dosbox", "-conf", folder + "/dosbox.conf"}));

  // Read takes a path relative to the test's folder, so the root and the slash after it are cut
  // off.
  const std::string batch = Read(folder.substr(root_.size() + 1) + "/batch/RUN.BAT");
  // A batch file takes a single percent sign as the start of a variable, so each one is written
  // twice to reach the program as one.
  EXPECT_NE(batch.find("\r\nC:\r\nCD \\A%%B\r\n"), std::string::npos) << batch;
  EXPECT_NE(batch.find("\r\nSET PATH=D:\\;Z:\\\r\n"), std::string::npos) << batch;
  // IF ERRORLEVEL n holds for n and everything above it, so the tests must climb from 1 to 255.
  // The last one that holds then leaves the exact code: for a 7, the line for 7 overwrites what
  // the lower ones set.
  EXPECT_NE(batch.find("\r\nCALL C:\\X.COM 100%% %%1 > NUL\r\nIF ERRORLEVEL 1 SET BRAQEXIT=1\r\n"),
            std::string::npos);
  EXPECT_NE(batch.find("IF ERRORLEVEL 255 SET BRAQEXIT=255\r\nECHO %BRAQEXIT%>Y:\\RC\r\n"),
            std::string::npos);
  const std::string settings = Read(folder.substr(root_.size() + 1) + "/dosbox.conf");
  const std::string autoexec = settings.substr(settings.find("[autoexec]"));
  // Builds the expected MOUNT line. The paths lie inside the launch folder, where drives/D is a
  // link to the real folder, so that folder's own path does not appear in the line. Read-only
  // drives are mounted as CDs, which DOS programs cannot write to.
  const auto mount = [&](char letter, const std::string& where, const char* kind) {
    return std::string("MOUNT ") + letter + " \"" + folder + where + "\"" + kind + " > NUL\n";
  };
  // The CD drives' letters follow one another, as DOSBox wants them.
  EXPECT_EQ(autoexec, "[autoexec]\n@ECHO OFF\n" + mount('C', "/drives/C", "") +
                          mount('D', "/drives/D", " -t cdrom") + mount('E', "/batch", " -t cdrom") +
                          mount('Y', "/result", "") + "CALL E:\\RUN.BAT\nEXIT\n");
  char target[4096] = {};
  // readlink does not end its result with a zero byte. The cleared buffer, with its last byte held
  // back, supplies one.
  ASSERT_GT(readlink((folder + "/drives/D").c_str(), target, sizeof target - 1), 0);
  EXPECT_EQ(std::string(target), Host("RO"));

  const auto has = [&](const std::string& entry) {
    return std::find(launch.environment.begin(), launch.environment.end(), entry) !=
           launch.environment.end();
  };
  EXPECT_TRUE(has("HOME=" + folder + "/home"));
  EXPECT_TRUE(has("XDG_CONFIG_HOME=" + folder + "/home"));
  EXPECT_TRUE(has("SDL_VIDEODRIVER=dummy"));
  EXPECT_TRUE(has("SDL_AUDIODRIVER=dummy"));
  // No way onto a network: no serial port (a modem or null modem over TCP), no IPX tunnel.
  for (const char* line : {"\nserial1=disabled\n", "\nserial4=disabled\n", "\n[ipx]\nipx=false\n"})
    EXPECT_NE(settings.find(line), std::string::npos) << line;
  // Writes only beneath the writable drives' roots and DOSBox's own folder.
  const WriteBounds bounds = DosboxWriteBounds(Run("X.COM"), launch);
  // Drive D is missing from this list because it is read-only.
  EXPECT_EQ(bounds.writableFolders, (std::vector<std::string>{root_, folder}));
  EXPECT_FALSE(bounds.display);

  // Stands in for the batch file's ECHO, line end included. The stream is a temporary that closes
  // at the end of this statement, so the text is on disk before FinishDosbox reads it.
  std::ofstream(folder + "/result/RC", std::ios::binary) << "7\r\n";
  EXPECT_EQ(FinishDosbox(launch), 7);
  EXPECT_EQ(LeftInTemporary(), std::vector<std::string>{});
}

TEST_F(DosboxSettingsTest, RefusesLinesThatCouldEndASettingsLine) {
  MakeDirectory("tmp");
  setenv("TMPDIR", Host("tmp").c_str(), 1);
  // A line feed or carriage return would start a new line of settings, and 0x1A is the DOS
  // end-of-file mark.
  for (const char* line : {"X.COM A\nEXIT", "X.COM A\r", "X.COM \x1a", "X.COM \x7f"}) {
    DosboxLaunch launch;
    EXPECT_EQ(PrepareDosbox("/usr/bin/dosbox", Run(line), launch), DosboxProblem::UnsafeText);
  }
  DosboxRun run = Run("X.COM");
  // The semicolon separates entries in PATH, so a directory with one in its name would turn into
  // two.
  run.searchPath = {"C:\\A;C:\\B"};
  DosboxLaunch launch;
  EXPECT_EQ(PrepareDosbox("/usr/bin/dosbox", run, launch), DosboxProblem::UnsafeText);
  // A refusal must leave no launch folder behind, because the caller has nothing to finish.
  EXPECT_EQ(LeftInTemporary(), std::vector<std::string>{});
}

TEST_F(DosboxSettingsTest, AWindowWhenADisplayIsSetAndAnExitCodeOnlyWhenDosboxWroteOne) {
  setenv("DISPLAY", ":1", 1);
  setenv("HOME", root_.c_str(), 1);
  DosboxRun run = Run("X.COM");
  run.headless = false;
  DosboxLaunch launch;
  ASSERT_EQ(PrepareDosbox("/usr/bin/dosbox", run, launch), DosboxProblem::None);
  const auto& environment = launch.environment;
  EXPECT_NE(std::find(environment.begin(), environment.end(), "DISPLAY=:1"), environment.end());
  // DOSBox gets a HOME of its own, where no X authority file lies, so the path of the user's file
  // has to be passed on explicitly.
  EXPECT_NE(
      std::find(environment.begin(), environment.end(), "XAUTHORITY=" + root_ + "/.Xauthority"),
      environment.end());
  EXPECT_EQ(std::find(environment.begin(), environment.end(), "SDL_VIDEODRIVER=dummy"),
            environment.end());
  // Without a result file the answer is -1, which no exit code from 0 to 255 can be mistaken for.
  // The folder is removed all the same.
  EXPECT_EQ(FinishDosbox(launch), -1);
  EXPECT_FALSE(std::filesystem::exists(launch.folder));
}

// The bounds hold for what the bounded thread does and starts, never for this program.
TEST_F(DosProgramsTest, WriteBoundsHoldOnlyForTheBoundedStart) {
  // With a null pointer, size 0 and flag 1 this call makes no ruleset; it returns the Landlock
  // version, or -1 where there is none.
  if (syscall(SYS_landlock_create_ruleset, nullptr, 0, 1U) < 1)
    GTEST_SKIP() << "the kernel has no Landlock";
  MakeDirectory("inside");
  MakeDirectory("outside");
  // Returns 0 when the file could be opened for writing, otherwise the errno of the failed open.
  const auto writes = [&](const std::string& relative) {
    const int fd = open(Host(relative).c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    if (fd >= 0) close(fd);
    return fd >= 0 ? 0 : errno;
  };
  int outside = 0;
  const int inside = RunWithinWriteBounds(WriteBounds{{Host("inside")}, false}, [&] {
    outside = writes("outside/x");
    const pid_t child = fork();
    // _exit ends the child at once, so the copy of the test program does not go on to run the
    // remaining tests or flush buffers it shares with the parent.
    if (child == 0) _exit(writes("outside/y") == 0 ? 0 : 1);
    int status = 0;
    waitpid(child, &status, 0);
    EXPECT_EQ(WEXITSTATUS(status), 1);  // what the thread starts is bounded too
    return writes("inside/x");
  });
  EXPECT_EQ(inside, 0);
  EXPECT_EQ(outside, EACCES);
  EXPECT_EQ(writes("outside/z"), 0);  // this program's own thread is not
  // A folder that cannot be opened gives its errno in place of the function's own 0, so a bound
  // that cannot be set up does not pass for success.
  EXPECT_EQ(RunWithinWriteBounds(WriteBounds{{Host("missing")}, false}, [] { return 0; }), ENOENT);
}

}  // namespace
}  // namespace braq
