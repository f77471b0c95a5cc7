// The transposition table: index, probe, replacement, save, size, clear.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <thread>

#include "common/exit_check.h"
#include "search/thread.h"
#include "search/tt.h"

namespace {

// With 1 MB (2^15 clusters) the cluster of a key is its top 15 bits.
uint64_t key_in(uint64_t cluster, uint32_t low) { return (cluster << 49) | low; }

// Fixture: each test starts with a single-thread pool and a zeroed 1 MB table at generation 0.
class TTTest : public testing::Test {
 protected:
  void SetUp() override {
    // A pool of any size other than one is emptied and then rebuilt with one thread.
    if (Threads.thread_num != 1) {
      Threads.set(0);
      Threads.set(1);
    }
    // The clear is needed because a resize to the current size keeps the old contents, so entries
    // from an earlier test would survive otherwise.
    TT.resize(1);
    TT.clear();
    TT.generation = 0;
  }
  // Generation goes back to 0 so later tests start from it too, including those without the
  // fixture.
  void TearDown() override { TT.generation = 0; }
};

// 1 MB gives 32768 clusters, so a cluster is 2^20 / 2^15 = 32 bytes. The last case returns to 1 MB
// to check that shrinking works as well.
TEST_F(TTTest, ClusterCountsFollowTheSize) {
  const struct {
    uint64_t mb, clusters;
  } cases[] = {{1, 32768}, {3, 98304}, {256, 8388608}, {1024, 33554432}, {1, 32768}};
  // Under the thread sanitizer only the 1 and 3 MB cases run.
  for (const auto& c : cases) {
#if defined(__SANITIZE_THREAD__)
    // Clearing a large table under the thread sanitizer costs gigabytes of
    // shadow memory.
    if (c.mb > 3) continue;
#endif
    TT.resize(c.mb);
    EXPECT_EQ(TT.size_mb, c.mb);
    EXPECT_EQ(TT.cluster_count, c.clusters);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(TT.table) % 4096, 0u) << c.mb;
    EXPECT_EQ(TT.cluster_of(0), TT.table);
    // The lowest and highest keys must land in the first and last clusters. For 3 MB, 98304 is not
    // a power of two, so this also checks the top of a non-power-of-two range.
    EXPECT_EQ(TT.cluster_of(UINT64_MAX), TT.table + c.clusters - 1);
  }
}

// A depth-5 entry in cluster 77 must survive resizes to 0 MB and to 1 MB, with the table pointer
// and size unchanged. A resize to 2 MB must give 65536 clusters in which every entry has depth 0.
TEST_F(TTTest, ZeroAndSameSizeChangeNothingAnotherSizeEmpties) {
  bool found;
  const uint64_t k = key_in(77, 0xabcdef);
  TT.probe(k, found)->save(k, make_move(1, 2), 33, BOUND_EXACT, false, 5);
  Cluster* const before = TT.table;
  for (uint64_t mb : {uint64_t(0), uint64_t(1)}) {
    TT.resize(mb);
    EXPECT_EQ(TT.table, before);
    EXPECT_EQ(TT.size_mb, 1u);
    const TTEntry* e = TT.probe(k, found);
    EXPECT_TRUE(found) << mb;
    EXPECT_EQ(e->move, make_move(1, 2));
  }
  TT.resize(2);
  EXPECT_EQ(TT.cluster_count, 65536u);
  for (uint64_t c = 0; c < TT.cluster_count; ++c)
    for (const TTEntry& e : TT.table[c].entry) ASSERT_EQ(e.depth, 0);
}

// A probe that misses in an empty cluster returns entry 0 with found false, and stamps the current
// generation 40 into gen_bound with no bound bits.
TEST_F(TTTest, ProbeOfAnEmptyClusterGivesItsFirstEntry) {
  TT.generation = 40;
  for (uint64_t k : {key_in(5, 0x1234), key_in(5, 0), UINT64_MAX, uint64_t(0)}) {
    // found starts true so the test sees probe set it to false.
    bool found = true;
    TTEntry* e = TT.probe(k, found);
    EXPECT_FALSE(found) << k;
    EXPECT_EQ(e, &TT.cluster_of(k)->entry[0]) << k;
    EXPECT_EQ(e->gen_bound, 40);
  }
}

