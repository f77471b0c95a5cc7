#include "board/board.h"

#include <algorithm>

#include "board/patterns.h"
#include "search/thread.h"

uint64_t Zobrists[2][GRID_CELLS];
int32_t Board::indexOfTable[GRID_CELLS][4];
int32_t Board::indexOnTable[GRID_CELLS][4];
int16_t Board::seeTable[16384];
std::mutex Board::table_mutex;
bool Board::tables_ready = false;

int line_length(int line) {
  if (line < 30) return 15;           // rows and columns
  if (line <= 44) return 45 - line;   // diagonals from row 0
  if (line <= 58) return 59 - line;   // diagonals from column 0
  if (line <= 73) return line - 58;   // anti-diagonals from row 0
  return 88 - line;                   // anti-diagonals from column 14
}

void Board::table_init() {
  for (int cell = 0; cell < GRID_CELLS; ++cell) {
    if (!is_on_board(cell)) continue;
    const int x = move_row(Move(cell)), y = move_col(Move(cell));
    for (int d = 0; d < 4; ++d) {
      int line = 0, pos = 0;
      switch (d) {
        case DIR_ROW: line = x; pos = y; break;
        case DIR_ANTI: line = 59 + x + y; pos = std::min(x, 14 - y); break;
        case DIR_COL: line = 15 + y; pos = x; break;
        case DIR_DIAG: line = y >= x ? 30 + (y - x) : 44 + (x - y); pos = std::min(x, y); break;
      }
      indexOfTable[cell][d] = line;
      indexOnTable[cell][d] = pos;
    }
  }

  // Code bits 0..6: creates FOUR..CLOSED_ONE; bits 7..13: destroys them.
  static constexpr int16_t created[7] = {2048, 2048, 256, 256, 16, 16, 1};
  static constexpr int16_t destroyed[7] = {0, 0, -256, -256, -16, -16, -1};
  std::fill(std::begin(seeTable), std::end(seeTable), int16_t(0));
  for (int code = 0; code < 16384; ++code) {
    int sum = 0;
    for (int b = 0; b < 7; ++b) {
      if (code & (1 << b)) sum += created[b];
      if (code & (1 << (b + 7))) sum += destroyed[b];
    }
    seeTable[code] = int16_t(sum);
  }

  // xorshift64* from a fixed seed: black's 1024 keys, then white's.
  uint64_t state = 1070372;
  for (int side = 0; side < 2; ++side)
    for (int cell = 0; cell < GRID_CELLS; ++cell) {
      state ^= state >> 12;
      state ^= state << 25;
      state ^= state >> 27;
      Zobrists[side][cell] = state * 0x2545F4914F6CDD1DULL;
    }

  tables_ready = true;
}

Board::Board() {
  for (auto& list : movelists) list.clear();
  for (auto& packs : f3packs) packs.clear();
  // Fields that reset() leaves alone get a defined value once.
  std::memset(stones, 0, sizeof(stones));
  std::memset(see_saved, 0, sizeof(see_saved));
  std::memset(five_point, 0, sizeof(five_point));
  {
    std::lock_guard<std::mutex> lock(table_mutex);
    if (!tables_ready) table_init();
  }
  reset();
}

