// Incremental line-pattern evaluation, free-three packs, the result test
// and Renju forbidden points.
#include <gtest/gtest.h>

#include <memory>
#include <random>

#include "common/board_check.h"

using namespace testing_board;

namespace {

const uint32_t* record(const uint32_t* table, int len, uint32_t mask) {
  return table + 16 * (mask + (1u << len) - 1);
}

class EvalTest : public ::testing::Test {
 protected:
  std::unique_ptr<Board> b = std::make_unique<Board>();
  int count(Piece x, PatternClass c) const { return b->pattern_counts[b->move_count][x][c]; }
  int packs_of(Piece x) const {
    int k = 0;
    for (const F3Pack& p : b->f3packs[b->move_count]) k += p.piece == x;
    return k;
  }
  int result(int& dist) const { return b->check_wld(dist); }
};

// ---------------------------------------------------------------------------
// Randomized consistency under each rule.

class RandomEval : public ::testing::TestWithParam<Rule> {};

TEST_P(RandomEval, IncrementalEqualsReplayAndSegmentSums) {
  RuleScope rule(GetParam());
  auto b = std::make_unique<Board>();
  std::mt19937 rng(1234 + GetParam());
  for (int game = 0; game < 6; ++game) {
    b->reset();
    // A reset board equals a fresh one, also in the last stone's changes.
    ASSERT_EQ(check_evaluation(*b, true), "") << "reset before game " << game;
    for (int step = 0; step < 260; ++step) {
      const int n = b->move_count;
      const int r = int(rng() % 100);
      bool moved = false;
      if (n > 0 && (r < 22 || n == 225)) {
        b->undo_move();
      } else if (r < 30 && n > 0 && !b->movelist_done[n]) {
        b->update_movelist(b->stones[n - 1]);
        b->movelist_done[n] = true;
      } else {
        Move m = 0;
        const MoveList& list = b->movelists[n > 0 && b->movelist_done[n] ? n : 0];
        if (r < 85 && list.size() > 0) m = list.items[rng() % list.size()];
        while (m == 0 || b->cells[m] != EMPTY) m = make_move(rng() % 15, rng() % 15);
        b->do_move(m);
        moved = true;
      }
      ASSERT_EQ(check_evaluation(*b, moved), "") << "game " << game << " step " << step;
      if (step % 32 == 0) {
        ASSERT_EQ(check_geometry(*b), "") << "game " << game << " step " << step;
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Rules, RandomEval, ::testing::Values(FREESTYLE, STANDARD, RENJU));

// ---------------------------------------------------------------------------
// Segment updates at their edges.

TEST_F(EvalTest, FirstStone) {
  RuleScope rule(FREESTYLE);
  b->do_move(363);
  // Four lines of 15 cells with one stone in the middle: four open ones.
  EXPECT_EQ(count(BLACK, OPEN_ONE), 4);
  EXPECT_EQ(b->material[1][BLACK], 4 * 31);
  for (int c = 0; c < PATTERN_CLASSES; ++c) EXPECT_EQ(b->pattern_counts[1][WHITE][c], 0);
  EXPECT_EQ(b->material[1][WHITE], 0);
  // White's parts of row 7 on both sides of the stone hold the words of
  // empty 7-cell segments; white's word under the stone stays as before.
  for (int i = 0; i < 7; ++i) {
    EXPECT_EQ(b->see[WHITE][7][i], record(Pattern_f, 7, 0)[1 + i]) << i;
    EXPECT_EQ(b->see[WHITE][7][8 + i], record(Pattern_f, 7, 0)[1 + i]) << i;
  }
  EXPECT_EQ(b->see[WHITE][7][7], 0x100u);
  EXPECT_EQ(b->see[BLACK][7][7], 0u);
  EXPECT_EQ(b->see[BLACK][7][6], record(Pattern_f, 15, 1u << 7)[7]);
}

TEST_F(EvalTest, StoneAtLineEndsAndBoxedIn) {
  RuleScope rule(FREESTYLE);
  // A corner stone: three lines of 15 with the stone at their end, and an
  // anti-diagonal of one cell that holds no pattern.
  b->do_move(make_move(0, 0));
  EXPECT_EQ(count(BLACK, CLOSED_ONE), 3);
  EXPECT_EQ(count(BLACK, OPEN_ONE), 0);
  EXPECT_EQ(b->see[BLACK][59][0], 0u);

  // Black's stone at 0,1 boxed in on row 0 by its edge and white's 0,3:
  // a segment of three cells, words 0 and no pattern there.
  setup(*b, {"X.XO", "", "", "", "", "", "", "", "", "", "O"});
  ASSERT_EQ(b->side_to_move, BLACK);
  b->do_move(make_move(0, 1));
  for (int i = 0; i < 3; ++i) EXPECT_EQ(b->see[BLACK][0][i], 0u) << i;
  EXPECT_EQ(check_evaluation(*b, true), "");
}

TEST_F(EvalTest, CutSegmentsShorterThanFive) {
  RuleScope rule(FREESTYLE);
  // White's row 0 segment from the edge to black's 0,8 is cut by 0,4 into
  // parts of four and three cells: white loses its patterns there.
  setup(*b, {".O......X"});
  const uint32_t under_stone = b->see[WHITE][0][4];
  b->do_move(make_move(0, 4));
  for (int i = 0; i < 8; ++i)
    if (i != 4) {
      EXPECT_EQ(b->see[WHITE][0][i], 0u) << i;
    }
  EXPECT_EQ(b->see[WHITE][0][4], under_stone);
  EXPECT_EQ(check_evaluation(*b, true), "");
}

struct OverlineCase {
  Rule rule;
  PatternClass black_six, white_six;
};

TEST_F(EvalTest, RunOfSixPerRule) {
  const OverlineCase cases[] = {
      {FREESTYLE, FIVE, FIVE}, {STANDARD, OVERLINE, OVERLINE}, {RENJU, OVERLINE, FIVE}};
  for (const auto& c : cases) {
    RuleScope rule(c.rule);
    setup(*b, {"XXXXXX", "", "O.O..O..O..O..O"});
    EXPECT_EQ(count(BLACK, c.black_six), 1) << "rule " << c.rule;
    EXPECT_EQ(count(BLACK, c.black_six == FIVE ? OVERLINE : FIVE), 0) << "rule " << c.rule;
    setup(*b, {"X.X..X..X..X..X", "", "OOOOOO"});
    EXPECT_EQ(count(WHITE, c.white_six), 1) << "rule " << c.rule;
    EXPECT_EQ(count(WHITE, c.white_six == FIVE ? OVERLINE : FIVE), 0) << "rule " << c.rule;
  }
}

TEST_F(EvalTest, FivePointKeepsLastFourMet) {
  RuleScope rule(FREESTYLE);
  // Black's last stone makes a four on row 1, closed by white's 1,0: its
  // completion cell is 1,5.
  setup(*b, {"", "OXXX", "", "", "O....O"}, {make_move(1, 4)});
  EXPECT_EQ(count(BLACK, FOUR), 1);
  const Move fp = b->five_point[b->move_count];
  EXPECT_EQ(fp, make_move(1, 5));
  // A stone that meets no four keeps the previous five point.
  b->do_move(make_move(8, 8));
  EXPECT_EQ(b->five_point[b->move_count], fp);
}

// ---------------------------------------------------------------------------
// Free-three packs.

TEST_F(EvalTest, PackLifeAndDeath) {
  RuleScope rule(FREESTYLE);
  setup(*b, {"O.....X", "", "", "", "", "", "", "......X.X"});
  ASSERT_EQ(b->side_to_move, WHITE);
  b->do_move(make_move(0, 14));  // white, far away
  b->do_move(make_move(7, 7));   // black makes .XXX. in the middle of row 7
  ASSERT_EQ(packs_of(BLACK), 1);
  const F3Pack& p = b->f3packs[b->move_count][0];
  EXPECT_EQ(p.move, make_move(7, 7));
  EXPECT_EQ(p.line, 7);
  EXPECT_EQ(p.open_four_cells[0], make_move(7, 5));
  EXPECT_EQ(p.open_four_cells[1], make_move(7, 9));
  EXPECT_EQ(p.defence_cells[0], make_move(7, 5));
  EXPECT_EQ(p.defence_cells[1], make_move(7, 9));
  EXPECT_EQ(p.defence_cells[2], 0);
  EXPECT_EQ(p.count, 1);
  EXPECT_EQ(count(BLACK, OPEN_THREE), 1);
  EXPECT_EQ(b->new_threes[BLACK], 1);

  b->do_move(make_move(14, 14));  // white elsewhere: the pack is carried
  EXPECT_EQ(b->f3packs[b->move_count][0].count, 2);
  EXPECT_EQ(b->new_threes[BLACK], 0);
  EXPECT_EQ(count(BLACK, OPEN_THREE), 1);

  b->do_move(make_move(13, 0));  // black elsewhere
  b->do_move(make_move(7, 5));   // white closes the three
  EXPECT_EQ(packs_of(BLACK), 0);
  EXPECT_EQ(count(BLACK, OPEN_THREE), 0);
  EXPECT_EQ(b->pattern_delta[BLACK][OPEN_THREE], -1);
}

TEST_F(EvalTest, TwoThreesMakeTwoPacks) {
  RuleScope rule(FREESTYLE);
  setup(*b, {"", "", "", "", "", "", ".......X", "......X.X", ".......X"}, {make_move(0, 0)});
  b->do_move(make_move(7, 7));
  EXPECT_EQ(packs_of(BLACK), 2);
  EXPECT_EQ(b->new_threes[BLACK], 2);
  EXPECT_EQ(count(BLACK, OPEN_THREE), 2);
}

TEST_F(EvalTest, OnePackPerSideAndLine) {
  RuleScope rule(FREESTYLE);
  // A second open three on row 7 makes no second pack.
  setup(*b, {"", "", "", "", "", "", "", "..XXX.....XX"}, {make_move(0, 0)});
  ASSERT_EQ(packs_of(BLACK), 1);
  b->do_move(make_move(7, 12));
  EXPECT_EQ(packs_of(BLACK), 1);
  EXPECT_EQ(count(BLACK, OPEN_THREE), 1);
  EXPECT_EQ(check_evaluation(*b, true), "");
}

// Black's three on row 7 whose open-four cells 7,5 and 7,9 each also make a
// four on their column: no move black may play under Renju.
const std::vector<std::string> kUnplayableThree = {
    "", "", "", ".....O...O", ".....X...X", ".....X...X", ".....X...X", "......XXX"};

TEST_F(EvalTest, RenjuOpenFourCellsMustBePlayable) {
  for (Rule r : {FREESTYLE, STANDARD, RENJU}) {
    RuleScope rule(r);
    setup(*b, kUnplayableThree);
    EXPECT_EQ(packs_of(BLACK), r == RENJU ? 0 : 1) << "rule " << r;
    EXPECT_EQ(count(BLACK, OPEN_THREE), r == RENJU ? 0 : 1) << "rule " << r;
  }
  // The same shape for white is live under Renju.
  std::vector<std::string> swapped = kUnplayableThree;
  for (auto& row : swapped)
    for (char& ch : row) ch = ch == 'X' ? 'O' : ch == 'O' ? 'X' : ch;
  RuleScope rule(RENJU);
  setup(*b, swapped);
  EXPECT_EQ(packs_of(WHITE), 1);
}

// ---------------------------------------------------------------------------
// The result test.

struct WldCase {
  const char* name;
  Rule rule;
  std::vector<std::string> picture;
  std::vector<Move> last;
  int result;
  int dist;
};

TEST_F(EvalTest, ResultTestOrderAndDistances) {
  const WldCase cases[] = {
      {"both fives", FREESTYLE, {"XXXXX", "", "OOOOO"}, {}, BLACK, 0},
      {"white five", FREESTYLE, {"XXXX", "", "OOOOO", "", "X...X"}, {}, WHITE, 0},
      {"renju overline is a foul", RENJU, {"XXXXXX", "", "O.O..O..O..O..O"}, {}, WHITE, 0},
      {"own four", FREESTYLE, {"XXXX", "", "O.O.O"}, {make_move(8, 8)}, BLACK, 1},
      {"opponent open four", FREESTYLE, {".XXXX", "", "O...O...O"}, {}, BLACK, 2},
      {"opponent two fours", FREESTYLE, {"OXXXX", "", "", "OXXXX", "", "O.O...O...O"}, {}, BLACK, 2},
      {"open three against no four", FREESTYLE, {"", ".XXX", "", "", "O...O"}, {make_move(9, 9)}, BLACK, 3},
      {"renju open three against one four", RENJU, {"", ".XXX", "", "XOOOO"}, {}, NO_RESULT, -7},
      {"renju open three against two fours", RENJU, {"", ".XXX", "", "XOOOO", "", "XOOOO"}, {}, WHITE, 2},
      {"renju open three against an open four", RENJU, {"", ".XXX", "", "X.OOOO"}, {}, WHITE, 2},
      {"renju own four beats opponent fours", RENJU, {"", "XXXX.", "", "XOOOO", "", "XOOOO"}, {}, BLACK, 1},
      {"standard six is no five", STANDARD, {"XXXXXX", "", "O.O..O..O..O..O"}, {}, NO_RESULT, -7},
      {"freestyle six is a five", FREESTYLE, {"XXXXXX", "", "O.O..O..O..O..O"}, {}, BLACK, 0},
  };
  for (const auto& c : cases) {
    RuleScope rule(c.rule);
    setup(*b, c.picture, c.last);
    int dist = -7;
    EXPECT_EQ(result(dist), c.result) << c.name;
    EXPECT_EQ(dist, c.dist) << c.name;
  }
}

TEST_F(EvalTest, FullBoardIsADraw) {
  // Black where (row + 2 * column) mod 4 is 0 or 1: 113 black and 112 white
  // stones and no five in any direction.
  std::vector<Move> blacks, whites;
  for (int r = 0; r < 15; ++r)
    for (int c = 0; c < 15; ++c) ((r + 2 * c) % 4 < 2 ? blacks : whites).push_back(make_move(r, c));
  ASSERT_EQ(blacks.size(), 113u);
  for (Rule r : {FREESTYLE, STANDARD, RENJU}) {
    RuleScope rule(r);
    b->reset();
    for (size_t i = 0; i < blacks.size(); ++i) {
      b->do_move(blacks[i]);
      if (i < whites.size()) b->do_move(whites[i]);
    }
    ASSERT_EQ(b->move_count, 225);
    int dist = -1;
    EXPECT_EQ(result(dist), DRAW) << "rule " << r;
    EXPECT_EQ(dist, 0);
  }
}

// A game that ended with a foul or with a five that made more threes leaves
// nothing behind for the next game on the same board.
TEST_F(EvalTest, NewGameAfterAFinishedRenjuGameIsOpen) {
  RuleScope rule(RENJU);
  const struct {
    const char* name;
    std::vector<std::string> picture;
    Move last;
    int result;
  } cases[] = {
      // Black to move: as many white stones as black ones.
      {"double three", {"", "", "", "", "", "......X", "......X", "....XX", "", "", "O.O.O.O"},
       make_move(7, 6), WHITE},
      {"double four", {"", "XXX", "...X", "...X", "...X", "", "", "", "", "", "O.O.O.O.O.O"},
       make_move(1, 3), WHITE},
      {"overline", {"XXX.XX", "", "", "", "", "", "", "", "", "", "O.O.O.O.O"}, make_move(0, 3), WHITE},
      {"five with two threes",
       {"", "", "", "", "", "", "......X.X", "...XXXX", "......X.X", "", "O.O.O.O.O.O.O.O"},
       make_move(7, 7), BLACK},
  };
  auto empty = std::make_unique<Board>();
  for (const auto& c : cases)
    for (const bool by_assignment : {false, true}) {
      setup(*b, c.picture, {c.last});
      int dist = -1;
      ASSERT_EQ(result(dist), c.result) << c.name;
      ASSERT_EQ(dist, 0) << c.name;
      if (by_assignment)
        *b = *empty;
      else
        b->reset();
      dist = -1;
      EXPECT_EQ(result(dist), NO_RESULT) << c.name;
      EXPECT_EQ(dist, -1) << c.name;
      EXPECT_EQ(check_evaluation(*b, true), "") << c.name;
      // The first stone of the new game is played as on a fresh board.
      b->do_move(make_move(7, 7));
      EXPECT_EQ(result(dist), NO_RESULT) << c.name;
    }
}

// ---------------------------------------------------------------------------
// Renju forbidden points.

struct FoulCase {
  const char* name;
  std::vector<std::string> picture;
  Move cell;
  bool foul;
};

TEST_F(EvalTest, RenjuForbiddenPoints) {
  RuleScope rule(RENJU);
  const FoulCase cases[] = {
      {"overline", {"XXX.XX"}, make_move(0, 3), true},
      {"double four on two lines", {"", "XXX", "...X", "...X", "...X"}, make_move(1, 3), true},
      {"two fours on one line", {"", "..X.X.X.X"}, make_move(1, 5), true},
      {"double three", {"", "", "", "", "", "", ".......X", "......X.X", ".......X"}, make_move(7, 7), true},
      {"four-three is allowed", {"", "", "", "", ".......X", "", ".......X", "......X.X", ".......X"},
       make_move(7, 7), false},
      {"three turned into an open four", {"", ".XXX.", "", "", "O"}, make_move(1, 4), false},
      {"three whose open-four cells are unplayable", {"", "", "", ".....O...O", ".....X...X",
       ".....X...X", ".....X...X", "......X.X", ".......X", "", ".......X"}, make_move(7, 7), false},
      {"double three with both threes free", {"", "", "", "", "", "", "", "......X.X", ".......X", "",
       ".......X"}, make_move(7, 7), true},
      {"five with an overline", {"", "", "", "", ".......X", ".......X", ".......X", "...XXXX",
       ".......X", ".......X"}, make_move(7, 7), false},
      {"five with a double three", {"", "", "", "", "", "", "......X.X", "...XXXX", "......X.X"},
       make_move(7, 7), false},
      {"five with two further fours", {"", "", "", "...O...O", "....X..X", ".....X.X", "......XX",
       "...XXXX"}, make_move(7, 7), false},
      {"overline alone", {"", "", "", "", "", ".......X", ".......X", "", ".......X", ".......X",
       ".......X"}, make_move(7, 7), true},
  };
  for (const auto& c : cases) {
    setup(*b, c.picture);
    ASSERT_EQ(b->cells[c.cell], EMPTY) << c.name;
    EXPECT_EQ(b->is_foul(c.cell), c.foul) << c.name;
  }
}

// One line through a trial cell, written from one end in the direction's
// order: 'X' black, 'O' white, '.' empty, '*' the trial cell.
struct LineShape {
  Direction d;
  std::string cells;
};

// Draws the line into a 15 x 15 picture; a cell is drawn once.
void draw(std::vector<std::string>& picture, Move trial, const LineShape& line) {
  const int star = int(line.cells.find('*'));
  ASSERT_GE(star, 0) << line.cells;
  for (int i = 0; i < int(line.cells.size()); ++i) {
    const int c = trial + (i - star) * D[line.d];
    ASSERT_TRUE(is_on_board(c)) << line.cells;
    char& at = picture[move_row(Move(c))][move_col(Move(c))];
    const char want = line.cells[i] == '*' ? '.' : line.cells[i];
    ASSERT_TRUE(at == '.' || at == want) << line.cells;
    at = want;
  }
}

// A black stone that turns the four standing on its first line into another
// four there (the old five cell now makes six) while it makes a four on a
// second line: the four counts change by one only, but it makes two fours.
TEST_F(EvalTest, RenjuDoubleFourThroughAFourThatMoves) {
  RuleScope rule(RENJU);
  const struct {
    const char* name;
    int row, col;
    LineShape first, second;
    bool foul;
  } cases[] = {
      {"row, open four on the column", 7, 7, {DIR_ROW, "X.XXX*."}, {DIR_COL, ".XXX*."}, true},
      {"column, closed four on the row", 7, 7, {DIR_COL, "X.XXX*."}, {DIR_ROW, "OXXX*."}, true},
      {"diagonal, open four on the anti-diagonal", 7, 7, {DIR_DIAG, "X.XXX*."}, {DIR_ANTI, ".XXX*."}, true},
      {"anti-diagonal, split four on the row", 7, 7, {DIR_ANTI, "X.XXX*."}, {DIR_ROW, "X*X.X"}, true},
      {"row on the top edge, four closed by the edge", 0, 7, {DIR_ROW, "X.XXX*."}, {DIR_COL, "*XXX."}, true},
      {"row whose five cell is on the edge, open four", 7, 13, {DIR_ROW, "X.XXX*."}, {DIR_COL, ".XXX*."}, true},
      {"column on the left edge", 7, 0, {DIR_COL, "X.XXX*."}, {DIR_ROW, "*XXX."}, true},
      {"column whose five cell is on the top edge", 1, 7, {DIR_COL, ".*XXX.X"}, {DIR_ROW, ".XXX*."}, true},
      {"diagonal to the right edge, closed four", 6, 13, {DIR_DIAG, "X.XXX*."}, {DIR_COL, "OXXX*."}, true},
      {"anti-diagonal to the left edge, open four", 6, 1, {DIR_ANTI, "X.XXX*."}, {DIR_ROW, ".*XXX."}, true},
      // The trial stone makes five on the second line: never a foul.
      {"five on the column", 7, 7, {DIR_ROW, "X.XXX*."}, {DIR_COL, "XXXX*."}, false},
      {"five from the top edge", 0, 7, {DIR_ROW, "X.XXX*."}, {DIR_COL, "*XXXX."}, false},
      {"five on the column at the right edge", 6, 13, {DIR_DIAG, "X.XXX*."}, {DIR_COL, "XXXX*."}, false},
      // Only a three on the second line: a four-three, allowed.
      {"open three on the column", 7, 7, {DIR_ROW, "X.XXX*."}, {DIR_COL, "..XX*.."}, false},
      {"open three at the right edge", 7, 13, {DIR_ROW, "X.XXX*."}, {DIR_COL, "..XX*.."}, false},
      {"split three on the anti-diagonal", 7, 7, {DIR_DIAG, "X.XXX*."}, {DIR_ANTI, ".X.X*.."}, false},
      {"the moved four alone", 7, 7, {DIR_ROW, "X.XXX*."}, {DIR_COL, "*"}, false},
  };
  for (const auto& c : cases) {
    const Move trial = make_move(c.row, c.col);
    std::vector<std::string> picture(15, std::string(15, '.'));
    draw(picture, trial, c.first);
    draw(picture, trial, c.second);
    setup(*b, picture);
    ASSERT_EQ(b->cells[trial], EMPTY) << c.name;
    EXPECT_EQ(b->is_foul(trial), c.foul) << c.name;
  }
}

TEST_F(EvalTest, NoFoulOutsideRenju) {
  for (Rule r : {FREESTYLE, STANDARD}) {
    RuleScope rule(r);
    setup(*b, {"XXX.XX", "", "", "", "", "", ".......X", "......X.X", ".......X"});
    for (int c = 0; c < GRID_CELLS; ++c)
      if (b->cells[c] == EMPTY) {
        ASSERT_FALSE(b->is_foul(Move(c))) << "rule " << r << " cell " << c;
      }
  }
}

TEST_F(EvalTest, WhiteIsNeverForbidden) {
  RuleScope rule(RENJU);
  // White's six is a five for white, and white's double three is no foul.
  setup(*b, {"X.X..X..X..X..X", "", "OOOOOO"});
  int dist = -1;
  EXPECT_EQ(result(dist), WHITE);
  EXPECT_EQ(dist, 0);
  setup(*b, {"", "", "", "", "", "", ".......O", "......O.O", ".......O"}, {make_move(0, 0)});
  b->do_move(make_move(7, 7));
  EXPECT_EQ(b->new_threes[WHITE], 2);
  dist = -1;
  EXPECT_NE(result(dist), WHITE);
}

// is_foul leaves no trace: the same game with and without calls to it,
// also with white to move before the pending split is made.
TEST_F(EvalTest, IsFoulLeavesTheBoardAsBefore) {
  RuleScope rule(RENJU);
  auto plain = std::make_unique<Board>();
  std::mt19937 rng(5);
  for (int step = 0; step < 200; ++step) {
    const int n = b->move_count;
    if (n > 0 && rng() % 100 < 25) {
      b->undo_move();
      plain->undo_move();
    } else {
      // Ask for every empty cell first, then play.
      for (int c = 0; c < GRID_CELLS; ++c)
        if (b->cells[c] == EMPTY && rng() % 8 == 0) b->is_foul(Move(c));
      Move m = 0;
      while (m == 0 || b->cells[m] != EMPTY) m = make_move(4 + rng() % 7, 4 + rng() % 7);
      b->do_move(m);
      plain->do_move(m);
    }
    ASSERT_EQ(b->move_count, plain->move_count);
    ASSERT_EQ(b->key, plain->key);
    ASSERT_EQ(std::memcmp(b->see, plain->see, sizeof(b->see)), 0) << step;
    ASSERT_EQ(std::memcmp(b->intervals, plain->intervals, sizeof(b->intervals)), 0) << step;
    ASSERT_EQ(std::memcmp(b->pattern_counts[b->move_count], plain->pattern_counts[plain->move_count],
                          sizeof(b->pattern_counts[0])), 0) << step;
    ASSERT_EQ(std::memcmp(b->pattern_delta, plain->pattern_delta, sizeof(b->pattern_delta)), 0) << step;
    ASSERT_EQ(b->new_threes[0], plain->new_threes[0]);
    ASSERT_EQ(b->new_threes[1], plain->new_threes[1]);
    int d1 = -1, d2 = -1;
    ASSERT_EQ(b->check_wld(d1), plain->check_wld(d2));
    ASSERT_EQ(d1, d2);
    if (b->move_count > 40) {
      while (b->move_count > 0) {
        b->undo_move();
        plain->undo_move();
      }
    }
  }
}

}  // namespace
