// The position: padded grid, stones, Zobrist key, free segments per side and
// line, per-ply candidate lists, and the incremental line-pattern data.
#pragma once

#include <cstdint>
#include <cstring>
#include <mutex>
#include <ostream>

#include "board/types.h"

class Board;

// Cells at distance 1 and 2 along the four lines, in the order the
// candidate-list update visits them.
constexpr int32_t N2[16] = {-66, -64, -62, -33, -32, -31, -2, -1, 1, 2, 31, 32, 33, 62, 64, 66};

// Zobrist keys per side and cell; only on-board cells are used.
extern uint64_t Zobrists[2][GRID_CELLS];

// Half-open span of positions [start, end) on one line.
struct Interval {
  int32_t start;
  int32_t end;
  bool operator==(const Interval&) const = default;
};

// The candidate list of one ply: empty cells within distance 2 of a stone
// along a line, in list order, with a membership set.
struct MoveList {
  Move items[MAX_PLIES];
  int32_t last;           // number of items; items[last] is one past the end
  uint64_t in_list[16];   // bit c % 64 of word c / 64 set when c is listed

  void clear() {
    last = 0;
    std::memset(in_list, 0, sizeof(in_list));
  }
  bool contains(Move c) const { return (in_list[c >> 6] >> (c & 63)) & 1; }
  const Move* begin() const { return items; }
  const Move* end() const { return items + last; }
  int size() const { return last; }
};

// One side's open three on one line, followed from stone to stone.
struct F3Pack {
  Piece piece;             // whose three
  Move move;               // centre of the nine-cell window
  Direction direction;     // the three's line direction
  Move open_four_cells[2]; // first two window cells that make an open four
  Move defence_cells[3];   // first three window cells that destroy the three
  int32_t line;            // line id of the three's line
  int32_t count;           // updates in which the pack was found live

  template <Rule R>
  void update(const Board& board);
  bool operator==(const F3Pack&) const = default;
};
static_assert(sizeof(F3Pack) == 32, "F3Pack is a packed 32-byte record");

// The live packs of one ply. At most one pack per side and line, and only
// lines of 5 or more cells (72 of them) can hold an open three, so 144
// entries always suffice; fixed storage keeps do_move free of allocation.
class PackList {
 public:
  static constexpr int CAPACITY = 144;

  int size() const { return count_; }
  bool empty() const { return count_ == 0; }
  F3Pack& operator[](int i) { return packs_[i]; }
  const F3Pack& operator[](int i) const { return packs_[i]; }
  F3Pack* begin() { return packs_; }
  F3Pack* end() { return packs_ + count_; }
  const F3Pack* begin() const { return packs_; }
  const F3Pack* end() const { return packs_ + count_; }
  void clear() { count_ = 0; }
  void push_back(const F3Pack& p) { packs_[count_++] = p; }
  // Removes entry i; later entries move one place forward in order.
  void erase(int i) {
    std::memmove(packs_ + i, packs_ + i + 1, sizeof(F3Pack) * (count_ - i - 1));
    --count_;
  }
  void copy_from(const PackList& other) {
    count_ = other.count_;
    std::memcpy(packs_, other.packs_, sizeof(F3Pack) * count_);
  }

 private:
  int32_t count_ = 0;
  F3Pack packs_[CAPACITY];
};

class Board {
 public:
  Board();
  Board(const Board&) = delete;
  Board& operator=(const Board& other);

  void reset();
  void do_move(Move m);
  void undo_move();
  void update_movelist(Move m);
  void update_interval(Move m);
  void restore_interval(Move m);
  void restore_see(Move m);
  void complete_interval_split();

  // Incremental evaluation of the four lines through a new stone.
  void update_material_see(Move m);
  template <Operation OP>
  void line_update(Piece x, Move m, Direction d, Interval span);
  void F3Packs_update();

  // Result of the position and its distance in plies (see board.cpp).
  int check_wld(int& dist) const;
  // Whether a black stone on the empty cell m is forbidden under Renju.
  bool is_foul(Move m);

  uint64_t key_after(Move m) const { return key ^ Zobrists[side_to_move][m]; }

  static void table_init();

  // Line id and position of every on-board cell per direction.
  static int32_t indexOfTable[GRID_CELLS][4];
  static int32_t indexOnTable[GRID_CELLS][4];
  // Weight of a 14-bit create/destroy code cut from a pattern word.
  static int16_t seeTable[16384];
  // Guard of the static tables: built once by the first board.
  static std::mutex table_mutex;
  static bool tables_ready;

  // Fields, in the order of the position record. Per-ply arrays are
  // indexed by the number of stones.
  int32_t move_count;
  Piece side_to_move;
  Piece opponent;
  uint64_t key;
  Move stones[MAX_PLIES];
  Piece cells[GRID_CELLS];
  int16_t pattern_delta[2][PATTERN_CLASSES];
  int16_t pattern_counts[MAX_PLIES][2][PATTERN_CLASSES];
  int16_t material[MAX_PLIES][2];
  uint32_t see_saved[MAX_PLIES][2][4][15];
  uint32_t see[2][LINE_COUNT][15];
  uint32_t line_bits[2][LINE_COUNT];
  Interval intervals[2][LINE_COUNT][15];
  MoveList movelists[MAX_PLIES];
  PackList f3packs[MAX_PLIES];
  Move five_point[MAX_PLIES];
  bool interval_done[MAX_PLIES];
  bool movelist_done[MAX_PLIES];
  int32_t new_threes[2];
};

// Length of a line (1 to 15) from its id (0 to 87).
int line_length(int line);

// Pattern word of side x at empty cell c in direction d.
inline uint32_t see_word(const Board& b, Piece x, Move c, int d) {
  return b.see[x][Board::indexOfTable[c][d]][Board::indexOnTable[c][d]];
}

// The board picture: "MESSAGE <n> move(s) " and the stones in order.
std::ostream& operator<<(std::ostream& os, const Board& board);
