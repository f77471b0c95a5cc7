// Search threads, their park/start handshake and the thread pool.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <climits>
#include <iostream>
#include <thread>
#include <vector>

#include "common/exit_check.h"
#include "search/misc.h"
#include "search/thread.h"
#include "search/tt.h"

namespace {

// Counts the operating-system threads that ran a probe search and have
// ended since: the thread-local marker is destroyed as its thread ends.
std::atomic<int> ended_threads{0};
// The marker lives in thread-local storage, so its destructor runs once per operating-system
// thread as that thread ends. Only threads that ran a probe search set used, so only they are
// counted.
struct EndMarker {
  bool used = false;
  ~EndMarker() {
    if (used) ended_threads.fetch_add(1);
  }
};
thread_local EndMarker end_marker;

// Indexes of destroyed probe threads, in the order destroyed (written by
// the destroying thread only).
std::vector<size_t> destroyed;

// A search thread whose searches can be counted.
class ProbeThread : public Thread {
 public:
  explicit ProbeThread(size_t i) : Thread(i) {}
  // The index is recorded as each probe is destroyed, which lets the teardown test check the
  // order.
  ~ProbeThread() override { destroyed.push_back(index); }
  void search() override {
    // Long enough that a wait that does not wait would see runs unchanged.
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
    end_marker.used = true;
    // runs is atomic because the worker thread writes it and the test thread reads it.
    runs.fetch_add(1);
  }
  std::atomic<int> runs{0};
};

TEST(ThreadHandshake, ConstructorReturnsParkedAndEachStartRunsOneSearch) {
  // The constructor returns with the worker parked and not searching.
  ProbeThread th(5);
  EXPECT_FALSE(th.searching);
  EXPECT_FALSE(th.exit);
  EXPECT_EQ(th.index, 5u);
  th.wait_for_search_finished();  // parked: returns at once
  for (int k = 1; k <= 3; ++k) {
    // Each start must give exactly one run, seen as soon as the wait returns; the 2 ms sleep makes
    // a wait that returned early show up.
    th.start_searching();
    th.wait_for_search_finished();
    EXPECT_EQ(th.runs.load(), k);
  }
  // A second wait without a start returns at once and runs nothing.
  th.wait_for_search_finished();
  EXPECT_EQ(th.runs.load(), 3);
}

TEST(ThreadHandshake, DestructorEndsAndJoinsTheThread) {
  const int before = ended_threads.load();
  auto* th = new ProbeThread(1);
  th->start_searching();
  th->wait_for_search_finished();
  // After the search, the thread is parked but still alive, so it has not ended yet.
  EXPECT_EQ(ended_threads.load(), before);
  // Deleting through a base pointer must run the probe's destructor and join the thread before
  // delete returns.
  delete static_cast<Thread*>(th);
  EXPECT_EQ(ended_threads.load(), before + 1);
}

TEST(ThreadHandshake, NewThreadHasClearHistory) {
  Thread th(0);
  for (const Stack& s : th.stack) {
    EXPECT_EQ(s.pv_ptr, nullptr);
    EXPECT_EQ(s.killer[0], MOVE_NONE);
    EXPECT_EQ(s.killer[1], MOVE_NONE);
  }
  for (Move m : th.counter_moves) EXPECT_EQ(m, MOVE_NONE);
}

// This returns true only when every stack entry has no PV pointer and no killers, and every
// counter move is empty.
bool history_clear(const Thread& th) {
  for (const Stack& s : th.stack)
    if (s.pv_ptr || s.killer[0] || s.killer[1]) return false;
  for (Move m : th.counter_moves)
    if (m) return false;
  return true;
}

// This marks one entry of each kind: a PV pointer at ply 0, killers at plies 7 and 225, and one
// counter move. A clear can then be seen in any of them.
void dirty_history(Thread& th) {
  th.stack[0].pv_ptr = th.pv;
  th.stack[7].killer[0] = make_move(7, 7);
  th.stack[225].killer[1] = make_move(0, 0);
  th.counter_moves[make_move(7, 7)] = make_move(8, 8);
}

constexpr uint64_t KEY = 0x123456789abcdef1ULL;

// This writes an entry under KEY whose move is (3,4), so that a later probe shows whether the
// table was cleared.
void store_entry() {
  bool found;
  TT.probe(KEY, found)->save(KEY, make_move(3, 4), 100, BOUND_EXACT, false, 6);
}

bool entry_stored() {
  bool found;
  const TTEntry* e = TT.probe(KEY, found);
  return found && e->move == make_move(3, 4);
}

// Stones on every board: a short opening.
//   . . . .
//   . X O .
//   . . X .
void play_opening() {
  // The moves are Black, White, Black, which leaves White to move.
  Threads.do_move(make_move(6, 6));
  Threads.do_move(make_move(6, 7));
  Threads.do_move(make_move(7, 7));
}

class PoolTest : public testing::Test {
 protected:
  void SetUp() override {
    // set(0) comes first because a set with an unchanged count keeps the old threads, and this
    // forces three fresh ones.
    Threads.set(0);
    Threads.set(3);
    Threads.rule = FREESTYLE;
    // A small, cleared table lets entry_stored tell whether a call cleared it.
    TT.resize(1);
    TT.clear();
  }
  void TearDown() override {
    Threads.rule = FREESTYLE;
    // Both times go back to the maximum, so later tests meet no turn limit.
    Threads.time_left = Threads.timeout_turn = 2147483647;
    Threads.set(0);
  }
};

TEST_F(PoolTest, SetWithTheSameCountChangesNothing) {
  play_opening();
  for (Thread* th : Threads.threads) {
    dirty_history(*th);
    th->root_depth = 77;  // a rebuilt thread would start from 0
  }
  const std::vector<Thread*> before = Threads.threads;
  Threads.set(3);
  // The same count keeps the same thread objects, with their depth, boards and histories
  // untouched.
  EXPECT_EQ(Threads.threads, before);
  for (Thread* th : Threads.threads) {
    EXPECT_EQ(th->root_depth, 77);
    EXPECT_EQ(th->board.move_count, 3);
    EXPECT_FALSE(history_clear(*th));
  }
}

TEST_F(PoolTest, NewCountRebuildsEveryThreadAndEmptiesTheBoards) {
  // Each new count, whether more or fewer threads, rebuilds the whole pool. Only index 0 is a
  // MainThread, each board is empty with Black to move, and the table entry survives.
  for (size_t n : {size_t(1), size_t(4), size_t(2)}) {
    play_opening();
    store_entry();
    for (Thread* th : Threads.threads) {
      dirty_history(*th);
      th->root_depth = 77;
    }
    Threads.set(n);
    ASSERT_EQ(Threads.thread_num, n);
    ASSERT_EQ(Threads.threads.size(), n);
    for (size_t i = 0; i < n; ++i) {
      const Thread* th = Threads.threads[i];
      EXPECT_EQ(th->index, i);
      EXPECT_EQ(dynamic_cast<const MainThread*>(th) != nullptr, i == 0) << "thread " << i;
      EXPECT_FALSE(th->searching);
      EXPECT_EQ(th->root_depth, 0) << "thread " << i << " was not rebuilt";
      EXPECT_EQ(th->board.move_count, 0);
      EXPECT_EQ(th->board.side_to_move, BLACK);
      EXPECT_EQ(th->board.cells[make_move(7, 7)], EMPTY);
      EXPECT_TRUE(history_clear(*th));
    }
    EXPECT_TRUE(entry_stored()) << "the table is not touched";
  }
}

TEST_F(PoolTest, SetZeroEmptiesThePool) {
  Threads.set(0);
  EXPECT_EQ(Threads.thread_num, 0u);
  EXPECT_TRUE(Threads.threads.empty());
  // With no threads there is no main board to read, and is_empty answers false.
  EXPECT_FALSE(Threads.is_empty(make_move(7, 7)));
  Threads.set(1);
  EXPECT_EQ(Threads.threads.size(), 1u);
}

TEST_F(PoolTest, ResetEmptiesBoardsAndHistoriesOnly) {
  play_opening();
  store_entry();
  Threads.rule = RENJU;
  for (Thread* th : Threads.threads) dirty_history(*th);
  // reset empties each board, including its key, and each history, but keeps the threads, the rule
  // and the table.
  Threads.reset();
  for (const Thread* th : Threads.threads) {
    EXPECT_EQ(th->board.move_count, 0);
    EXPECT_EQ(th->board.key, 0u);
    EXPECT_TRUE(history_clear(*th));
  }
  EXPECT_EQ(Threads.threads.size(), 3u);
  EXPECT_EQ(Threads.rule, RENJU);
  EXPECT_TRUE(entry_stored());
}

TEST_F(PoolTest, ClearHistoryKeepsTheBoards) {
  play_opening();
  for (Thread* th : Threads.threads) dirty_history(*th);
  Threads.clear_history();
  for (const Thread* th : Threads.threads) {
    EXPECT_TRUE(history_clear(*th));
    EXPECT_EQ(th->board.move_count, 3);
  }
}

TEST_F(PoolTest, SetRuleMapsTheRequestAndClearsOnChange) {
  const struct {
    Rule before, request, after;
    bool cleared;
  } cases[] = {
      {FREESTYLE, 2, RENJU, true},     {RENJU, 4, RENJU, false},
      {RENJU, 2, RENJU, true},         {FREESTYLE, 3, FREESTYLE, true},
      {FREESTYLE, -1, -1, true},       {FREESTYLE, 1, STANDARD, true},
      {STANDARD, 0, FREESTYLE, true},  {FREESTYLE, 5, FREESTYLE, true},
      {FREESTYLE, 0, FREESTYLE, false}, {RENJU, INT32_MIN, INT32_MIN, true},
      {RENJU, INT32_MAX, RENJU, true},
  };
  // The boards are set once and stay at three stones through every case, since set_rule never
  // touches them.
  play_opening();
  for (const auto& c : cases) {
    Threads.rule = c.before;
    // A fresh entry and dirty histories in each case show that case's clearing on its own.
    store_entry();
    for (Thread* th : Threads.threads) dirty_history(*th);
    Threads.set_rule(c.request);
    EXPECT_EQ(Threads.rule, c.after) << c.before << " -> " << c.request;
    EXPECT_EQ(entry_stored(), !c.cleared) << c.before << " -> " << c.request;
    for (const Thread* th : Threads.threads) {
      EXPECT_EQ(history_clear(*th), c.cleared) << c.before << " -> " << c.request;
      EXPECT_EQ(th->board.move_count, 3) << "the boards are not touched";
    }
  }
}

// For 190000 ms left and 30000 ms per turn, 190000 - 10000 = 180000. Dividing by 6 gives 30000,
// within the turn limit, and less 50 this is 29950; dividing by 18 gives 10000, less 50 this is
// 9950. The smaller turn limits cap the maximum at the limit less 50, and 50 is the floor.
TEST_F(PoolTest, UpdateTurnTime) {
  const struct {
    int64_t time_left, timeout_turn, min, max;
  } cases[] = {
      {2147483647, 2147483647, (2147483647 - 10000) / 18 - 50, (2147483647 - 10000) / 6 - 50},
      {190000, 30000, 9950, 29950},
      {100000, 5000, 4950, 4950},
      {11000, 2147483647, 50, 116},
      {10000, 2147483647, 50, 50},
      {5000, 30000, 50, 50},
      {-2147483647, 30000, 50, 50},
      {INT64_MIN, INT64_MIN, 50, 50},
      {INT64_MAX, INT64_MAX, (INT64_MAX - 10000) / 18 - 50, (INT64_MAX - 10000) / 6 - 50},
      {190000, 0, 50, 50},
  };
  for (const auto& c : cases) {
    Threads.time_left = c.time_left;
    Threads.timeout_turn = c.timeout_turn;
    Threads.update_turn_time();
    EXPECT_EQ(Threads.turn_time_min, c.min) << c.time_left << ", " << c.timeout_turn;
    EXPECT_EQ(Threads.turn_time_max, c.max) << c.time_left << ", " << c.timeout_turn;
    // turn_time starts at the maximum.
    EXPECT_EQ(Threads.turn_time.load(), c.max);
  }
}

TEST_F(PoolTest, PlyMaxAndNodeCount) {
  const struct {
    Depth sel[3];
    uint64_t nodes[3];
    Depth ply_max;
    uint64_t node_cnt;
  } cases[] = {
      {{3, -5, 7}, {1, 2, 3}, 7, 6},
      {{-1, -2, -128}, {0, 0, 0}, 0, 0},
      {{127, 0, 5}, {uint64_t(1) << 40, 5, 0}, 127, (uint64_t(1) << 40) + 5},
  };
  for (const auto& c : cases) {
    for (int i = 0; i < 3; ++i) {
      Threads.threads[i]->sel_depth = c.sel[i];
      Threads.threads[i]->nodes = c.nodes[i];
    }
    // The ply maximum is the largest sel_depth, but never below 0 even when every thread is
    // negative. The node count is the sum over the threads.
    EXPECT_EQ(Threads.get_ply_max(), c.ply_max);
    EXPECT_EQ(Threads.get_node_cnt(), c.node_cnt);
  }
  // reset_search zeroes both figures on every thread.
  for (Thread* th : Threads.threads) th->reset_search();
  EXPECT_EQ(Threads.get_ply_max(), 0);
  EXPECT_EQ(Threads.get_node_cnt(), 0u);
}

TEST_F(PoolTest, RememberedBestResult) {
  Thread* second = Threads.threads[1];
  Threads.set_best_thread_with_rem(second, -31990, 12);
  EXPECT_EQ(Threads.get_best_thread(), second);
  EXPECT_EQ(Threads.get_rem_score(), -31990);
  EXPECT_EQ(Threads.get_rem_depth(), 12);
}

TEST_F(PoolTest, ThinkAndMoveResetsEveryThreadAndStartsTheMainThread) {
  // Stale results and a raised stop are planted so that think_and_move has to clear them.
  Threads.set_best_thread_with_rem(Threads.threads[2], 500, 9);
  Threads.stop = true;
  for (Thread* th : Threads.threads) {
    th->nodes = 1000;
    th->sel_depth = 30;
    th->root_depth = 20;
    th->ply = 4;
    th->pv[0] = make_move(1, 1);
    th->root_moves.push_back(RootExtMove{10, 3, {make_move(1, 1), MOVE_NONE}});
  }
  Threads.time_left = 190000;
  Threads.timeout_turn = 30000;
  const int64_t before = now();
  Threads.think_and_move();
  Threads.main_thread()->wait_for_search_finished();
  EXPECT_FALSE(Threads.stop);
  EXPECT_EQ(Threads.get_best_thread(), Threads.threads[0]);
  EXPECT_EQ(Threads.get_rem_score(), 0);
  EXPECT_EQ(Threads.get_rem_depth(), 0);
  EXPECT_GE(Threads.start_time, before);
  // This is the same 29950 that UpdateTurnTime gives for 190000 and 30000.
  EXPECT_EQ(Threads.turn_time.load(), 29950);
  // On the empty board the main thread answers the centre without a
  // search: it records that one result, and the others stay as reset.
  for (const Thread* th : Threads.threads) {
    EXPECT_EQ(th->nodes.load(), 0u);
    EXPECT_EQ(th->sel_depth.load(), 0);
    EXPECT_EQ(th->root_depth, 1);
    EXPECT_EQ(th->ply, 0);
    EXPECT_EQ(th->pv[0], MOVE_NONE);
    EXPECT_EQ(th->stack[0].pv_ptr, th->pv);
    if (th == Threads.threads[0]) {
      ASSERT_EQ(th->root_moves.size(), 1u);
      EXPECT_EQ(th->root_moves[0].pv[0], CENTRE);
    } else {
      EXPECT_TRUE(th->root_moves.empty());
    }
  }
  // The centre answer is played on the other threads' boards as well.
  EXPECT_EQ(Threads.threads[1]->board.cells[CENTRE], BLACK);
}

TEST_F(PoolTest, MovesReachEveryBoard) {
  play_opening();
  const uint64_t key = Threads.threads[0]->board.key;
  for (const Thread* th : Threads.threads) {
    EXPECT_EQ(th->board.move_count, 3);
    // Every board reaches the same key after the same moves.
    EXPECT_EQ(th->board.key, key);
    EXPECT_EQ(th->board.cells[make_move(6, 7)], WHITE);
  }
  Threads.undo_move();
  for (const Thread* th : Threads.threads) {
    EXPECT_EQ(th->board.move_count, 2);
    EXPECT_EQ(th->board.cells[make_move(7, 7)], EMPTY);
    EXPECT_EQ(th->board.side_to_move, BLACK);
  }
}

TEST_F(PoolTest, MovesThatWouldCorruptTheBoardsAreIgnored) {
  play_opening();
  const uint64_t key = Threads.threads[0]->board.key;
  // An occupied cell, a cell outside the board, a number beyond the grid.
  for (Move m : {make_move(7, 7), Move(0), Move(3), Move(GRID_CELLS), Move(65535)}) {
    Threads.do_move(m);
    for (const Thread* th : Threads.threads) {
      EXPECT_EQ(th->board.move_count, 3) << m;
      EXPECT_EQ(th->board.key, key) << m;
    }
  }
  // Undo calls on an empty board change nothing.
  for (int i = 0; i < 5; ++i) Threads.undo_move();  // three stones, then nothing
  for (const Thread* th : Threads.threads) {
    EXPECT_EQ(th->board.move_count, 0);
    EXPECT_EQ(th->board.key, 0u);
  }
}

TEST_F(PoolTest, IsEmptyAndIsFoulReadTheMainBoard) {
  play_opening();
  EXPECT_TRUE(Threads.is_empty(make_move(0, 0)));
  EXPECT_FALSE(Threads.is_empty(make_move(7, 7)));
  // Cells off the board or beyond the grid are never reported empty.
  EXPECT_FALSE(Threads.is_empty(0));
  EXPECT_FALSE(Threads.is_empty(Move(GRID_CELLS)));
  EXPECT_FALSE(Threads.is_foul(make_move(7, 7)));
  EXPECT_FALSE(Threads.is_foul(Move(GRID_CELLS)));
}

TEST(PoolTeardown, DestroysEveryThreadLastToFirstAndJoinsIt) {
  destroyed.clear();
  const int before = ended_threads.load();
  {
    // This pool is local and holds probe threads, so its destructor runs at the closing brace.
    ThreadPool pool;
    pool.thread_num = 3;
    for (size_t i = 0; i < 3; ++i) pool.threads.push_back(new ProbeThread(i));
    for (Thread* th : pool.threads) {
      th->start_searching();
      th->wait_for_search_finished();
    }
  }
  EXPECT_EQ(ended_threads.load(), before + 3);
  // The threads are destroyed from last to first, and each one is joined before the destructor
  // finishes.
  EXPECT_EQ(destroyed, (std::vector<size_t>{2, 1, 0}));
}

TEST(PoolDeathTest, ExitAfterAThinkJoinsEveryThreadAndWritesNothing) {
  // The threadsafe style runs the child from a fresh start, since the process already has pool
  // threads.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The output must end with "think over", so nothing is written after the think while exit tears
  // the pool down. Exit code 0 shows that every thread was joined.
  EXPECT_EXIT(
      {
        testing_exit::stdout_to_stderr();
        Threads.set(4);
        TT.resize(1);
        Threads.think_and_move();
        Threads.main_thread()->wait_for_search_finished();
        std::cout << "think over" << std::endl;
        std::exit(0);
      },
      testing::ExitedWithCode(0), "think over\n$");
}

// Checks, while the pool is torn down at exit, that the table still holds
// its memory.
class TableWatcher : public Thread {
 public:
  using Thread::Thread;
  // This runs during the pool's teardown and reports whether the 1 MB table is still allocated at
  // that moment.
  ~TableWatcher() override {
    std::cout << OUTPUT_LOCK << (TT.table && TT.size_mb == 1 ? "table held" : "table gone")
              << " at teardown" << std::endl
              << OUTPUT_UNLOCK;
  }
};

TEST(PoolDeathTest, TableIsReleasedAfterThePoolAtExit) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The buffer is static and never came from the table's allocator, so releasing it fails and the
  // failure message appears.
  static char not_a_block[64];
  // The expected output shows the watcher's line before the release failure, so the table is
  // released after the pool. Exit code 1 comes from the failed release.
  EXPECT_EXIT(
      {
        testing_exit::stdout_to_stderr();
        Threads.set(2);
        TT.resize(1);
        Threads.threads.push_back(new TableWatcher(2));
        // A release that fails shows when the release runs, and that the
        // output lock still works then.
        TT.table = reinterpret_cast<Cluster*>(not_a_block);
        std::exit(0);
      },
      testing::ExitedWithCode(1),
      "^table held at teardown\nMESSAGE Failed to free transposition table\\. Error code: 0x16\n$");
}

}  // namespace
