// The staged move generator: selection, ordering values and generators.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <random>
#include <set>

#include "common/board_check.h"
#include "search/movegen.h"

using namespace testing_board;

namespace {

std::vector<Move> pushed(const MoveGen& mg) {
  std::vector<Move> out;
  for (const ExtMove* e = mg.moves; e < mg.last; ++e) out.push_back(e->move);
  return out;
}

std::set<Move> as_set(const std::vector<Move>& v) { return {v.begin(), v.end()}; }

class MoveGenTest : public ::testing::Test {
 protected:
  std::unique_ptr<Board> b = std::make_unique<Board>();
  MoveGen gen(Move tt = 0, Depth ply = 127, Move* killer = nullptr, Move counter = 0) {
    return MoveGen(b.get(), STAGE_MAIN_TT, tt, false, ply, killer, counter);
  }
};

struct SelectionCase {
  std::vector<int> values;
  std::vector<int> order;  // indexes into values, in hand-out order
};

TEST_F(MoveGenTest, SelectionTakesFirstLargestAndSwaps) {
  setup(*b, {"", "", "", "", "", "", "", ".......X"});
  const SelectionCase cases[] = {{{40, 90, 40, 90}, {1, 3, 2, 0}}, {{40, 40, 90}, {2, 1, 0}}};
  for (const auto& c : cases) {
    MoveGen mg = gen();
    mg.stage = STAGE_MAIN_PICK;
    for (size_t i = 0; i < c.values.size(); ++i) mg.moves[i] = {Move(200 + i), Score(c.values[i])};
    mg.last = mg.moves + c.values.size();
    for (int idx : c.order) EXPECT_EQ(mg.next_move().move, 200 + idx);
    EXPECT_EQ(mg.next_move().move, MOVE_NONE);
    EXPECT_EQ(mg.next_move().value, SCORE_NONE);  // the end repeats
  }
}

TEST_F(MoveGenTest, HashMoveFirstAndOnlyOnce) {
  setup(*b, {"", "", "", "", "", "", "", "......XO"});
  // Not a candidate: refused, the first call generates.
  MoveGen refused = gen(make_move(0, 0));
  EXPECT_EQ(refused.tt_move, MOVE_NONE);
  EXPECT_EQ(refused.stage, STAGE_MAIN_GEN);

  const Move hash = make_move(7, 5);
  MoveGen mg = gen(hash);
  ASSERT_EQ(mg.stage, STAGE_MAIN_TT);
  const ExtMove first = mg.next_move();
  EXPECT_EQ(first.move, hash);
  EXPECT_EQ(first.value, SCORE_NONE);
  std::vector<Move> rest;
  for (ExtMove e = mg.next_move(); e.move; e = mg.next_move()) rest.push_back(e.move);
  EXPECT_EQ(std::count(rest.begin(), rest.end(), hash), 0);
  EXPECT_EQ(int(rest.size()) + 1, b->movelists[b->move_count].size());
}

// Ordering values over random positions: the pattern value from the words
// and weights, damped by the distance to the last stones, plus the bonus.
TEST_F(MoveGenTest, OrderingValueDampingAndBonus) {
  std::mt19937 rng(11);
  int damped_half = 0, damped_quarter = 0, negative = 0;
  for (int game = 0; game < 30; ++game) {
    b->reset();
    const int stones = 1 + int(rng() % 12);
    for (int i = 0; i < stones; ++i) {
      Move m = 0;
      while (m == 0 || b->cells[m] != EMPTY) m = make_move(rng() % 15, rng() % 15);
      b->do_move(m);
    }
    Move killer[2] = {make_move(rng() % 15, rng() % 15), 0};
    const Move counter = make_move(rng() % 15, rng() % 15);
    MoveGen mg = gen(0, 5, killer, counter);
    const int n = b->move_count;
    for (int c = 0; c < GRID_CELLS; ++c) {
      if (b->cells[c] != EMPTY) continue;
      const Move m = Move(c);
      int v = 0;
      for (int d = 0; d < 4; ++d)
        v += Board::seeTable[(see_word(*b, b->side_to_move, m, d) >> 3) & 0x3FFF] -
             Board::seeTable[(see_word(*b, b->opponent, m, d) >> 17) & 0x3FFF];
      const auto dist = [&](int k) {
        if (k > n) return 0;
        const Move s = b->stones[n - k];
        return std::max(std::abs(s / 32 - m / 32), std::abs(s % 32 - m % 32));
      };
      if (dist(1) > 4 && dist(2) > 4) {
        const bool quarter = dist(3) > 4 && dist(4) > 4;
        v = quarter ? v / 4 : v / 2;  // C++ division truncates toward zero
        (quarter ? damped_quarter : damped_half)++;
      }
      negative += v < 0;
      if (m == killer[0] || m == counter) v += 1536;
      ASSERT_EQ(mg.score_of(m), v) << "cell " << c;
    }
  }
  EXPECT_GT(damped_half, 0);
  EXPECT_GT(damped_quarter, 0);
  EXPECT_GT(negative, 0);
}

TEST_F(MoveGenTest, NoDampingWithOneStoneAtMostHalfWithThree) {
  b->do_move(make_move(0, 0));
  MoveGen one = gen();
  const Move far = make_move(14, 14);
  int v = 0;
  for (int d = 0; d < 4; ++d)
    v += Board::seeTable[(see_word(*b, b->side_to_move, far, d) >> 3) & 0x3FFF] -
         Board::seeTable[(see_word(*b, b->opponent, far, d) >> 17) & 0x3FFF];
  EXPECT_EQ(one.score_of(far), v);
  b->do_move(make_move(0, 14));
  b->do_move(make_move(14, 0));
  MoveGen three = gen();
  int w = 0;
  for (int d = 0; d < 4; ++d)
    w += Board::seeTable[(see_word(*b, b->side_to_move, far, d) >> 3) & 0x3FFF] -
         Board::seeTable[(see_word(*b, b->opponent, far, d) >> 17) & 0x3FFF];
  EXPECT_EQ(three.score_of(far), w / 2);
}

TEST_F(MoveGenTest, MainChoosesByThreatsPlyAndStones) {
  RuleScope rule(FREESTYLE);
  const auto neighbours = [&] {
    std::set<Move> s;
    for (int i = 0; i < b->move_count; ++i)
      for (int32_t o : N3)
        if (b->cells[b->stones[i] + o] == EMPTY) s.insert(Move(b->stones[i] + o));
    return s;
  };
  const auto candidates = [&] {
    const MoveList& l = b->movelists[b->move_count];
    return std::set<Move>(l.begin(), l.end());
  };

  setup(*b, {"", "", "", "", "", "", "", "......XOX"});
  {
    MoveGen mg = gen(0, 127);
    mg.generate<GEN_MAIN>();
    EXPECT_EQ(as_set(pushed(mg)), candidates());
  }
  b->do_move(make_move(8, 8));  // four stones
  {
    MoveGen mg = gen(0, 1);
    mg.generate<GEN_MAIN>();
    EXPECT_EQ(as_set(pushed(mg)), neighbours());
    EXPECT_NE(neighbours(), candidates());
  }
  b->do_move(make_move(6, 6));  // five stones
  {
    MoveGen mg = gen(0, 1);
    mg.generate<GEN_MAIN>();
    EXPECT_EQ(as_set(pushed(mg)), candidates());
  }
  b->reset();
  {
    MoveGen mg = gen(0, 0);
    EXPECT_EQ(mg.generate<GEN_MAIN>().move, MOVE_NONE);
    EXPECT_EQ(mg.size(), 0);
  }
}

TEST_F(MoveGenTest, BlockFourAndDefendThree) {
  RuleScope rule(FREESTYLE);
  // White to move against black's closed four: only the block.
  setup(*b, {"", "OXXXX", "", "", "O...O"});
  ASSERT_EQ(b->side_to_move, WHITE);
  {
    MoveGen mg = gen();
    const ExtMove e = mg.generate<GEN_MAIN>();
    EXPECT_EQ(mg.size(), 1);
    EXPECT_EQ(e.move, make_move(1, 5));
    EXPECT_EQ(e.value, SCORE_NONE);
  }
  // Two black open threes sharing the defence cell 7,8, and white's own
  // four at 10,3: each cell pushed once, defences with their bonus.
  setup(*b, {"", "", "", "", "........X", "........X", "........X", ".....XXX", "", "", "OOO"});
  ASSERT_EQ(b->side_to_move, WHITE);
  ASSERT_EQ(b->pattern_counts[b->move_count][BLACK][OPEN_THREE], 2);
  {
    MoveGen mg = gen();
    mg.generate<GEN_MAIN>();
    const auto cells = pushed(mg);
    EXPECT_EQ(std::count(cells.begin(), cells.end(), make_move(7, 8)), 1);
    EXPECT_EQ(as_set(cells).size(), cells.size());
    for (const F3Pack& p : b->f3packs[b->move_count])
      for (Move c : p.defence_cells)
        if (c) {
          const ExtMove* e = std::find_if(mg.moves, mg.last, [&](const ExtMove& x) { return x.move == c; });
          ASSERT_NE(e, mg.last);
          EXPECT_EQ(e->value, Score(mg.score_of(c) + 1024));
        }
    // White's four-making cell beside the defences.
    EXPECT_NE(std::find(cells.begin(), cells.end(), make_move(10, 3)), cells.end());
  }
}

TEST_F(MoveGenTest, ContinuousFourGenerators) {
  RuleScope rule(FREESTYLE);
  // Black to move: 1,4 makes a four on row 1 and a three on column 4.
  setup(*b, {"", "OXXX", "....X", "....X", "", "", "", "", "O...O...O"}, {make_move(12, 12)});
  ASSERT_EQ(b->side_to_move, BLACK);
  MoveGen mg(b.get(), STAGE_VCF_TT, 0, true, 127, nullptr, 0);
  mg.generate<GEN_VCF_FIRST>();
  ASSERT_GT(mg.size(), 0);
  // Two fours, or one four with a three made or kept beside it.
  const auto passes_filter = [&](Move c) {
    int fours = 0;
    uint32_t all = 0;
    for (int d = 0; d < 4; ++d) {
      const uint32_t w = see_word(*b, BLACK, c, d);
      fours += (w & 0x8) != 0;
      all |= w;
    }
    return fours >= 2 || (fours == 1 && (all & 0x80000030));
  };
  for (const Move c : pushed(mg)) EXPECT_TRUE(passes_filter(c)) << c;
  const auto cells = pushed(mg);
  EXPECT_NE(std::find(cells.begin(), cells.end(), make_move(1, 4)), cells.end());
  // And every candidate the filter accepts is pushed.
  for (Move c : b->movelists[b->move_count])
    EXPECT_EQ(std::find(cells.begin(), cells.end(), c) != cells.end(), passes_filter(c)) << c;

  // White has a four: only the block, and only when it makes a black four.
  setup(*b, {"", "OOOO", "", "X.XX", "", "X"});
  ASSERT_EQ(b->side_to_move, BLACK);
  {
    MoveGen none(b.get(), STAGE_VCF_TT, 0, true, 127, nullptr, 0);
    EXPECT_EQ(none.next_move().move, MOVE_NONE);
  }
  setup(*b, {"", "OOOO", "....X", "....X", "....X", "", "X"});
  {
    MoveGen block(b.get(), STAGE_VCF_TT, 0, true, 127, nullptr, 0);
    const ExtMove e = block.next_move();
    EXPECT_EQ(e.move, make_move(1, 4));
    EXPECT_EQ(block.next_move().move, MOVE_NONE);
  }
}

TEST_F(MoveGenTest, DecisiveMoves) {
  RuleScope rule(FREESTYLE);
  int dist = 0;
  // Black to move with a four: the five, 31999.
  setup(*b, {"", "OXXXX", "", "", "O...O...O"});
  ASSERT_EQ(b->check_wld(dist), BLACK);
  {
    MoveGen mg = gen();
    const ExtMove e = mg.generate<GEN_DECISIVE>();
    EXPECT_EQ(e.move, make_move(1, 5));
    EXPECT_EQ(e.value, 31999);
  }
  // White to move against two black fours: the five point, 2 - 32000.
  setup(*b, {"", "OXXXX", "", "", "OXXXX", "", "O...O...O"});
  ASSERT_EQ(b->side_to_move, WHITE);
  ASSERT_EQ(b->check_wld(dist), BLACK);
  ASSERT_EQ(dist, 2);
  {
    MoveGen mg = gen();
    const ExtMove e = mg.generate<GEN_DECISIVE>();
    EXPECT_EQ(e.move, b->five_point[b->move_count]);
    EXPECT_EQ(e.value, 2 - 32000);
  }
  // White to move against black's open four: a cell that breaks it.
  setup(*b, {"", ".XXXX", "", "", "O...O...O"});
  {
    MoveGen mg = gen();
    const ExtMove e = mg.generate<GEN_DECISIVE>();
    EXPECT_TRUE(e.move == make_move(1, 0) || e.move == make_move(1, 5));
    EXPECT_EQ(e.value, 2 - 32000);
  }
  // Black to move with an open three: the pack's first open-four cell.
  setup(*b, {"", "", ".XXX", "", "", "O...O"}, {make_move(12, 12)});
  ASSERT_EQ(b->check_wld(dist), BLACK);
  ASSERT_EQ(dist, 3);
  {
    MoveGen mg = gen();
    const ExtMove e = mg.generate<GEN_DECISIVE>();
    EXPECT_EQ(e.move, b->f3packs[b->move_count][0].open_four_cells[0]);
    EXPECT_EQ(e.value, 31997);
  }
}

}  // namespace
