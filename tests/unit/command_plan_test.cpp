#include <stdlib.h>

#include <filesystem>
#include <string>
#include <vector>

#include "host/programs/command_plan.h"
#include "saved_variables.h"
#include "temp_folder.h"

namespace braq {
namespace {

// The board lives at C:\ (the test's folder) with its main directory C:\BBS; the adapters,
// PATH's folders and the DOS programs' directory are folders of its own.
class CommandPlanTest : public TempFolderTest {
 protected:
  void SetUp() override {
    TempFolderTest::SetUp();
    setenv("BRAQ_DRIVE_C", root_.c_str(), 1);
    setenv("PATH", (Host("bin") + ":" + Host("later")).c_str(), 1);
    setenv("BRAQ_DOS_PATH", "C:\\DOS", 1);
    for (const char* program :
         {"adapters/PKUNZIP", "bin/PKUNZIP", "bin/ARJ", "bin/LHA", "bin/wcfile", "later/WCFILE"})
      MakeProgram(program);
    MakeFile("adapters/LHA");  // not executable: passed over
    MakeFile("DOS/HYPER.COM");
    MakeFile("DOS/ARJ.EXE");  // the host program of that name comes first
    MakeFile("FILES/A.ZIP");
    MakeFile("BBS/local.zip");
    MakeFile("BBS/LOG");
    EnterDirectory("BBS");
  }

  void MakeProgram(const std::string& relative) const {
    MakeFile(relative, "#!/bin/sh\n");
    std::filesystem::permissions(Host(relative), std::filesystem::perms::owner_all);
  }

  Redirection File(const std::string& relative) const {
    return {RedirectionTarget::HostFile, Host(relative)};
  }

  SavedVariables saved_{"PATH", "BRAQ_DOS_PATH", "DISPLAY", "WAYLAND_DISPLAY"};
};

struct ProgramCase {
  std::string line;
  ProgramKind kind;
  std::string program;
  std::vector<std::string> arguments;
};

TEST_F(CommandPlanTest, TheFirstWordGivesTheProgramAndOnlyTheArchiveWordBecomesAHostPath) {
  const std::string adapter = Host("adapters/PKUNZIP");
  const std::string arj = Host("bin/ARJ");
  const std::string archive = Host("FILES/A.ZIP");
  const ProgramCase cases[] = {
      {"PKUNZIP C:\\FILES\\A.ZIP FILE_ID.DIZ DESC.SDI  > NUL",
       ProgramKind::Adapter,
       adapter,
       {archive, "FILE_ID.DIZ", "DESC.SDI"}},
      // A bare archive name is found whatever its case; member words stay words even where
      // a file of that name lies.
      {"PKUNZIP LOCAL.ZIP FILE_ID.DIZ",
       ProgramKind::Adapter,
       adapter,
       {Host("BBS/local.zip"), "FILE_ID.DIZ"}},
      {"PKUNZIP C:\\FILES\\A.ZIP LOCAL.ZIP", ProgramKind::Adapter, adapter, {archive, "LOCAL.ZIP"}},
      // An archive that is not there: a bare name as written, a DOS path as its host path,
      // a path the DOS view refuses as written.
      {"ARJ e MISSING.ARJ FILE_ID.DIZ",
       ProgramKind::HostProgram,
       arj,
       {"e", "MISSING.ARJ", "FILE_ID.DIZ"}},
      {"ARJ e C:\\FILES\\NEW.ARJ", ProgramKind::HostProgram, arj, {"e", Host("FILES/NEW.ARJ")}},
      {"ARJ e Q:\\X.ARJ", ProgramKind::HostProgram, arj, {"e", "Q:\\X.ARJ"}},
      // The lower-case name of an earlier folder before the exact name of a later one.
      {"WCFILE /D:BRAQ.TMP /A:4",
       ProgramKind::HostProgram,
       Host("bin/wcfile"),
       {"/D:BRAQ.TMP", "/A:4"}},
      {"LHA x A.LZH", ProgramKind::HostProgram, Host("bin/LHA"), {"x", "A.LZH"}},
      {"C:\\BIN\\ARJ x", ProgramKind::HostProgram, arj, {"x"}},
      {Host("later/WCFILE") + " /A:1", ProgramKind::HostProgram, Host("later/WCFILE"), {"/A:1"}},
      {"Q:\\ARJ x", ProgramKind::NotFound, "", {"x"}},
      {"NOSUCH C:\\FILES\\A.ZIP", ProgramKind::NotFound, "", {archive}},
      // A name no host program has: the board's DOS program, which gets the line whole.
      {"hyper -x X.HYP >NUL", ProgramKind::DosProgram, Host("DOS/HYPER.COM"), {}},
      {"   ", ProgramKind::EmptyLine, "", {}},
      {"> LOG", ProgramKind::EmptyLine, "", {}},
  };
  for (const ProgramCase& c : cases) {
    const CommandPlan plan = PlanCommand(c.line, Host("adapters"));
    EXPECT_EQ(plan.kind, c.kind) << c.line;
    EXPECT_EQ(plan.program, c.program) << c.line;
    EXPECT_EQ(plan.arguments, c.arguments) << c.line;
  }
  const CommandPlan dos = PlanCommand("hyper -x X.HYP >NUL", Host("adapters"));
  EXPECT_EQ(dos.dosboxRun.commandLine, "C:\\DOS\\HYPER.COM -x X.HYP >NUL");
  EXPECT_EQ(dos.output, Redirection{});
}

struct RedirectionCase {
  std::string line;
  Redirection input;
  Redirection output;
  bool appendOutput;
};

TEST_F(CommandPlanTest, RedirectionsNameTheNullDeviceOrAHostFile) {
  const Redirection none;
  const Redirection null{RedirectionTarget::NullDevice, ""};
  const Redirection refused{RedirectionTarget::Refused, ""};
  const RedirectionCase cases[] = {
      {"ARJ e X.ARJ FILE_ID.DIZ DESC.SDI  > NUL", none, null, false},
      {"ARJ <IN >>log", File("BBS/IN"), File("BBS/LOG"), true},
      {"ARJ < nul: > Q:\\OUT", null, refused, false},
      {"ARJ >C:\\FILES\\OUT>>NUL", none, null, true},
      {"ARJ >", none, none, false},
      {"NOSUCH > OUT", none, File("BBS/OUT"), false},  // opened before the program is missed
  };
  for (const RedirectionCase& c : cases) {
    const CommandPlan plan = PlanCommand(c.line, Host("adapters"));
    EXPECT_EQ(plan.input, c.input) << c.line;
    EXPECT_EQ(plan.output, c.output) << c.line;
    EXPECT_EQ(plan.appendOutput, c.appendOutput) << c.line;
  }
}

TEST_F(CommandPlanTest, WithoutAnAdapterFolderPathHasTheProgram) {
  const CommandPlan plan = PlanCommand("PKUNZIP C:\\FILES\\A.ZIP", "");
  EXPECT_EQ(plan.kind, ProgramKind::HostProgram);
  EXPECT_EQ(plan.program, Host("bin/PKUNZIP"));
  EXPECT_EQ(plan.arguments, std::vector<std::string>{Host("FILES/A.ZIP")});
}

}  // namespace
}  // namespace braq
