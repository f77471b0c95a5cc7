// Search threads and the thread pool.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

#include "board/board.h"

// The result of one iteration of one thread.
struct RootExtMove {
  Score score;
  Depth depth;
  Move pv[MAX_PLIES];  // principal variation, ended by the first 0
};

// Per-ply search record.
struct Stack {
  Move* pv_ptr;     // where the node at this ply writes its line
  Move killer[2];   // newest first
};

// One search thread: its own board and search state, parked on its own
// mutex and condition variable between thinks.
class Thread {
 public:
  explicit Thread(size_t index);
  Thread(const Thread&) = delete;
  Thread& operator=(const Thread&) = delete;
  virtual ~Thread();
  virtual void search();

  void idle_loop();
  void start_searching();
  void wait_for_search_finished();
  void clear_history();
  void reset_search();
  void reset_alphabeta();

  // The searches, on this thread's board.
  template <NodeType NT>
  Score alphabeta(Score alpha, Score beta, Depth depth, bool verifying);
  template <NodeType NT>
  Score vcf(Depth depth, bool vcf_root);
  void update_history(Move m);
  void print_message() const;

  // Touched only by this thread during a think, and by the pool's game
  // operations while the thread is parked.
  Board board;
  Depth ply;
  // Written by this thread only, read by get_ply_max from others: relaxed.
  std::atomic<Depth> sel_depth;
  Depth root_depth;
  // Written by this thread only (load + store, never a locked add), read
  // by get_node_cnt from others: relaxed.
  std::atomic<uint64_t> nodes;
  Move pv[MAX_PLIES];
  Stack stack[MAX_PLIES];
  Move counter_moves[GRID_CELLS];
  std::vector<RootExtMove> root_moves;

  std::mutex mutex;  // guards searching and exit
  std::condition_variable cond;
  size_t index;
  bool exit;       // under mutex
  bool searching;  // under mutex once the thread runs
  std::thread os_thread;
};

// The thread of index 0: the root of every think.
class MainThread : public Thread {
 public:
  explicit MainThread(size_t index) : Thread(index) {}
  ~MainThread() override = default;
  void search() override;
};

class ThreadPool {
 public:
  ThreadPool();
  ThreadPool(const ThreadPool&) = delete;
  ThreadPool& operator=(const ThreadPool&) = delete;
  ~ThreadPool();

  // Game operations: only while every search thread is parked.
  void set(size_t n);
  void reset();
  void clear_history();
  void set_rule(Rule r);
  bool is_empty(Move m) const;
  bool is_foul(Move m);
  void do_move(Move m);
  void undo_move();
  void update_turn_time();
  void think_and_move();
  // Stones on the boards, and whether the position is over (a five, a
  // full board, or a forbidden black stone under Renju).
  int stone_count() const;
  bool game_over() const;

  // Read while the threads search, without a lock.
  Depth get_ply_max() const;
  uint64_t get_node_cnt() const;

  // The remembered best result, each under mutex.
  Score get_rem_score();
  Depth get_rem_depth();
  Thread* get_best_thread();
  void set_best_thread_with_rem(Thread* th, Score score, Depth depth);

  MainThread* main_thread() const { return static_cast<MainThread*>(threads.front()); }

  // Changed only while every search thread is parked.
  std::vector<Thread*> threads;
  size_t thread_num = 0;
  // The process-wide game rule, read by the board code. Written only while
  // every search thread is parked.
  Rule rule = FREESTYLE;
  // Written by the command thread while every search thread is parked;
  // swap_allowed is also cleared by the main search thread after its reply.
  bool show_info = false;
  bool swap2_mode = false;
  bool swap_allowed = false;
  // Raised by any thread, cleared by think_and_move before the main search
  // thread wakes, read by every search thread: relaxed.
  std::atomic<bool> stop{false};
  // Written only while every search thread is parked.
  int64_t timeout_turn = 2147483647;
  int64_t timeout_match = 2147483647;
  int64_t time_left = 2147483647;
  // Written by think_and_move and by the main search thread between
  // iterations, read by every search thread: relaxed.
  std::atomic<int64_t> turn_time{0};
  // Written by think_and_move; read by the main search thread.
  int64_t turn_time_max = 0;
  int64_t turn_time_min = 0;
  int64_t start_time;

  std::mutex mutex;  // guards rem_score, rem_depth and best_thread only
  Score rem_score = SCORE_NONE;
  Depth rem_depth = 0;
  Thread* best_thread = nullptr;
};

extern ThreadPool Threads;
