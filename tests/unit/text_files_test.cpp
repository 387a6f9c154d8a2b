/*
 * Checks how text files are read, appended to and recognised as description files, by comparing
 * what the host returns with the exact bytes on disk. Most cases write a file, pass it through
 * ReadAll or Append on file number 1, and look at the lines or bytes that come out. Refused calls
 * are caught with StopOf, which turns the stop into a value to compare. File number 1 is shared by
 * the whole process, so both helpers close it before they return. Cases with links, FIFOs,
 * permission bits and size limits are built only for POSIX hosts.
 */
#if !defined(_WIN32)
#include <sys/resource.h>
#include <sys/stat.h>
#endif

#include <cstring>

#include "harvest/harvest.h"
#include "host/files/open_file.h"
#include "host/files/text_file.h"
#include "stop_of.h"
#include "temp_folder.h"

namespace braq {
namespace {

using Lines = std::vector<std::string>;

class TextFilesTest : public TempFolderTest {
 protected:
  // Writes the bytes to a file and reads it back line by line until its end. The default for keep
  // is the largest size there is, so lines come back whole unless a test sets a limit.
  Lines ReadAll(const std::string& bytes,
                std::size_t keep = std::numeric_limits<std::size_t>::max(),
                bool dropHighBit = false) const {
    MakeFile("TEXT.TXT", bytes);
    OpenTextFile("TEXT.TXT", 1, TextFileMode::Reading);
    Lines lines;
    while (!AtEndOfFile(1)) lines.push_back(ReadTextLine(1, keep, dropHighBit));
    // Reading on after the end must stop the run, so each case checks this too, even the empty
    // file.
    EXPECT_EQ(StopOf([] { ReadTextLine(1); }), RunError::InputPastEndOfFile);
    CloseAllFiles();
    return lines;
  }

