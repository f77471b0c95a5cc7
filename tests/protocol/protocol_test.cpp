// Protocol sessions driven through the real engine binary over pipes.
#include <gtest/gtest.h>

#include <random>
#include <set>

#include "common/engine_process.h"

namespace {

// The engine writes this line first on every start; SetUp and the Startup tests compare it whole,
// so the two must change together.
const std::string kBanner = "MESSAGE Kestrane 0.4.18 by Merrowthane";
const std::string kAbout = R"(name="Kestrane", version="0.4.18", author="Merrowthane", country="China")";

// Accepts only "x,y" with one or two digits on each side; it ignores the board size, so tests that
// need bounds check them after parsing.
bool is_move(const std::string& line) { return parse_move_reply(line).has_value(); }

// An engine that has written its banner, with a short time per move.
class Session : public ::testing::Test {
 protected:
  // The banner gets 30 s because startup may include allocating the tables; the ASSERT stops the
  // test before any command is sent if the banner never comes.
  void SetUp() override {
    ASSERT_EQ(engine.read_line(30000), kBanner);
    // A 300 ms think keeps each TURN or BEGIN short; INFO lines get no reply, so nothing is read
    // here.
    engine.send("INFO timeout_turn 300");
  }
  // Sends a command and expects exactly these lines (and nothing else
  // within a short quiet period).
  void expect_lines(const std::string& command, const std::vector<std::string>& lines) {
    engine.send(command);
    for (const auto& want : lines) EXPECT_EQ(engine.read_line(), want) << command;
    // drain only returns after a 300 ms gap with no line, so an extra reply fails the test, but a
    // line that arrives after that gap is not caught.
    EXPECT_TRUE(engine.drain().empty()) << command;
  }
  // With an empty list, only the drain check is left: any output within the quiet period fails.
  void expect_silence(const std::string& command) { expect_lines(command, {}); }
  // The move reply to a think-starting command.
  std::string think(const std::string& command) {
    engine.send(command);
    // read_reply skips the MESSAGE lines of a running search. On a timeout, value_or gives an
    // empty string, which is_move rejects, so the caller's check fails as well.
    auto reply = engine.read_reply(20000);
    EXPECT_TRUE(reply.has_value()) << command;
    return reply.value_or("");
  }
  EngineProcess engine;
};

TEST(Startup, EndFirstPrintsOnlyTheBanner) {
  EngineProcess e;
  // END is sent before the banner is read. The banner must still come, then no line for 2 s, then
  // status 0.
  e.send("END");
  EXPECT_EQ(e.read_line(30000), kBanner);
  EXPECT_EQ(e.read_line(2000), std::nullopt);
  EXPECT_EQ(e.wait_exit(), 0);
}

TEST(Startup, EndOfInputWithoutEndExitsZero) {
  EngineProcess e;
  e.send("ABOUT");
  // Closing the pipe after ABOUT means the engine must answer the queued command, then treat end
  // of input as a normal exit with status 0.
  e.close_input();
  EXPECT_EQ(e.read_line(30000), kBanner);
  EXPECT_EQ(e.read_line(), kAbout);
  EXPECT_EQ(e.wait_exit(), 0);
}

TEST(Startup, TableThatCannotBeAllocatedExitsOne) {
  EngineProcess e;
  EXPECT_EQ(e.read_line(30000), kBanner);
  // 2^50 KB is 2^40 MB: far beyond any machine.
  e.send("INFO HASH_SIZE 1125899906842624");
  // No END is sent: the failed allocation alone must end the process, with status 1.
  EXPECT_EQ(e.read_line(), "MESSAGE failed to allocate 1099511627776mb for transposition table");
  EXPECT_EQ(e.wait_exit(), 1);
}

TEST_F(Session, IdentificationAndLimits) {
  expect_lines("ABOUT", {kAbout});
  expect_lines("YXSHOWINFO", {"MESSAGE INFO MAX_HASH_SIZE 24", "MESSAGE INFO MAX_THREAD_NUM 32"});
  // An unknown word gets no reply at all, not an ERROR line.
  expect_silence("HELLO");
  engine.send("END");
  EXPECT_EQ(engine.wait_exit(), 0);
}

TEST_F(Session, ShowInfoAddsRealtimeAndPrincipalVariation) {
  expect_lines("START 15", {"OK"});
  expect_silence("YXHASHCLEAR");
  expect_lines("YXSHOWINFO", {"MESSAGE INFO MAX_HASH_SIZE 24", "MESSAGE INFO MAX_THREAD_NUM 32"});
  engine.send("TURN 7,7");
  // This uses the same test as read_reply but keeps the MESSAGE lines so they can be checked
  // below.
  const auto lines = engine.read_until([](const std::string& l) { return l.rfind("MESSAGE", 0) != 0; }, 20000);
  ASSERT_TRUE(lines.has_value());
  EXPECT_TRUE(is_move(lines->back())) << lines->back();
  bool realtime = false, pv = false;
  for (const auto& l : *lines) {
    // "MESSAGE REALTIME BEST " is 22 characters (7 + 1 + 8 + 1 + 4 + 1), so substr(22) is the move
    // that follows it.
    realtime |= l.rfind("MESSAGE REALTIME BEST ", 0) == 0 && is_move(l.substr(22));
    pv |= l.rfind("MESSAGE dep ", 0) == 0 && l.find(" pv ") != std::string::npos;
  }
  EXPECT_TRUE(realtime);
  EXPECT_TRUE(pv);
}

TEST_F(Session, StartRestartAndSizes) {
  expect_lines("START 15", {"OK"});
  expect_lines("RESTART", {"OK"});
  EXPECT_TRUE(is_move(think("TURN 7,7")));
  // The refused size must leave the game as it was, which the TAKEBACK below shows.
  expect_lines("START 20", {"ERROR unsupported size"});
  // The position is unchanged: there are stones to take back.
  expect_lines("TAKEBACK 7,7", {"OK"});
  expect_lines("RECTSTART 20,20", {"ERROR unsupported size"});
  expect_lines("START 15", {"OK"});
  // A valid START 15 empties the board even at the same size.
  expect_lines("TAKEBACK", {"ERROR no stone to take back"});
  expect_lines("start abc", {"ERROR unsupported size"});
  // A number too large for any integer gets the same answer as text that is not a number.
  expect_lines("START 99999999999999999999", {"ERROR unsupported size"});
  expect_lines("ABOUT", {kAbout});
}

TEST_F(Session, BeginOnEmptyBoardPlaysTheCentre) {
  expect_lines("START 15", {"OK"});
  EXPECT_EQ(think("BEGIN"), "7,7");
}

TEST_F(Session, TurnRepliesWithALegalMoveInAnyCase) {
  // Lower-case commands are accepted.
  expect_lines("start 15", {"OK"});
  const std::string reply = think("turn 7,7");
  ASSERT_TRUE(is_move(reply)) << reply;
  // 7,7 is the opponent's stone, so a legal reply cannot be there.
  EXPECT_NE(reply, "7,7");
  const auto [x, y] = *parse_move_reply(reply);
  EXPECT_TRUE(x >= 0 && x < 15 && y >= 0 && y < 15);
  // Played on the engine's boards: both cells are now taken.
  expect_lines("TURN 7,7", {"ERROR invalid move"});
  expect_lines("TURN " + reply, {"ERROR invalid move"});
}

TEST_F(Session, OffBoardAndBadTurns) {
  expect_lines("START 15", {"OK"});
  // These cover each way a coordinate can fail: above 14, negative, not a digit in either place,
  // and too large for an integer.
  for (const char* bad : {"TURN 0,32", "TURN -1,5", "TURN 15,0", "TURN x,y", "TURN 7,q", "TURN 99999999999,1"})
    expect_lines(bad, {"ERROR invalid move"});
  // The two corner cells, 14,14 and 0,0, are accepted.
  EXPECT_TRUE(is_move(think("TURN 14,14")));
  EXPECT_TRUE(is_move(think("TURN 0,0")));
}

TEST_F(Session, InfoOnThreeLinesAndUnknownKeys) {
  expect_lines("START 15", {"OK"});
  // One command split over three lines sets timeout_turn to 200 without a reply, so words are read
  // across line ends.
  engine.send("INFO");
  engine.send("TIMEOUT_TURN");
  engine.send("200");
  expect_silence("INFO max_memory 83886080");
  expect_silence("INFO game_type 1");
  expect_silence("INFO folder C:\\temp");
  // A known key with a bad value gets an error naming the key in upper case.
  expect_lines("INFO timeout_turn abc", {"ERROR invalid value for TIMEOUT_TURN"});
  expect_lines("INFO hash_size -5", {"ERROR invalid value for HASH_SIZE"});
  EXPECT_TRUE(is_move(think("TURN 7,7")));
}

TEST_F(Session, WordDuringThinkEndsIt) {
  // A 10-minute limit means the think only ends when input interrupts it.
  engine.send("INFO timeout_turn 600000");
  expect_lines("START 15", {"OK"});
  engine.send("BOARD");
  for (const char* line : {"7,7,1", "7,8,2", "8,8,1", "6,6,2", "9,9,1", "8,7,2"}) engine.send(line);
  engine.send("DONE");
  // With no move due for minutes, only a few information lines may appear in 500 ms.
  EXPECT_TRUE(engine.drain(500).size() <= 3);  // at most information lines
  // HELLO arrives during the think; the move must follow, and HELLO itself adds nothing.
  engine.send("HELLO");
  const auto reply = engine.read_reply(10000);
  ASSERT_TRUE(reply.has_value());
  EXPECT_TRUE(is_move(*reply)) << *reply;
  EXPECT_TRUE(engine.drain().empty());
  expect_lines("ABOUT", {kAbout});
}

TEST_F(Session, EndDuringThinkWritesTheMoveThenExits) {
  engine.send("INFO timeout_turn 600000");
  expect_lines("START 15", {"OK"});
  engine.send("TURN 7,7");
  engine.drain(300);
  engine.send("END");
  const auto reply = engine.read_reply(10000);
  ASSERT_TRUE(reply.has_value());
  EXPECT_TRUE(is_move(*reply));
  EXPECT_EQ(engine.wait_exit(), 0);
}

TEST_F(Session, EndOfInputDuringThinkWritesTheMove) {
  engine.send("INFO timeout_turn 600000");
  expect_lines("START 15", {"OK"});
  engine.send("TURN 7,7");
  engine.drain(300);
  engine.close_input();
  const auto reply = engine.read_reply(10000);
  ASSERT_TRUE(reply.has_value());
  EXPECT_TRUE(is_move(*reply));
  EXPECT_EQ(engine.wait_exit(), 0);
}

TEST_F(Session, TakebackRemovesTheLastStone) {
  expect_lines("START 15", {"OK"});
  expect_lines("YXBOARD", {});
  engine.send("7,7,1");
  engine.send("8,8,2");
  expect_silence("DONE");
  // With a two-stone position, removing 8,8 instead of the named 7,7 leaves 7,7 taken.
  expect_lines("TAKEBACK 7,7", {"OK"});  // the last stone, whatever is named
  EXPECT_TRUE(is_move(think("TURN 8,8")));
}

TEST_F(Session, BoardBlockWithAnOffBoardLine) {
  expect_lines("START 15", {"OK"});
  engine.send("BOARD");
  engine.send("7,7,1");
  engine.send("15,0,2");
  // The error comes at once for the bad line, before DONE.
  EXPECT_EQ(engine.read_line(), "ERROR invalid move");
  engine.send("8,8,1");
  expect_silence("DONE");  // the rest of the block is dropped word by word
  // One stone stands, at 7,7.
  expect_lines("TURN 7,7", {"ERROR invalid move"});
  EXPECT_TRUE(is_move(think("TURN 8,8")));
}

TEST_F(Session, BlockLineForms) {
  expect_lines("START 15", {"OK"});
  engine.send("YXBOARD");
  engine.send("7,7");         // no owner
  engine.send("8,8,2,9,junk");  // text after the owner is ignored
  expect_silence("done");
  expect_lines("TURN 7,7", {"ERROR invalid move"});
  expect_lines("TURN 8,8", {"ERROR invalid move"});
  // An occupied cell in a block is refused like an off-board line.
  engine.send("YXBOARD");
  engine.send("7,7,1");
  engine.send("7,7,2");
  // The second 7,7 is refused at once. Only the first stays, so one TAKEBACK succeeds and the next
  // finds nothing.
  EXPECT_EQ(engine.read_line(), "ERROR invalid move");
  expect_silence("DONE");
  expect_lines("TAKEBACK", {"OK"});
  expect_lines("TAKEBACK", {"ERROR no stone to take back"});
}

TEST_F(Session, YxboardThenBeginThinksForBlack) {
  expect_lines("START 15", {"OK"});
  engine.send("YXBOARD");
  engine.send("7,7,1");
  engine.send("7,8,2");
  expect_silence("DONE");
  // After one stone each, BEGIN must still give a move on a free cell.
  const std::string reply = think("BEGIN");
  ASSERT_TRUE(is_move(reply));
  EXPECT_NE(reply, "7,7");
  EXPECT_NE(reply, "7,8");
}

// No START is sent, yet the empty block must give the centre. The command and DONE go as one
// write: send adds only the final CR LF.
TEST_F(Session, EmptyBoardBlockThinksOnTheEmptyBoard) { EXPECT_EQ(think("BOARD\r\nDONE"), "7,7"); }

TEST_F(Session, OccupiedTurnIsRefused) {
  expect_lines("START 15", {"OK"});
  EXPECT_TRUE(is_move(think("TURN 7,7")));
  expect_lines("TURN 7,7", {"ERROR invalid move"});
}

TEST_F(Session, FinishedGamesGetNoThink) {
  expect_lines("START 15", {"OK"});
  engine.send("YXBOARD");
  for (const char* line : {"7,3,1", "0,0,2", "7,4,1", "0,2,2", "7,5,1", "0,4,2", "7,6,1", "0,6,2", "7,7,1"})
    engine.send(line);
  expect_silence("DONE");
  expect_lines("BEGIN", {"ERROR game is over"});
  expect_lines("TURN 3,3", {"ERROR game is over"});
  engine.send("BOARD");
  for (const char* line : {"7,3,1", "0,0,2", "7,4,1", "0,2,2", "7,5,1", "0,4,2", "7,6,1", "0,6,2", "7,7,1"})
    engine.send(line);
  engine.send("DONE");
  // A BOARD block starts a think at DONE, so the refusal comes there.
  EXPECT_EQ(engine.read_line(), "ERROR game is over");
  // A TURN that completes the opponent's five is played, then refused.
  expect_lines("START 15", {"OK"});
  engine.send("YXBOARD");
  for (const char* line : {"0,0,1", "7,3,2", "0,2,1", "7,4,2", "0,4,1", "7,5,2", "0,6,1", "7,6,2", "0,8,1"})
    engine.send(line);
  expect_silence("DONE");
  expect_lines("TURN 7,7", {"ERROR game is over"});
  // TAKEBACK removes the 7,7 that the TURN played, leaving white's four 7,3 to 7,6 open at 7,2 and
  // 7,7.
  expect_lines("TAKEBACK", {"OK"});
  // Open again: black must block white's four at one of its ends.
  const std::string reply = think("BEGIN");
  EXPECT_TRUE(reply == "7,7" || reply == "7,2") << reply;
}

// A Renju game that ended with black's forbidden stone; the next game in the
// same process is played again.
TEST_F(Session, NewGameAfterARenjuFoulIsPlayed) {
  expect_lines("START 15", {"OK"});
  // RULE 4 is the Renju setting used by the next tests; it gets no reply.
  expect_silence("INFO RULE 4");
  const auto foul_game = [&] {
    engine.send("BOARD");
    // Black's 7,6 makes two open threes, on row 7 and on column 6.
    for (const char* line : {"7,4,1", "0,0,2", "7,5,1", "0,2,2", "5,6,1", "0,4,2", "6,6,1", "0,6,2", "7,6,1"})
      engine.send(line);
    engine.send("DONE");
    EXPECT_EQ(engine.read_line(), "ERROR game is over");
  };
  // Each call is followed by a different way to begin again: RESTART, START, a new BOARD block,
  // and START with TURN. Each must be played.
  foul_game();
  expect_lines("RESTART", {"OK"});
  EXPECT_EQ(think("BEGIN"), "7,7");
  foul_game();
  expect_lines("START 15", {"OK"});
  EXPECT_EQ(think("BEGIN"), "7,7");
  foul_game();
  EXPECT_EQ(think("BOARD\r\nDONE"), "7,7");
  foul_game();
  expect_lines("START 15", {"OK"});
  EXPECT_TRUE(is_move(think("TURN 7,7")));
}

// A position is over under Renju for a black overline anywhere, but for a
// double three only when the stone that made it is the last one played.
TEST_F(Session, RenjuPositionEndsOnAnOverlineOrTheLastStonesFoul) {
  expect_silence("INFO RULE 4");
  expect_lines("START 15", {"OK"});
  const auto position = [&](const std::vector<const char*>& lines) {
    engine.send("BOARD");
    for (const char* line : lines) engine.send(line);
    engine.send("DONE");
    return engine.read_reply(20000).value_or("");
  };
  // Black's 7,6 makes two open threes, then white and black play on.
  EXPECT_TRUE(is_move(position({"7,4,1", "0,0,2", "7,5,1", "0,2,2", "5,6,1", "0,4,2", "6,6,1", "0,6,2", "7,6,1",
                                "14,14,2", "3,3,1", "14,0,2"})));
  // Black's 7,3 makes six on row 7, then white and black play on.
  EXPECT_EQ(position({"7,0,1", "0,0,2", "7,1,1", "0,3,2", "7,2,1", "0,6,2", "7,4,1", "0,9,2", "7,5,1", "0,12,2",
                      "7,3,1", "14,0,2", "3,3,1", "14,14,2"}),
            "ERROR game is over");
}

TEST_F(Session, Swap2Opening) {
  // An empty SWAP2BOARD block is answered with three opening stones on one line. The TURNs below
  // show that all three are on the board.
  expect_lines("SWAP2BOARD\r\nDONE", {"7,7 6,8 9,5"});
  expect_lines("TURN 7,7", {"ERROR invalid move"});
  expect_lines("TURN 6,8", {"ERROR invalid move"});
  expect_lines("TURN 9,5", {"ERROR invalid move"});
}

TEST_F(Session, Swap2WithStonesAnswersSwapOrAMoveAndThePicture) {
  engine.send("INFO timeout_turn 300");
  engine.send("SWAP2BOARD");
  for (const char* line : {"7,7", "6,8", "9,5"}) engine.send(line);
  engine.send("DONE");
  const auto reply = engine.read_reply(30000);
  ASSERT_TRUE(reply.has_value());
  // With three stones, the answer is either SWAP or a fourth move. The next line lists the stones,
  // with a count of 3 or 4 to match.
  EXPECT_TRUE(*reply == "SWAP" || is_move(*reply)) << *reply;
  const auto picture = engine.read_line();
  ASSERT_TRUE(picture.has_value());
  if (*reply == "SWAP")
    EXPECT_EQ(*picture, "MESSAGE 3 moves h8 i9 f6 ");
  else
    EXPECT_EQ(picture->rfind("MESSAGE 4 moves h8 i9 f6 ", 0), 0u) << *picture;
}

TEST_F(Session, ThreadCountChangesEmptyTheBoard) {
  expect_lines("START 15", {"OK"});
  expect_lines("YXBOARD\r\n7,7,1\r\nDONE", {});
  // A thread count equal to the current one keeps the position, so the stone can still be taken
  // back.
  expect_silence("INFO THREAD_NUM 1");  // the same count: nothing changes
  expect_lines("TAKEBACK", {"OK"});
  expect_lines("YXBOARD\r\n7,7,1\r\nDONE", {});
  // Four threads is a change, which empties the board. The bad counts after it get no reply.
  expect_silence("INFO THREAD_NUM 4");
  expect_lines("TAKEBACK", {"ERROR no stone to take back"});
  for (const char* n : {"0", "-5", "100000"}) expect_silence(std::string("INFO THREAD_NUM ") + n);
  EXPECT_TRUE(is_move(think("TURN 7,7")));
}

TEST_F(Session, HashSizes) {
  // Valid hash sizes are set without a reply, and play goes on normally afterwards.
  expect_silence("INFO HASH_SIZE 1000");
  expect_silence("INFO HASH_SIZE 2048");
  expect_lines("START 15", {"OK"});
  EXPECT_TRUE(is_move(think("TURN 7,7")));
}

TEST_F(Session, ForbiddenPointList) {
  // Under the default rule, YXSHOWFORBID writes nothing, not even an empty list.
  expect_silence("YXSHOWFORBID");  // rule 0: nothing at all
  expect_silence("INFO RULE 4");
  expect_lines("START 15", {"OK"});
  // An empty list is just "FORBID" and the final dot.
  expect_lines("YXSHOWFORBID", {"FORBID ."});
  // Black's overline point at 0,3 and a double-three point at 7,7.
  expect_lines("YXBOARD", {});
  // Lines without an owner alternate, so the left-hand cells are black's and the right-hand ones
  // white's.
  for (const char* line : {"0,0", "14,14", "0,1", "14,12", "0,2", "14,10", "0,4", "14,8", "0,5", "14,6", "6,7",
                           "12,14", "7,6", "12,12", "7,8", "12,10", "8,7", "12,8"})
    engine.send(line);
  expect_silence("DONE");
  // Each point is written as two two-digit numbers, so 0,3 and 7,7 give 00030707 before the dot.
  expect_lines("YXSHOWFORBID", {"FORBID 00030707."});
}

// Black's 7,7 turns the four on row 7 (five cell 7,3) into the four 7,4 to
// 7,7 and makes an open four on column 7: a double four.
TEST_F(Session, ForbiddenPointListHasADoubleFourOnAFourThatMoves) {
  expect_silence("INFO RULE 4");
  expect_lines("START 15", {"OK"});
  engine.send("YXBOARD");
  for (const char* line : {"7,2", "0,0", "7,4", "0,2", "7,5", "0,4", "7,6", "0,6", "4,7", "0,8", "5,7", "0,10",
                           "6,7", "0,12"})
    engine.send(line);
  expect_silence("DONE");
  // 7,7 alone is listed; 7,3 is not, although it would make a five.
  expect_lines("YXSHOWFORBID", {"FORBID 0707."});
}

TEST(Garbage, RandomInputNeverBreaksTheEngine) {
  EngineProcess e;
  ASSERT_EQ(e.read_line(30000), kBanner);
  e.send("INFO TIMEOUT_TURN 50");
  const std::vector<std::string> words = {
      "TURN", "BOARD", "YXBOARD", "DONE", "BEGIN", "TAKEBACK", "START", "RESTART", "INFO", "RULE",
      "THREAD_NUM", "TIMEOUT_TURN", "TIME_LEFT", "YXSHOWFORBID", "YXHASHCLEAR", "RECTSTART", "ABOUT",
      "7,7", "15,15", "-1,-1", "3,4,1", "x", ",", ",,,", "99999999999999999999", "-0", "1", "4", "2",
      "14,14,2", "abc", "\t", "TURN7,7", "0,0", "6,6,1", "info", "done", "\x01\x02", "7.7", "+3,+4"};
  // The fixed seed gives the same 3000 words on every run, so a failure can be repeated.
  std::mt19937 rng(42);
  std::string text;
  for (int i = 0; i < 3000; ++i) {
    text += words[rng() % words.size()];
    // About one word in five ends a line; the others are separated by blanks.
    text += (rng() % 5 == 0) ? "\r\n" : " ";
    // Every 100 words, the text is written and the output drained for 20 ms, so neither pipe fills
    // and blocks the other side.
    if (i % 100 == 99) {
      e.send_raw(text);
      text.clear();
      e.drain(20);
    }
  }
  e.send_raw(text + "\r\n");
  e.send("ABOUT");
  // Up to 60 s is allowed for the ABOUT line, and any lines before it, such as errors or moves,
  // are accepted.
  const auto lines = e.read_until([](const std::string& l) { return l == kAbout; }, 60000);
  ASSERT_TRUE(lines.has_value()) << "no ABOUT reply after garbage";
  e.send("END");
  // The engine must still exit with status 0 after all the garbage.
  EXPECT_EQ(e.wait_exit(30000), 0);
}

}  // namespace
