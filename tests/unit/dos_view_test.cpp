/*
 * Runs the DOS view against real folders: listing archives, searching for names, resolving DOS
 * paths to host paths, deleting files and lifting read-only marks. Each lookup goes from the drive
 * root or the current directory down through the host's folders without regard to case, and shows
 * only what DOS could name. BRAQ_DRIVE_ variables map the drives, and the process's current
 * directory decides the current drive, so both have to be set before a lookup. Errors that end a
 * run are caught by StopOf and compared as RunError values; a missing match is an empty name or an
 * empty list instead.
 */
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

#include "host/files/directory.h"
#include "host/files/dos_view.h"
#include "listing/archive_list.h"
#include "stop_of.h"
#include "temp_folder.h"

namespace braq {
namespace {

class DosViewTest : public TempFolderTest {
 protected:
  // The listing is 1-based: slot 0 is an unused empty name, and the results start at index 1. The
  // leftover entry shows that BuildArchiveList clears the list first, since a name that stayed
  // would shift the results. Slot 0 has to be there even when nothing matches, or begin() + 1
  // would pass the end.
  std::vector<std::string> Listed(const std::string& pattern) const {
    ArchiveList list;
    list.names.push_back("LEFT.OVR");
    BuildArchiveList(pattern, list);
    return {list.names.begin() + 1, list.names.end()};
  }

