#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "listing/archive_list.h"

namespace braq {
namespace {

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
  EXPECT_LT(CompareText("FILE10.ARJ", "FILE2.ARJ"), 0);
  EXPECT_LT(CompareText("A-B.ARJ", "AB.ARJ"), 0);
  EXPECT_LT(CompareText("Z.ARJ", "_A.ARJ"), 0);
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

TEST(SortArchiveList, AgreesWithAPlainSortOnRandomLists) {
  std::mt19937 random(7);
  for (int size : {0, 1, 2, 3, 5, 7, 16, 100, 1000}) {
    std::vector<std::string> names;
    for (int i = 0; i < size; ++i) {
      std::string name;
      const int length = 1 + static_cast<int>(random() % 12);
      for (int j = 0; j < length; ++j) name += static_cast<char>(33 + random() % 222);
      names.push_back(name);
    }
    ArchiveList list = ListOf(names);
    SortArchiveList(list);
    std::vector<std::string> expected = names;
    std::sort(expected.begin(), expected.end(),
              [](const std::string& a, const std::string& b) { return CompareText(a, b) < 0; });
    EXPECT_EQ(NamesOf(list), expected) << size;
    EXPECT_EQ(ArchiveCount(list), size);
  }
}

}  // namespace
}  // namespace braq
