// kestrane-bench search [depth] [threads]: searches a fixed set of
// positions of all three rules to a fixed depth. With one thread the total
// node count is a signature of the search: any change of search behaviour
// changes it.
#include <chrono>
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "bench.h"
#include "search/misc.h"
#include "search/search.h"
#include "search/thread.h"
#include "search/tt.h"

namespace {

using Clock = std::chrono::steady_clock;

struct BenchPosition {
  Rule rule;
  const char* stones;  // cells as letter and number, in the order played
};

// Openings and middle games from engine self-play, with the side to move
// neither winning nor lost at once.
const BenchPosition kPositions[] = {
#include "bench_positions.inc"
};

std::vector<Move> parse_stones(const char* text) {
  std::vector<Move> moves;
  std::istringstream in(text);
  for (std::string cell; in >> cell;) {
    const int col = cell[0] - 'a';
    const int row = 15 - std::stoi(cell.substr(1));
    moves.push_back(make_move(row, col));
  }
  return moves;
}

int run(const std::vector<std::string>& args) {
  const int depth = args.size() > 0 ? std::stoi(args[0]) : 14;
  const int threads = args.size() > 1 ? std::stoi(args[1]) : 1;
  if (depth < 1 || depth > 100 || threads < 1 || threads > 256) {
    std::fprintf(stderr, "usage: kestrane-bench search [depth 1-100] [threads]\n");
    return 2;
  }

  search_init();
  Threads.set(size_t(threads));
  TT.resize(64);
  Threads.time_left = Threads.timeout_turn = 2147483647;

  uint64_t total_nodes = 0;
  double total_ms = 0;
  int index = 0;
  std::printf("%3s %4s %12s %10s %10s  %s\n", "#", "rule", "nodes", "ms", "nps", "best");
  for (const BenchPosition& pos : kPositions) {
    Threads.set_rule(pos.rule);
    Threads.reset();
    TT.clear();
    for (Move m : parse_stones(pos.stones)) Threads.do_move(m);

    // The pool's think set-up, then a fixed-depth deepening on the main
    // thread while the other threads deepen on their own until it ends.
    Threads.start_time = now();
    Threads.update_turn_time();
    for (Thread* th : Threads.threads) th->reset_search();
    Threads.set_best_thread_with_rem(Threads.main_thread(), 0, 0);
    Threads.stop = false;
    TT.generation = uint8_t(TT.generation + 8);

    const auto t0 = Clock::now();
    for (size_t i = 1; i < Threads.threads.size(); ++i) Threads.threads[i]->start_searching();
    MainThread* main = Threads.main_thread();
    Move best = MOVE_NONE;
    for (int d = 1; d <= depth; ++d) {
      main->reset_alphabeta();
      main->root_depth = Depth(d);
      main->alphabeta<PV>(-SCORE_INFINITE, SCORE_INFINITE, Depth(d), false);
      RootExtMove r{};
      r.depth = Depth(d);
      std::copy(std::begin(main->pv), std::end(main->pv), r.pv);
      main->root_moves.push_back(r);
      best = main->pv[0];
    }
    Threads.stop = true;
    for (size_t i = 1; i < Threads.threads.size(); ++i) Threads.threads[i]->wait_for_search_finished();
    const double ms = std::chrono::duration<double, std::milli>(Clock::now() - t0).count();

    const uint64_t nodes = Threads.get_node_cnt();
    total_nodes += nodes;
    total_ms += ms;
    std::printf("%3d %4d %12llu %10.1f %10.0f  %s\n", ++index, pos.rule, (unsigned long long)nodes, ms,
                nodes / (ms / 1000 + 1e-9), best ? cell_name(best).c_str() : "-");
  }
  std::printf("total nodes %llu time %.0f ms nps %.0f\n", (unsigned long long)total_nodes, total_ms,
              total_nodes / (total_ms / 1000 + 1e-9));
  return 0;
}

BenchRegistrar reg("search", "[depth] [threads]  fixed-depth search of the bench positions", run);

}  // namespace
