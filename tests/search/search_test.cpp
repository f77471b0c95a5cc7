// The searches: tables, score conversions, pruning rules, iterative
// deepening rules, the information line, and positions with known answers.
#include <gtest/gtest.h>

#include <chrono>
#include <iostream>
#include <sstream>

#include "common/board_check.h"
#include "search/misc.h"
#include "search/search.h"
#include "search/thread.h"
#include "search/tt.h"

using namespace testing_board;

namespace {

// The first row of FutilityMoveCount stops rising at 8 from depth 4, and the second stops at 32
// from depth 9. Depth 0 holds a negative count in both rows.
TEST(SearchTables, FutilityMoveCounts) {
  search_init();
  const int not_quiet[] = {-2, 3, 5, 7, 8, 8, 8};
  const int quiet[] = {-12, 3, 9, 14, 18, 22, 25, 28, 30, 32, 32, 32};
  for (int d = 0; d < 7; ++d) EXPECT_EQ(FutilityMoveCount[0][d], not_quiet[d]) << d;
  for (int d = 0; d < 12; ++d) EXPECT_EQ(FutilityMoveCount[1][d], quiet[d]) << d;
  // Depth 120 still reads the cap, so both rows reach at least that far.
  EXPECT_EQ(FutilityMoveCount[0][120], 8);
  EXPECT_EQ(FutilityMoveCount[1][120], 32);
}

TEST(SearchTables, Reductions) {
  search_init();
  // These are sampled move numbers up to 224, the last index scanned below.
  const int moves[] = {2, 3, 4, 5, 8, 10, 16, 32, 100, 224};
  const struct {
    int depth;
    int r[10];
  } rows[] = {{3, {0, 1, 1, 1, 1, 1, 2, 2, 3, 3}},   {4, {0, 1, 1, 1, 1, 2, 2, 2, 3, 4}},
              {6, {1, 1, 1, 1, 2, 2, 2, 3, 4, 5}},   {12, {1, 1, 2, 2, 3, 3, 3, 4, 6, 7}},
              {40, {1, 2, 3, 3, 4, 4, 5, 6, 8, 10}}, {120, {2, 3, 3, 4, 5, 6, 7, 8, 11, 13}}};
  for (const auto& row : rows)
    for (int i = 0; i < 10; ++i) {
      EXPECT_EQ(Reduction[NON_PV][row.depth][moves[i]], row.r[i]) << row.depth << "/" << moves[i];
      // The PV row is the non-PV value less one, never below zero. For example, depth 3 at move 2
      // gives 0 and stays 0, while depth 120 at move 224 gives 13 and becomes 12.
      EXPECT_EQ(Reduction[PV][row.depth][moves[i]], std::max(row.r[i] - 1, 0)) << row.depth << "/" << moves[i];
    }
  EXPECT_EQ(Reduction[NON_PV][0][5], 0);
  EXPECT_EQ(Reduction[NON_PV][5][0], 0);
  // This scans every depth from 0 to 120 and every move number from 0 to 224. The largest
  // reduction is the one already seen at depth 120, move 224.
  int largest = 0;
  for (int d = 0; d <= 120; ++d)
    for (int m = 0; m < 225; ++m) largest = std::max(largest, int(Reduction[NON_PV][d][m]));
  EXPECT_EQ(largest, 13);
}

// Decisive scores are stored relative to the node and read back relative to the reader's ply. A
// score of 31990 saved at ply 5 is stored as 31995, and that entry read at ply 3 gives 31992.
// Losses mirror this, and ordinary scores such as 500 pass unchanged.
TEST(SearchRules, TableScoresAreRelativeToTheNode) {
  EXPECT_EQ(score_to_tt(31990, 5), 31995);
  EXPECT_EQ(score_from_tt(31995, 3), 31992);
  EXPECT_EQ(score_to_tt(-31990, 5), -31995);
  EXPECT_EQ(score_from_tt(-31995, 3), -31992);
  EXPECT_EQ(score_to_tt(500, 5), 500);
  EXPECT_EQ(score_from_tt(500, 3), 500);
  // 31774 lies outside the shifted range, so it is stored as it is even at ply 9.
  EXPECT_EQ(score_to_tt(31774, 9), 31774);
}

TEST(SearchRules, RazoringFutilityAndMoveCount) {
  // At depth 3 with a third argument of -60, a value of -200 razors and -190 does not. Depth 5
  // never razors here, even at -1000.
  EXPECT_TRUE(razors(-200, 3, -60));
  EXPECT_FALSE(razors(-190, 3, -60));
  EXPECT_FALSE(razors(-1000, 5, -60));
  // At depth 6 with 100, a value of 370 passes the futility test and 369 does not.
  EXPECT_TRUE(futile(370, 6, 100));
  EXPECT_FALSE(futile(369, 6, 100));
  // 31774 is refused while 31773 passes, so scores at the decisive bound are not pruned as futile.
  // Depth 7 is beyond the futility depths.
  EXPECT_FALSE(futile(31774, 1, 100));
  EXPECT_TRUE(futile(31773, 1, 100));
  EXPECT_FALSE(futile(1000, 7, 100));
  // Depth 1, not quiet: three moves; the fourth is pruned away from the root.
  EXPECT_FALSE(count_prunes(3, 3, false, 5, 0));
  EXPECT_TRUE(count_prunes(4, 3, false, 5, 5000));
  // Near the root and in verification, strong moves still go on.
  EXPECT_FALSE(count_prunes(4, 3, false, 1, 12));
  EXPECT_TRUE(count_prunes(4, 3, false, 0, 11));
  // With 40 moves and the flag set, only the last argument changes the answer: 300 keeps the move
  // going and 11 prunes it.
  EXPECT_FALSE(count_prunes(40, 3, true, 9, 300));
  EXPECT_TRUE(count_prunes(40, 3, true, 9, 11));
}

// skip_depth(index, d) gives the first depth at or after d that the thread in that slot searches.
TEST(SearchRules, DepthSkippingPerSlot) {
  const auto depths = [](size_t index) {
    std::vector<int> out;
    // The lambda starts from depth 1, then asks for the next depth after each one found, and
    // collects eight of them.
    for (int d = skip_depth(index, 1); out.size() < 8; d = skip_depth(index, d + 1)) out.push_back(d);
    return out;
  };
  // Slot 0 searches every depth and slot 1 searches every second depth.
  EXPECT_EQ(depths(0), (std::vector<int>{1, 2, 3, 4, 5, 6, 7, 8}));
  EXPECT_EQ(depths(1), (std::vector<int>{2, 4, 6, 8, 10, 12, 14, 16}));
  // The pattern repeats every 20 slots, so slots 21 and 41 search the same depths as slot 1.
  EXPECT_EQ(depths(21), depths(1));
  EXPECT_EQ(depths(41), depths(1));
  EXPECT_EQ(depths(2), (std::vector<int>{1, 3, 5, 7, 9, 11, 13, 15}));
  EXPECT_EQ(depths(3), (std::vector<int>{1, 4, 5, 8, 9, 12, 13, 16}));
  // Slot 4 searches the pairs 3–4, 7–8 and so on, so a request for depth 1 gives 3.
  EXPECT_EQ(depths(4), (std::vector<int>{3, 4, 7, 8, 11, 12, 15, 16}));
  EXPECT_EQ(depths(7), (std::vector<int>{1, 2, 6, 7, 8, 12, 13, 14}));
  EXPECT_EQ(depths(13), (std::vector<int>{1, 2, 3, 8, 9, 10, 11, 16}));
  EXPECT_EQ(depths(20), (std::vector<int>{1, 2, 3, 4, 9, 10, 11, 12}));
  // The skipping never passes over more than four depths.
  for (size_t index = 1; index <= 40; ++index)
    for (int d = 1; d < 100; ++d) EXPECT_LE(skip_depth(index, d) - d, 4);
}

TEST(SearchRules, BestResultRule) {
  // The arguments are the new depth and score, then the old depth and score. A deeper result
  // replaces a shallower one when neither is decisive.
  EXPECT_TRUE(replaces_best(5, 100, 4, 50));
  EXPECT_FALSE(replaces_best(4, 100, 4, 50));           // equal depth never
  EXPECT_FALSE(replaces_best(9, 100, 4, 31990));        // decisive kept against non-decisive
  EXPECT_TRUE(replaces_best(9, -31980, 4, 31990));      // by a deeper decisive one
  // Any deeper result replaces an empty depth-0 record.
  EXPECT_TRUE(replaces_best(1, 0, 0, 0));
}

// With the first flag set, the budget is the maximum.
TEST(SearchRules, TimeControlBudgetSteps) {
  EXPECT_EQ(next_turn_time(true, 12, 500, 300, 1000), 1000);
  // Above 6 in the second argument, the budget falls to 97 percent: 1000 gives 970, and at 6 it
  // stays 1000.
  EXPECT_EQ(next_turn_time(false, 7, 1000, 300, 1000), 970);
  EXPECT_EQ(next_turn_time(false, 6, 1000, 300, 1000), 1000);
  EXPECT_EQ(next_turn_time(false, 9, 309, 300, 1000), 300);  // 299.73 is below the minimum
  EXPECT_EQ(next_turn_time(false, 9, 333, 50, 1000), 323);   // truncated
}

// The line always has the form "MESSAGE dep D-P ev S nd N tm T sp V", with "pv ..." added only
// when the last flag is true.
TEST(InfoLine, ExampleAndUnits) {
  RootExtMove r{};
  r.score = 35;
  r.depth = 9;
  r.pv[0] = make_move(7, 7);
  r.pv[1] = make_move(6, 8);
  r.pv[2] = 0;
  // Time is shown as 1501 + 1 = 1502. The speed is 1234566 / (1501 + 1) = 821.95, truncated to
  // 821, and the node count 1234566 is shown as 1234k.
  EXPECT_EQ(info_line(r, 14, 1234566, 1501, 1501, true), "MESSAGE dep 9-14 ev 35 nd 1234k tm 1502 sp 821 pv h8 i9");
  // A second number of 3 below the depth of 9 shows as 9-9, so the range never ends below the
  // depth.
  EXPECT_EQ(info_line(r, 3, 1234566, 1501, 1501, false), "MESSAGE dep 9-9 ev 35 nd 1234k tm 1502 sp 821");
  EXPECT_EQ(info_line(r, 3, 1234566, 1501, 1502, false), "MESSAGE dep 9-9 ev 35 nd 1234k tm 1502 sp 821");
  // The speed divides by the fifth argument plus one: 1234566 / 1601 = 771.1, printed as 771,
  // while the shown time still follows the fourth.
  EXPECT_EQ(info_line(r, 3, 1234566, 1501, 1600, false), "MESSAGE dep 9-9 ev 35 nd 1234k tm 1502 sp 771");
  r.score = 31775;
  // 31775 is printed in the "v" form with a sign, while 31774 is still printed as a plain number.
  EXPECT_NE(info_line(r, 0, 0, 0, 0, false).find(" ev +v225 "), std::string::npos);
  r.score = -31775;
  EXPECT_NE(info_line(r, 0, 0, 0, 0, false).find(" ev -v225 "), std::string::npos);
  r.score = 31774;
  EXPECT_NE(info_line(r, 0, 0, 0, 0, false).find(" ev 31774 "), std::string::npos);
  // Counts below 10000 are written in full. Larger ones change unit at each factor of 1000 and
  // truncate, so 9999999 shows as 9999k.
  EXPECT_EQ(node_units(9999), "9999");
  EXPECT_EQ(node_units(10000), "10k");
  EXPECT_EQ(node_units(9999999), "9999k");
  EXPECT_EQ(node_units(10000000), "10m");
  EXPECT_EQ(node_units(10000000000ULL), "10g");
  EXPECT_EQ(node_units(10000000000000ULL), "10t");
}

// ---------------------------------------------------------------------------
// Searches on the pool's threads.

class SearchTest : public ::testing::Test {
 protected:
  // Every test starts from one thread, a 16 MB table and empty boards. time_left is set to the
  // maximum so that the 300 ms turn limit governs.
  void SetUp() override {
    search_init();
    Threads.set(1);
    TT.resize(16);
    Threads.reset();
    // The think writes its lines to std::cout, so the stream is pointed at out_ until TearDown
    // puts it back.
    saved_ = std::cout.rdbuf(out_.rdbuf());
    Threads.time_left = 2147483647;
    Threads.timeout_turn = 300;
  }
  // Each thread is waited for before the stream is restored, so that no search still writes into
  // out_. show_info and the rule are reset because Threads outlives the test.
  void TearDown() override {
    for (Thread* th : Threads.threads) th->wait_for_search_finished();
    std::cout.rdbuf(saved_);
    Threads.show_info = false;
    Threads.set_rule(FREESTYLE);
  }
  void play(const std::vector<std::string>& picture) {
    // Threads.do_move puts each stone on every thread's board.
    for (Move m : picture_moves(picture)) Threads.do_move(m);
  }
  // Runs a think to its end and returns the lines it wrote.
  std::vector<std::string> think() {
    // out_ is emptied first so that only this think's lines are returned.
    out_.str("");
    Threads.think_and_move();
    // think_and_move only starts the main thread, and its output is complete only after this wait.
    Threads.main_thread()->wait_for_search_finished();
    std::vector<std::string> lines;
    std::istringstream in(out_.str());
    for (std::string l; std::getline(in, l);) lines.push_back(l);
    return lines;
  }
  Board& board() { return Threads.main_thread()->board; }
  std::ostringstream out_;
  std::streambuf* saved_ = nullptr;
};

TEST_F(SearchTest, EmptyBoardAnswersTheCentre) {
  const auto lines = think();
  ASSERT_EQ(lines.size(), 2u);
  // rfind with position 0 checks that the line begins with the given text.
  EXPECT_EQ(lines[0].rfind("MESSAGE dep 1-1 ev 0 nd 1 tm ", 0), 0u) << lines[0];
  EXPECT_EQ(lines[1], "7,7");
}

TEST_F(SearchTest, CompletesItsFour) {
  // Four black stones and four white stones are on the board, so Black is to move and 1,5
  // completes the blocked four.
  play({"", "OXXXX", "", "", "O...O...O"});
  const auto lines = think();
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines.back(), "1,5");
  EXPECT_NE(lines[0].find(" ev +v1 "), std::string::npos) << lines[0];
}