TEST_F(TTTest, ProbeTakesTheFirstEntryThatMatchesOrIsEmpty) {
  TT.generation = 40;
  Cluster& c = TT.table[9];
  const uint64_t k = key_in(9, 0x55);
  // Entry 1 holds the key but entry 0 is empty: entry 0 comes first.
  c.entry[1] = {0x55, make_move(2, 2), 7, uint8_t(8 | BOUND_LOWER), 4};
  bool found = true;
  // Entry 0 is zero after the clear, and the scan stops there before it reaches the matching entry
  // 1.
  EXPECT_EQ(TT.probe(k, found), &c.entry[0]);
  EXPECT_FALSE(found);

  // With entry 0 full, the match is found and its generation refreshed,
  // keeping the pv flag and the bound.
  c.entry[0] = {0x66, make_move(3, 3), 7, uint8_t(8 | BOUND_EXACT), 4};
  // 8 | 4 | BOUND_LOWER is generation 8 with the pv bit 4; a hit rewrites only the generation
  // bits, giving 40 | 4 | BOUND_LOWER, and leaves entry 0 alone.
  c.entry[1].gen_bound = uint8_t(8 | 4 | BOUND_LOWER);
  EXPECT_EQ(TT.probe(k, found), &c.entry[1]);
  EXPECT_TRUE(found);
  EXPECT_EQ(c.entry[1].gen_bound, 40 | 4 | BOUND_LOWER);
  EXPECT_EQ(c.entry[0].gen_bound, 8 | BOUND_EXACT);
}

// Each case stores three entries and expects a missing key to pick the entry with the lowest depth
// minus 8 times its age, taken as a signed 8-bit value, as in the trailing notes. For example,
// depths 10 and ages 0, 1, 16 give 10, 2 and -118, so entry 2 is chosen.
TEST_F(TTTest, ReplacementPrefersShallowAndOldEntriesAsSigned8Bit) {
  const struct {
    Depth depth[3];
    int age[3];  // thinks since last stored or found
    int chosen;
  } cases[] = {
      {{10, 10, 10}, {0, 1, 16}, 2},   // 10, 2, -118
      {{10, 10, 10}, {18, 0, 1}, 2},   // 18 thinks: -134 wraps to +122
      {{10, 10, 10}, {17, 16, 0}, 0},  // -126, -118, 10
      {{10, 10, 10}, {0, 0, 0}, 0},    // ties: the earliest
      {{10, 5, 5}, {0, 0, 0}, 1},
      {{10, 10, 10}, {32, 0, 1}, 2},   // ages count modulo 32 thinks
      {{-100, 10, 10}, {4, 0, 0}, 1},  // -132 wraps to +124
  };
  // A generation step is 8, so age a puts (40 - 8a) & 248 in the generation bits; age 1 gives 32,
  // and age 32 gives 40 again.
  const uint8_t G = 40;
  for (const auto& c : cases) {
    TT.clear();
    TT.generation = G;
    Cluster& cl = TT.table[3];
    for (int i = 0; i < 3; ++i)
      cl.entry[i] = {uint32_t(i + 1), make_move(i, i), 0,
                     uint8_t(((G - 8 * c.age[i]) & 248) | BOUND_EXACT), c.depth[i]};
    // The probe misses because key 99 matches none of the stored keys 1 to 3. The byte copy checks
    // that a miss writes nothing, not even the generation of the entry it returns.
    Cluster copy = cl;
    bool found = true;
    const TTEntry* e = TT.probe(key_in(3, 99), found);
    EXPECT_FALSE(found);
    EXPECT_EQ(e, &cl.entry[c.chosen]) << "ages " << c.age[0] << " " << c.age[1] << " " << c.age[2];
    EXPECT_EQ(std::memcmp(&copy, &cl, sizeof(Cluster)), 0) << "a replaced entry is not refreshed";
  }
}

