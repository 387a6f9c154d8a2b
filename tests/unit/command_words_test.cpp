/*
 * Checks the steps between a command line and a started program on a POSIX host. SplitCommandLine
 * parts words from redirections, ArchiveWordPosition picks the archive among those words, and
 * IsNullDevice tells the null device from a file. The last test calls RunCommand itself with a
 * script as COMSPEC that writes down its arguments, which shows both what was passed and whether
 * anything was started.
 */
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <utility>

#include "host/programs/child_programs.h"
#include "host/programs/command_words.h"
#include "host/session/run_end.h"
#include "stop_of.h"

namespace braq {
namespace {

// An empty inputFrom or outputTo stands for no redirection; appendOutput is true when the last
// output redirection is ">>".
struct SplitCase {
  const char* line;
  std::vector<std::string> words;
  const char* inputFrom;
  const char* outputTo;
  bool appendOutput;
};

TEST(SplitCommandLine, TakesWordsAndRedirections) {
  // A later redirection replaces an earlier one together with its append flag: "A >> FIRST >
  // SECOND" gives SECOND and false. A word after a redirection's target is still an argument, as X
  // in "SORT <IN>OUT X".
  const SplitCase cases[] = {
      {"PKUNZIP C:\\FILES\\X.ZIP FILE_ID.DIZ DESC.SDI  > NUL",
       {"PKUNZIP", "C:\\FILES\\X.ZIP", "FILE_ID.DIZ", "DESC.SDI"},
       "",
       "NUL",
       false},
      {"WCFILE /D:BRAQ.TMP /A:4 /P:1,12,15,87 /E /K /C /F",
       {"WCFILE", "/D:BRAQ.TMP", "/A:4", "/P:1,12,15,87", "/E", "/K", "/C", "/F"},
       "",
       "",
       false},
      {"ARJ e X.ARJ >NUL", {"ARJ", "e", "X.ARJ"}, "", "NUL", false},
      {"ARJ e X.ARJ>NUL", {"ARJ", "e", "X.ARJ"}, "", "NUL", false},
      {"LHA x A.LZH >> LOG", {"LHA", "x", "A.LZH"}, "", "LOG", true},
      {"LHA x A.LZH >>LOG", {"LHA", "x", "A.LZH"}, "", "LOG", true},
      {"SORT <IN", {"SORT"}, "IN", "", false},
      {"SORT < IN > OUT", {"SORT"}, "IN", "OUT", false},
      {"SORT <IN>OUT X", {"SORT", "X"}, "IN", "OUT", false},
      {"A > FIRST > SECOND", {"A"}, "", "SECOND", false},
      {"A >> FIRST > SECOND", {"A"}, "", "SECOND", false},
      {"   ZOO   x\tB.ZOO    ", {"ZOO", "x", "B.ZOO"}, "", "", false},
      {"     ", {}, "", "", false},
      {"", {}, "", "", false},
  };
  for (const SplitCase& c : cases) {
    const CommandWords split = SplitCommandLine(c.line);
    EXPECT_EQ(split.words, c.words) << '"' << c.line << '"';
    EXPECT_EQ(split.inputFrom, c.inputFrom) << '"' << c.line << '"';
    EXPECT_EQ(split.outputTo, c.outputTo) << '"' << c.line << '"';
    EXPECT_EQ(split.appendOutput, c.appendOutput) << '"' << c.line << '"';
  }
}

TEST(ArchiveWordPosition, IsTheFirstFileWordAfterTheProgram) {
  // Switches and words such as E are passed over; /D:BRAQ.TMP is a switch in spite of its dot.
  // With no file word the position is the number of words, 8 for the WCFILE line, so it must be
  // checked before it serves as an index.
  const std::pair<const char*, std::size_t> cases[] = {
      {"PKUNZIP C:\\FILES\\X.ZIP FILE_ID.DIZ DESC.SDI  > NUL", 1},
      {"PKUNZIP local.zip FILE_ID.DIZ DESC.SDI  > NUL", 1},
      {"ARC E FILES\\X.ARC FILE_ID.DIZ DESC.SDI", 2},
      {"HYPER -x X.HYP FILE_ID.DIZ DESC.SDI", 2},
      {"ZOO -extract c:x.zoo FILE_ID.DIZ DESC.SDI", 2},
      {"WCFILE /D:BRAQ.TMP /A:4 /P:1,12,15,87 /E /K /C /F", 8},
      {"PKUNZIP", 1},
  };
  for (const auto& [line, position] : cases) {
    EXPECT_EQ(ArchiveWordPosition(SplitCommandLine(line).words), position) << line;
  }
}

TEST(IsNullDevice, KnowsNulInAnyCaseWithOrWithoutColon) {
  for (const char* name : {"NUL", "nul", "Nul", "NUL:", "nul:"})
    EXPECT_TRUE(IsNullDevice(name)) << name;
  for (const char* name : {"NULL", "NU", "", "NUL::", "NUL.TXT", " NUL", "C:NUL"}) {
    EXPECT_FALSE(IsNullDevice(name)) << name;
  }
}

// A stand-in interpreter that keeps the line it was given.
struct Interpreter {
  std::string folder;
  std::string program;
  std::string received;
};

Interpreter MakeInterpreter() {
  // mkdtemp writes the folder's name over the X's, so the pattern must be a writable array.
  char pattern[] = "/tmp/braq-command-XXXXXX";
  Interpreter made;
  made.folder = mkdtemp(pattern);
  made.program = made.folder + "/interpreter";
  made.received = made.folder + "/received";
  // The temporary stream closes at the end of the statement, so the script is complete before it
  // is run.
  std::ofstream(made.program)
      << "#!/bin/sh\nprintf '%s|%s' \"$1\" \"$2\" > \"$(dirname \"$0\")/received\"\n";
  chmod(made.program.c_str(), 0755);
  return made;
}

std::string ReadWhole(const std::string& path) {
  std::ifstream in(path);
  std::stringstream whole;
  whole << in.rdbuf();
  return whole.str();
}

TEST(RunCommand, PassesA124CharacterLineAndStopsOnLonger) {
  const Interpreter interpreter = MakeInterpreter();
  setenv("COMSPEC", interpreter.program.c_str(), 1);
  const std::string longest = "WCFILE " + std::string(117, 'X');
  ASSERT_EQ(longest.size(), 124u);
  RunCommand(longest);
  EXPECT_EQ(ReadWhole(interpreter.received), "/C|" + longest);

  // Without this the file of the first run would still be there and the access check below would
  // fail.
  unlink(interpreter.received.c_str());
  EXPECT_EQ(StopOf([&] { RunCommand(longest + "X"); }), RunError::IllegalFunctionCall);
  EXPECT_NE(access(interpreter.received.c_str(), F_OK), 0) << "the interpreter was started";
  unlink(interpreter.program.c_str());
  rmdir(interpreter.folder.c_str());
  unsetenv("COMSPEC");
}

}  // namespace
}  // namespace braq
