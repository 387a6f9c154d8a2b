// Lists a directory of 30,000 archives among 30,000 other files through the DOS view
// and prints the median time beside that of `ls -f DIR | LC_ALL=C sort`.
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "listing/archive_list.h"

namespace {

// Also the number of other files. The names have five digits, so up to 100,000 keep the 8.3 form.
constexpr int kArchives = 30000;
// Odd, so that the median is one measured round: times[7] of 15.
constexpr int kRounds = 15;

// The median keeps a few rounds slowed by other work on the host from moving the result, as they
// would a mean.
double MedianMilliseconds(const std::function<void()>& work) {
  std::vector<double> times;
  for (int round = 0; round < kRounds; ++round) {
    const auto start = std::chrono::steady_clock::now();
    work();
    times.push_back(
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
            .count());
  }
  std::sort(times.begin(), times.end());
  return times[times.size() / 2];
}

// Half of the archives in lower case, as uploads on this host often are.
void FillDirectory(const std::filesystem::path& directory) {
  std::filesystem::create_directories(directory);
  char name[32];
  for (int i = 0; i < kArchives; ++i) {
    // Even numbers give arc00000.zip, odd ones ARC00001.ZIP, so a listing that minds case would
    // miss half and fail the count in Report.
    std::snprintf(name, sizeof name, i % 2 == 0 ? "arc%05d.zip" : "ARC%05d.ZIP", i);
    std::ofstream(directory / name) << 'z';
    std::snprintf(name, sizeof name, "txt%05d.txt", i);
    std::ofstream(directory / name) << 't';
  }
}

// The first listing is checked before anything is timed, so a wrong count prints a line instead of
// a meaningless time. It also runs outside the measured rounds.
void Report(const char* what, const std::string& dosPattern,
            const std::filesystem::path& directory) {
  braq::ArchiveList list;
  braq::BuildArchiveList(dosPattern, list);
  if (braq::ArchiveCount(list) != kArchives) {
    std::printf("%s: listed %d archives, not %d\n", what, braq::ArchiveCount(list), kArchives);
    return;
  }
  const double listing = MedianMilliseconds([&] { braq::BuildArchiveList(dosPattern, list); });
  // ls -f leaves the entries unsorted, so sort does the ordering, by bytes under LC_ALL=C.
  const std::string pipeline = "ls -f '" + directory.string() + "' | LC_ALL=C sort > /dev/null";
  // This time includes starting the shell and both programs, in each round.
  const double shell = MedianMilliseconds([&] {
    if (std::system(pipeline.c_str()) != 0) std::printf("the pipeline failed\n");
  });
  // A ratio below 1 means BuildArchiveList was faster: 20 ms against 40 ms prints 0.50.
  std::printf("%-34s BuildArchiveList %8.2f ms   ls -f | sort %8.2f ms   ratio %.2f\n", what,
              listing, shell, listing / shell);
}

}  // namespace

int main() {
  // An array rather than a pointer to a literal, because mkdtemp writes the final name over the
  // X's.
  char pattern[] = "/tmp/braq-listing-bench-XXXXXX";
  if (mkdtemp(pattern) == nullptr) return 1;
  const std::filesystem::path root = pattern;
  FillDirectory(root / "BOARD" / "FILES" / "AREA");
  FillDirectory(root / "other" / "Files" / "area");
  setenv("BRAQ_DRIVE_C", root.c_str(), 1);
  std::printf("%d archives among %d other files, median of %d rounds\n", kArchives, kArchives,
              kRounds);
  Report("path as the host spells it", "C:\\BOARD\\FILES\\AREA\\*.ZIP", root / "BOARD/FILES/AREA");
  Report("path in another case", "C:\\other\\files\\AREA\\*.zip", root / "other/Files/area");
  // Reached after a wrong count too, since Report only returns.
  std::filesystem::remove_all(root);
  return 0;
}