// The cases fit this rule. For the same key, a non-exact save with depth above the stored depth
// minus 4 overwrites: depth 7 over 10 overwrites, depth 6 does not. Below that depth, only a
// non-empty move is taken. An exact bound or another key always overwrites, and a new key also
// replaces the move, with MOVE_NONE if none is given.
TEST_F(TTTest, SaveRules) {
  const uint32_t K1 = 0x1111, K2 = 0x2222;
  const Move OLD = make_move(5, 5), NEW = make_move(6, 6);
  const struct {
    const char* what;
    TTEntry stored;
    uint32_t key;
    Move move;
    Bound bound;
    bool pv;
    Depth depth;
    TTEntry want;
  } cases[] = {
      {"same key, shallow, no move: nothing", {K1, OLD, 50, 8 | BOUND_LOWER, 10},
       K1, MOVE_NONE, BOUND_LOWER, false, 6, {K1, OLD, 50, 8 | BOUND_LOWER, 10}},
      {"same key, shallow, a move: the move only", {K1, OLD, 50, 8 | BOUND_LOWER, 10},
       K1, NEW, BOUND_UPPER, false, 6, {K1, NEW, 50, 8 | BOUND_LOWER, 10}},
      {"same key, deep enough: overwrite, move kept", {K1, OLD, 50, 8 | BOUND_LOWER, 10},
       K1, MOVE_NONE, BOUND_UPPER, false, 7, {K1, OLD, -9, 16 | BOUND_UPPER, 7}},
      {"same key, exact: always overwrite", {K1, OLD, 50, 8 | BOUND_LOWER, 10},
       K1, MOVE_NONE, BOUND_EXACT, false, 1, {K1, OLD, -9, 16 | BOUND_EXACT, 1}},
      {"other key, no move: move cleared", {K1, OLD, 50, 8 | BOUND_LOWER, 10},
       K2, MOVE_NONE, BOUND_UPPER, false, 1, {K2, MOVE_NONE, -9, 16 | BOUND_UPPER, 1}},
      {"other key, a move, pv flag", {K1, OLD, 50, 8 | BOUND_LOWER, 10},
       K2, NEW, BOUND_LOWER, true, 1, {K2, NEW, -9, 16 | 4 | BOUND_LOWER, 1}},
      {"stored depth -126: -130 wraps to 126", {K1, OLD, 50, 8 | BOUND_LOWER, -126},
       K1, MOVE_NONE, BOUND_LOWER, false, 100, {K1, OLD, 50, 8 | BOUND_LOWER, -126}},
  };
  // Generation 16 differs from the stored 8, so a gen_bound of 16 shows that the entry was
  // rewritten.
  TT.generation = 16;
  for (const auto& c : cases) {
    TTEntry e = c.stored;
    e.save(key_in(1, c.key), c.move, -9, c.bound, c.pv, c.depth);
    // Only the low 32 bits of the key are compared, which is what key_in's low argument sets.
    EXPECT_EQ(uint32_t(e.key), uint32_t(c.want.key)) << c.what;
    EXPECT_EQ(e.move, c.want.move) << c.what;
    EXPECT_EQ(e.score, c.want.score) << c.what;
    EXPECT_EQ(e.gen_bound, c.want.gen_bound) << c.what;
    EXPECT_EQ(e.depth, c.want.depth) << c.what;
  }
}

TEST_F(TTTest, ProbeFindsWhatWasSaved) {
  TT.generation = 8;
  const uint64_t k = 0x9e3779b97f4a7c15ULL;
  bool found;
  TT.probe(k, found)->save(k, make_move(7, 8), -31990, BOUND_LOWER, false, 12);
  // After the generation moves on to 16, the hit must rewrite gen_bound to 16 | BOUND_LOWER while
  // keeping the move, score, depth and bound.
  TT.generation = 16;
  const TTEntry* e = TT.probe(k, found);
  ASSERT_TRUE(found);
  EXPECT_EQ(e->move, make_move(7, 8));
  EXPECT_EQ(e->score, -31990);
  EXPECT_EQ(e->depth, 12);
  EXPECT_EQ(e->bound(), BOUND_LOWER);
  EXPECT_EQ(e->gen_bound, 16 | BOUND_LOWER);
}

