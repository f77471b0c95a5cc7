// Output lock, and the Linux side of table memory and processor groups
// (the parts shared with Windows are tested in tests/platform/).
#include <gtest/gtest.h>
#include <pthread.h>
#include <sched.h>

#include <algorithm>
#include <cstring>
#include <iostream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "common/exit_check.h"
#include "search/misc.h"

namespace {

// The values 2 and -1 must leave the stream untouched and give the same stream back. The lock and
// unlock pair that follows checks that neither call locked or unlocked the mutex.
TEST(SyncCout, OtherValuesReturnTheStreamAndLeaveTheLockAlone) {
  std::ostringstream os;
  EXPECT_EQ(&(os << SyncCout(2)), &os);
  EXPECT_EQ(&(os << SyncCout(-1)), &os);
  // Had either value locked or unlocked the mutex, this pair would block
  // or unlock a free mutex.
  os << OUTPUT_LOCK << "x" << OUTPUT_UNLOCK;
  EXPECT_EQ(os.str(), "x");
}

// Eight writers each print 100 two-line groups under a single hold, so the captured output is 1600
// lines.
TEST(SyncCout, LinesFromManyThreadsNeverMix) {
  constexpr int WRITERS = 8, GROUPS = 100;
  testing::internal::CaptureStdout();
  std::vector<std::thread> writers;
  for (int w = 0; w < WRITERS; ++w)
    writers.emplace_back([w] {
      // Each writer fills its body with its own letter, repeated 120 times. The check on the body
      // then ties every line to the writer that printed it.
      const std::string body(120, char('a' + w));
      for (int g = 0; g < GROUPS; ++g)
        // Two lines that belong together, under one hold.
        std::cout << OUTPUT_LOCK << w << " " << g << " first " << body << "\n"
                  << w << " " << g << " second " << body << std::endl
                  << OUTPUT_UNLOCK;
    });
  for (auto& t : writers) t.join();
  const std::string out = testing::internal::GetCapturedStdout();

  std::istringstream in(out);
  std::string line;
  std::vector<int> next_group(WRITERS, 0);
  int lines = 0;
  while (std::getline(in, line)) {
    std::istringstream f(line);
    int w = -1, g = -1;
    std::string part, body;
    f >> w >> g >> part >> body;
    ASSERT_TRUE(w >= 0 && w < WRITERS) << line;
    ASSERT_EQ(body, std::string(120, char('a' + w))) << line;
    ASSERT_EQ(g, next_group[w]) << line;
    // The line count runs across all writers, so every even index must be a "first" line and every
    // odd index a "second". If another writer's line slipped into the middle of a group, this
    // check would fail.
    if (lines % 2 == 0) {
      ASSERT_EQ(part, "first") << line;
    } else {
      ASSERT_EQ(part, "second") << line;
      ++next_group[w];
    }
    ++lines;
  }
  EXPECT_EQ(lines, 2 * WRITERS * GROUPS);
}

// The parser must drop malformed pieces, reversed ranges and oversized ranges, and must return the
// CPUs sorted and without duplicates. For example, "3,1-2,2" gives 1,2,3.
TEST(ProcessorGroups, CpuLists) {
  const struct {
    const char* text;
    std::vector<int> cpus;
  } cases[] = {
      {"0-3,8,10-11\n", {0, 1, 2, 3, 8, 10, 11}},
      {"5", {5}},
      {" 1 , 3 ", {1, 3}},
      {"  4-5 ,6\n", {4, 5, 6}},
      {"1 2,3", {3}},
      {",,7,", {7}},
      {"", {}},
      {"\n", {}},
      {"x,2", {2}},
      {"5-2,7", {7}},
      {"1-", {}},
      {"-4", {}},
      {"0-99999999", {}},
      {"3,1-2,2", {1, 2, 3}},
  };
  for (const auto& c : cases) EXPECT_EQ(parse_cpu_list(c.text), c.cpus) << '"' << c.text << '"';
}

// The CPUs are listed in ascending order, and the list is empty if the affinity query fails.
std::vector<int> affinity_of_this_thread() {
  cpu_set_t set;
  CPU_ZERO(&set);
  std::vector<int> cpus;
  if (pthread_getaffinity_np(pthread_self(), sizeof(set), &set) != 0) return cpus;
  for (int c = 0; c < CPU_SETSIZE; ++c)
    if (CPU_ISSET(c, &set)) cpus.push_back(c);
  return cpus;
}

TEST(ProcessorGroups, BindingNeverWidensAndIgnoresIndexesWithoutGroup) {
  std::vector<int> before, after_none, after_bind;
  // The test runs on a fresh thread so that changing the affinity does not touch the test's own
  // thread.
  std::thread([&] {
    before = affinity_of_this_thread();
    bindThisThread(size_t(1) << 40);
    after_none = affinity_of_this_thread();
    bindThisThread(0);
    after_bind = affinity_of_this_thread();
  }).join();
  EXPECT_EQ(after_none, before);
  ASSERT_FALSE(after_bind.empty());
  // The bound mask may only narrow the one the thread had before.
  for (int c : after_bind) EXPECT_NE(std::find(before.begin(), before.end(), c), before.end());
  EXPECT_EQ(best_group(size_t(1) << 40), -1);
}

TEST(LargePagesDeathTest, RefusedReleaseWritesTheErrorAndEnds) {
  // The threadsafe style re-runs the test binary for the child, so the threads started by other
  // tests do not affect the fork.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  static char not_a_block[64];
  // EXPECT_EXIT matches its pattern against the child's stderr, which is why output is sent there
  // first.
  EXPECT_EXIT(
      {
        testing_exit::stdout_to_stderr();
        aligned_large_pages_free(not_a_block);
      },
      testing::ExitedWithCode(1),
      "MESSAGE Failed to free transposition table\\. Error code: 0x16\n");
}

}  // namespace