TEST_F(SearchTest, BlocksTheFourAtOnce) {
  // The extra X leaves White to move, and White has to block at 1,5. The block's score is 0 at
  // depth 1.
  play({"", "OXXXX", "", "", "O...O...O", "", "X"});
  ASSERT_EQ(board().side_to_move, WHITE);
  const auto lines = think();
  EXPECT_EQ(lines.back(), "1,5");
  EXPECT_NE(lines[0].find("dep 1-1 ev 0 "), std::string::npos) << lines[0];
}

TEST_F(SearchTest, FacesAnOpenFour) {
  // Both ends of the open four are empty with White to move, so either reply loses and the score
  // is -v2.
  play({"", ".XXXX", "", "", "O...O...O"});
  const auto lines = think();
  EXPECT_TRUE(lines.back() == "1,0" || lines.back() == "1,5") << lines.back();
  EXPECT_NE(lines[0].find(" ev -v2 "), std::string::npos) << lines[0];
}

TEST_F(SearchTest, OpenThreeWins) {
  play({"", "", ".XXX", "", "", "O...O"});
  // White plays far from the three, which leaves Black to move. Black can extend the open three at
  // either end and win in three plies.
  Threads.do_move(make_move(12, 12));
  const auto lines = think();
  EXPECT_TRUE(lines.back() == "2,4" || lines.back() == "2,0") << lines.back();
  EXPECT_NE(lines[0].find(" ev +v3 "), std::string::npos) << lines[0];
}

