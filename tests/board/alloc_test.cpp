// do_move and undo_move allocate nothing: every allocation of this test
// binary goes through the counting operator new below.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <memory>
#include <new>
#include <random>

#include "common/board_check.h"

namespace {
std::atomic<long> allocations{0};
}

// The pair below allocates with malloc and frees with free, which the
// compiler cannot see through once it inlines a matching new and delete.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

void* operator new(std::size_t size) {
  ++allocations;
  if (void* p = std::malloc(size ? size : 1)) return p;
  throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

namespace {

using namespace testing_board;

TEST(BoardAllocation, MovesAndTakeBacksAllocateNothing) {
  for (Rule r : {FREESTYLE, STANDARD, RENJU}) {
    RuleScope rule(r);
    auto b = std::make_unique<Board>();
    std::mt19937 rng(3);
    std::vector<Move> game;
    game.reserve(400);
    const long before = allocations.load();
    for (int step = 0; step < 3000; ++step) {
      const int n = b->move_count;
      if (n > 0 && (rng() % 100 < 30 || n == 225)) {
        b->undo_move();
      } else {
        Move m = 0;
        while (m == 0 || b->cells[m] != EMPTY) m = make_move(rng() % 15, rng() % 15);
        b->do_move(m);
        int dist;
        b->check_wld(dist);
      }
    }
    EXPECT_EQ(allocations.load(), before) << "rule " << r;
  }
}

}  // namespace