void Board::reset() {
  move_count = 0;
  side_to_move = BLACK;
  opponent = WHITE;
  key = 0;

  std::memset(pattern_counts, 0, sizeof(pattern_counts));
  std::memset(material, 0, sizeof(material));
  // The result test reads the last stone's change of the counts; on an
  // empty board there is none, whatever ended the previous game.
  std::memset(pattern_delta, 0, sizeof(pattern_delta));
  new_threes[0] = new_threes[1] = 0;
  std::memset(see, 0, sizeof(see));
  std::memset(line_bits, 0, sizeof(line_bits));
  std::memset(interval_done, 0, sizeof(interval_done));
  std::memset(movelist_done, 0, sizeof(movelist_done));

  movelists[0].clear();

  for (int c = 0; c < GRID_CELLS; ++c) cells[c] = is_on_board(c) ? EMPTY : OUTSIDE;

  for (int c = 0; c < GRID_CELLS; ++c) {
    if (!is_on_board(c)) continue;
    for (int d = 0; d < 4; ++d) {
      const int line = indexOfTable[c][d], pos = indexOnTable[c][d];
      intervals[BLACK][line][pos] = intervals[WHITE][line][pos] = {0, line_length(line)};
    }
  }

  // Pattern words of the empty board.
  static constexpr Direction order[4] = {DIR_COL, DIR_DIAG, DIR_ROW, DIR_ANTI};
  for (Piece x : {BLACK, WHITE})
    for (Direction d : order)
      for (int c = 0; c < GRID_CELLS; ++c) {
        if (!is_on_board(c)) continue;
        const Move m = Move(c);
        line_update<APPLY>(x, m, d, intervals[x][indexOfTable[m][d]][indexOnTable[m][d]]);
      }

  interval_done[0] = movelist_done[0] = true;
}

Board& Board::operator=(const Board& other) {
  if (this == &other) return *this;
  reset();
  for (int i = 0; i < other.move_count; ++i) do_move(other.stones[i]);
  return *this;
}

// The deferred split of the current ply: the side to move's segments take
// in the previous stone, which belongs to the other side.
void Board::complete_interval_split() {
  const int n = move_count;
  if (n > 0 && !interval_done[n]) {
    side_to_move = ~side_to_move;
    opponent = ~opponent;
    update_interval(stones[n - 1]);
    side_to_move = ~side_to_move;
    opponent = ~opponent;
  }
  interval_done[n] = true;
}

void Board::do_move(Move m) {
  const int n = move_count;
  complete_interval_split();

  if (n > 0 && !movelist_done[n]) {
    update_movelist(stones[n - 1]);
    movelist_done[n] = true;
  }

  cells[m] = side_to_move;
  move_count = n + 1;
  stones[n] = m;

  update_material_see(m);

  key ^= Zobrists[side_to_move][m];
  side_to_move = ~side_to_move;
  opponent = ~opponent;

  interval_done[n + 1] = false;
  movelist_done[n + 1] = false;
}

void Board::undo_move() {
  const int n = move_count;
  move_count = n - 1;
  side_to_move = ~side_to_move;
  opponent = ~opponent;

  const Move m = stones[n - 1];
  cells[m] = EMPTY;

  restore_see(m);

  for (int d = 0; d < 4; ++d)
    line_bits[side_to_move][indexOfTable[m][d]] &= ~(1u << indexOnTable[m][d]);

  if (interval_done[n]) restore_interval(m);

  std::memset(pattern_delta, 0, sizeof(pattern_delta));
  key ^= Zobrists[side_to_move][m];
  new_threes[0] = new_threes[1] = 0;
}

void Board::update_interval(Move m) {
  const Piece x = opponent;
  for (int d = 0; d < 4; ++d) {
    const int line = indexOfTable[m][d], p = indexOnTable[m][d];
    Interval* iv = intervals[x][line];
    const Interval span = iv[p];
    for (int j = span.start; j < p; ++j) iv[j].end = p;
    for (int j = p + 1; j < span.end; ++j) iv[j].start = p + 1;
  }
}

void Board::restore_interval(Move m) {
  const Piece x = opponent;
  for (int d = 0; d < 4; ++d) {
    const int line = indexOfTable[m][d], p = indexOnTable[m][d];
    Interval* iv = intervals[x][line];
    const Interval span = iv[p];
    for (int j = span.start; j < span.end; ++j) iv[j] = span;
  }
}

void Board::restore_see(Move m) {
  for (int side = 0; side < 2; ++side)
    for (int d = 0; d < 4; ++d)
      std::memcpy(see[side][indexOfTable[m][d]], see_saved[move_count][side][d],
                  sizeof(see_saved[0][0][0]));
}

