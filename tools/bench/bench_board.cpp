// kestrane-bench board: cost of a do_move + undo_move pair and of
// check_wld on a fixed set of middle-game positions under each rule.
#include <chrono>
#include <cstdio>
#include <memory>
#include <random>
#include <vector>

#include "bench.h"
#include "board/board.h"
#include "search/thread.h"

namespace {

using Clock = std::chrono::steady_clock;

// Middle-game positions from a fixed random walk near the stones: each
// stone within distance 2 of an earlier one, no decided position.
std::vector<std::vector<Move>> middle_games(int count) {
  std::vector<std::vector<Move>> games;
  // A fixed seed gives the same positions on every run, so timings can be compared.
  std::mt19937 rng(2026);
  auto b = std::make_unique<Board>();
  while (int(games.size()) < count) {
    b->reset();
    b->do_move(CENTRE);
    // Each game aims for 30 to 69 stones.
    const int length = 30 + int(rng() % 40);
    bool decided = false;
    while (b->move_count < length && !decided) {
      const int n = b->move_count;
      // The move list for ply n is built once from the previous stone, and movelist_done caches it
      // across the loop.
      if (!b->movelist_done[n]) {
        b->update_movelist(b->stones[n - 1]);
        b->movelist_done[n] = true;
      }
      const MoveList& list = b->movelists[n];
      Move m = 0;
      // Up to 100 random picks from the list, until one lands on an empty cell. If all fail, the
      // game ends early but is still kept when undecided.
      for (int tries = 0; tries < 100 && (m == 0 || b->cells[m] != EMPTY); ++tries)
        m = list.items[rng() % list.size()];
      if (m == 0 || b->cells[m] != EMPTY) break;
      b->do_move(m);
      int dist;
      decided = b->check_wld(dist) != NO_RESULT;
    }
    // Only games where no side has a result are kept.
    if (!decided) games.emplace_back(b->stones, b->stones + b->move_count);
  }
  return games;
}

int run(const std::vector<std::string>&) {
  const auto games = middle_games(24);
  std::printf("%-6s %12s %12s %10s\n", "rule", "pairs", "ns/pair", "ns/wld");
  for (Rule rule : {FREESTYLE, STANDARD, RENJU}) {
    Threads.rule = rule;
    auto b = std::make_unique<Board>();
    long pairs = 0, wlds = 0;
    double pair_ns = 0, wld_ns = 0;
    // Adding into a volatile keeps the check_wld calls from being optimised away.
    volatile int sink = 0;
    for (const auto& game : games) {
      b->reset();
      for (Move m : game) b->do_move(m);
      std::vector<Move> empties;
      for (int c = 0; c < GRID_CELLS; ++c)
        if (b->cells[c] == EMPTY) empties.push_back(Move(c));

      const auto t0 = Clock::now();
      // Twenty passes over every empty cell; each do_move is undone at once, so the position is
      // unchanged.
      for (int rep = 0; rep < 20; ++rep)
        for (Move m : empties) {
          b->do_move(m);
          b->undo_move();
        }
      const auto t1 = Clock::now();
      pairs += 20L * long(empties.size());
      pair_ns += std::chrono::duration<double, std::nano>(t1 - t0).count();

      // check_wld is timed on the position after one more stone, on the first empty cell.
      b->do_move(empties[0]);
      const auto t2 = Clock::now();
      for (int rep = 0; rep < 200000; ++rep) {
        int dist = 0;
        sink = sink + b->check_wld(dist) + dist;
      }
      const auto t3 = Clock::now();
      wlds += 200000;
      wld_ns += std::chrono::duration<double, std::nano>(t3 - t2).count();
    }
    std::printf("%-6d %12ld %12.1f %10.2f\n", rule, pairs, pair_ns / pairs, wld_ns / wlds);
  }
  // Leaves the pool on the default rule for anything run afterwards.
  Threads.rule = FREESTYLE;
  return 0;
}

BenchRegistrar reg("board", "  do_move + undo_move and check_wld on middle-game positions", run);

}  // namespace
