/*
 * Runs the search threads and the pool that owns them. Each Thread parks in idle_loop on its own
 * mutex and condition variable; start_searching wakes it into search(), and
 * wait_for_search_finished blocks until it parks again. The pool creates and destroys threads,
 * applies moves and rules to every thread's board while all are parked, and starts a think by
 * resetting each thread and waking thread 0 only. The remembered best thread, score and depth sit
 * under the pool mutex, while node and depth totals are read without it.
 */
#include "search/thread.h"

#include <algorithm>
#include <climits>

#include "search/misc.h"
#include "search/tt.h"

ThreadPool Threads;

// searching starts true, so the wait below returns only once idle_loop has parked; a
// start_searching issued before that could otherwise be overwritten by idle_loop's own reset to
// false and lost.
Thread::Thread(size_t idx)
    : ply(0), sel_depth(0), root_depth(0), nodes(0), index(idx), exit(false), searching(true) {
  std::fill(std::begin(pv), std::end(pv), MOVE_NONE);
  clear_history();
  os_thread = std::thread(&Thread::idle_loop, this);
  wait_for_search_finished();
}

Thread::~Thread() {
  {
    std::lock_guard<std::mutex> lock(mutex);
    exit = true;
    searching = true;
    cond.notify_one();
  }
  os_thread.join();
}

void Thread::idle_loop() {
  if (Threads.thread_num > 8) bindThisThread(index);
  while (true) {
    // Each pass reports the end of the previous search to wait_for_search_finished and then sleeps
    // until start_searching.
    std::unique_lock<std::mutex> lock(mutex);
    searching = false;
    cond.notify_one();
    cond.wait(lock, [this] { return searching; });
    if (exit) return;
    // The lock is released during the search so start_searching and wait_for_search_finished never
    // block on a running search.
    lock.unlock();
    search();
  }
}

void Thread::start_searching() {
  std::lock_guard<std::mutex> lock(mutex);
  searching = true;
  cond.notify_one();
}

void Thread::wait_for_search_finished() {
  std::unique_lock<std::mutex> lock(mutex);
  cond.wait(lock, [this] { return !searching; });
}

void Thread::clear_history() {
  for (Stack& s : stack) s = {nullptr, {MOVE_NONE, MOVE_NONE}};
  std::fill(std::begin(counter_moves), std::end(counter_moves), MOVE_NONE);
}

void Thread::reset_search() {
  sel_depth.store(0, std::memory_order_relaxed);
  root_depth = 1;
  nodes.store(0, std::memory_order_relaxed);
  root_moves.clear();
  reset_alphabeta();
}

void Thread::reset_alphabeta() {
  ply = 0;
  pv[0] = MOVE_NONE;
  stack[0].pv_ptr = pv;
}

ThreadPool::ThreadPool() : start_time(now()) {
  // The table's release must run after this pool's teardown, and exit
  // handlers run in reverse order of registration.
  TranspositionTable::register_release();
}

ThreadPool::~ThreadPool() {
  // A think still running at exit would otherwise hold the teardown.
  stop.store(true, std::memory_order_relaxed);
  set(0);
}

void ThreadPool::set(size_t n) {
  if (n == thread_num) return;
  thread_num = n;

  if (!threads.empty()) {
    // Only thread 0 is waited on before every thread is deleted, newest first.
    threads.front()->wait_for_search_finished();
    while (!threads.empty()) {
      delete threads.back();
      threads.pop_back();
    }
  }
  if (n == 0) return;

  // Index 0 is always a MainThread, which main_thread() relies on when it casts threads.front().
  threads.push_back(new MainThread(0));
  while (threads.size() < n) threads.push_back(new Thread(threads.size()));
  reset();
}

void ThreadPool::reset() {
  for (Thread* th : threads) {
    th->board.reset();
    th->clear_history();
  }
}

void ThreadPool::clear_history() {
  for (Thread* th : threads) th->clear_history();
}