void Board::update_movelist(Move m) {
  const int n = move_count;
  MoveList& list = movelists[n];
  const MoveList& prev = movelists[n - 1];
  std::memcpy(list.items, prev.items, sizeof(Move) * prev.last);
  list.last = prev.last;
  std::memcpy(list.in_list, prev.in_list, sizeof(list.in_list));

  if (list.contains(m)) {
    Move* it = std::find(list.items, list.items + list.last, m);
    *it = list.items[--list.last];
    list.in_list[m >> 6] &= ~(1ULL << (m & 63));
  }

  for (int32_t o : N2) {
    const Move c = Move(m + o);
    if (cells[c] == EMPTY && !list.contains(c)) {
      list.items[list.last++] = c;
      list.in_list[c >> 6] |= 1ULL << (c & 63);
    }
  }
}

std::ostream& operator<<(std::ostream& os, const Board& board) {
  os << "MESSAGE " << board.move_count << (board.move_count >= 2 ? " moves " : " move ");
  for (int i = 0; i < board.move_count; ++i) {
    const Move m = board.stones[i];
    if (m == MOVE_NONE)
      os << "NONE";
    else
      os << char('a' + move_col(m)) << (15 - move_row(m));
    os << ' ';
  }
  return os;
}

// ---------------------------------------------------------------------------
// Incremental evaluation: every stone re-evaluates the segments of both
// sides on its four lines through the pattern tables.

namespace {

// Material weight of each pattern class.
constexpr int16_t ScoreHelper[16] = {0, 0, 0, 364, 364, 99, 99, 29, 31, 8, 0, 0, 0, 0, 0, 0};

}  // namespace

template <Operation OP>
void Board::line_update(Piece x, Move m, Direction d, Interval span) {
  const int line = indexOfTable[m][d];
  const int len = span.end - span.start;
  const int n = move_count;

  if (len <= 4) {
    if constexpr (OP == APPLY)
      for (int i = span.start; i < span.end; ++i) see[x][line][i] = 0;
    return;
  }

  const uint32_t mask = (line_bits[x][line] >> span.start) & ((1u << len) - 1);
  if (OP == RETRACT && mask == 0) return;

  const uint32_t* record = pattern_table(Threads.rule, x) + PATTERN_WORDS * (mask + (1u << len) - 1);

  // The class list: up to three 4-bit classes, ended by 0xF.
  bool has_open_three = false;
  uint32_t classes = record[0];
  for (int g = 0; g < 4 && (classes & 0xF) != 0xF; ++g, classes >>= 4) {
    const int c = classes & 0xF;
    if constexpr (OP == APPLY) {
      material[n][x] += ScoreHelper[c];
      ++pattern_delta[x][c];
      has_open_three |= c == OPEN_THREE;
    } else {
      material[n][x] -= ScoreHelper[c];
      --pattern_delta[x][c];
    }
  }

  if constexpr (OP == APPLY) {
    const int p = indexOnTable[m][d];
    for (int i = span.start; i < span.end; ++i) {
      const uint32_t w = record[i - span.start + 1];
      see[x][line][i] = w;
      if (w & WORD_FOUR_POINT) five_point[n] = Move(m + (i - p) * D[d]);
    }

    if (has_open_three) {
      PackList& packs = f3packs[n];
      for (const F3Pack& pack : packs)
        if (pack.piece == x && pack.line == line) return;
      packs.push_back(F3Pack{x, m, d, {0, 0}, {0, 0, 0}, line, 0});
    }
  }
}

template void Board::line_update<APPLY>(Piece, Move, Direction, Interval);
template void Board::line_update<RETRACT>(Piece, Move, Direction, Interval);

