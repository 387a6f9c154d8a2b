/*
 * Pins down the text rules for DOS names: folding to upper case, judging one 8.3 name, matching a
 * name against a wildcard pattern, and resolving a typed path against a current drive and
 * directory. All of it works on strings alone, so no folder is made or read. ParseDosPath hands
 * back a problem code beside the path, and DosPathText turns a parsed path into text again. The
 * tables are checked with EXPECT, so one failing row does not hide the rows after it.
 */
#include <gtest/gtest.h>

#include "host/files/dos_names.h"

namespace braq {
namespace {

TEST(UpperCase, TurnsOnlyLettersAToZ) {
  EXPECT_EQ(UpperCase("c:\\files\\util12.arj"), "C:\\FILES\\UTIL12.ARJ");
  // Bytes above 0x7F must come back as they went in. An upper-casing that follows the locale could
  // change them.
  EXPECT_EQ(UpperCase("\x81\xe4_{}~`@"), "\x81\xe4_{}~`@");
  // The length is given because the text holds a zero byte; built from the bare literal, the
  // string would end after the first letter.
  EXPECT_EQ(UpperCase(std::string("a\0b", 3)), std::string("A\0B", 3));
}

struct NameCase {
  const char* name;
  bool valid;
};

TEST(IsDosName, AcceptsOnlyEightDotThreeNamesOfDosCharacters) {
  // Lower case is refused, so a name has to be folded before it is checked. The two long
  // punctuation rows turn on length: nine characters stand before the dot in the first, eight in
  // the second.
  const NameCase cases[] = {
      {"A", true},
      {"UTIL12.ARJ", true},
      {"FILE_ID.DIZ", true},
      {"ABCDEFGH.ABC", true},
      {"ABCDEFGHI", false},
      {"ABCDEFGHI.ZIP", false},
      {"A.ZIPX", false},
      {"A.", false},
      {".ZIP", false},
      {".HIDDEN", false},
      {"", false},
      {"A.B.C", false},
      {"A B.ZIP", false},
      {"a.zip", false},
      {"!#$%&'()-.@^_", false},
      {"!#$%&'().-@^", true},
      {"_`{}~.-@", true},
      {"\x80\xff.\xe4", true},
      {"A+B.ZIP", false},
      {"A,B", false},
      {"A;B", false},
      {"A=B", false},
      {"A[B]", false},
      {"A\"B", false},
      {"A*.ZIP", false},
      {"A?.ZIP", false},
      {"A/B", false},
      {"A\\B", false},
      {"A\x1f", false},
  };
  for (const NameCase& c : cases) EXPECT_EQ(IsDosName(c.name), c.valid) << '"' << c.name << '"';
}

struct MatchCase {
  const char* name;
  const char* pattern;
  bool matches;
};

TEST(MatchesDosPattern, FollowsDosWildcardsOnEightDotThreeFields) {
  // Name and extension are matched as separate fields of 8 and 3, padded with blanks. A ? also
  // accepts the padding, so A?.ZIP takes A.ZIP. A * fills the rest of its field, so the B in
  // A*B.ZIP is not looked at and AXYZ.ZIP matches. A pattern without a dot asks for a blank
  // extension: FILE* takes FILE12 but not FILE.ZIP. Characters beyond a field are dropped, so
  // ABCDEFGHIJ.ARJX still matches ABCDEFGH.ARJ.
  const MatchCase cases[] = {
      {"UTIL12.ARJ", "*.ARJ", true},
      {"UTIL12.ARJ", "*.arj", true},
      {"util12.arj", "*.ARJ", true},
      {"UTIL12.ZIP", "*.ARJ", false},
      {"UTIL12", "*.ARJ", false},
      {"A.ZIP", "A?.ZIP", true},
      {"AB.ZIP", "A?.ZIP", true},
      {"ABC.ZIP", "A?.ZIP", false},
      {"FILE", "FILE*", true},
      {"FILE12", "FILE*", true},
      {"FILE.ZIP", "FILE*", false},
      {"FILE.ZIP", "FILE*.*", true},
      {"FILE", "*.*", true},
      {"A.B", "*.*", true},
      {"ABC.ZIP", "???.*", true},
      {"AB.ZIP", "???.*", true},
      {"ABCD.ZIP", "???.*", false},
      {"README", "README", true},
      {"README", "README.*", true},
      {"README", "*.", true},
      {"README.TXT", "*.", false},
      {"README", "*", true},
      {"README.TXT", "*", false},
      {"ABCDEFGH.ARJ", "ABCDEFGHIJ.ARJX", true},
      {"ABCDEFGH.ARJ", "ABCDEFGH.ARJ", true},
      {"ABCDEFGH.ARJ", "ABCDEFGI.ARJ", false},
      {"AXYZ.ZIP", "A*B.ZIP", true},
      {"A.ZIP", "*.Z*", true},
      {"A.Z", "*.Z??", true},
      {"A.ZIP", ".ZIP", false},
      {"A.ZIP", "", false},
      {"\x81.ARJ", "*.ARJ", true},
      {"\x81.ARJ", "\x81?.ARJ", true},
  };
  for (const MatchCase& c : cases) {
    EXPECT_EQ(MatchesDosPattern(c.name, c.pattern), c.matches)
        << '"' << c.name << "\" against \"" << c.pattern << '"';
  }
}

struct PathCase {
  const char* path;
  char drive;
  std::vector<std::string> components;
  // True when the path stops at a directory. That includes an empty text, a bare drive and a last
  // step of . or .., though none of these ends in a backslash.
  bool endsWithSeparator;
  // How many leading components were taken over from the current directory. With BBS\MAIN current,
  // ..\X.ZIP drops MAIN and keeps BBS, which gives 1; a path from the root or on another drive
  // gives 0.
  std::size_t kept;
  const char* text;
};

TEST(ParseDosPath, JoinsDrivesRelativePathsAndDotSteps) {
  const std::vector<std::string> current{"BBS", "MAIN"};
  const PathCase cases[] = {
      {"C:\\FILES\\UTIL\\*.ARJ",
       'C',
       {"FILES", "UTIL", "*.ARJ"},
       false,
       0,
       "C:\\FILES\\UTIL\\*.ARJ"},
      {"c:\\files\\", 'C', {"FILES"}, true, 0, "C:\\FILES\\"},
      {"FILE_ID.DIZ", 'C', {"BBS", "MAIN", "FILE_ID.DIZ"}, false, 2, "C:\\BBS\\MAIN\\FILE_ID.DIZ"},
      {"files\\*.ZIP",
       'C',
       {"BBS", "MAIN", "FILES", "*.ZIP"},
       false,
       2,
       "C:\\BBS\\MAIN\\FILES\\*.ZIP"},
      {"..\\X.ZIP", 'C', {"BBS", "X.ZIP"}, false, 1, "C:\\BBS\\X.ZIP"},
      {"..\\..\\X.ZIP", 'C', {"X.ZIP"}, false, 0, "C:\\X.ZIP"},
      {".\\X.ZIP", 'C', {"BBS", "MAIN", "X.ZIP"}, false, 2, "C:\\BBS\\MAIN\\X.ZIP"},
      {"C:X.ZIP", 'C', {"BBS", "MAIN", "X.ZIP"}, false, 2, "C:\\BBS\\MAIN\\X.ZIP"},
      {"D:X.ZIP", 'D', {"X.ZIP"}, false, 0, "D:\\X.ZIP"},
      {"d:\\a\\..\\b", 'D', {"B"}, false, 0, "D:\\B"},
      {"\\FILES\\.\\X", 'C', {"FILES", "X"}, false, 0, "C:\\FILES\\X"},
      {"\\FILES\\..", 'C', {}, true, 0, "C:\\"},
      {"\\FILES\\.", 'C', {"FILES"}, true, 0, "C:\\FILES\\"},
      {"", 'C', {"BBS", "MAIN"}, true, 2, "C:\\BBS\\MAIN\\"},
      {"C:", 'C', {"BBS", "MAIN"}, true, 2, "C:\\BBS\\MAIN\\"},
      {"Q:", 'Q', {}, true, 0, "Q:\\"},
      {"C:\\", 'C', {}, true, 0, "C:\\"},
  };
  for (const PathCase& c : cases) {
    const DosPathResult result = ParseDosPath(c.path, 'C', current);
    EXPECT_EQ(result.problem, DosPathProblem::None) << c.path;
    EXPECT_EQ(result.path.drive, c.drive) << c.path;
    EXPECT_EQ(result.path.components, c.components) << c.path;
    EXPECT_EQ(result.path.endsWithSeparator, c.endsWithSeparator) << c.path;
    EXPECT_EQ(result.keptCurrentComponents, c.kept) << c.path;
    EXPECT_EQ(DosPathText(result.path), c.text) << c.path;
  }
}

TEST(ParseDosPath, KeepsTheCurrentDirectoryAsItStands) {
  // Only the typed part is folded to upper case. The current directory's components keep their
  // spelling, here bbs and Main.
  const DosPathResult result = ParseDosPath("new.zip", 'D', {"bbs", "Main"});
  EXPECT_EQ(result.path.components, (std::vector<std::string>{"bbs", "Main", "NEW.ZIP"}));
  EXPECT_EQ(result.keptCurrentComponents, 2u);
}

struct ProblemCase {
  std::string path;
  DosPathProblem problem;
};

TEST(ParseDosPath, RefusesForbiddenCharactersClimbsAboveTheRootAndLongPaths) {
  // Puts two rows on either side of the length limit: 3 characters for C:\, 67, a backslash, 53, a
  // backslash and 5 for *.ARJ make 130, which is refused, while 52 in place of 53 makes 129, which
  // passes. The passing row also shows that a component longer than eight characters is no BadName
  // here.
  const std::string room(67, 'X');
  const ProblemCase cases[] = {
      {"C:\\FI\"LES\\*.ARJ", DosPathProblem::BadName},
      {"C:\\FILES\\A+B.ARJ", DosPathProblem::BadName},
      {"C:\\FILES\\A,B", DosPathProblem::BadName},
      {"C:\\FILES:\\A", DosPathProblem::BadName},
      {"C:\\FILES\\A;B", DosPathProblem::BadName},
      {"C:\\<\\A", DosPathProblem::BadName},
      {"C:\\A=B", DosPathProblem::BadName},
      {"C:\\A>B", DosPathProblem::BadName},
      {"C:\\[A]", DosPathProblem::BadName},
      {"C:\\A|B", DosPathProblem::BadName},
      {"C:\\A\tB", DosPathProblem::BadName},
      {"C:\\A\x1f", DosPathProblem::BadName},
      {"C:/FILES/*.ARJ", DosPathProblem::BadName},
      {"C:\\FILES\\..\\..\\X", DosPathProblem::AboveRoot},
      {"..\\..\\..\\X", DosPathProblem::AboveRoot},
      {"D:..\\X", DosPathProblem::AboveRoot},
      {"C:\\FILES\\\\X", DosPathProblem::BadName},
      {"C:\\...\\X", DosPathProblem::BadName},
      {"1:\\X", DosPathProblem::BadName},
      {"C:\\" + room + "\\" + room.substr(0, 53) + "\\*.ARJ", DosPathProblem::BadName},
      {"C:\\" + room + "\\" + room.substr(0, 52) + "\\*.ARJ", DosPathProblem::None},
      {room + "\\" + room, DosPathProblem::BadName},
  };
  for (const ProblemCase& c : cases) {
    // The current directory is two levels deep, so a third .. climbs above the root. On drive D
    // one .. is enough, because a drive other than the current one starts at its root.
    EXPECT_EQ(ParseDosPath(c.path, 'C', {"BBS", "MAIN"}).problem, c.problem) << c.path;
  }
}

}  // namespace
}  // namespace braq
