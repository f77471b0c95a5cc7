// Board geometry, static tables and the position record without patterns.
#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <sstream>

#include "common/board_check.h"

using namespace testing_board;

namespace {

// The line id and the position along that line of one cell in each of the four directions. Cell
// numbers follow 132 + 32 * row + column, as the row,column notes below show: 7,7 gives 132 + 224
// + 7 = 363.
struct LineCase {
  Move cell;
  int lines[4];
  int positions[4];
};

TEST(Geometry, LineIdsAndPositions) {
  Board b;  // builds the static tables
  const LineCase cases[] = {
      {363, {7, 73, 22, 30}, {7, 7, 7, 7}},      // 7,7
      {132, {0, 59, 15, 30}, {0, 0, 0, 0}},      // 0,0
      {146, {0, 73, 29, 44}, {14, 0, 0, 0}},     // 0,14
      {580, {14, 73, 15, 58}, {0, 14, 14, 0}},   // 14,0
      {594, {14, 87, 29, 30}, {14, 0, 14, 14}},  // 14,14
  };
  // Each case is checked in all four directions, so a wrong id in one direction fails only that
  // direction's message.
  for (const auto& c : cases)
    for (int d = 0; d < 4; ++d) {
      EXPECT_EQ(Board::indexOfTable[c.cell][d], c.lines[d]) << "cell " << c.cell << " dir " << d;
      EXPECT_EQ(Board::indexOnTable[c.cell][d], c.positions[d]) << "cell " << c.cell << " dir " << d;
    }
  EXPECT_EQ(line_length(44), 1);
  EXPECT_EQ(line_length(87), 1);
  EXPECT_EQ(line_length(30), 15);
  EXPECT_EQ(line_length(73), 15);
}

// Stepping from a cell by D[d] must stay on the same line with the position one higher. After
// sorting, each line's positions must then be exactly 0 to length - 1, so every cell of a line
// appears once and the line has no gaps.
TEST(Geometry, EveryLineHasConsecutivePositions) {
  Board b;
  std::vector<std::vector<int>> seen(LINE_COUNT);
  for (int c = 0; c < GRID_CELLS; ++c)
    if (is_on_board(c))
      for (int d = 0; d < 4; ++d) {
        const int line = Board::indexOfTable[c][d], pos = Board::indexOnTable[c][d];
        seen[line].push_back(pos);
        // One step forward raises the position by one, on the same line.
        const int next = c + D[d];
        if (is_on_board(next)) {
          EXPECT_EQ(Board::indexOfTable[next][d], line);
          EXPECT_EQ(Board::indexOnTable[next][d], pos + 1);
        }
      }
  int long_lines = 0;
  for (int line = 0; line < LINE_COUNT; ++line) {
    std::sort(seen[line].begin(), seen[line].end());
    ASSERT_EQ(int(seen[line].size()), line_length(line)) << "line " << line;
    for (int i = 0; i < int(seen[line].size()); ++i) EXPECT_EQ(seen[line][i], i);
    // Lines of five or more cells are counted: 15 rows, 15 columns and, in each diagonal
    // direction, the 21 diagonals with lengths 5 to 15 to 5, so 15 + 15 + 21 + 21 = 72.
    long_lines += line_length(line) >= 5;
  }
  EXPECT_EQ(long_lines, 72);
}

TEST(Geometry, OnBoardTest) {
  int count = 0;
  // 225 is 15 x 15. The off-board cells include 131, just before 0,0; 147, just after 0,14; and
  // 612, which would be row 15, column 0.
  for (int c = 0; c < GRID_CELLS; ++c) count += is_on_board(c);
  EXPECT_EQ(count, 225);
  for (int c : {131, 147, 612, 0, 1023, 100}) EXPECT_FALSE(is_on_board(c)) << c;
  for (int c : {132, 146, 580, 594, 363}) EXPECT_TRUE(is_on_board(c)) << c;
  EXPECT_EQ(make_move(7, 7), 363);
  EXPECT_EQ(move_row(594), 14);
  EXPECT_EQ(move_col(594), 14);
}

TEST(Geometry, ZobristTestPoints) {
  Board b;
  // Fixed key values at a few cells of both colours. Any change to how the keys are filled breaks
  // these, and so does any change that alters the keys of stored positions.
  EXPECT_EQ(Zobrists[0][0], 0x083610FB1CD7C6A5ULL);
  EXPECT_EQ(Zobrists[0][1], 0xA37F944BE9DFC323ULL);
  EXPECT_EQ(Zobrists[0][363], 0xCB20CF04679762D0ULL);
  EXPECT_EQ(Zobrists[1][0], 0x14C6099D731723B7ULL);
  EXPECT_EQ(Zobrists[1][363], 0x8F7E0D20EB4EFEABULL);
}

TEST(Geometry, SeeTableTestPoints) {
  Board b;
  const std::pair<int, int> points[] = {{0x1, 2048}, {0x4, 256},   {0x40, 1},     {0x80, 0},
                                        {0x100, 0},  {0x200, -256}, {0x2000, -1}, {0x3, 4096},
                                        {0x3FFF, 4096}, {0x7F, 4641}, {0x3E00, -545}};
  // Sample weights and the table's overall minimum and maximum pin the whole table's range, not
  // just the sampled codes.
  for (auto [code, weight] : points) EXPECT_EQ(Board::seeTable[code], weight) << std::hex << code;
  EXPECT_EQ(*std::min_element(std::begin(Board::seeTable), std::end(Board::seeTable)), -545);
  EXPECT_EQ(*std::max_element(std::begin(Board::seeTable), std::end(Board::seeTable)), 4641);
}

TEST(Geometry, LaterBoardsLeaveTablesUnchanged) {
  auto first = std::make_unique<Board>();
  // Copies of all three static tables are taken after the first board has built them.
  std::vector<int32_t> of(&Board::indexOfTable[0][0], &Board::indexOfTable[0][0] + GRID_CELLS * 4);
  std::vector<int16_t> see(std::begin(Board::seeTable), std::end(Board::seeTable));
  std::vector<uint64_t> zob(&Zobrists[0][0], &Zobrists[0][0] + 2 * GRID_CELLS);
  // Scribble on a table: a second board must not rebuild it.
  const int16_t saved = Board::seeTable[5];
  // The entry is changed by hand so that a rebuild by a later constructor would show up as 12345
  // being overwritten.
  Board::seeTable[5] = 12345;
  auto second = std::make_unique<Board>();
  auto third = std::make_unique<Board>();
  EXPECT_EQ(Board::seeTable[5], 12345);
  // The entry is put back before the comparison and before later tests, which share these static
  // tables in the same binary.
  Board::seeTable[5] = saved;
  EXPECT_EQ(std::vector<int16_t>(std::begin(Board::seeTable), std::end(Board::seeTable)), see);
  EXPECT_EQ(std::vector<int32_t>(&Board::indexOfTable[0][0], &Board::indexOfTable[0][0] + GRID_CELLS * 4), of);
  EXPECT_EQ(std::vector<uint64_t>(&Zobrists[0][0], &Zobrists[0][0] + 2 * GRID_CELLS), zob);
}

class BoardTest : public ::testing::Test {
 protected:
  std::unique_ptr<Board> b = std::make_unique<Board>();
};

TEST_F(BoardTest, ResetState) {
  play_all(*b, {363, 364, 395});
  b->reset();
  EXPECT_EQ(b->move_count, 0);
  EXPECT_EQ(b->key, 0u);
  EXPECT_EQ(b->side_to_move, BLACK);
  EXPECT_EQ(b->opponent, WHITE);
  EXPECT_EQ(b->movelists[0].size(), 0);
  for (int x = 0; x < 2; ++x)
    for (int c = 0; c < 10; ++c) EXPECT_EQ(b->pattern_counts[0][x][c], 0);
  EXPECT_EQ(b->material[0][0], 0);
  EXPECT_EQ(b->material[0][1], 0);
  // Cells off the board stay OUTSIDE after reset, and every on-board cell starts EMPTY.
  for (int c = 0; c < GRID_CELLS; ++c) EXPECT_EQ(b->cells[c], is_on_board(c) ? EMPTY : OUTSIDE);
  for (int c = 0; c < GRID_CELLS; ++c)
    if (is_on_board(c))
      for (int d = 0; d < 4; ++d) {
        const int line = Board::indexOfTable[c][d];
        // With no stones, each side's segment at every cell spans its whole line, from 0 to the
        // line's length.
        const Interval want{0, line_length(line)};
        EXPECT_EQ(b->intervals[0][line][Board::indexOnTable[c][d]], want);
        EXPECT_EQ(b->intervals[1][line][Board::indexOnTable[c][d]], want);
      }
  // Ply 0 is marked done for intervals and candidate lists, so nothing deferred is pending on an
  // empty board.
  EXPECT_TRUE(b->interval_done[0]);
  EXPECT_TRUE(b->movelist_done[0]);
  EXPECT_EQ(check_geometry(*b), "");
}

TEST_F(BoardTest, CandidateListsAfterTwoStones) {
  b->do_move(363);
  b->do_move(364);
  // The list of ply 1 is built by the move from ply 1; the one of ply 2 on demand.
  ASSERT_TRUE(b->movelist_done[1]);
  // The cells around 363 (7,7) at distance one, plus the cells two steps away along each of the
  // eight rays: 8 + 8 = 16 cells.
  const std::vector<Move> ply1 = {297, 299, 301, 330, 331, 332, 361, 362,
                                  364, 365, 394, 395, 396, 425, 427, 429};
  EXPECT_EQ(std::vector<Move>(b->movelists[1].begin(), b->movelists[1].end()), ply1);
  ASSERT_FALSE(b->movelist_done[2]);
  b->update_movelist(b->stones[1]);
  // 364 sat at index 8 of the ply 1 list. Removing it moved the last item, 429, into its slot, and
  // the cells newly near 364 (7,8) were appended after that. So the order shows how removal works,
  // not just which cells are in the list.
  const std::vector<Move> ply2 = {297, 299, 301, 330, 331, 332, 361, 362, 429, 365, 394, 395,
                                  396, 425, 427, 298, 300, 302, 333, 366, 397, 426, 428, 430};
  EXPECT_EQ(std::vector<Move>(b->movelists[2].begin(), b->movelists[2].end()), ply2);
  EXPECT_FALSE(b->movelists[2].contains(364));
  EXPECT_TRUE(b->movelists[2].contains(430));
}

TEST_F(BoardTest, IntervalsAfterCentreStone) {
  b->do_move(363);
  // White's segments take in black's stone only when play goes on from ply 1.
  for (int p = 0; p < 15; ++p) EXPECT_EQ(b->intervals[WHITE][7][p], (Interval{0, 15}));
  // White's own move triggers the split of black's 7,7 stone in white's row-7 intervals into [0,7)
  // and [8,15). The occupied position 7 keeps its old span.
  b->do_move(make_move(0, 0));
  for (int p = 0; p < 7; ++p) EXPECT_EQ(b->intervals[WHITE][7][p], (Interval{0, 7})) << p;
  EXPECT_EQ(b->intervals[WHITE][7][7], (Interval{0, 15}));
  for (int p = 8; p < 15; ++p) EXPECT_EQ(b->intervals[WHITE][7][p], (Interval{8, 15})) << p;
  // A stone never splits its own side's segments.
  for (int p = 0; p < 15; ++p) EXPECT_EQ(b->intervals[BLACK][7][p], (Interval{0, 15})) << p;
}

TEST_F(BoardTest, PlayedAndTakenBackBeforeNextPlyLeavesIntervals) {
  b->do_move(363);
  b->do_move(364);
  b->do_move(395);  // completes the deferred split of 364
  b->undo_move();
  // The snapshot is taken after 395 was played and taken back, so the deferred split of 364 is
  // already in it.
  Interval before[2][LINE_COUNT][15];
  std::memcpy(before, b->intervals, sizeof(before));
  // 396 is taken back before any later move, so its deferred split never runs and the intervals
  // must be byte-equal.
  b->do_move(396);  // its own split is never made
  b->undo_move();
  EXPECT_EQ(std::memcmp(before, b->intervals, sizeof(before)), 0);
}

TEST_F(BoardTest, DoUndoRestoresEveryField) {
  play_all(*b, {363, 364, 395, 331, 427});
  // A first move from this ply completes its deferred split; from then on
  // every do/undo pair restores the same state.
  b->do_move(300);
  // Playing and taking back 300 once first completes the deferred split at this ply. The assigned
  // snapshot then holds the same completed state as b.
  b->undo_move();
  auto snapshot = std::make_unique<Board>();
  *snapshot = *b;
  snapshot->do_move(300);
  snapshot->undo_move();
  const auto same = [&](const Board& x, const Board& y) {
    EXPECT_EQ(x.move_count, y.move_count);
    EXPECT_EQ(x.side_to_move, y.side_to_move);
    EXPECT_EQ(x.opponent, y.opponent);
    EXPECT_EQ(x.key, y.key);
    EXPECT_EQ(std::memcmp(x.cells, y.cells, sizeof(x.cells)), 0);
    EXPECT_EQ(std::memcmp(x.see, y.see, sizeof(x.see)), 0);
    EXPECT_EQ(std::memcmp(x.line_bits, y.line_bits, sizeof(x.line_bits)), 0);
    EXPECT_EQ(std::memcmp(x.intervals, y.intervals, sizeof(x.intervals)), 0);
  };
  // With and without a further move played and taken back in between.
  b->do_move(300);
  b->undo_move();
  same(*b, *snapshot);
  b->do_move(300);
  b->do_move(301);
  b->undo_move();
  b->undo_move();
  same(*b, *snapshot);
  EXPECT_EQ(check_geometry(*b), "");
}

// key_after must predict do_move's key exactly. After each check the move is replayed, so the loop
// builds a four-move game with alternating sides.
TEST_F(BoardTest, KeyAfterMatchesDoMove) {
  EXPECT_EQ(b->key, 0u);
  for (Move m : {Move(363), Move(364), Move(132), Move(594)}) {
    const uint64_t predicted = b->key_after(m);
    const uint64_t before = b->key;
    b->do_move(m);
    EXPECT_EQ(b->key, predicted);
    b->undo_move();
    EXPECT_EQ(b->key, before);
    b->do_move(m);
  }
}

TEST_F(BoardTest, AssignmentEqualsReplay) {
  const std::vector<Move> game = {363, 364, 395, 331, 427, 300, 301};
  play_all(*b, game);
  // After the take-back, the per-ply arrays above move_count still hold data from ply 7.
  // Assignment must still equal a clean replay of the first six moves.
  b->undo_move();  // leave stale data above the move count
  auto copy = std::make_unique<Board>();
  copy->do_move(594);
  *copy = *b;
  auto fresh = std::make_unique<Board>();
  play_all(*fresh, std::vector<Move>(game.begin(), game.end() - 1));
  EXPECT_EQ(copy->move_count, fresh->move_count);
  EXPECT_EQ(std::memcmp(copy->stones, fresh->stones, sizeof(Move) * fresh->move_count), 0);
  EXPECT_EQ(std::memcmp(copy->cells, fresh->cells, sizeof(copy->cells)), 0);
  EXPECT_EQ(copy->key, fresh->key);
  EXPECT_EQ(std::memcmp(copy->see, fresh->see, sizeof(copy->see)), 0);
  EXPECT_EQ(std::memcmp(copy->intervals, fresh->intervals, sizeof(copy->intervals)), 0);
  // Only the first move_count + 1 ply entries are compared. Entries above them may legitimately
  // differ between the copy and the replay.
  EXPECT_EQ(std::memcmp(copy->pattern_counts, fresh->pattern_counts,
                        sizeof(copy->pattern_counts[0]) * (fresh->move_count + 1)), 0);
  EXPECT_EQ(std::memcmp(copy->material, fresh->material,
                        sizeof(copy->material[0]) * (fresh->move_count + 1)), 0);
  EXPECT_EQ(check_geometry(*copy), "");

  // Self-assignment changes nothing; assignment from an empty board resets.
  *copy = *copy;
  EXPECT_EQ(copy->move_count, fresh->move_count);
  auto empty = std::make_unique<Board>();
  *copy = *empty;
  EXPECT_EQ(copy->move_count, 0);
  EXPECT_EQ(copy->key, 0u);
  EXPECT_EQ(check_geometry(*copy), "");
}

TEST_F(BoardTest, PictureTexts) {
  const auto picture = [](const Board& board) {
    std::ostringstream os;
    os << board;
    return os.str();
  };
  // The text form is "MESSAGE", the move count, then "move" for 0 or 1 and "moves" otherwise, with
  // each stone as column letter and 15 - row. For example, 7,7 gives h and 15 - 7 = 8, so h8, and
  // 14,14 gives o1.
  EXPECT_EQ(picture(*b), "MESSAGE 0 move ");
  b->do_move(make_move(0, 0));
  EXPECT_EQ(picture(*b), "MESSAGE 1 move a15 ");
  b->reset();
  b->do_move(363);
  b->do_move(364);
  EXPECT_EQ(picture(*b), "MESSAGE 2 moves h8 i8 ");
  b->do_move(make_move(14, 14));
  EXPECT_EQ(picture(*b), "MESSAGE 3 moves h8 i8 o1 ");
}

// Long random games with take-backs, replays and on-demand candidate lists,
// checked against a recomputation from the stones after every step.
TEST_F(BoardTest, RandomGamesMatchRecomputation) {
  std::mt19937 rng(20261216);
  for (int game = 0; game < 12; ++game) {
    b->reset();
    for (int step = 0; step < 400; ++step) {
      const int n = b->move_count;
      const int r = int(rng() % 100);
      // About a quarter of steps take a move back. At 225 stones a take-back is forced, because no
      // empty cell is left for the search loop below.
      if (n > 0 && (r < 25 || n == 225)) {
        b->undo_move();
      } else if (r < 35 && !b->movelist_done[n] && n > 0) {
        b->update_movelist(b->stones[n - 1]);  // as the move generator does
        b->movelist_done[n] = true;
      } else {
        // Mostly cells near the stones, sometimes anywhere.
        Move m = 0;
        // Ply 0's list is empty after reset, so without a built list the random retry loop picks
        // the cell.
        const MoveList& list = b->movelists[n > 0 && b->movelist_done[n] ? n : 0];
        if (r < 80 && list.size() > 0)
          m = list.items[rng() % list.size()];
        while (m == 0 || b->cells[m] != EMPTY) m = Move(make_move(rng() % 15, rng() % 15));
        b->do_move(m);
      }
      // check_geometry gets true on every sixteenth step and its default otherwise.
      const std::string problem = check_geometry(*b, step % 16 == 0);
      ASSERT_EQ(problem, "") << "game " << game << " step " << step;
    }
  }
}

TEST_F(BoardTest, FullBoardFitsThePlyArrays) {
  std::vector<Move> all;
  for (int c = 0; c < GRID_CELLS; ++c)
    if (is_on_board(c)) all.push_back(Move(c));
  std::mt19937 rng(7);
  // A shuffled order of all 225 cells fills every ply slot. Undoing them all must return the key
  // to 0 and pass the geometry check.
  std::shuffle(all.begin(), all.end(), rng);
  play_all(*b, all);
  EXPECT_EQ(b->move_count, 225);
  EXPECT_EQ(check_geometry(*b), "");
  for (int i = 0; i < 225; ++i) b->undo_move();
  EXPECT_EQ(b->key, 0u);
  EXPECT_EQ(check_geometry(*b), "");
}

}  // namespace
