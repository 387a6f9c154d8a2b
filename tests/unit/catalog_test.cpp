/*
 * Tests the lookup of areas in FILEAREA.DAT and the record file operations beneath it. The helpers
 * build 303-byte records in memory, and the fixture puts them into a temporary folder as
 * catalogues of exact lengths. Lookups can end in three ways, each checked differently: a record
 * comes back, NormalEnd is thrown for an area past the last, or a RunStop carries an error.
 */
#include "catalog/file_area.h"
#include "host/files/open_file.h"
#include "host/files/record_file.h"
#include "stop_of.h"
#include "temp_folder.h"

namespace braq {
namespace {

// One AreaString: the length byte as given, then the room filled from the text.
void PutField(std::string& record, std::size_t offset, std::size_t room, unsigned char length,
              const std::string& text) {
  // The length byte is passed apart from the text, so a test can store one that disagrees with it.
  record[offset] = static_cast<char>(length);
  // As many bytes are replaced as are put in, at most `room`, so the record keeps its length and
  // the fields after it their offsets.
  record.replace(offset + 1, std::min(room, text.size()), text.substr(0, room));
}

struct AreaFields {
  std::string name;
  std::string primary;
  std::string secondary[3];
};

std::string RecordOf(const AreaFields& fields) {
  std::string record(kFileAreaRecordLength, '\0');
  PutField(record, kNameOffset, kNameRoom, static_cast<unsigned char>(fields.name.size()),
           fields.name);
  PutField(record, kPrimaryPathOffset, kPathRoom, static_cast<unsigned char>(fields.primary.size()),
           fields.primary);
  for (int k = 0; k < 3; ++k) {
    PutField(record, kSecondaryPathOffset[k], kPathRoom,
             static_cast<unsigned char>(fields.secondary[k].size()), fields.secondary[k]);
  }
  return record;
}

std::string AreasOf(int count) {
  std::string catalogue;
  for (int n = 1; n <= count; ++n) {
    catalogue += RecordOf({"AREA " + std::to_string(n), "C:\\A" + std::to_string(n) + "\\", {}});
  }
  return catalogue;
}

class CatalogTest : public TempFolderTest {
 protected:
  // Sets the length without writing the content, so catalogues of megabytes or gigabytes cost
  // little; the added bytes read as zeros.
  void MakeSparseCatalogue(std::uintmax_t length) const {
    MakeFile("FILEAREA.DAT");
    std::filesystem::resize_file(Host("FILEAREA.DAT"), length);
  }
};

// The stop of a lookup; the catalogue is closed afterwards, as the end of the run would.
std::optional<RunError> StopOfLoading(std::int16_t areaNumber) {
  const std::optional<RunError> stop = StopOf([&] { LoadFileArea(areaNumber); });
  CloseAllFiles();
  return stop;
}

// Only NormalEnd is caught; a RunStop passes through and fails the test instead of counting as an
// end.
bool EndsNormally(std::int16_t areaNumber) {
  try {
    LoadFileArea(areaNumber);
  } catch (const NormalEnd&) {
    return true;
  }
  return false;
}

TEST_F(CatalogTest, PresentOnlyAsAnOrdinaryFileOfThatName) {
  EXPECT_FALSE(CatalogPresent());
  // A directory of the right name does not count, and neither does the name with a dot in front
  // below. A lower-case host name does.
  MakeDirectory("FILEAREA.DAT");
  EXPECT_FALSE(CatalogPresent());
  std::filesystem::remove(Host("FILEAREA.DAT"));
  MakeFile(".filearea.dat");
  EXPECT_FALSE(CatalogPresent());
  MakeFile("filearea.dat", AreasOf(1));
  EXPECT_TRUE(CatalogPresent());
  EXPECT_EQ(AreaName(LoadFileArea(1)), "AREA 1");
}

TEST_F(CatalogTest, CountsAPartialLastRecordFrom152Bytes) {
  MakeFile("FILEAREA.DAT", "");
  // An empty catalogue is present but holds no areas, so even area 1 is past the last and the run
  // ends normally.
  EXPECT_TRUE(EndsNormally(1));
  EXPECT_TRUE(EndsNormally(32767));

  // The count is the length divided by 303 and rounded. Five records and 151 bytes are 1666 bytes,
  // or 5.498, which gives 5; one byte more makes 5.502, which gives 6.
  MakeFile("FILEAREA.DAT", AreasOf(5) + AreasOf(6).substr(5 * 303, 151));
  EXPECT_EQ(AreaName(LoadFileArea(5)), "AREA 5");
  EXPECT_TRUE(EndsNormally(6));

  MakeFile("FILEAREA.DAT", AreasOf(5) + AreasOf(6).substr(5 * 303, 152));
  EXPECT_EQ(AreaName(LoadFileArea(6)), "AREA 6");
  EXPECT_TRUE(EndsNormally(7));
}

TEST_F(CatalogTest, ARecordCutShortEndsInZeroBytes) {
  AreaFields sixth{"SIXTH", "C:\\SIXTH\\", {std::string(67, 'S'), "D:\\TWO\\", "D:\\THREE\\"}};
  // Of the sixth record 152 bytes are stored. The first secondary path's text starts at byte 100,
  // so 52 of its 67 letters are there and the other 15 read as zeros. The later paths get a zero
  // length byte and so count as absent.
  MakeFile("FILEAREA.DAT", AreasOf(5) + RecordOf(sixth).substr(0, 152));
  const FileAreaRecord record = LoadFileArea(6);
  EXPECT_EQ(AreaName(record), "SIXTH");
  EXPECT_EQ(PrimaryPath(record), "C:\\SIXTH\\");
  ASSERT_TRUE(HasSecondaryPath(record, 1));
  EXPECT_EQ(SecondaryPath(record, 1), std::string(52, 'S') + std::string(15, '\0'));
  EXPECT_FALSE(HasSecondaryPath(record, 2));
  EXPECT_FALSE(HasSecondaryPath(record, 3));
}

TEST_F(CatalogTest, FieldsAreTakenAsStored) {
  std::string first = RecordOf({"", "c:\\files\\", {"c:\\files\\", "", ""}});
  // The length byte claims 40, more than the 30 bytes of room; the name must stop at 30 and not
  // run on into the next field.
  first[kNameOffset] = 40;
  first.replace(kNameOffset + 1, 30, "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123");
  std::string second = RecordOf({"UTILITIES   ", "", {}});
  second.replace(kNameOffset + 13, 5, "JUNK!");  // bytes past the length byte's count
  MakeFile("FILEAREA.DAT", first + second);

  const FileAreaRecord one = LoadFileArea(1);
  EXPECT_EQ(AreaName(one), "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123");
  // The primary path comes back in upper case, while the secondary path below keeps its stored
  // case.
  EXPECT_EQ(PrimaryPath(one), "C:\\FILES\\");
  EXPECT_EQ(SecondaryPath(one, 1), "c:\\files\\");
  EXPECT_FALSE(HasSecondaryPath(one, 2));

  const FileAreaRecord two = LoadFileArea(2);
  // Trailing blanks within the counted 12 bytes belong to the name; the junk after them does not.
  EXPECT_EQ(AreaName(two), "UTILITIES   ");
  EXPECT_EQ(PrimaryPath(two), "");
  for (int k = 1; k <= 3; ++k) EXPECT_FALSE(HasSecondaryPath(two, k));
}

TEST_F(CatalogTest, ANegativeAreaIsRefusedAfterTheCatalogueIsCounted) {
  // With no catalogue the missing file is reported first, before the area number matters.
  EXPECT_EQ(StopOfLoading(-1), RunError::FileNotFound);
  MakeFile("FILEAREA.DAT", AreasOf(2));
  EXPECT_EQ(StopOfLoading(-1), RunError::BadRecordNumber);
  EXPECT_EQ(StopOfLoading(-32768), RunError::BadRecordNumber);
  // The count comes first: a catalogue too long to count overflows before the record is refused.
  MakeSparseCatalogue(9928553);
  EXPECT_EQ(StopOfLoading(-1), RunError::Overflow);
}

TEST_F(CatalogTest, MoreThan32767AreasOverflow) {
  // 32767 records take 9928401 bytes. Another 152 round the count up to 32768, which 16 bits
  // cannot hold; with 151, as below, it stays at 32767.
  MakeSparseCatalogue(9928553);
  EXPECT_EQ(StopOfLoading(1), RunError::Overflow);
  MakeSparseCatalogue(9928552);
  // The last record is all zeros, so its name has length 0.
  EXPECT_EQ(AreaName(LoadFileArea(32767)), "");
}

TEST_F(CatalogTest, RecordFileOperations) {
  // A missing directory and a missing file are different errors, so the path is judged before the
  // name.
  EXPECT_EQ(StopOf([] { OpenRecordFile("NOWHERE\\FILEAREA.DAT", 1, 303); }),
            RunError::PathNotFound);
  EXPECT_EQ(StopOf([] { OpenRecordFile("FILEAREA.DAT", 1, 303); }), RunError::FileNotFound);
  MakeDirectory("DIR.DAT");
  EXPECT_EQ(StopOf([] { OpenRecordFile("DIR.DAT", 1, 303); }), RunError::PathFileAccessError);

  MakeFile("filearea.dat", "0123456789");
  OpenRecordFile("FILEAREA.DAT", 1, 4);
  // A file number already in use is refused, even for the same file.
  EXPECT_EQ(StopOf([] { OpenRecordFile("FILEAREA.DAT", 1, 4); }), RunError::IllegalFunctionCall);
  EXPECT_EQ(FileLength(1), 10);
  unsigned char area[4] = {'x', 'x', 'x', 'x'};
  EXPECT_EQ(StopOf([&] { ReadRecord(1, 0, area, 4); }), RunError::BadRecordNumber);
  EXPECT_EQ(std::string(area, area + 4), "xxxx");  // nothing read before the refusal
  // Records count from 1: with 4 bytes each, record 2 is bytes 4 to 7. Record 3 has only "89" left
  // and is filled up with zeros, and record 9 lies wholly past the end and gives zeros without a
  // stop.
  ReadRecord(1, 2, area, 4);
  EXPECT_EQ(std::string(area, area + 4), "4567");
  ReadRecord(1, 3, area, 4);
  EXPECT_EQ(std::string(area, area + 4), std::string("89\0\0", 4));
  ReadRecord(1, 9, area, 4);
  EXPECT_EQ(std::string(area, area + 4), std::string(4, '\0'));
  CloseAllFiles();
  // The second call shows that closing with nothing open does no harm.
  CloseAllFiles();
  EXPECT_EQ(StopOf([] { FileLength(1); }), RunError::IllegalFunctionCall);

  // Past 32 bits the length stays at the largest they can tell.
  MakeSparseCatalogue(std::uintmax_t{3} << 30);
  OpenRecordFile("FILEAREA.DAT", 1, 303);
  EXPECT_EQ(FileLength(1), std::numeric_limits<std::int32_t>::max());
  CloseAllFiles();
}

}  // namespace
}  // namespace braq
