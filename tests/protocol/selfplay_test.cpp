// Whole games: two engine processes play each other through the protocol,
// refereed here move by move.
#include <gtest/gtest.h>

#include <memory>

#include "board/board.h"
#include "common/engine_process.h"
#include "search/thread.h"

namespace {

const std::string kBanner = "MESSAGE Kestrane 0.4.18 by Merrowthane";

struct GameCase {
  Rule rule;
  int threads;
  int opening;  // stones of a fixed opening given to the first engine
};

// Length of the run of x's stones through m along direction d.
int run_through(const Board& b, Move m, int d) {
  const Piece x = b.cells[m];
  int run = 1;
  for (int c = m + D[d]; b.cells[c] == x; c += D[d]) ++run;
  for (int c = m - D[d]; b.cells[c] == x; c -= D[d]) ++run;
  return run;
}

// Whether the stone just played on m wins under the rule.
bool wins(const Board& b, Move m, Rule rule) {
  const Piece x = b.cells[m];
  for (int d = 0; d < 4; ++d) {
    const int run = run_through(b, m, d);
    const bool exact = rule == STANDARD || (rule == RENJU && x == BLACK);
    if (exact ? run == 5 : run >= 5) return true;
  }
  return false;
}

class Referee {
 public:
  explicit Referee(Rule rule) : rule_(rule) { Threads.rule = rule; }
  ~Referee() { Threads.rule = FREESTYLE; }

  // Checks and plays one reply; returns true when the game is over.
  bool play(const std::string& reply, std::string& outcome) {
    const auto cell = parse_move_reply(reply);
    if (!cell) {
      ADD_FAILURE() << "malformed reply '" << reply << "'";
      outcome = "malformed";
      return true;
    }
    const auto [x, y] = *cell;
    if (x > 14 || y > 14 || board_->cells[make_move(x, y)] != EMPTY) {
      ADD_FAILURE() << "illegal move " << reply << " at ply " << board_->move_count;
      outcome = "illegal";
      return true;
    }
    const Move m = make_move(x, y);
    if (rule_ == RENJU && board_->side_to_move == BLACK && board_->is_foul(m)) {
      outcome = "black foul";
      return true;
    }
    board_->do_move(m);
    if (wins(*board_, m, rule_)) {
      outcome = "five";
      return true;
    }
    if (board_->move_count == 225) {
      outcome = "full board";
      return true;
    }
    return false;
  }

  const Board& board() const { return *board_; }

 private:
  Rule rule_;
  std::unique_ptr<Board> board_ = std::make_unique<Board>();
};

// Reads the reply to a think; every line before it must be a MESSAGE.
std::string reply_of(EngineProcess& e) {
  for (;;) {
    const auto line = e.read_line(30000);
    if (!line) {
      ADD_FAILURE() << "no reply (hang or crash)";
      return "";
    }
    if (line->rfind("MESSAGE ", 0) == 0) continue;
    return *line;
  }
}

void configure(EngineProcess& e, const GameCase& c) {
  ASSERT_EQ(e.read_line(30000), kBanner);
  e.send("INFO timeout_turn 150");
  e.send("INFO timeout_match 100000000");
  e.send("INFO rule " + std::to_string(c.rule));
  e.send("INFO thread_num " + std::to_string(c.threads));
  e.send("START 15");
  ASSERT_EQ(e.read_line(), "OK");
}

std::string cell_text(Move m) { return std::to_string(move_row(m)) + "," + std::to_string(move_col(m)); }

class SelfPlay : public ::testing::TestWithParam<GameCase> {};

TEST_P(SelfPlay, GameEndsWithAResultAndOnlyLegalMoves) {
  const GameCase c = GetParam();
  EngineProcess first, second;
  configure(first, c);
  configure(second, c);
  Referee referee(c.rule);
  std::string outcome;

  // An opening of a few stones, so that the games differ.
  static const Move opening[] = {make_move(7, 7), make_move(6, 8), make_move(8, 6), make_move(7, 9)};
  EngineProcess* mover = &first;
  EngineProcess* other = &second;
  if (c.opening == 0) {
    first.send("BEGIN");
  } else {
    first.send("BOARD");
    for (int i = 0; i < c.opening; ++i) {
      first.send(cell_text(opening[i]) + "," + (i % 2 == 0 ? "2" : "1"));
      referee.play(cell_text(opening[i]), outcome);
    }
    first.send("DONE");
    // The second engine knows the opening too.
    second.send("YXBOARD");
    for (int i = 0; i < c.opening; ++i) second.send(cell_text(opening[i]) + ",1");
    second.send("DONE");
  }

  for (int ply = 0; ply < 226; ++ply) {
    const std::string reply = reply_of(*mover);
    if (referee.play(reply, outcome)) break;
    other->send("TURN " + reply);
    std::swap(mover, other);
  }
  EXPECT_TRUE(outcome == "five" || outcome == "full board" || (c.rule == RENJU && outcome == "black foul"))
      << "outcome " << outcome << " after " << referee.board().move_count << " stones";
  for (EngineProcess* e : {&first, &second}) {
    e->send("END");
    EXPECT_EQ(e->wait_exit(30000), 0);
  }
}

INSTANTIATE_TEST_SUITE_P(Rules, SelfPlay,
                         ::testing::Values(GameCase{FREESTYLE, 1, 0}, GameCase{FREESTYLE, 2, 3},
                                           GameCase{STANDARD, 1, 1}, GameCase{STANDARD, 2, 0},
                                           GameCase{RENJU, 1, 0}, GameCase{RENJU, 2, 3}),
                         [](const auto& info) {
                           return "rule" + std::to_string(info.param.rule) + "_threads" +
                                  std::to_string(info.param.threads) + "_opening" +
                                  std::to_string(info.param.opening);
                         });

// A swap2 opening: the first engine places three stones, the second swaps
// or plays, and the game goes on.
TEST(SelfPlaySwap2, OpeningThenGame) {
  EngineProcess first, second;
  for (EngineProcess* e : {&first, &second}) ASSERT_EQ(e->read_line(30000), kBanner);
  first.send("SWAP2BOARD");
  first.send("DONE");
  ASSERT_EQ(first.read_line(30000), "7,7 6,8 9,5");
  for (EngineProcess* e : {&first, &second}) e->send("INFO timeout_turn 150");
  second.send("SWAP2BOARD");
  for (const char* line : {"7,7", "6,8", "9,5"}) second.send(line);
  second.send("DONE");

  Referee referee(STANDARD);
  std::string outcome;
  for (const char* s : {"7,7", "6,8", "9,5"}) referee.play(s, outcome);

  const std::string answer = reply_of(second);
  EngineProcess* mover = &first;
  EngineProcess* other = &second;
  if (answer == "SWAP") {
    first.send("BEGIN");  // the first engine now plays white's fourth stone
  } else {
    ASSERT_FALSE(referee.play(answer, outcome));
    first.send("TURN " + answer);
  }
  for (int ply = 0; ply < 226; ++ply) {
    const std::string reply = reply_of(*mover);
    if (referee.play(reply, outcome)) break;
    other->send("TURN " + reply);
    std::swap(mover, other);
  }
  EXPECT_TRUE(outcome == "five" || outcome == "full board") << outcome;
  for (EngineProcess* e : {&first, &second}) {
    e->send("END");
    EXPECT_EQ(e->wait_exit(30000), 0);
  }
}

}  // namespace