TEST_F(SearchTest, SwapWhenTheReplyScoresNothing) {
  play({"", "OXXXX", "", "", "O...O...O", "", "X"});
  // This is the position from BlocksTheFourAtOnce with a swap allowed. Its best reply scores 0, so
  // the engine answers SWAP, uses up the permission and plays no stone.
  Threads.swap_allowed = true;
  const auto lines = think();
  EXPECT_EQ(lines.back(), "SWAP");
  EXPECT_FALSE(Threads.swap_allowed);
  EXPECT_EQ(board().move_count, 9);  // nothing played
}

struct VcfCase {
  const char* name;
  std::vector<std::string> picture;
  std::vector<Move> line;  // attacker, block, attacker, ..., the deciding move
};

// Continuous-four wins three and five attacker moves deep, with their exact
// lines: every attacker move but the last makes one four, every block is its
// only completion, and the last move leaves the defender lost.
TEST_F(SearchTest, ContinuousFourLines) {
  const VcfCase cases[] = {
      {"three attacker moves",
       {"", "", "", "", "....O.X.XOX", "....XO..OX", ".......X.O", "....OX..O", "....O.OXX.X", ".....X....O",
        ".....O.X..O"},
       {make_move(7, 7), make_move(9, 7), make_move(5, 7), make_move(4, 7), make_move(6, 8)}},
      {"five attacker moves",
       {"", "", "", "", "....O..O..O", ".....X.X", ".......OOX", "....X.X.X", "....O", ".....X.O", "......X.O"},
       {make_move(7, 5), make_move(7, 7), make_move(8, 5), make_move(6, 5), make_move(10, 5), make_move(11, 5),
        make_move(9, 6), make_move(8, 7), make_move(10, 7)}},
  };
  Thread* th = Threads.main_thread();
  for (const auto& c : cases) {
    // Threads.reset empties the boards left over from the previous case.
    Threads.reset();
    play(c.picture);
    ASSERT_EQ(board().side_to_move, BLACK) << c.name;
    int dist = 0;
    // check_wld must report no result yet, so the win has to come from the search.
    ASSERT_EQ(board().check_wld(dist), NO_RESULT) << c.name;

    // Attacker moves are the odd positions of the line: 5 moves give 3 and 9 give 5.
    const int attacker_moves = int(c.line.size() + 1) / 2;
    Move line[MAX_PLIES] = {};
    th->ply = 0;
    // vcf writes its line through the ply-0 stack entry, so the buffer is attached there.
    th->stack[0].pv_ptr = line;
    // One attacker move fewer is not enough.
    EXPECT_LE(th->vcf<PV>(Depth(2 * attacker_moves - 2), true), SCORE_WIN_BOUND) << c.name;
    const Score v = th->vcf<PV>(20, true);
    // For three attacker moves this is SCORE_WIN - 6, and for five it is SCORE_WIN - 10.
    EXPECT_EQ(v, SCORE_WIN - 2 - 2 * (attacker_moves - 1)) << c.name;  // ends in an open four or two fours
    // The line ends at the first MOVE_NONE in the buffer.
    EXPECT_EQ(std::vector<Move>(line, std::find(line, line + MAX_PLIES, MOVE_NONE)), c.line) << c.name;
    // vcf returns with ply back at 0.
    EXPECT_EQ(th->ply, 0);

    // The line is replayed move by move. After each attacker move but the last there is no result
    // yet, Black has exactly one four, and that four's completing cell is the block that follows.
    // The last move must give Black the win.
    for (size_t i = 0; i < c.line.size(); ++i) {
      ASSERT_EQ(board().cells[c.line[i]], EMPTY) << c.name << " move " << i;
      board().do_move(c.line[i]);
      const int result = board().check_wld(dist);
      if (i + 1 == c.line.size()) {
        EXPECT_EQ(result, BLACK) << c.name;
      } else if (i % 2 == 0) {
        EXPECT_EQ(result, NO_RESULT) << c.name << " move " << i;
        EXPECT_EQ(board().pattern_counts[board().move_count][BLACK][FOUR], 1) << c.name << " move " << i;
        EXPECT_EQ(board().five_point[board().move_count], c.line[i + 1]) << c.name << " move " << i;
      }
    }
    // Undoing every move restores the starting position for the null-window check.
    for (size_t i = 0; i < c.line.size(); ++i) board().undo_move();

    // The null-window variant finds the same score and writes no line.
    Move none[MAX_PLIES] = {};
    th->stack[0].pv_ptr = none;
    EXPECT_EQ(th->vcf<NON_PV>(20, true), v) << c.name;
    EXPECT_EQ(none[0], MOVE_NONE) << c.name;
  }
}