void Board::update_material_see(Move m) {
  const int n = move_count;
  const Piece s = side_to_move, o = opponent;

  std::memset(pattern_delta, 0, sizeof(pattern_delta));
  new_threes[0] = new_threes[1] = 0;

  std::memcpy(pattern_counts[n], pattern_counts[n - 1], sizeof(pattern_counts[n]));
  material[n][0] = material[n - 1][0];
  material[n][1] = material[n - 1][1];
  f3packs[n].copy_from(f3packs[n - 1]);
  five_point[n] = five_point[n - 1];

  int line[4], pos[4];
  for (int d = 0; d < 4; ++d) {
    line[d] = indexOfTable[m][d];
    pos[d] = indexOnTable[m][d];
  }

  for (int x = 0; x < 2; ++x)
    for (int d = 0; d < 4; ++d)
      std::memcpy(see_saved[n - 1][x][d], see[x][line[d]], sizeof(see_saved[0][0][0]));

  for (Piece x : {BLACK, WHITE})
    for (int d = 0; d < 4; ++d)
      line_update<RETRACT>(x, m, Direction(d), intervals[x][line[d]][pos[d]]);

  for (int d = 0; d < 4; ++d) line_bits[s][line[d]] |= 1u << pos[d];

  for (int d = 0; d < 4; ++d) {
    const Interval cut = intervals[o][line[d]][pos[d]];
    line_update<APPLY>(s, m, Direction(d), intervals[s][line[d]][pos[d]]);
    line_update<APPLY>(o, m, Direction(d), Interval{cut.start, pos[d]});
    line_update<APPLY>(o, m, Direction(d), Interval{pos[d] + 1, cut.end});
  }

  for (int x = 0; x < 2; ++x)
    for (int c = 0; c < PATTERN_CLASSES; ++c)
      pattern_counts[n][x][c] = int16_t(pattern_counts[n][x][c] + pattern_delta[x][c]);

  F3Packs_update();
}

// ---------------------------------------------------------------------------
// Free-three packs: an open three is live while its nine-cell window holds
// a cell where its side makes an open four and a cell where the other side
// destroys it.

template <Rule R>
void F3Pack::update(const Board& board) {
  open_four_cells[0] = open_four_cells[1] = 0;
  defence_cells[0] = defence_cells[1] = defence_cells[2] = 0;
  int fours = 0, defences = 0;
  const int step = D[direction];

  for (int k = -4; k <= 4; ++k) {
    const Move c = Move(move + k * step);
    if (board.cells[c] != EMPTY) continue;
    uint32_t w[4];
    for (int d = 0; d < 4; ++d) w[d] = see_word(board, piece, c, d);

    bool open_four;
    if constexpr (R == RENJU) {
      // Black's open four must be a move black may play: no overline, one
      // open four only, no further four, at most one open three besides.
      int overlines = 0, open_fours = 0, plain_fours = 0, threes = 0;
      for (uint32_t word : w) {
        overlines += (word & WORD_OVERLINE) != 0;
        open_fours += (word & WORD_OPEN_FOUR) != 0;
        plain_fours += (word & WORD_FOUR) != 0;
        threes += (word & WORD_OPEN_THREE) != 0;
      }
      open_four = overlines == 0 && open_fours == 1 && plain_fours == 0 && threes <= 1;
    } else {
      open_four = ((w[0] | w[1] | w[2] | w[3]) & WORD_OPEN_FOUR) != 0;
    }

    if (fours < 2 && open_four) open_four_cells[fours++] = c;
    if (defences < 3 && ((w[0] | w[1] | w[2] | w[3]) & WORD_DEFENCE)) defence_cells[defences++] = c;
  }
}

template void F3Pack::update<FREESTYLE>(const Board&);
template void F3Pack::update<RENJU>(const Board&);

void Board::F3Packs_update() {
  const int n = move_count;
  int16_t threes[2] = {0, 0};
  const bool renju = Threads.rule == RENJU;
  PackList& packs = f3packs[n];

  for (int i = 0; i < packs.size();) {
    F3Pack& pack = packs[i];
    if (renju && pack.piece == BLACK)
      pack.update<RENJU>(*this);
    else
      pack.update<FREESTYLE>(*this);
    if (pack.open_four_cells[0] && pack.defence_cells[0]) {
      ++threes[pack.piece];
      if (pack.count <= 0) ++new_threes[pack.piece];
      ++pack.count;
      ++i;
    } else {
      packs.erase(i);
    }
  }

  for (int x = 0; x < 2; ++x) {
    pattern_counts[n][x][OPEN_THREE] = threes[x];
    pattern_delta[x][OPEN_THREE] = int16_t(threes[x] - pattern_counts[n - 1][x][OPEN_THREE]);
  }
}

// ---------------------------------------------------------------------------
// Game result and Renju forbidden points.