  // One whole round of open, write and close, so the file can be compared on disk afterwards. A
  // stop while opening or writing leaves before the close.
  void Append(const Lines& lines) const {
    OpenTextFile("BRAQ.TMP", 1, TextFileMode::Appending);
    for (const std::string& line : lines) WriteTextLine(1, line);
    CloseAllFiles();
  }
};

struct LineCase {
  std::string bytes;
  Lines lines;
};

// A zero byte is dropped from the text but still counts as data: "A\0B" reads as "AB", one after
// the last line end starts an empty line, and one between CR and LF makes them two line ends, so
// "A\r\0\nB" gives "A", "" and "B". Ctrl-Z ends the data without starting a line.
TEST_F(TextFilesTest, LinesEndAtEveryLineEndAndTheDataAtCtrlZ) {
  // Strings with a zero byte inside need their length given. "\x1a" stands apart from a following
  // "B" or "A" because a hex escape would take that letter as a further digit.
  const LineCase cases[] = {
      {"Hello", {"Hello"}},
      {"A\r\n", {"A"}},
      {"A\r\nB", {"A", "B"}},
      {"A\r\n\r\n", {"A", ""}},
      {"A\r\n\x1a"
       "B",
       {"A"}},
      {"A\x1a\r\nB", {"A"}},
      {"A\rB", {"A", "B"}},
      {"A\r", {"A"}},
      {"A\r\r", {"A", ""}},
      {"A\r\n\rB", {"A", "", "B"}},
      // A lone LF ends a line as CR LF and a lone CR do; LF CR is two line ends.
      {"A\nB\n", {"A", "B"}},
      {"\n", {""}},
      {"A\n\rB\r\nC", {"A", "", "B", "C"}},
      {"A\n\n\rB", {"A", "", "", "B"}},
      {"A\n\r\rB", {"A", "", "", "B"}},
      {"A\r\n\nB", {"A", "", "B"}},
      {"A\n\x1a"
       "B",
       {"A"}},
      {std::string("A\0B\r\n\0", 6), {"AB", ""}},
      {std::string("\0", 1), {""}},
      {std::string("A\r\0B", 4), {"A", "B"}},
      {std::string("A\r\0\nB", 5), {"A", "", "B"}},
      {std::string("A\n\0\rB", 5), {"A", "", "B"}},
      {"A\r\x1a", {"A"}},
      {"\r\n", {""}},
      {"\r", {""}},
      {"", {}},
      {"\x1a", {}},
      {"\x1a"
       "ABC\r\n",
       {}},
      {"Caf\xe9\r\n\xff\r\n", {"Caf\xe9", "\xff"}},
  };
  for (const LineCase& c : cases)
    EXPECT_EQ(ReadAll(c.bytes), c.lines) << testing::PrintToString(c.bytes);
}

TEST_F(TextFilesTest, OnlyTheKeptPartOfALineIsHeld) {
  // Bytes with the high bit are dropped before the six are counted: "Caf", a space and "au" make
  // six. Without dropping, the accented byte takes a place and the line ends at " a".
  EXPECT_EQ(ReadAll("Caf\xe9 au lait\r\n\xe9\xe9", 6, true), (Lines{"Caf au", ""}));
  EXPECT_EQ(ReadAll("Caf\xe9 au lait\r\n", 6, false), Lines{"Caf\xe9 a"});
  // A line of a megabyte across many read blocks, with its line end at the far side.
  std::string huge(1 << 20, 'x');
  // The different first letter shows that the kept part is the start of the line and not some
  // later stretch of x.
  huge[0] = 'A';
  EXPECT_EQ(ReadAll(huge + "\r\nNEXT\r\n", 72), (Lines{std::string("A").append(71, 'x'), "NEXT"}));
  // Line ends of each kind deep in the part read past.
  for (const char* end : {"\n", "\r", "\r\n"}) {
    std::string ended = huge;
    // The line end replaces as many x as it has bytes, so the size stays at a megabyte. The second
    // line starts right behind it and again gives 72 x; a line end missed while skipping would
    // leave only one line.
    ended.replace(70000, std::strlen(end), end);
    EXPECT_EQ(ReadAll(ended, 72), (Lines{std::string("A").append(71, 'x'), std::string(72, 'x')}))
        << testing::PrintToString(end);
  }
  // Ctrl-Z counts in the skipped part too: "MORE" behind it must not become a line.
  EXPECT_EQ(ReadAll(huge + "\x1a"
                           "MORE",
                    3),
            Lines{"Axx"});
}

// Three refusals are told apart: no such file, no such folder on the way, and something there that
// is not an ordinary file.
TEST_F(TextFilesTest, OpeningForReadingNeedsAnOrdinaryFile) {
  EXPECT_EQ(StopOf([] { OpenTextFile("FILE_ID.DIZ", 1, TextFileMode::Reading); }),
            RunError::FileNotFound);
  EXPECT_EQ(StopOf([] { OpenTextFile("NONE\\FILE_ID.DIZ", 1, TextFileMode::Reading); }),
            RunError::PathNotFound);
  MakeDirectory("DIR.DIZ");
  EXPECT_EQ(StopOf([] { OpenTextFile("DIR.DIZ", 1, TextFileMode::Reading); }),
            RunError::PathFileAccessError);
#if !defined(_WIN32)
  MakeFile("target.txt", "secret");
  MakeLink("FILE_ID.DIZ", "target.txt");
  EXPECT_EQ(StopOf([] { OpenTextFile("FILE_ID.DIZ", 1, TextFileMode::Reading); }),
            RunError::PathFileAccessError);
  // Opening a FIFO for reading normally waits for a writer, so a host that opened first and looked
  // later would hang here.
  ASSERT_EQ(mkfifo(Host("DESC.SDI").c_str(), 0644), 0);
  EXPECT_EQ(StopOf([] { OpenTextFile("DESC.SDI", 1, TextFileMode::Reading); }),
            RunError::PathFileAccessError);
#endif

  // The name on disk is in lower case and is found by its upper case name. The two refused calls
  // that follow must leave the open file as it was: the last check still reads its first line.
  MakeFile("file_id.txt", "lower case\r\n");
  OpenTextFile("FILE_ID.TXT", 1, TextFileMode::Reading);
  EXPECT_EQ(StopOf([] { OpenTextFile("FILE_ID.TXT", 1, TextFileMode::Reading); }),
            RunError::IllegalFunctionCall);
  EXPECT_EQ(StopOf([] { WriteTextLine(1, "x"); }), RunError::IllegalFunctionCall);
  EXPECT_EQ(ReadTextLine(1), "lower case");
}

TEST_F(TextFilesTest, AppendingCreatesTheFileOrWritesOverItsEndMark) {
  Append({"FIRST"});
  EXPECT_EQ(Read("BRAQ.TMP"), "FIRST\r\n");
#if !defined(_WIN32)
  struct stat status {};
  ASSERT_EQ(stat(Host("BRAQ.TMP").c_str(), &status), 0);
  // The mask can only be read by setting another, so it is put back at once. With a mask of 022
  // the new file must have mode 0644.
  const mode_t mask = umask(0);
  umask(mask);
  EXPECT_EQ(status.st_mode & 0777, 0666 & ~mask);
#endif
  Append({"SECOND", std::string(1000, 'L')});
  EXPECT_EQ(Read("BRAQ.TMP"), "FIRST\r\nSECOND\r\n" + std::string(1000, 'L') + "\r\n");
  // A file in upper case left here would stand beside the braq.tmp of the cases below on a file
  // system that tells case apart.
  std::filesystem::remove(Host("BRAQ.TMP"));

  struct EndMarkCase {
    std::string before;
    std::string after;
  };
  // With 200 bytes it sets the distance of an end mark from the end of the file. A mark 128 bytes
  // from the end, itself counted, still cuts the file there; one 201 bytes from the end is left as
  // data. Of two marks at the end, the first one cuts.
  const std::string old(200, 'o');
  const EndMarkCase cases[] = {
      {"OLD\r\n\x1a", "OLD\r\nNEW\r\n"},
      {"OLD\r\n\x1a\x1a", "OLD\r\nNEW\r\n"},
      {"OLD\r\n\x1atail", "OLD\r\nNEW\r\n"},
      {"\x1a", "NEW\r\n"},
      {"\x1a" + old, "\x1a" + old + "\r\nNEW\r\n"},
      {old + "\x1a" + std::string(127, 't'), old + "\r\nNEW\r\n"},
      {"", "NEW\r\n"},
      // A list cut in the middle of a line (a crash, a full disk): the entry starts a line.
      {"OLD\r\nCUT", "OLD\r\nCUT\r\nNEW\r\n"},
      {"OLD\r\nCUT\r", "OLD\r\nCUT\r\nNEW\r\n"},
      {"OLD\r\nCUT\n", "OLD\r\nCUT\n\r\nNEW\r\n"},
      {"OLD\r\nCUT\x1a", "OLD\r\nCUT\r\nNEW\r\n"},
      {"X", "X\r\nNEW\r\n"},
      {"\r\n", "\r\nNEW\r\n"},
      {old + "\r\n\x1a" + std::string(127, 't'), old + "\r\nNEW\r\n"},
  };
  // A last line without CR LF is completed before the new one: "CUT\r" gains only what makes it CR
  // LF, while "CUT\n" gets a whole CR LF, as a lone LF does not count as a line end here.
  for (const EndMarkCase& c : cases) {
    MakeFile("braq.tmp", c.before);
    Append({"NEW"});
    EXPECT_EQ(Read("braq.tmp"), c.after) << testing::PrintToString(c.before);
    // A second append must add no further line end between the entries.
    Append({"MORE"});  // the list now ends its last line
    EXPECT_EQ(Read("braq.tmp"), c.after + "MORE\r\n") << testing::PrintToString(c.before);
    // The file there in lower case is the one used.
#if defined(_WIN32)
    EXPECT_EQ(std::filesystem::directory_iterator(root_)->path().filename(), "braq.tmp");
#else
    EXPECT_FALSE(Exists("BRAQ.TMP"));
#endif
  }
}

TEST_F(TextFilesTest, AReadOnlyOrMissingPlaceIsRefused) {
  MakeFile("BRAQ.TMP", "KEPT\r\n");
  MakeReadOnly("BRAQ.TMP");
  EXPECT_EQ(StopOf([] { OpenTextFile("BRAQ.TMP", 1, TextFileMode::Appending); }),
            RunError::PathFileAccessError);
  EXPECT_EQ(Read("BRAQ.TMP"), "KEPT\r\n");
  EXPECT_EQ(StopOf([] { OpenTextFile("NONE\\BRAQ.TMP", 1, TextFileMode::Appending); }),
            RunError::PathNotFound);
  MakeDirectory("LIST.TMP");
  EXPECT_EQ(StopOf([] { OpenTextFile("LIST.TMP", 1, TextFileMode::Appending); }),
            RunError::PathFileAccessError);
#if !defined(_WIN32)
  // A link is never written through, nor a dangling one's target created.
  MakeFile("target.txt", "not to be touched");
  MakeLink("LINK.TMP", "target.txt");
  // An ordinary open that may create a file would follow this link and make created.txt.
  MakeLink("DANGLING.TMP", "created.txt");
  for (const char* name : {"LINK.TMP", "DANGLING.TMP"}) {
    EXPECT_EQ(StopOf([&] { OpenTextFile(name, 1, TextFileMode::Appending); }),
              RunError::PathFileAccessError)
        << name;
  }
  EXPECT_EQ(Read("target.txt"), "not to be touched");
  EXPECT_FALSE(Exists("created.txt"));
#endif
}

// A size limit stands in for a full disk; Windows has none to set.
#if !defined(_WIN32)
TEST_F(TextFilesTest, AFullDiskLeavesNoPartOfTheEntry) {
  const std::string earlier = "EARLIER\r\n\x1a";
  MakeFile("BRAQ.TMP", earlier);
  rlimit before{};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &before), 0);
  rlimit small = before;
  small.rlim_cur = 100;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  const std::optional<RunError> stop = StopOf([&] {
    Append({std::string(60, 'a'), std::string(60, 'b')});
  });
  // The limit holds for files the whole process writes, so it is lifted before anything is checked
  // or reported.
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &before), 0);
  EXPECT_EQ(stop, RunError::DiskFull);
  EXPECT_EQ(Read("BRAQ.TMP"), "EARLIER\r\n");
  CloseAllFiles();  // nothing is left to write out a second time
  Append({"NEXT"});
  EXPECT_EQ(Read("BRAQ.TMP"), "EARLIER\r\nNEXT\r\n");
}