void ThreadPool::set_rule(Rule r) {
  if (r == rule) return;
  TT.clear();
  clear_history();
  // Values 0 and 1 are stored unchanged and 2 or 4 become RENJU; any other value leaves the rule
  // as it was, though the table and history are already cleared.
  if (r <= 1)
    rule = r;
  else if (r == 2 || r == 4)
    rule = RENJU;
}

bool ThreadPool::is_empty(Move m) const {
  return !threads.empty() && m < GRID_CELLS && threads.front()->board.cells[m] == EMPTY;
}

bool ThreadPool::is_foul(Move m) {
  return is_empty(m) && threads.front()->board.is_foul(m);
}

void ThreadPool::do_move(Move m) {
  // Only an empty cell of the board can be played; anything else would
  // corrupt the positions.
  for (Thread* th : threads)
    if (m < GRID_CELLS && th->board.cells[m] == EMPTY) th->board.do_move(m);
}

void ThreadPool::undo_move() {
  for (Thread* th : threads)
    if (th->board.move_count > 0) th->board.undo_move();
}

void ThreadPool::update_turn_time() {
  // Saturating where extreme settings would overflow; max(50, v - 50) is
  // written as v < 100 ? 50 : v - 50.
  const int64_t base = time_left < INT64_MIN + 10000 ? INT64_MIN : time_left - 10000;
  // For example, time_left 100000 gives base 90000; with the default timeout_turn the minimum is
  // 90000/18 = 5000 less 50 = 4950, and the maximum is 15000 less 50 = 14950.
  const auto budget = [&](int64_t divisor) {
    const int64_t v = std::min(base / divisor, timeout_turn);
    return v < 100 ? int64_t(50) : v - 50;
  };
  turn_time_min = budget(18);
  turn_time_max = budget(6);
  turn_time.store(turn_time_max, std::memory_order_relaxed);
}

void ThreadPool::think_and_move() {
  if (threads.empty()) return;
  start_time = now();
  update_turn_time();
  for (Thread* th : threads) th->reset_search();
  {
    // The main thread is the default best thread with score 0 and depth 0, so any deeper result
    // can replace it.
    std::lock_guard<std::mutex> lock(mutex);
    best_thread = threads.front();
    rem_score = 0;
    rem_depth = 0;
  }
  // stop is cleared before thread 0 wakes, so the new think cannot see the previous think's stop.
  stop.store(false, std::memory_order_relaxed);
  threads.front()->start_searching();
}

Depth ThreadPool::get_ply_max() const {
  Depth best = 0;
  for (const Thread* th : threads) best = std::max(best, th->sel_depth.load(std::memory_order_relaxed));
  return best;
}

uint64_t ThreadPool::get_node_cnt() const {
  uint64_t sum = 0;
  for (const Thread* th : threads) sum += th->nodes.load(std::memory_order_relaxed);
  return sum;
}

Score ThreadPool::get_rem_score() {
  std::lock_guard<std::mutex> lock(mutex);
  return rem_score;
}

Depth ThreadPool::get_rem_depth() {
  std::lock_guard<std::mutex> lock(mutex);
  return rem_depth;
}

Thread* ThreadPool::get_best_thread() {
  std::lock_guard<std::mutex> lock(mutex);
  return best_thread;
}

void ThreadPool::set_best_thread_with_rem(Thread* th, Score score, Depth depth) {
  std::lock_guard<std::mutex> lock(mutex);
  best_thread = th;
  rem_score = score;
  rem_depth = depth;
}

int ThreadPool::stone_count() const { return threads.empty() ? 0 : main_thread()->board.move_count; }

bool ThreadPool::game_over() const {
  if (threads.empty()) return false;
  int dist = 0;
  const int result = main_thread()->board.check_wld(dist);
  // Only a result at distance 0 counts as over; a result found at a greater distance does not end
  // the game.
  return result != NO_RESULT && dist == 0;
}