namespace {

// Black's overline, double four or double three made by the last stone.
inline bool black_foul(const Board& b) {
  return b.pattern_counts[b.move_count][BLACK][OVERLINE] > 0 ||
         int(b.pattern_delta[BLACK][OPEN_FOUR]) + int(b.pattern_delta[BLACK][FOUR]) > 1 ||
         b.new_threes[BLACK] > 1;
}

// Stones of x next to cell c going by step, c itself not counted.
inline int run_from(const Board& b, int c, int step, Piece x) {
  int n = 0;
  while (b.cells[c + (n + 1) * step] == x) ++n;
  return n;
}

// Whether the stone on m is part of a run of exactly five of its colour.
inline bool makes_exact_five(const Board& b, Move m) {
  const Piece x = b.cells[m];
  for (int d = 0; d < 4; ++d)
    if (1 + run_from(b, m, D[d], x) + run_from(b, m, -D[d], x) == 5) return true;
  return false;
}

// Fours of the stone on m: four stones of one of its lines, m among them,
// that one more stone turns into exactly five. The two five cells of an
// open four make one four; two fours on one line count twice.
inline int fours_through(const Board& b, Move m) {
  const Piece x = b.cells[m];
  int fours = 0;
  for (int d = 0; d < 4; ++d) {
    // A five cell can only be the first cell past either end of m's run.
    const int step = D[d];
    const int before = run_from(b, m, -step, x), after = run_from(b, m, step, x);
    const int run = 1 + before + after;
    const int low_end = m - (before + 1) * step, high_end = m + (after + 1) * step;
    const bool low = b.cells[low_end] == EMPTY && run + 1 + run_from(b, low_end, -step, x) == 5;
    const bool high = b.cells[high_end] == EMPTY && run + 1 + run_from(b, high_end, step, x) == 5;
    // Both ends of a run of four make fives with the same four stones.
    fours += int(low) + int(high) - int(low && high && run == 4);
  }
  return fours;
}

}  // namespace

int Board::check_wld(int& dist) const {
  const int n = move_count;
  const int16_t(&c)[2][PATTERN_CLASSES] = pattern_counts[n];
  const Piece s = side_to_move, o = opponent;

  if (c[BLACK][FIVE] > 0) return dist = 0, BLACK;
  if (c[WHITE][FIVE] > 0) return dist = 0, WHITE;
  if (n > 224) return dist = 0, DRAW;
  if (Threads.rule == RENJU && black_foul(*this)) return dist = 0, WHITE;
  if (c[s][OPEN_FOUR] > 0 || c[s][FOUR] > 0) return dist = 1, s;
  if (c[o][OPEN_FOUR] > 0 || c[o][FOUR] > 1) return dist = 2, o;
  if (c[s][OPEN_THREE] > 0 && c[o][FOUR] == 0) return dist = 3, s;
  return NO_RESULT;
}

bool Board::is_foul(Move m) {
  // The trial leaves the last stone's change of the counts as it found it.
  int16_t saved_delta[2][PATTERN_CLASSES];
  std::memcpy(saved_delta, pattern_delta, sizeof(saved_delta));
  const int32_t saved_threes[2] = {new_threes[0], new_threes[1]};

  const bool swapped = side_to_move == WHITE;
  if (swapped) {
    // Finish white's pending split at black's last stone, as the next move
    // would, then let black move.
    complete_interval_split();
    side_to_move = BLACK;
    opponent = WHITE;
  }

  do_move(m);
  // A stone that makes a five wins and is never forbidden. The change of
  // the four counts misses a four that the stone turns into another four on
  // the same line, so its fours are also counted on the stones.
  const bool foul = Threads.rule == RENJU && !makes_exact_five(*this, m) &&
                    (black_foul(*this) || fours_through(*this, m) >= 2);
  undo_move();

  if (swapped) {
    side_to_move = WHITE;
    opponent = BLACK;
  }
  std::memcpy(pattern_delta, saved_delta, sizeof(saved_delta));
  new_threes[0] = saved_threes[0];
  new_threes[1] = saved_threes[1];
  return foul;
}