TEST_F(TextFilesTest, AFullDiskAtTheFirstEntryLeavesNoEmptyListBehind) {
  rlimit before{};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &before), 0);
  rlimit small = before;
  // The one line needs 62 bytes. Here the append itself created the file, so the file has to go,
  // where the case above keeps the earlier entry.
  small.rlim_cur = 10;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  const std::optional<RunError> stop = StopOf([&] { Append({std::string(60, 'a')}); });
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &before), 0);
  EXPECT_EQ(stop, RunError::DiskFull);
  EXPECT_FALSE(Exists("BRAQ.TMP"));  // else the next run would hand an empty list to the import
}

#endif

// The question has a side effect: a link or a FIFO under the name is removed and the answer is no.
// A real directory also gives no, but stays.
TEST_F(TextFilesTest, DescriptionFilesThatAreNotOrdinaryFilesAreRemoved) {
  EXPECT_FALSE(DescriptionFilePresent("FILE_ID.DIZ"));
  MakeFile("file_id.diz", "lower case\r\n");
  EXPECT_TRUE(DescriptionFilePresent("FILE_ID.DIZ"));
  MakeFile("DESC.SDI", "desc\r\n");
  EXPECT_TRUE(DescriptionFilePresent("DESC.SDI"));
  // Cleared so that the links below are the only entry of that name in whatever letter case.
  std::filesystem::remove(Host("DESC.SDI"));

#if !defined(_WIN32)
  MakeFile("target.txt", "not to be touched");
  MakeLink("DESC.SDI", "target.txt");
  EXPECT_FALSE(DescriptionFilePresent("DESC.SDI"));
  EXPECT_FALSE(Exists("DESC.SDI"));
  EXPECT_EQ(Read("target.txt"), "not to be touched");

  // A dangling link in lower case is found and removed under the upper case name, though there is
  // nothing behind it.
  MakeLink("desc.sdi", "nothing-there");
  EXPECT_FALSE(DescriptionFilePresent("DESC.SDI"));
  EXPECT_FALSE(Exists("desc.sdi"));

  // A link to a directory is removed as a link, and the directory behind it stays.
  MakeDirectory("real");
  MakeLink("Desc.Sdi", "real");
  EXPECT_FALSE(DescriptionFilePresent("DESC.SDI"));
  EXPECT_FALSE(Exists("Desc.Sdi"));
  EXPECT_TRUE(Exists("real"));

  ASSERT_EQ(mkfifo(Host("DESC.SDI").c_str(), 0644), 0);
  EXPECT_FALSE(DescriptionFilePresent("DESC.SDI"));
  EXPECT_FALSE(Exists("DESC.SDI"));
#endif

  MakeDirectory("DESC.SDI");
  EXPECT_FALSE(DescriptionFilePresent("DESC.SDI"));
  EXPECT_TRUE(Exists("DESC.SDI"));
}

}  // namespace
}  // namespace braq