TEST_F(SearchTest, MateDistanceWindowEndsANodeAtOnce) {
  play({"", "", "", "", "", "", "", "......XO"});
  Thread* th = Threads.main_thread();
  // reset_search zeroes the node count, so the check below sees only this call.
  th->reset_search();
  th->ply = 3;
  // At ply 3, no score this node can reach falls inside a window as high as 31996–31997. The node
  // returns alpha after counting only itself.
  EXPECT_EQ(th->alphabeta<NON_PV>(31996, 31997, 5, false), 31996);
  EXPECT_EQ(th->nodes.load(), 1u);
}

TEST_F(SearchTest, NodeAtPly120IsALeaf) {
  play({"", "", "", "", "", "", "", "......XO"});
  Thread* th = Threads.main_thread();
  th->reset_search();
  th->ply = 120;
  const int n = board().move_count;
  const Piece s = board().side_to_move, o = board().opponent;
  // This is the expected static value: the side to move's material less the opponent's, summed
  // over this position and the one before, halved and narrowed to int16_t.
  const Score eval = Score(int16_t(board().material[n - 1][s] + board().material[n][s] - board().material[n][o] -
                                   board().material[n - 1][o]) / 2);
  EXPECT_EQ(th->alphabeta<NON_PV>(-500, 500, 10, false), eval);
  EXPECT_EQ(th->nodes.load(), 1u);
  // Threads is shared, so ply is put back to keep later searches from starting at 120.
  th->ply = 0;
}

