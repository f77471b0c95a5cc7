#include "board/board.h"

#include <algorithm>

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
  std::memset(pattern_delta, 0, sizeof(pattern_delta));
  std::memset(see_saved, 0, sizeof(see_saved));
  std::memset(five_point, 0, sizeof(five_point));
  new_threes[0] = new_threes[1] = 0;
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

void Board::do_move(Move m) {
  const int n = move_count;

  // Deferred split: the side to move's segments take in the previous stone.
  if (n > 0 && !interval_done[n]) {
    side_to_move = ~side_to_move;
    opponent = ~opponent;
    update_interval(stones[n - 1]);
    side_to_move = ~side_to_move;
    opponent = ~opponent;
  }
  interval_done[n] = true;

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
// Incremental evaluation (line patterns, packs, result test). The pattern
// words are saved and the stone's line bits set here so that do_move and
// undo_move stay exact inverses; the table lookups follow.

template <Operation OP>
void Board::line_update(Piece, Move, Direction, Interval) {}
template void Board::line_update<APPLY>(Piece, Move, Direction, Interval);
template void Board::line_update<RETRACT>(Piece, Move, Direction, Interval);

void Board::update_material_see(Move m) {
  const int n = move_count;
  const Piece s = side_to_move;
  for (int x = 0; x < 2; ++x)
    for (int d = 0; d < 4; ++d)
      std::memcpy(see_saved[n - 1][x][d], see[x][indexOfTable[m][d]], sizeof(see_saved[0][0][0]));
  for (int d = 0; d < 4; ++d) line_bits[s][indexOfTable[m][d]] |= 1u << indexOnTable[m][d];
}

void Board::F3Packs_update() {}

int Board::check_wld(int&) const { return NO_RESULT; }

bool Board::is_foul(Move) { return false; }
