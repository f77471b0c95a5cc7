/*
 * Reads the manager's commands word by word and drives the search threads, the transposition table
 * and the board through them. Each command word first stops any running search; then one branch
 * parses that command's arguments through a CommandReader, which turns a malformed token into an
 * empty result. read_digits and read_signed serve both the stream reader and parse_stone_line.
 */
#include "protocol/protocol.h"

#include <algorithm>
#include <cctype>
#include <iostream>
#include <limits>
#include <sstream>
#include <thread>
#include <vector>

#include "board/types.h"
#include "search/misc.h"
#include "search/search.h"
#include "search/thread.h"
#include "search/tt.h"

namespace {

bool is_space(int c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

// Digits of a decimal number; nothing when there are none or the value
// does not fit in 64 bits.
template <typename Next, typename Peek>
std::optional<uint64_t> read_digits(Peek peek, Next next) {
  uint64_t v = 0;
  bool any = false, overflow = false;
  // Every digit is consumed even after overflow, so a too-long number such as twenty nines is
  // dropped whole and the reader stops on the character after it.
  while (peek() >= '0' && peek() <= '9') {
    const uint64_t digit = uint64_t(next() - '0');
    // v * 10 + digit fits exactly when v is at most (max - digit) / 10, so the test runs before
    // the multiply could wrap.
    if (v > (std::numeric_limits<uint64_t>::max() - digit) / 10) overflow = true;
    v = v * 10 + digit;
    any = true;
  }
  if (!any || overflow) return std::nullopt;
  return v;
}

template <typename Next, typename Peek>
std::optional<int64_t> read_signed(Peek peek, Next next, int64_t lo, int64_t hi) {
  bool negative = false;
  // Only a minus sign makes the value negative; a lone sign with no digit after it fails with the
  // sign already consumed.
  if (peek() == '+' || peek() == '-') negative = next() == '-';
  const auto digits = read_digits(peek, next);
  if (!digits) return std::nullopt;
  // Magnitudes beyond the signed range fail before the bounds are applied.
  if (*digits > uint64_t(std::numeric_limits<int64_t>::max()) + (negative ? 1 : 0)) return std::nullopt;
  // For the magnitude 2^63, allowed only with a minus sign, 0 - digits wraps to the same bits and
  // becomes the lowest int64 value.
  const int64_t v = negative ? int64_t(0 - *digits) : int64_t(*digits);
  if (v < lo || v > hi) return std::nullopt;
  return v;
}

// Holds the output lock across the line and its flush, so lines written under the same lock never
// interleave.
void reply(const std::string& line) { std::cout << OUTPUT_LOCK << line << std::endl << OUTPUT_UNLOCK; }

constexpr int64_t INT32_LO = std::numeric_limits<int32_t>::min();
constexpr int64_t INT32_HI = std::numeric_limits<int32_t>::max();
constexpr int64_t INT64_LO = std::numeric_limits<int64_t>::min();
constexpr int64_t INT64_HI = std::numeric_limits<int64_t>::max();

bool on_board(int64_t x, int64_t y) { return x >= 0 && x <= 14 && y >= 0 && y <= 14; }

// A think is started only on a position that is still open.
void think_unless_over() {
  if (Threads.game_over())
    reply("ERROR game is over");
  else
    Threads.think_and_move();
}

// Reads position-block lines until DONE. Returns the number of stones
// placed, or nothing when a line was refused (the rest of the block then
// arrives as words of its own and is dropped).
std::optional<int> read_block(CommandReader& in) {
  int stones = 0;
  // Each stone line is one word such as 7,8,1, and DONE ends the block in any letter case.
  while (const auto w = in.word()) {
    const std::string line = upper_case(*w);
    if (line == "DONE") return stones;
    const auto stone = parse_stone_line(line);
    // An off-board or occupied cell is refused like a malformed line; stones placed before it stay
    // on the board.
    if (!stone || !on_board(stone->x, stone->y) || !Threads.is_empty(make_move(int(stone->x), int(stone->y)))) {
      reply("ERROR invalid move");
      return std::nullopt;
    }
    Threads.do_move(make_move(int(stone->x), int(stone->y)));
    ++stones;
  }
  return std::nullopt;  // end of input inside the block
}

void cmd_info(CommandReader& in) {
  const auto key_word = in.word();
  if (!key_word) return;
  const std::string key = upper_case(*key_word);
  const auto bad_value = [&] {
    in.skip_word();
    reply("ERROR invalid value for " + key);
  };

  // An unknown key leaves its value to be read next as a command word, which matches no branch of
  // the loop and is dropped.
  if (key == "HASH_SIZE") {
    const auto kb = in.unsigned_number();
    if (!kb) return bad_value();
    // The shift divides by 1024, rounding down: 2047 gives 1, and any value below 1024 gives 0.
    TT.resize(*kb >> 10);
  } else if (key == "RULE") {
    const auto rule = in.number(INT32_LO, INT32_HI);
    if (!rule) return bad_value();
    Threads.set_rule(Rule(*rule));
  } else if (key == "THREAD_NUM") {
    const auto n = in.number(INT32_LO, INT32_HI);
    if (!n) return bad_value();
    // 0 or a negative count gives 1, and 100 gives 32 on a machine with 8 hardware threads.
    Threads.set(size_t(std::clamp<int64_t>(*n, 1, max_thread_count())));
  } else if (key == "TIME_LEFT" || key == "TIMEOUT_MATCH" || key == "TIMEOUT_TURN") {
    // The conditional selects which of the three fields is assigned; any 64-bit value, negatives
    // included, is stored as given.
    const auto ms = in.number(INT64_LO, INT64_HI);
    if (!ms) return bad_value();
    (key == "TIME_LEFT" ? Threads.time_left : key == "TIMEOUT_MATCH" ? Threads.timeout_match : Threads.timeout_turn) = *ms;
  }
}

void cmd_turn(CommandReader& in) {
  const auto x = in.number(INT32_LO, INT32_HI);
  // The separator is any single non-space character, so 7,8 and 7x8 both parse, and each step runs
  // only when the one before it succeeded.
  const auto sep = x ? in.character() : std::nullopt;
  const auto y = sep ? in.number(INT32_LO, INT32_HI) : std::nullopt;
  if (!y) {
    in.skip_word();
    reply("ERROR invalid move");
    return;
  }
  // The position is checked before the game state, so a bad move is reported as invalid even after
  // the game has ended.
  if (!on_board(*x, *y) || !Threads.is_empty(make_move(int(*x), int(*y)))) {
    reply("ERROR invalid move");
    return;
  }
  if (Threads.game_over()) {
    reply("ERROR game is over");
    return;
  }
  Threads.do_move(make_move(int(*x), int(*y)));
  // The move just played may itself end the game, so the state is checked again before thinking.
  think_unless_over();
}

void cmd_swap2board(CommandReader& in) {
  Threads.reset();
  TT.resize(1024);
  Threads.set(14);
  Threads.set_rule(STANDARD);
  Threads.swap2_mode = true;
  const auto stones = read_block(in);
  if (!stones) return;
  // With stones given the engine answers that position; swap_allowed is cleared again when the
  // position is already decided.
  if (*stones > 0) {
    Threads.swap_allowed = true;
    if (Threads.game_over()) {
      Threads.swap_allowed = false;
      reply("ERROR game is over");
      return;
    }
    Threads.think_and_move();
  } else {
    // An empty block means the engine opens: it places three fixed stones and announces them as
    // row,column pairs.
    for (Move m : {make_move(7, 7), make_move(6, 8), make_move(9, 5)}) Threads.do_move(m);
    reply("7,7 6,8 9,5");
  }
}

void cmd_show_forbid() {
  if (Threads.rule != RENJU) return;
  std::ostringstream line;
  line << "FORBID ";
  // Scans every cell of the padded grid and lists each cell that is both empty and foul.
  for (int c = 0; c < GRID_CELLS; ++c) {
    const Move m = Move(c);
    if (!Threads.is_empty(m) || !Threads.is_foul(m)) continue;
    const int x = move_row(m), y = move_col(m);
    // Each cell is written as two row digits and two column digits, so row 7, column 10 gives
    // 0710; the list ends with a dot.
    line << char('0' + x / 10) << char('0' + x % 10) << char('0' + y / 10) << char('0' + y % 10);
  }
  line << ".";
  reply(line.str());
}

void start_up() {
  search_init();
  Threads.set(1);
  TT.resize(256);
  reply(std::string("MESSAGE ") + ENGINE_NAME + " " + ENGINE_VERSION + " by " + ENGINE_AUTHOR);
}

void stop_thinking() {
  Threads.stop.store(true, std::memory_order_relaxed);
  for (Thread* th : Threads.threads) th->wait_for_search_finished();
}

}  // namespace

int64_t max_thread_count() {
  // hardware_concurrency may report 0, which leaves 32; a machine with 64 hardware threads allows
  // 64.
  return std::max<int64_t>(32, int64_t(std::thread::hardware_concurrency()));
}

void CommandReader::skip_space() {
  while (is_space(in_.peek())) in_.get();
}

std::optional<std::string> CommandReader::word() {
  skip_space();
  std::string w;
  for (int c = in_.peek(); c != EOF && !is_space(c); c = in_.peek()) w.push_back(char(in_.get()));
  // After skipping white space the next character is either the end of input or part of a word, so
  // an empty result means end of input.
  if (w.empty()) return std::nullopt;
  return w;
}

void CommandReader::skip_word() {
  // Leading white space is not skipped, so when the reader already sits on white space nothing is
  // dropped.
  for (int c = in_.peek(); c != EOF && !is_space(c); c = in_.peek()) in_.get();
}

std::optional<char> CommandReader::character() {
  skip_space();
  const int c = in_.peek();
  if (c == EOF) return std::nullopt;
  return char(in_.get());
}

std::optional<int64_t> CommandReader::number(int64_t lo, int64_t hi) {
  skip_space();
  return read_signed([&] { return in_.peek(); }, [&] { return in_.get(); }, lo, hi);
}

std::optional<uint64_t> CommandReader::unsigned_number() {
  skip_space();
  // A minus sign fails here without being consumed, and skip_word drops it afterwards.
  if (in_.peek() == '+') in_.get();
  return read_digits([&] { return in_.peek(); }, [&] { return in_.get(); });
}

std::optional<StoneLine> parse_stone_line(std::string_view text) {
  size_t i = 0;
  const auto peek = [&] { return i < text.size() ? int(text[i]) : EOF; };
  const auto next = [&] { return int(text[i++]); };
  const auto x = read_signed(peek, next, INT32_LO, INT32_HI);
  // Input that ends right after x has no separator and fails.
  if (!x || i >= text.size()) return std::nullopt;
  ++i;  // the separator, whatever it is
  const auto y = read_signed(peek, next, INT32_LO, INT32_HI);
  if (!y) return std::nullopt;
  return StoneLine{*x, *y};
}

std::string upper_case(std::string s) {
  for (char& c : s)
    if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
  return s;
}

void loop() { loop(std::cin); }

void loop(std::istream& input) {
  CommandReader in(input);
  start_up();

  for (;;) {
    const auto w = in.word();
    // Every word, and the end of input too, first waits for all threads to stop, so a search
    // started by the previous command runs until the next word arrives.
    stop_thinking();
    if (!w) return;  // end of input: as after END
    const std::string cmd = upper_case(*w);

    if (cmd == "ABOUT") {
      reply(std::string("name=\"") + ENGINE_NAME + "\", version=\"" + ENGINE_VERSION + "\", author=\"" +
            ENGINE_AUTHOR + "\", country=\"" + ENGINE_COUNTRY + "\"");
    } else if (cmd == "BEGIN") {
      think_unless_over();
    } else if (cmd == "BOARD" || cmd == "YXBOARD") {
      Threads.reset();
      // BOARD thinks only after a complete block; YXBOARD sets up the position and gives no reply.
      if (read_block(in) && cmd == "BOARD") think_unless_over();
    } else if (cmd == "SWAP2BOARD") {
      cmd_swap2board(in);
    } else if (cmd == "END") {
      return;
    } else if (cmd == "INFO") {
      cmd_info(in);
    } else if (cmd == "RECTSTART") {
      reply("ERROR unsupported size");
    } else if (cmd == "RESTART") {
      Threads.reset();
      reply("OK");
    } else if (cmd == "START") {
      const auto size = in.number(INT32_LO, INT32_HI);
      // When the size is not a number, the rest of its token is dropped; any size but 15 is
      // refused without a reset.
      if (!size) in.skip_word();
      if (size && *size == BOARD_SIZE) {
        Threads.reset();
        reply("OK");
      } else {
        reply("ERROR unsupported size");
      }
    } else if (cmd == "TAKEBACK") {
      if (Threads.stone_count() == 0) {
        reply("ERROR no stone to take back");
      } else {
        Threads.undo_move();
        reply("OK");
      }
    } else if (cmd == "TURN") {
      cmd_turn(in);
    } else if (cmd == "YXHASHCLEAR") {
      TT.clear();
      Threads.clear_history();
    } else if (cmd == "YXSHOWFORBID") {
      cmd_show_forbid();
    } else if (cmd == "YXSHOWINFO") {
      Threads.show_info = true;
      std::cout << OUTPUT_LOCK << "MESSAGE INFO MAX_HASH_SIZE 24\nMESSAGE INFO MAX_THREAD_NUM 32" << std::endl
                << OUTPUT_UNLOCK;
    }
  }
}