// A think stopped at once, as when a word is already waiting, still plays
// a legal cell.
TEST_F(SearchTest, StoppedThinkStillAnswersALegalMove) {
  play({"", "", "", "", "", "", ".......XO", "......XO"});
  // Each round plays one move and undoes it, so all ten rounds start from the same four stones.
  for (int i = 0; i < 10; ++i) {
    const int before = board().move_count;
    out_.str("");
    Threads.think_and_move();
    // Setting stop right after the start ends the think almost at once, yet a move is still
    // expected to be played.
    Threads.stop = true;
    Threads.main_thread()->wait_for_search_finished();
    ASSERT_EQ(board().move_count, before + 1) << out_.str();
    // stones[before] is the stone just played.
    const Move m = board().stones[before];
    EXPECT_TRUE(is_on_board(m));
    EXPECT_NE(out_.str().find(std::to_string(move_row(m)) + "," + std::to_string(move_col(m))), std::string::npos);
    // Undoing the move returns every board to the starting position for the next round.
    Threads.undo_move();
  }
}

// A finished game has no move of its own; the think still answers an
// empty cell, or says that the board is full.
TEST_F(SearchTest, FinishedPositionsNeverAnswerAnOccupiedCell) {
  // Black already has five, and White is to move in a finished game.
  play({"", "XXXXX", "", "OOOO"});
  ASSERT_EQ(board().side_to_move, WHITE);
  auto lines = think();
  ASSERT_FALSE(lines.empty());
  const Move m = board().stones[board().move_count - 1];
  EXPECT_EQ(board().move_count, 10);
  EXPECT_EQ(lines.back(), std::to_string(move_row(m)) + "," + std::to_string(move_col(m)));

  // A full board without a five.
  std::vector<Move> blacks, whites;
  // Black gets 113 cells and White 112, so alternating from Black fills all 225. The guard skips
  // the white move that does not exist.
  for (int r = 0; r < 15; ++r)
    for (int c = 0; c < 15; ++c) ((r + 2 * c) % 4 < 2 ? blacks : whites).push_back(make_move(r, c));
  Threads.reset();
  for (size_t i = 0; i < blacks.size(); ++i) {
    Threads.do_move(blacks[i]);
    if (i < whites.size()) Threads.do_move(whites[i]);
  }
  ASSERT_EQ(board().move_count, 225);
  lines = think();
  EXPECT_EQ(lines.back(), "ERROR no move: the board is full");
  EXPECT_EQ(board().move_count, 225);
}