TEST(TTSlices, WorkersShareTheClustersAndTheLastTakesTheRest) {
  // 32768 / 3 = 10922 per worker; the last worker also takes the remainder of 2, giving 10924.
  const ClearSlice three[] = {{0, 10922}, {10922, 10922}, {21844, 10924}};
  for (uint64_t i = 0; i < 3; ++i) {
    const ClearSlice s = TranspositionTable::clear_slice(32768, 3, i);
    EXPECT_EQ(s.first, three[i].first);
    EXPECT_EQ(s.count, three[i].count);
  }
  // For sizes from 0 clusters up and 1 to 40 workers, the slices must be contiguous from 0 and sum
  // to the cluster count, even when workers outnumber clusters.
  for (uint64_t clusters : {uint64_t(0), uint64_t(1), uint64_t(5), uint64_t(32768), uint64_t(33554432)})
    for (uint64_t n = 1; n <= 40; ++n) {
      uint64_t next = 0;
      for (uint64_t i = 0; i < n; ++i) {
        const ClearSlice s = TranspositionTable::clear_slice(clusters, n, i);
        ASSERT_EQ(s.first, next) << clusters << " / " << n << " worker " << i;
        next += s.count;
      }
      ASSERT_EQ(next, clusters) << clusters << " / " << n;
    }
}

TEST_F(TTTest, ClearZeroesEverySliceOnEveryThreadCount) {
  // The last count is 1, so the pool is back at one thread for the tests that follow.
  for (size_t n : {size_t(3), size_t(9), size_t(1)}) {
    Threads.set(n);
    // The table is filled with 0xff so any slice that clear skips shows up as a nonzero byte.
    std::memset(static_cast<void*>(TT.table), 0xff, TT.cluster_count * sizeof(Cluster));
    TT.clear();
    const auto* bytes = reinterpret_cast<const unsigned char*>(TT.table);
    for (size_t b = 0; b < TT.cluster_count * sizeof(Cluster); ++b)
      ASSERT_EQ(bytes[b], 0) << "byte " << b << " with " << n << " threads";
  }
}

TEST_F(TTTest, ClearWithoutThreadsDoesNothing) {
  std::memset(static_cast<void*>(TT.table), 0xff, sizeof(Cluster));
  Threads.set(0);
  TT.clear();
  // With no threads the 0xff bytes stay, and the depth byte reads as -1.
  EXPECT_EQ(TT.table[0].entry[0].depth, -1);
  // Puts the single thread back before TearDown.
  Threads.set(1);
}

// The table is shared without a lock; entries may tear, but every probe
// stays inside the key's cluster.
TEST_F(TTTest, ConcurrentProbesAndSavesStayInTheirCluster) {
  // Four threads probe and save without a lock into clusters 0 to 3, each thread with its own low
  // keys, so they keep colliding in the same clusters.
  std::vector<std::thread> searchers;
  std::atomic<int> outside{0};
  for (int t = 0; t < 4; ++t)
    searchers.emplace_back([t, &outside] {
      for (uint32_t i = 0; i < 20000; ++i) {
        const uint64_t k = key_in(i % 4, i * 7 + uint32_t(t));
        bool found;
        TTEntry* e = TT.probe(k, found);
        const TTEntry* first = TT.cluster_of(k)->entry;
        // A cluster holds three entries, so a returned pointer must lie in [first, first + 3).
        if (e < first || e >= first + 3) outside.fetch_add(1);
        e->save(k, make_move(t, t), Score(i), BOUND_LOWER, false, Depth(1 + i % 50));
      }
    });
  for (auto& s : searchers) s.join();
  EXPECT_EQ(outside.load(), 0);
}

TEST(TTDeathTest, RefusedOrOverflowingSizesEndWithTheFailureLine) {
  // The threadsafe style runs the statement in a fresh process, which suits a test binary that has
  // started pool threads.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // (UINT64_MAX >> 20) + 1 is 2^44 MB, which is 2^64 bytes, so the byte count overflows 64 bits.
  for (uint64_t mb : {uint64_t(1) << 34,            // beyond any address space
                      (UINT64_MAX >> 20) + 1,        // 2^64 bytes
                      uint64_t(1) << 50, UINT64_MAX}) {
    // The anchors require stderr to be exactly this one line. stdout_to_stderr sends the printed
    // MESSAGE line there so the matcher can see it.
    const std::string line =
        "^MESSAGE failed to allocate " + std::to_string(mb) + "mb for transposition table\n$";
    EXPECT_EXIT(
        {
          testing_exit::stdout_to_stderr();
          Threads.set(2);
          TT.resize(mb);
        },
        testing::ExitedWithCode(1), line)
        << mb;
  }
}

}  // namespace
