// Table memory and processor groups: the rules shared by the Linux and the
// Windows layer, and what either layer must give its callers. This binary
// is also built for Windows and run under Wine.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "common/exit_check.h"
#include "search/misc.h"

namespace {

struct GroupCase {
  int nodes, cores, hw_threads;
  std::vector<int> groups;  // the whole list; the next index gives -1
};

TEST(ProcessorGroups, GroupListRule) {
  const GroupCase cases[] = {
      {1, 8, 16, std::vector<int>(16, 0)},
      {2, 16, 32, {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 1, 1, 1, 1,
                   0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1}},
      {2, 16, 16, {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 1, 1, 1, 1}},
      {3, 10, 10, {0, 0, 0, 1, 1, 1, 2, 2, 2}},
      {0, 8, 16, {}},
  };
  for (const auto& c : cases) {
    for (size_t i = 0; i < c.groups.size(); ++i)
      EXPECT_EQ(group_list_entry(c.nodes, c.cores, c.hw_threads, i), c.groups[i])
          << c.nodes << " nodes, " << c.cores << " cores, index " << i;
    for (size_t i : {c.groups.size(), c.groups.size() + 1, size_t(1) << 40, SIZE_MAX})
      EXPECT_EQ(group_list_entry(c.nodes, c.cores, c.hw_threads, i), -1)
          << c.nodes << " nodes, " << c.cores << " cores, index " << i;
  }
}

// A processor report in the system's record format.
class Report {
 public:
  // A record of the given relationship and size; a core record's flags byte
  // follows the header. A size too small for the record's fields still
  // takes the room of the fields.
  Report& record(uint32_t relation, uint32_t size, unsigned char flags = 0) {
    const size_t at = bytes.size();
    bytes.resize(at + std::max<size_t>(size, 12), 0xee);
    std::memcpy(&bytes[at], &relation, 4);
    std::memcpy(&bytes[at + 4], &size, 4);
    bytes[at + 8] = flags;
    return *this;
  }
  Report& core(bool smt) { return record(0, 48, smt ? 1 : 0); }
  Report& node() { return record(1, 80); }
  Report& cache() { return record(2, 56); }
  Report& package() { return record(3, 48); }
  std::vector<unsigned char> bytes;
};

TEST(ProcessorGroups, ReportCounts) {
  const struct {
    const char* what;
    Report report;
    int nodes, cores, hw_threads;
  } cases[] = {
      {"empty", Report(), 0, 0, 0},
      {"2 SMT cores, caches, 1 node",
       Report().package().core(true).cache().cache().core(true).cache().node(), 1, 2, 4},
      {"mixed cores over 2 nodes", Report().node().core(false).core(true).node().core(false).package(), 2, 3, 4},
      {"a flags value other than 1 is one thread", Report().node().record(0, 48, 2), 1, 1, 1},
      {"unknown relationships are skipped", Report().record(7, 24).record(0xffff, 16).node(), 1, 0, 0},
      {"size 0 ends the walk", Report().node().record(1, 0).node(), 1, 0, 0},
      {"size below the header ends it", Report().node().core(false).record(1, 4).node(), 1, 1, 1},
      {"a core without flags ends it", Report().node().record(0, 8).core(false), 1, 0, 0},
  };
  for (const auto& c : cases) {
    const ProcessorCounts got = count_processor_report(c.report.bytes.data(), c.report.bytes.size());
    EXPECT_EQ(got.nodes, c.nodes) << c.what;
    EXPECT_EQ(got.cores, c.cores) << c.what;
    EXPECT_EQ(got.hw_threads, c.hw_threads) << c.what;
  }

  // A record that runs past the reported length is not read.
  const Report r = Report().node().core(true).core(true);
  for (size_t cut = 0; cut < r.bytes.size(); ++cut) {
    const ProcessorCounts got = count_processor_report(r.bytes.data(), cut);
    EXPECT_EQ(got.nodes, cut >= 80 ? 1 : 0) << cut;
    EXPECT_EQ(got.cores, cut >= 176 ? 2 : cut >= 128 ? 1 : 0) << cut;
  }
}

TEST(ProcessorGroups, IndexesBeyondTheListGetNoGroupAndBindingIsSilent) {
  EXPECT_EQ(best_group(size_t(1) << 40), -1);
  EXPECT_EQ(best_group(SIZE_MAX), -1);
  const int first = best_group(0);
  EXPECT_GE(first, -1);
  // Binding a thread, with or without a group, lets it go on running.
  int ran = 0;
  std::thread([&] {
    bindThisThread(0);
    bindThisThread(SIZE_MAX);
    ran = 1;
  }).join();
  EXPECT_EQ(ran, 1);
}

TEST(LargePages, RequestsRoundUpToWholePages) {
  constexpr size_t MB = size_t(1) << 20, LARGE = 2 * MB;
  const struct {
    size_t size, page, rounded;
  } cases[] = {
      {MB, LARGE, 2097152},
      {256 * MB, LARGE, 256 * MB},
      {LARGE + 1, LARGE, 2 * LARGE},
      {1, 4096, 4096},
      {4096, 4096, 4096},
      {0, LARGE, 0},
      {SIZE_MAX - (LARGE - 1), LARGE, SIZE_MAX - (LARGE - 1)},
      {SIZE_MAX - (LARGE - 2), LARGE, 0},  // beyond 64 bits
      {SIZE_MAX, 4096, 0},
  };
  for (const auto& c : cases)
    EXPECT_EQ(round_up_to_pages(c.size, c.page), c.rounded) << c.size << " in pages of " << c.page;
}

// Without the right to lock pages in memory (the normal case for a user,
// and under Wine) the block comes from ordinary pages.
TEST(LargePages, BlockIsPageAlignedAndWritable) {
  for (size_t size : {size_t(1), size_t(4096), size_t(1) << 20, (size_t(3) << 20) + 5, size_t(256) << 20}) {
    char* p = static_cast<char*>(aligned_large_pages_alloc(size));
    ASSERT_NE(p, nullptr) << size;
    EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % 4096, 0u) << size;
    std::memset(p, 0x5a, size);
    EXPECT_EQ(p[0], 0x5a);
    EXPECT_EQ(p[size - 1], 0x5a);
    aligned_large_pages_free(p);  // a refused release would end the process
  }
}

TEST(LargePages, RefusedRequestsGiveNull) {
  EXPECT_EQ(aligned_large_pages_alloc(0), nullptr);
  EXPECT_EQ(aligned_large_pages_alloc(size_t(1) << 54), nullptr);  // beyond any address space
  EXPECT_EQ(aligned_large_pages_alloc(SIZE_MAX), nullptr);
  EXPECT_EQ(aligned_large_pages_alloc(SIZE_MAX - 4095), nullptr);
}

TEST(LargePages, FreeOfNullDoesNothing) {
  testing::internal::CaptureStdout();
  aligned_large_pages_free(nullptr);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
}

char not_a_block[64];

// The table is released by an exit handler; a refused release there still
// writes its line and ends with status 1.
TEST(LargePagesDeathTest, RefusedReleaseAtExitWritesTheErrorAndEndsWithOne) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        testing_exit::stdout_to_stderr();
        std::atexit([] { aligned_large_pages_free(not_a_block); });
        std::exit(0);
      },
      testing::ExitedWithCode(1), "MESSAGE Failed to free transposition table\\. Error code: 0x\\w+\r?\n");
}

}  // namespace
