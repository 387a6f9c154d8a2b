#include "harvest/description.h"
#include "host/files/text_file.h"
#include "stop_of.h"
#include "temp_folder.h"

namespace braq {
namespace {

std::string Blanks(std::size_t count) { return std::string(count, ' '); }

class DescriptionTest : public TempFolderTest {
 protected:
  // The bytes one archive's entry adds to BRAQ.TMP.
  std::string EntryFor(const std::string& fileName, const std::string& bytes,
                       const std::string& archive = "TOOLS.ZIP") {
    MakeFile(fileName, bytes);
    const std::string before = Exists("BRAQ.TMP") ? Read("BRAQ.TMP") : "";
    const DescriptionLines lines = ReadDescriptionFile(fileName, fileName == "FILE_ID.DIZ").lines;
    // No lines means no entry: for an empty file the list is not even created.
    if (!lines.empty()) AppendImportEntry(archive, lines);
    const std::string after = Exists("BRAQ.TMP") ? Read("BRAQ.TMP") : "";
    // Right only while the list grows at its end. Where the append replaces a trailing Ctrl-Z, the
    // entry starts one byte earlier and its first character would be missing here.
    return after.substr(before.size());
  }
};

TEST_F(DescriptionTest, TheWorkedExampleIs164Bytes) {
  const std::string entry = EntryFor("FILE_ID.DIZ", "Hello World\r\nSecond line\r\n");
  // 14 + 60 + 2 bytes for the first line and 14 + 72 + 2 for the second: 76 + 88 = 164.
  EXPECT_EQ(entry.size(), 164u);
  EXPECT_EQ(entry, "TOOLS.ZIP" + Blanks(5) + "Hello World" + Blanks(49) + "\r\n" + Blanks(14) +
                       "Second line" + Blanks(61) + "\r\n");
}

struct EntryCase {
  const char* what;
  std::string fileName;
  std::string bytes;
  std::string entry;
};

TEST_F(DescriptionTest, EntriesAreShapedByteForByte) {
  const std::string name = "TOOLS.ZIP" + Blanks(5);
  const std::string indent = Blanks(14);
  const std::string hundred = std::string(50, 'a') + std::string(50, 'b');
  std::string mixed;  // 70 characters, 5 of them from 128 up
  // High bytes land at 3, 17, 31, 45 and 59, so 65 characters are left without them. FILE_ID.DIZ
  // loses them before the padding, which then adds 7 blanks to reach 72; DESC.SDI keeps all 70 and
  // gets 2.
  for (int i = 0; i < 70; ++i) mixed += i % 14 == 3 ? '\xb0' : static_cast<char>('A' + i % 26);
  std::string mixedKept;
  for (char c : mixed) {
    if (static_cast<unsigned char>(c) < 128) mixedKept += c;
  }
  // A blank line after the first still takes its full 14 + 72 columns, hence 86 blanks, and so
  // does one emptied by dropped high bytes. Ctrl-Z ends the text: what follows is ignored, and at
  // the very start it leaves no lines.
  const EntryCase cases[] = {
      {"no line end", "FILE_ID.DIZ", "Hello", name + "Hello" + Blanks(55) + "\r\n"},
      {"last line without its end", "DESC.SDI", "One\r\nTwo",
       name + "One" + Blanks(57) + "\r\n" + indent + "Two" + Blanks(69) + "\r\n"},
      {"blank line inside", "FILE_ID.DIZ", "One\r\n\r\nThree\r\n",
       name + "One" + Blanks(57) + "\r\n" + Blanks(86) + "\r\n" + indent + "Three" + Blanks(67) +
           "\r\n"},
      {"A CR LF CR LF", "FILE_ID.DIZ", "A\r\n\r\n",
       name + "A" + Blanks(59) + "\r\n" + Blanks(86) + "\r\n"},
      {"A CR LF ^Z B", "FILE_ID.DIZ",
       "A\r\n\x1a"
       "B",
       name + "A" + Blanks(59) + "\r\n"},
      {"A CR B", "FILE_ID.DIZ", "A\rB",
       name + "A" + Blanks(59) + "\r\n" + indent + "B" + Blanks(71) + "\r\n"},
      {"A CR LF CR B", "FILE_ID.DIZ", "A\r\n\rB",
       name + "A" + Blanks(59) + "\r\n" + Blanks(86) + "\r\n" + indent + "B" + Blanks(71) + "\r\n"},
      // Line ends of any system end a line; none of their bytes reaches the list.
      {"lone line feeds", "FILE_ID.DIZ", "A\nB\n",
       name + "A" + Blanks(59) + "\r\n" + indent + "B" + Blanks(71) + "\r\n"},
      {"LF CR, then CR LF", "DESC.SDI", "A\n\rB\r\nC",
       name + "A" + Blanks(59) + "\r\n" + Blanks(86) + "\r\n" + indent + "B" + Blanks(71) + "\r\n" +
           indent + "C" + Blanks(71) + "\r\n"},
      {"a second entry forged with a lone LF", "FILE_ID.DIZ", "Nice game\nVICTIM.ZIP    TROJAN\r\n",
       name + "Nice game" + Blanks(51) + "\r\n" + indent + "VICTIM.ZIP    TROJAN" + Blanks(52) +
           "\r\n"},
      {"100 characters", "DESC.SDI", hundred + "\r\n" + hundred + "\r\n",
       name + hundred.substr(0, 60) + "\r\n" + indent + hundred.substr(0, 72) + "\r\n"},
      {"high codes dropped", "FILE_ID.DIZ", "First\r\n" + mixed + "\r\n",
       name + "First" + Blanks(55) + "\r\n" + indent + mixedKept + Blanks(7) + "\r\n"},
      {"high codes kept", "DESC.SDI", "First\r\n" + mixed + "\r\n",
       name + "First" + Blanks(55) + "\r\n" + indent + mixed + Blanks(2) + "\r\n"},
      {"only high codes", "FILE_ID.DIZ", "\xb0\xb1\xb2\r\n\xdb\xdb\r\n",
       name + Blanks(60) + "\r\n" + Blanks(86) + "\r\n"},
      {"byte 0 closes up", "DESC.SDI", std::string("A\0B", 3), name + "AB" + Blanks(58) + "\r\n"},
      {"tab and trailing blanks", "DESC.SDI", "\tTab   \r\n",
       name + "\tTab   " + Blanks(53) + "\r\n"},
      {"empty file", "FILE_ID.DIZ", "", ""},
      {"Ctrl-Z first", "DESC.SDI",
       "\x1a"
       "Text\r\n",
       ""},
  };
  for (const EntryCase& c : cases) {
    std::filesystem::remove(Host("BRAQ.TMP"));
    EXPECT_EQ(EntryFor(c.fileName, c.bytes), c.entry) << c.what;
  }
  EXPECT_EQ(mixedKept.size(), 65u);
}

TEST_F(DescriptionTest, EntriesFollowOneAnotherInTheImportList) {
  EXPECT_FALSE(Exists("BRAQ.TMP"));
  EntryFor("FILE_ID.DIZ", "first\r\n", "A.ZIP");
  // A 12-character name, the longest of the form 8.3, leaves 2 of the 14 columns blank.
  EntryFor("DESC.SDI", "second", "ABCDEFGH.ZIP");
  EXPECT_EQ(Read("BRAQ.TMP"), "A.ZIP" + Blanks(9) + "first" + Blanks(55) + "\r\n" + "ABCDEFGH.ZIP" +
                                  Blanks(2) + "second" + Blanks(54) + "\r\n");

  // A list left by an earlier run with its end mark: the new entry replaces the mark.
  MakeFile("BRAQ.TMP", "OLD.ZIP" + Blanks(7) + "old" + Blanks(57) + "\r\n\x1a");
  EntryFor("FILE_ID.DIZ", "new", "NEW.ZIP");
  EXPECT_EQ(Read("BRAQ.TMP"), "OLD.ZIP" + Blanks(7) + "old" + Blanks(57) + "\r\n" + "NEW.ZIP" +
                                  Blanks(7) + "new" + Blanks(57) + "\r\n");
}

TEST_F(DescriptionTest, AHugeLineIsKeptToItsWidth) {
  // Over 1 MiB in the file, but only 72 characters of it are kept, "Start" and 67 y's, so the
  // limit is not reached.
  const std::string huge = "Start" + std::string(1 << 20, 'y');
  const std::string entry = EntryFor("FILE_ID.DIZ", "One\r\n" + huge + "\r\nEnd\r\n");
  EXPECT_EQ(entry, "TOOLS.ZIP" + Blanks(5) + "One" + Blanks(57) + "\r\n" + Blanks(14) + "Start" +
                       std::string(67, 'y') + "\r\n" + Blanks(14) + "End" + Blanks(69) + "\r\n");
}

TEST_F(DescriptionTest, ADescriptionFitsTheEntryBudgetToTheLastLine) {
  // 60 + 72 * 14562 = 1,048,524 bytes fit; one line more passes 1 MiB. Lines past their width
  // and bytes dropped from them count as what is kept, not as what the file holds.
  const std::size_t fitting = 1 + (kDescriptionLimit - kFirstLineWidth) / kLineWidth;
  ASSERT_EQ(fitting, 14563u);
  std::string text;
  // Each line is 103 bytes in the file, about 1.5 million in all, yet counts as 60 or 72: the x's
  // past the width and the dropped 0xB0 add nothing.
  for (std::size_t k = 0; k < fitting; ++k) text += std::string(100, 'x') + "\xb0\r\n";
  MakeFile("FILE_ID.DIZ", text);
  const Description whole = ReadDescriptionFile("FILE_ID.DIZ", true);
  EXPECT_EQ(whole.lines.size(), fitting);
  EXPECT_FALSE(whole.overLimit);
  // One line more gives no lines at all, and the file is closed again for the harvest to delete.
  struct OverCase {
    const char* what;
    std::string bytes;
  };
  // An empty line counts with its full width, since the entry pads it: fitting + 1 bare carriage
  // returns, under 15 KB of file, already pass the limit.
  const OverCase over[] = {
      {"one line too many", text + "one too many\r\n"},
      {"bare carriage returns", std::string(fitting + 1, '\r')},
      {"bare line feeds", std::string(fitting + 1, '\n')},
      {"a million bare carriage returns", std::string(1000000, '\r')},
  };
  for (const OverCase& c : over) {
    MakeFile("FILE_ID.DIZ", c.bytes);
    const Description cut = ReadDescriptionFile("FILE_ID.DIZ", true);
    EXPECT_TRUE(cut.overLimit) << c.what;
    EXPECT_TRUE(cut.lines.empty()) << c.what;
    EXPECT_EQ(StopOf([] { ReadTextLine(1); }), RunError::IllegalFunctionCall) << c.what;
  }
  // Reading alone does not write the list; that is left to AppendImportEntry.
  EXPECT_FALSE(Exists("BRAQ.TMP"));
}

TEST_F(DescriptionTest, AReadOnlyImportListStopsTheRun) {
  MakeFile("BRAQ.TMP", "KEPT\r\n");
  MakeReadOnly("BRAQ.TMP");
  MakeFile("FILE_ID.DIZ", "text\r\n");
  // Read outside StopOf, so that the stop below can come only from the append.
  const DescriptionLines lines = ReadDescriptionFile("FILE_ID.DIZ", true).lines;
  EXPECT_EQ(StopOf([&] { AppendImportEntry("TOOLS.ZIP", lines); }), RunError::PathFileAccessError);
  EXPECT_EQ(Read("BRAQ.TMP"), "KEPT\r\n");
}

}  // namespace
}  // namespace braq