  void UseDriveC(const std::string& relative) const {
    setenv("BRAQ_DRIVE_C", Host(relative).c_str(), 1);
  }
};

using Names = std::vector<std::string>;

TEST_F(DosViewTest, ListsArchivesInByteOrderUpperCased) {
  MakeDirectory("files");
  for (const char* name : {"_a.arj", "Z.ARJ", "file2.arj", "A1.ARJ", "ab.arj", "a-b.arj",
                           "FILE10.ARJ", "a.arj", "\x81.arj", "other.zip", "README"}) {
    MakeFile(std::string("files/") + name, "x");
  }
  // The order is that of unsigned bytes after folding. The hyphen (0x2D) sorts before the dot
  // (0x2E) and the dot before 1 (0x31), so A-B.ARJ precedes A.ARJ and A1.ARJ. FILE10 comes before
  // FILE2, the underscore after Z, and 0x81 last.
  const Names expected{"A-B.ARJ",   "A.ARJ", "A1.ARJ", "AB.ARJ",  "FILE10.ARJ",
                       "FILE2.ARJ", "Z.ARJ", "_A.ARJ", "\x81.ARJ"};
  EXPECT_EQ(Listed("FILES\\*.ARJ"), expected);
  EXPECT_EQ(Listed("files\\*.arj"), expected);  // the same list twice, whatever the host order
  EXPECT_EQ(Listed("FILES\\*.LZH"), Names{});
}

TEST_F(DosViewTest, ShowsOnlyOrdinaryFilesWithEightDotThreeNames) {
  MakeDirectory("files/OLD.ARJ");
  MakeFile("files/.X.ARJ", "hidden");
  MakeFile("files/ro.arj", "read only");
  MakeReadOnly("files/ro.arj");
  MakeFile("files/twin.arj", "lower");
  MakeFile("files/TWIN.ARJ", "upper");
  MakeFile("files/Twin.Arj", "mixed");
  MakeFile("files/longername.arj");
  MakeFile("files/two.dots.arj");
  MakeFile("files/with blank.arj");
  MakeFile("files/target.bin", "t");
  MakeLink("files/LINK.ARJ", "target.bin");
  MakeLink("files/DANGLE.ARJ", "nothing-there");
  MakeLink("files/DIRLINK.ARJ", "OLD.ARJ");
  ASSERT_EQ(mkfifo(Host("files/PIPE.ARJ").c_str(), 0644), 0);
  // A read-only file and a link to an ordinary file are shown. The rest drop out: a directory, a
  // pipe, links that lead to a directory or nowhere, names that are not 8.3, and the three
  // spellings of TWIN.ARJ, which cannot be told apart.
  EXPECT_EQ(Listed("FILES\\*.ARJ"), (Names{"LINK.ARJ", "RO.ARJ"}));
}

// An upload GAME.ZIP beside the sysop's game.zip must not pass for it: the archive listing leaves
// every name out that several host names fold to, and keeps them aside with those host names.
// The other lookups see the byte-smallest host name, as before.
TEST_F(DosViewTest, CaseVariantsAreLeftOutOfTheListingAndSeenAsTheByteSmallestElsewhere) {
  MakeFile("files/game.zip", "the sysop's");
  MakeFile("files/GAME.ZIP", "an upload");
  MakeFile("files/twin.zip");
  MakeFile("files/TWIN.ZIP");
  MakeFile("files/Twin.Zip");
  MakeDirectory("files/DUP.ZIP");  // a directory among the variants counts as a name too
  MakeFile("files/dup.zip", "file");
  MakeDirectory("files/DIR.ZIP");  // no ordinary file among them: nothing to tell apart
  MakeDirectory("files/dir.zip");
  MakeFile("files/ONE.ZIP");
  // Built directly and not through Listed, which returns the names only and would lose the case
  // variants.
  ArchiveList list;
  BuildArchiveList("FILES\\*.ZIP", list);
  EXPECT_EQ(list.names, (Names{"", "ONE.ZIP"}));
  // DIR.ZIP is not among the three, since both of its host names are directories. DUP.ZIP is,
  // because one of its two is a file.
  ASSERT_EQ(list.caseVariants.size(), 3u);
  EXPECT_EQ(list.caseVariants[0].dosName, "DUP.ZIP");
  EXPECT_EQ(list.caseVariants[0].hostNames, (Names{"DUP.ZIP", "dup.zip"}));
  EXPECT_EQ(list.caseVariants[1].dosName, "GAME.ZIP");
  EXPECT_EQ(list.caseVariants[1].hostNames, (Names{"GAME.ZIP", "game.zip"}));
  EXPECT_EQ(list.caseVariants[2].hostNames, (Names{"TWIN.ZIP", "Twin.Zip", "twin.zip"}));
  // Uses the same list again, so the variants from the first build must be cleared, although
  // GAME.ZIP and the others are still in the folder.
  BuildArchiveList("FILES\\ONE.ZIP", list);
  EXPECT_TRUE(list.caseVariants.empty());

  // Capitals have the smaller byte values (G is 0x47, g is 0x67), so GAME.ZIP is the one seen
  // here.
  EXPECT_EQ(FindFirstMatch("FILES\\GAME.ZIP"), "GAME.ZIP");
  EXPECT_EQ(HostPathOfOrStop("FILES\\Game.Zip").path, Host("files/GAME.ZIP"));

  MakeFile("files/sub/b.zip");
  MakeFile("files/sub/B.zip", "smaller");
  const HostPath host = HostPathOfOrStop("files\\SUB\\b.ZIP");
  EXPECT_TRUE(host.exists);
  EXPECT_EQ(host.path, Host("files/sub/B.zip"));
}

// The extractor's command line names each listed archive again; the host name behind
// it is the directory's as it is at that moment, not as it was listed.
TEST_F(DosViewTest, ListedNamesResolveAsTheDirectoryNowHasThem) {
  for (const char* name : {"b.zip", "B.zip", "c.zip", "d.zip"})
    MakeFile(std::string("files/") + name);
  ASSERT_EQ(Listed("FILES\\*.ZIP"), (Names{"C.ZIP", "D.ZIP"}));  // B.ZIP is two host names
  std::filesystem::rename(Host("files/c.zip"), Host("files/C.Zip"));
  std::filesystem::remove(Host("files/d.zip"));
  struct ResolveCase {
    const char* dosPath;
    std::string path;
    bool exists;
  };
  const ResolveCase cases[] = {
      {"FILES\\B.ZIP", Host("files/B.zip"), true},
      {"FILES\\C.ZIP", Host("files/C.Zip"), true},
      {"FILES\\D.ZIP", Host("files/D.ZIP"), false},
  };
  for (const ResolveCase& c : cases) {
    const HostPath host = HostPathOfOrStop(c.dosPath);
    EXPECT_EQ(host.path, c.path) << c.dosPath;
    EXPECT_EQ(host.exists, c.exists) << c.dosPath;
  }
}

TEST_F(DosViewTest, MissingDirectoriesGiveNoMatches) {
  MakeFile("files", "a file, not a directory");
  EXPECT_EQ(Listed("NOWHERE\\*.ARJ"), Names{});
  EXPECT_EQ(Listed("FILES\\*.ARJ"), Names{});
  EXPECT_EQ(FindFirstMatch("NOWHERE\\DEEP\\*.*"), "");
  // The root alone holds no name to search for, so there is no match, and no stop either.
  EXPECT_EQ(FindFirstMatch("\\"), "");
}

TEST_F(DosViewTest, PathsAreFoundWithoutRegardToCaseOnEveryDrive) {
  MakeFile("board/Files/UTIL/tools.arj");
  MakeFile("board/Files/UTIL/more.ARJ");
  UseDriveC("board");
  EXPECT_EQ(Listed("C:\\FILES\\UTIL\\*.ARJ"), (Names{"MORE.ARJ", "TOOLS.ARJ"}));
  EXPECT_EQ(Listed("c:\\files\\util\\*.arj"), (Names{"MORE.ARJ", "TOOLS.ARJ"}));
  // The current directory lies outside drive C, yet the root stands for drive C's root.
  EXPECT_EQ(Listed("\\FILES\\UTIL\\*.ARJ"), (Names{"MORE.ARJ", "TOOLS.ARJ"}));
  // A path without a leading backslash starts at the current directory, which is still the folder
  // above board and has no Files in it.
  EXPECT_EQ(Listed("FILES\\UTIL\\*.ARJ"), Names{});

  EnterDirectory("board");
  EXPECT_EQ(Listed("\\FILES\\UTIL\\*.ARJ"), (Names{"MORE.ARJ", "TOOLS.ARJ"}));
  EXPECT_EQ(Listed("FILES\\UTIL\\*.ARJ"), (Names{"MORE.ARJ", "TOOLS.ARJ"}));
  // A drive letter without a backslash goes on from that drive's current directory, so this is the
  // same folder as in the line before.
  EXPECT_EQ(Listed("C:FILES\\UTIL\\T*.ARJ"), Names{"TOOLS.ARJ"});
  EnterDirectory("board/Files/UTIL");
  EXPECT_EQ(Listed("*.ARJ"), (Names{"MORE.ARJ", "TOOLS.ARJ"}));
  EXPECT_EQ(Listed("..\\UTIL\\*.ARJ"), (Names{"MORE.ARJ", "TOOLS.ARJ"}));
  EXPECT_EQ(Listed("..\\..\\FILES\\UTIL\\M*.ARJ"), Names{"MORE.ARJ"});
  // An empty pattern resolves to the current directory and leaves no name to match.
  EXPECT_EQ(Listed(""), Names{});

  // The archive path misses its closing backslash: the search runs one level up.
  EXPECT_EQ(Listed("C:\\FILES\\UTIL*.ARJ"), Names{});
  MakeFile("board/Files/UTILX.ARJ");
  EXPECT_EQ(Listed("C:\\FILES\\UTIL*.ARJ"), Names{"UTILX.ARJ"});
}

TEST_F(DosViewTest, TheCurrentDirectoryIsTakenAsTheHostHasIt) {
  // Two case variants of one directory: relative paths stay in the one the program is in.
  MakeFile("x/Foo/FROMCAP.ZIP");
  MakeFile("x/foo/FROMLOW.ZIP");
  UseDriveC("");
  EnterDirectory("x/foo");
  EXPECT_EQ(Listed("*.ZIP"), Names{"FROMLOW.ZIP"});
  // Stepping up and down again loses the hold on the directory the program is in. The name foo is
  // looked up afresh in x, where Foo has the smaller bytes and wins.
  EXPECT_EQ(Listed("..\\foo\\*.ZIP"), Names{"FROMCAP.ZIP"});
  EXPECT_EQ(Listed("C:\\X\\FOO\\*.ZIP"), Names{"FROMCAP.ZIP"});
}

TEST_F(DosViewTest, TheCurrentDriveIsTheDeepestRootAboveTheCurrentDirectory) {
  MakeFile("c/ON_C.ZIP");
  MakeFile("c/d/ON_D.ZIP");
  MakeFile("c/d/main/HERE.ZIP");
  MakeFile("elsewhere/OUT.ZIP");
  UseDriveC("c");
  // Drive D lies inside drive C here, so the current directory is beneath both roots and the
  // deeper one decides.
  setenv("BRAQ_DRIVE_D", Host("c/d").c_str(), 1);
  EnterDirectory("c/d/main");
  EXPECT_EQ(Listed("*.ZIP"), Names{"HERE.ZIP"});
  EXPECT_EQ(Listed("..\\*.ZIP"), Names{"ON_D.ZIP"});
  EXPECT_EQ(Listed("\\*.ZIP"), Names{"ON_D.ZIP"});
  EXPECT_EQ(Listed("D:*.ZIP"), Names{"HERE.ZIP"});
  EXPECT_EQ(Listed("C:*.ZIP"), Names{"ON_C.ZIP"});  // another drive's current directory is its root
  EXPECT_EQ(Listed("C:\\*.ZIP"), Names{"ON_C.ZIP"});
  // The host has folders above D's root, and C reaches them, but a DOS path cannot climb past the
  // root of its own drive.
  EXPECT_EQ(StopOf([] { FindFirstMatch("..\\..\\*.ZIP"); }), RunError::BadFileName);

  // Outside every drive the current directory is its own root for relative paths.
  EnterDirectory("elsewhere");
  EXPECT_EQ(Listed("*.ZIP"), Names{"OUT.ZIP"});
  EXPECT_EQ(Listed("\\*.ZIP"), Names{"ON_C.ZIP"});
  EXPECT_EQ(StopOf([] { FindFirstMatch("..\\*.ZIP"); }), RunError::BadFileName);
}

TEST_F(DosViewTest, DriveCIsTheHostRootUnlessMapped) {
  MakeFile("board/A.ZIP");
  // Spells the folder's full host path as a DOS path: /a/board becomes C:\a\board. It resolves
  // only because an unmapped C stands for the host's root.
  std::string dosPath = "C:";
  for (char c : Host("board")) dosPath += c == '/' ? '\\' : c;
  EXPECT_EQ(Listed(dosPath + "\\*.ZIP"), Names{"A.ZIP"});
  EXPECT_EQ(HostPathOfOrStop("C:\\").path, "/");
}

struct StopCase {
  std::string pattern;
  // Empty when the pattern must not end the run.
  std::optional<RunError> stop;
};

TEST_F(DosViewTest, BadPatternsEndTheRun) {
  UseDriveC("");
  // The same length limit as in ParseDosPath: the row with 53 makes 130 characters and ends the
  // run, the one with 52 makes 129 and only finds nothing.
  const std::string room(67, 'X');
  const StopCase cases[] = {
      {"Q:\\FILES\\*.ARJ", RunError::DeviceUnavailable},
      {"q:*.ARJ", RunError::DeviceUnavailable},
      {"C:\\FI+LES\\*.ARJ", RunError::BadFileName},
      {"C:\\FILES\\A|B.ARJ", RunError::BadFileName},
      {"C:\\FILES\\..\\..\\*.ARJ", RunError::BadFileName},
      {"C:\\" + room + "\\" + room.substr(0, 53) + "\\*.ARJ", RunError::BadFileName},
      {"C:\\" + room + "\\" + room.substr(0, 52) + "\\*.ARJ", std::nullopt},
      {room + "\\" + room + "\\*.ARJ", RunError::BadFileName},
  };
  for (const StopCase& c : cases) {
    EXPECT_EQ(StopOf([&] { Listed(c.pattern); }), c.stop) << c.pattern;
  }
  // Mapping a letter is not enough. A root that is not there counts as a missing drive, like an
  // unmapped one.
  setenv("BRAQ_DRIVE_Q", Host("missing").c_str(), 1);
  EXPECT_EQ(StopOf([&] { Listed("Q:\\*.ARJ"); }), RunError::DeviceUnavailable);
  MakeDirectory("q");
  setenv("BRAQ_DRIVE_Q", Host("q").c_str(), 1);
  EXPECT_EQ(StopOf([&] { Listed("Q:\\*.ARJ"); }), std::nullopt);
}

TEST_F(DosViewTest, ResolvesToHostPathsAndTellsWhatIsMissing) {
  MakeFile("files/util/Tools.zip");
  struct ResolveCase {
    const char* dosPath;
    std::string path;
    bool exists;
    bool directoryMissing;
  };
  // The part that was found keeps the host's spelling, and everything from the first miss on is
  // upper-cased as typed. In TOOLS.ZIP\X a directory is wanted and Tools.zip is a file, so it
  // counts as missing and its host spelling is not used. A wildcard is not expanded in a directory
  // step; * is taken as a name.
  const ResolveCase cases[] = {
      {"FILES\\UTIL\\TOOLS.ZIP", Host("files/util/Tools.zip"), true, false},
      {"files\\util\\new.tmp", Host("files/util/NEW.TMP"), false, false},
      {"FILES\\UTIL\\", Host("files/util"), true, false},
      {"FILES\\UTIL", Host("files/util"), true, false},
      {"FILES\\NONE\\X.ZIP", Host("files/NONE/X.ZIP"), false, true},
      {"FILES\\UTIL\\TOOLS.ZIP\\X", Host("files/util/TOOLS.ZIP/X"), false, true},
      {"FILES\\*\\TOOLS.ZIP", Host("files/*/TOOLS.ZIP"), false, true},
      {"", root_, true, false},
  };
  for (const ResolveCase& c : cases) {
    const HostPath host = HostPathOfOrStop(c.dosPath);
    EXPECT_EQ(host.path, c.path) << c.dosPath;
    EXPECT_EQ(host.exists, c.exists) << c.dosPath;
    EXPECT_EQ(host.directoryMissing, c.directoryMissing) << c.dosPath;
  }
}

TEST(LooksLikeDosPath, NeedsABackslashOrADriveLetter) {
  EXPECT_TRUE(LooksLikeDosPath("C:\\FILES\\X.ZIP"));
  EXPECT_TRUE(LooksLikeDosPath("files\\x.zip"));
  EXPECT_TRUE(LooksLikeDosPath("d:x.zip"));
  EXPECT_TRUE(LooksLikeDosPath("\\COMMAND.COM"));
  EXPECT_FALSE(LooksLikeDosPath("FILE_ID.DIZ"));
  // A drive needs its colon as the second character, right after a letter. In a switch like /A:4
  // it comes third, so switches are not taken for paths.
  EXPECT_FALSE(LooksLikeDosPath("/A:4"));
  EXPECT_FALSE(LooksLikeDosPath("/P:1,12,15,87"));
  EXPECT_FALSE(LooksLikeDosPath("1:X"));
  EXPECT_FALSE(LooksLikeDosPath("/usr/bin/sh"));
}

TEST_F(DosViewTest, TheSearchKeepsItsPlaceBetweenCalls) {
  for (const char* name : {"A.ZIP", "B.ZIP", "C.ZIP"}) MakeFile(name);
  // The position is kept in this object, which the caller owns, so several searches can be under
  // way at once.
  DirectorySearch search = StartDirectorySearchOrStop("*.ZIP");
  Names found{FindNextMatch(search)};
  // A search for one name in between leaves the listing where it was.
  EXPECT_EQ(FindFirstMatch("B.ZIP"), "B.ZIP");
  for (std::string name = FindNextMatch(search); !name.empty(); name = FindNextMatch(search))
    found.push_back(name);
  // The search gives names in whatever order the host has them; only the archive listing sorts.
  std::sort(found.begin(), found.end());
  EXPECT_EQ(found, (Names{"A.ZIP", "B.ZIP", "C.ZIP"}));
  // A finished search goes on answering with the empty name and does not start over.
  EXPECT_EQ(FindNextMatch(search), "");
  EXPECT_EQ(FindFirstMatch("filearea.dat"), "");
  MakeFile("filearea.dat");
  // FindFirstMatch reads the folder anew on each call, so a file made after a miss is found.
  EXPECT_EQ(FindFirstMatch("filearea.dat"), "FILEAREA.DAT");
}

TEST_F(DosViewTest, DeleteFilesRemovesEveryOrdinaryMatch) {
  MakeFile("braq.tmp", "x");
  DeleteFiles("BRAQ.TMP");
  EXPECT_FALSE(Exists("braq.tmp"));
  // A pattern that matches nothing is an error and not an empty success. It is told apart from a
  // missing directory, which the next line checks.
  EXPECT_EQ(StopOf([] { DeleteFiles("BRAQ.TMP"); }), RunError::FileNotFound);
  EXPECT_EQ(StopOf([] { DeleteFiles("NOWHERE\\BRAQ.TMP"); }), RunError::PathNotFound);

  MakeFile("ONE.BAK");
  MakeFile("two.bak");
  MakeFile("KEEP.TXT");
  DeleteFiles("*.BAK");
  EXPECT_FALSE(Exists("ONE.BAK"));
  EXPECT_FALSE(Exists("two.bak"));
  EXPECT_TRUE(Exists("KEEP.TXT"));

  MakeDirectory("DESC.SDI");
  // A directory is never a match for the delete, so the result is the same as for a name that is
  // not there.
  EXPECT_EQ(StopOf([] { DeleteFiles("DESC.SDI"); }), RunError::FileNotFound);

  MakeFile("target.txt", "kept");
  MakeLink("FILE_ID.DIZ", "target.txt");
  // Deleting a link removes the link itself; the file behind it stays.
  DeleteFiles("FILE_ID.DIZ");
  EXPECT_FALSE(Exists("FILE_ID.DIZ"));
  EXPECT_EQ(Read("target.txt"), "kept");
}

TEST_F(DosViewTest, ReadOnlyFilesStopTheDeleteUntilMadeWritable) {
  MakeFile("FILE_ID.DIZ", "x");
  MakeReadOnly("FILE_ID.DIZ");
  // On a POSIX host the right to delete a file comes from its directory, so its read-only mode
  // alone would not stop the removal. The stop needs a check of its own, as under DOS.
  EXPECT_EQ(StopOf([] { DeleteFiles("FILE_ID.DIZ"); }), RunError::PathFileAccessError);
  EXPECT_TRUE(Exists("FILE_ID.DIZ"));
  MakeWritableOrStop("FILE_ID.DIZ");
  struct stat status {};
  ASSERT_EQ(stat(Host("FILE_ID.DIZ").c_str(), &status), 0);
  EXPECT_EQ(status.st_mode & 0777, 0644u);
  DeleteFiles("FILE_ID.DIZ");
  EXPECT_FALSE(Exists("FILE_ID.DIZ"));
  // A file that is not there is no error here, unlike in DeleteFiles.
  MakeWritableOrStop("NOTHERE.DIZ");

  // A link is never given rights on what it points to.
  MakeFile("target.txt", "kept");
  MakeReadOnly("target.txt");
  MakeLink("DESC.SDI", "target.txt");
  MakeWritableOrStop("DESC.SDI");
  ASSERT_EQ(stat(Host("target.txt").c_str(), &status), 0);
  EXPECT_EQ(status.st_mode & 0777, 0444u);
}

}  // namespace
}  // namespace braq
