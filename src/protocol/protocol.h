// The command loop: reads the manager's commands from standard input and
// turns them into calls on the thread pool and the transposition table.
#pragma once

#include <cstdint>
#include <istream>
#include <optional>
#include <string>
#include <string_view>

// Product identity, shared by the start-up banner and the ABOUT line.
constexpr const char* ENGINE_NAME = "Kestrane";
constexpr const char* ENGINE_VERSION = "0.4.18";
constexpr const char* ENGINE_AUTHOR = "Merrowthane";
constexpr const char* ENGINE_COUNTRY = "China";

// Largest thread count that THREAD_NUM may ask for on this machine: the
// announced 32, or the number of hardware threads when that is larger.
int64_t max_thread_count();

// Reads the input word by word and, inside commands, number by number.
// Every failed read consumes the rest of its word, so the next read starts
// at the next word and a bad token can never stall the loop.
class CommandReader {
 public:
  explicit CommandReader(std::istream& in) : in_(in) {}

  // The next whitespace-separated word; nothing at the end of the input.
  std::optional<std::string> word();
  // A signed decimal number after optional white space, within [lo, hi].
  std::optional<int64_t> number(int64_t lo, int64_t hi);
  // An unsigned decimal number after optional white space.
  std::optional<uint64_t> unsigned_number();
  // One character that is not white space, after optional white space.
  std::optional<char> character();
  // Drops what is left of the current word.
  void skip_word();

 private:
  void skip_space();
  std::istream& in_;
};

// A stone line of a position block, "x,y,owner", read from its own text:
// row and column are required, the owner and anything after it are not.
struct StoneLine {
  int64_t x, y;
};
std::optional<StoneLine> parse_stone_line(std::string_view text);

// Upper-cases the letters a to z; every other character stays.
std::string upper_case(std::string s);

// Runs start-up, then the command cycle until END or the end of the input.
void loop();
void loop(std::istream& in);