class MiddleGame : public SearchTest, public ::testing::WithParamInterface<int> {};

TEST_P(MiddleGame, ReturnsALegalMoveWithinItsBudget) {
  // The parameter is the thread count, 1 or 4, from the instantiation below.
  Threads.set(size_t(GetParam()));
  // These are eight stones, so Black is to move.
  for (Move m : {make_move(7, 7), make_move(7, 8), make_move(8, 8), make_move(6, 6), make_move(8, 7),
                 make_move(8, 9), make_move(6, 8), make_move(9, 6)})
    Threads.do_move(m);
  Threads.timeout_turn = 300;
  const auto start = std::chrono::steady_clock::now();
  const auto lines = think();
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
  ASSERT_FALSE(lines.empty());
  const std::string reply = lines.back();
  const auto comma = reply.find(',');
  ASSERT_NE(comma, std::string::npos) << reply;
  // The reply is parsed as "row,col" back into a move.
  const Move m = make_move(std::stoi(reply.substr(0, comma)), std::stoi(reply.substr(comma + 1)));
  EXPECT_EQ(board().stones[board().move_count - 1], m);  // played on the boards
  EXPECT_EQ(board().move_count, 9);
  // The reply must reach every thread's board, not only the main one.
  for (Thread* th : Threads.threads) EXPECT_EQ(th->board.move_count, 9);
  // The think ended by its own clock: nothing stopped it from outside.
  EXPECT_LT(ms, 30000);
}

INSTANTIATE_TEST_SUITE_P(Threads, MiddleGame, ::testing::Values(1, 4));

}  // namespace
