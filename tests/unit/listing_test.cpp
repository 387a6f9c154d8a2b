/*
 * Checks the order of archive names and the sort built on it. Fixed tables pin CompareText and a
 * small SortArchiveList result to unsigned byte order. Random lists then go through
 * SortArchiveList and through a slower reference sort in this test, and both must give the same
 * vector. In both vectors position 0 is a placeholder and names start at index 1. The random names
 * are distinct, so a list has exactly one sorted order and the results can be compared element by
 * element.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <set>

#include "listing/archive_list.h"

namespace braq {
namespace {

// Appends behind the entry a new ArchiveList already holds at position 0, so the first name lands
// at index 1.
ArchiveList ListOf(const std::vector<std::string>& names) {
  ArchiveList list;
  list.names.insert(list.names.end(), names.begin(), names.end());
  return list;
}

std::vector<std::string> NamesOf(const ArchiveList& list) {
  return {list.names.begin() + 1, list.names.end()};
}

TEST(CompareText, ComparesUnsignedBytesPrefixSmaller) {
  EXPECT_LT(CompareText("A.ARJ", "A1.ARJ"), 0);
  // '1' sorts before '2' at the fifth byte, which settles it: digits are not read as numbers.
  EXPECT_LT(CompareText("FILE10.ARJ", "FILE2.ARJ"), 0);
  EXPECT_LT(CompareText("A-B.ARJ", "AB.ARJ"), 0);
  EXPECT_LT(CompareText("Z.ARJ", "_A.ARJ"), 0);
  // Where char is signed, 0x80 is negative and a signed comparison would put it before 'Z'.
  EXPECT_LT(CompareText("ZZZ", "\x80"), 0);
  EXPECT_LT(CompareText("AB", "ABC"), 0);
  EXPECT_GT(CompareText("a", "B"), 0);
  EXPECT_EQ(CompareText("", ""), 0);
  EXPECT_LT(CompareText("", "A"), 0);
  EXPECT_EQ(CompareText("AB ", "AB "), 0);
}

TEST(SortArchiveList, SortsByByteOrder) {
  ArchiveList list = ListOf({"_A.ARJ", "Z.ARJ", "FILE2.ARJ", "\x81.ARJ", "A1.ARJ", "AB.ARJ",
                             "A-B.ARJ", "FILE10.ARJ", "A.ARJ"});
  SortArchiveList(list);
  EXPECT_EQ(NamesOf(list),
            (std::vector<std::string>{"A-B.ARJ", "A.ARJ", "A1.ARJ", "AB.ARJ", "FILE10.ARJ",
                                      "FILE2.ARJ", "Z.ARJ", "_A.ARJ", "\x81.ARJ"}));
}

// The listing's sort as first written: halve the gap, and repeat a pass at one gap
// until it exchanges nothing.
void ExchangeSort(std::vector<std::string>& names) {
  // The placeholder is not counted, so a list without names gives 0 and the loops do not run.
  const int n = static_cast<int>(names.size()) - 1;
  for (int gap = n / 2; gap > 0; gap /= 2) {
    bool exchanged = true;
    while (exchanged) {
      exchanged = false;
      // Keeps i + gap within n. With 5 names the gaps are 2 and 1, and at gap 2 i runs from 1 to
      // 3.
      for (int i = 1; i <= n - gap; ++i) {
        if (CompareText(names[i], names[i + gap]) > 0) {
          std::swap(names[i], names[i + gap]);
          exchanged = true;
        }
      }
    }
  }
}

// Distinct names of 1 to 12 bytes, most of them a long shared prefix (bytes of 128
// and up included) and a short tail, so that ties run deep and prefixes of one another occur.
std::vector<std::string> RandomNames(std::mt19937& random, int count) {
  static const std::string kPrefix = "ARC\x80\xE9_2024.Z\xFF";
  static const std::string kTailBytes = ".019AZ_a\x7F\x80\x81\xE9\xFF";
  std::set<std::string> seen;
  std::vector<std::string> names;
  while (static_cast<int>(names.size()) < count) {
    std::string name = kPrefix.substr(0, random() % (kPrefix.size() + 1));
    const std::size_t tail = random() % 4;
    for (std::size_t j = 0; j < tail && name.size() < 12; ++j) {
      name += random() % 4 == 0 ? static_cast<char>(1 + random() % 255)
                                : kTailBytes[random() % kTailBytes.size()];
    }
    // A duplicate or empty name is drawn again, so the loop ends with exactly count distinct
    // names.
    if (name.empty() || !seen.insert(name).second) continue;
    names.push_back(name);
  }
  return names;
}

TEST(SortArchiveList, GivesTheListOfTheExchangeSort) {
  // The fixed seed gives the same lists on each run, so a failing size and round can be repeated.
  std::mt19937 random(7);
  for (int size : {0, 1, 2, 3, 4, 5, 7, 8, 16, 17, 31, 64, 100, 257, 1000, 2000}) {
    for (int round = 0; round < (size < 100 ? 40 : 4); ++round) {
      const std::vector<std::string> names = RandomNames(random, size);
      ArchiveList list = ListOf(names);
      SortArchiveList(list);
      std::vector<std::string> expected{std::string()};  // position 0 is never used
      expected.insert(expected.end(), names.begin(), names.end());
      ExchangeSort(expected);
      ASSERT_EQ(list.names, expected) << "size " << size << ", round " << round;
      ASSERT_EQ(ArchiveCount(list), size);
    }
  }
}

}  // namespace
}  // namespace braq
