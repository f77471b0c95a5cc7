// Test helpers for boards: ASCII pictures and a consistency check that
// rebuilds the incremental fields of a board from its stones.
#pragma once

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

#include "board/board.h"

namespace testing_board {

inline Move cell(int row, int col) { return make_move(row, col); }

// Plays the stones of a picture: rows of 15 characters ('X' black, 'O'
// white, '.' empty; blanks are ignored), top row first. Stones are played
// alternately black and white in reading order, so the picture must hold
// as many black stones as white ones, or one more. Returns the cells in the
// order played.
// The black and the white stones of a picture in reading order.
inline void picture_stones(const std::vector<std::string>& rows, std::vector<Move>& blacks,
                           std::vector<Move>& whites) {
  for (int r = 0; r < int(rows.size()); ++r) {
    int c = 0;
    for (char ch : rows[r]) {
      if (ch == ' ') continue;
      if (ch == 'X') blacks.push_back(cell(r, c));
      if (ch == 'O') whites.push_back(cell(r, c));
      ++c;
    }
  }
}

inline std::vector<Move> picture_moves(const std::vector<std::string>& rows) {
  std::vector<Move> blacks, whites;
  picture_stones(rows, blacks, whites);
  std::vector<Move> order;
  for (size_t i = 0; i < std::max(blacks.size(), whites.size()); ++i) {
    if (i < blacks.size()) order.push_back(blacks[i]);
    if (i < whites.size()) order.push_back(whites[i]);
  }
  return order;
}

inline void play_all(Board& b, const std::vector<Move>& moves) {
  for (Move m : moves) b.do_move(m);
}

// The candidate list of every prefix of `stones`, built by the list rule
// from scratch.
inline std::vector<std::vector<Move>> scratch_movelists(const std::vector<Move>& stones) {
  std::vector<std::vector<Move>> lists(1);
  std::vector<char> occupied(GRID_CELLS, 0), listed(GRID_CELLS, 0);
  for (size_t i = 0; i < stones.size(); ++i) {
    const Move m = stones[i];
    occupied[m] = 1;
    std::vector<Move> list = lists.back();
    if (listed[m]) {
      *std::find(list.begin(), list.end(), m) = list.back();
      list.pop_back();
      listed[m] = 0;
    }
    for (int32_t o : N2) {
      const int c = m + o;
      if (is_on_board(c) && !occupied[c] && !listed[c]) {
        list.push_back(Move(c));
        listed[c] = 1;
      }
    }
    lists.push_back(std::move(list));
  }
  return lists;
}

// The cells of every line in position order (the tables must be built).
inline const std::vector<std::vector<Move>>& line_cells() {
  static const auto lc = [] {
    std::vector<std::vector<Move>> lc(LINE_COUNT);
    for (int line = 0; line < LINE_COUNT; ++line) lc[line].resize(line_length(line));
    for (int c = 0; c < GRID_CELLS; ++c)
      if (is_on_board(c))
        for (int d = 0; d < 4; ++d) lc[Board::indexOfTable[c][d]][Board::indexOnTable[c][d]] = Move(c);
    return lc;
  }();
  return lc;
}

// Checks cells, key, sides, line bits, intervals and the built candidate
// lists (of every ply, or only the top two with all_lists false) against a
// recomputation from the stones. Returns "" when all agree, else a
// description of the first difference.
inline std::string check_geometry(const Board& b, bool all_lists = true) {
  std::ostringstream err;
  const int n = b.move_count;
  if (n < 0 || n > 225) return "move_count out of range";
  std::vector<Move> stones(b.stones, b.stones + n);

  // Cells and key.
  std::vector<int> owner(GRID_CELLS, -1), order(GRID_CELLS, -1);
  uint64_t key = 0;
  for (int i = 0; i < n; ++i) {
    owner[stones[i]] = i % 2;
    order[stones[i]] = i;
    key ^= Zobrists[i % 2][stones[i]];
  }
  for (int c = 0; c < GRID_CELLS; ++c) {
    const Piece want = !is_on_board(c) ? OUTSIDE : owner[c] < 0 ? EMPTY : Piece(owner[c]);
    if (b.cells[c] != want) {
      err << "cell " << c << " holds " << b.cells[c] << ", expected " << want;
      return err.str();
    }
  }
  if (b.key != key) return "key differs from the XOR of the stones";
  if (b.side_to_move != Piece(n % 2) || b.opponent != Piece(1 - n % 2)) return "side fields wrong";

  // Line bits and intervals, per line.
  for (int line = 0; line < LINE_COUNT; ++line) {
    const int len = line_length(line);
    const std::vector<Move>& cells_of = line_cells()[line];
    for (int x = 0; x < 2; ++x) {
      uint32_t bits = 0;
      for (int p = 0; p < len; ++p)
        if (owner[cells_of[p]] == x) bits |= 1u << p;
      if (b.line_bits[x][line] != bits) {
        err << "line_bits[" << x << "][" << line << "] wrong";
        return err.str();
      }
      // A stone of the other side cuts X's segments once X's intervals have
      // taken it in: always, except for the last stone while its split is
      // still deferred.
      auto cuts = [&](int p, int before) {
        const Move c = cells_of[p];
        if (owner[c] != 1 - x || order[c] >= before) return false;
        if (order[c] == n - 1 && !b.interval_done[n]) return false;
        return true;
      };
      for (int p = 0; p < len; ++p) {
        const Move c = cells_of[p];
        // A stone of the other side keeps the span it was placed in.
        const int before = (owner[c] == 1 - x) ? order[c] : n;
        int s = p, e = p + 1;
        while (s > 0 && !cuts(s - 1, before)) --s;
        while (e < len && !cuts(e, before)) ++e;
        const Interval want{s, e};
        if (!(b.intervals[x][line][p] == want)) {
          err << "intervals[" << x << "][" << line << "][" << p << "] = {"
              << b.intervals[x][line][p].start << ", " << b.intervals[x][line][p].end
              << "}, expected {" << s << ", " << e << "}";
          return err.str();
        }
      }
    }
  }

  // Candidate lists of every built ply.
  const auto lists = scratch_movelists(stones);
  for (int k = all_lists ? 0 : std::max(0, n - 1); k <= n; ++k) {
    if (!b.movelist_done[k]) {
      if (k < n) {
        err << "movelist of ply " << k << " not built below the current ply";
        return err.str();
      }
      continue;
    }
    const MoveList& got = b.movelists[k];
    std::vector<Move> items(got.items, got.items + got.last);
    if (items != lists[k]) {
      err << "movelist of ply " << k << " differs";
      return err.str();
    }
    std::vector<char> in(GRID_CELLS, 0);
    for (Move m : items) in[m] = 1;
    for (int c = 0; c < GRID_CELLS; ++c) {
      if (got.contains(Move(c)) != bool(in[c])) {
        err << "membership set of ply " << k << " wrong at cell " << c;
        return err.str();
      }
    }
  }
  return "";
}

}  // namespace testing_board

#include <memory>

#include "board/patterns.h"
#include "search/thread.h"

namespace testing_board {

// Class list of a record as a vector.
inline std::vector<int> class_list(const uint32_t* record) {
  std::vector<int> out;
  uint32_t w = record[0];
  for (int g = 0; g < 4 && (w & 0xF) != 0xF; ++g, w >>= 4) out.push_back(int(w & 0xF));
  return out;
}

// Pattern counts (all classes but OPEN_THREE) and material of side x summed
// over every segment of the current position, from the stones alone.
inline void scratch_counts(const Board& b, Piece x, int counts[PATTERN_CLASSES], int& material) {
  static constexpr int weights[10] = {0, 0, 0, 364, 364, 99, 99, 29, 31, 8};
  std::fill(counts, counts + PATTERN_CLASSES, 0);
  material = 0;
  for (int line = 0; line < LINE_COUNT; ++line) {
    const int len = line_length(line);
    // Cells of the line in position order.
    std::vector<Piece> row(len);
    for (int p = 0; p < len; ++p) row[p] = b.cells[line_cells()[line][p]];
    for (int start = 0; start < len;) {
      if (row[start] == ~x) {
        ++start;
        continue;
      }
      int end = start;
      uint32_t mask = 0;
      while (end < len && row[end] != ~x) {
        if (row[end] == x) mask |= 1u << (end - start);
        ++end;
      }
      const int l = end - start;
      if (l >= 5 && mask) {
        for (int c : class_list(pattern_table(Threads.rule, x) + 16 * (mask + (1u << l) - 1))) {
          ++counts[c];
          material += weights[c];
        }
      }
      start = end;
    }
  }
}

// Compares the pattern data of b with a fresh board on which the standing
// stones are replayed, and with the from-scratch sums. new_threes is
// compared only when the last operation was a move (a take-back zeroes it).
inline std::string check_evaluation(const Board& b, bool after_move) {
  std::ostringstream err;
  const int n = b.move_count;
  auto fresh = std::make_unique<Board>();
  for (int i = 0; i < n; ++i) fresh->do_move(b.stones[i]);

  for (int k = 0; k <= n; ++k) {
    if (std::memcmp(b.pattern_counts[k], fresh->pattern_counts[k], sizeof(b.pattern_counts[k]))) {
      err << "pattern_counts of ply " << k << " differ from a replay";
      return err.str();
    }
    if (std::memcmp(b.material[k], fresh->material[k], sizeof(b.material[k]))) {
      err << "material of ply " << k << " differs from a replay";
      return err.str();
    }
    if (b.five_point[k] != fresh->five_point[k] && k > 0) {
      err << "five_point of ply " << k << " differs from a replay";
      return err.str();
    }
    const PackList& p = b.f3packs[k];
    const PackList& q = fresh->f3packs[k];
    if (!std::equal(p.begin(), p.end(), q.begin(), q.end())) {
      err << "packs of ply " << k << " differ from a replay";
      return err.str();
    }
  }
  if (std::memcmp(b.see, fresh->see, sizeof(b.see))) return "pattern words differ from a replay";
  if (std::memcmp(b.line_bits, fresh->line_bits, sizeof(b.line_bits))) return "line bits differ";
  if (after_move && (b.new_threes[0] != fresh->new_threes[0] || b.new_threes[1] != fresh->new_threes[1]))
    return "new_threes differ from a replay";
  if (after_move && std::memcmp(b.pattern_delta, fresh->pattern_delta, sizeof(b.pattern_delta)))
    return "pattern_delta differs from a replay";

  for (Piece x : {BLACK, WHITE}) {
    int counts[PATTERN_CLASSES], material;
    scratch_counts(b, x, counts, material);
    for (int c = 0; c < PATTERN_CLASSES; ++c)
      if (c != OPEN_THREE && counts[c] != b.pattern_counts[n][x][c]) {
        err << "side " << x << " class " << c << ": count " << b.pattern_counts[n][x][c]
            << ", segments give " << counts[c];
        return err.str();
      }
    if (material != b.material[n][x]) {
      err << "side " << x << ": material " << b.material[n][x] << ", segments give " << material;
      return err.str();
    }
    int packs = 0;
    for (const F3Pack& pack : b.f3packs[n]) packs += pack.piece == x;
    if (packs != b.pattern_counts[n][x][OPEN_THREE]) return "open-three count is not the pack count";
  }
  return "";
}

}  // namespace testing_board

namespace testing_board {

// Far cells used to balance the stone counts of a picture (rows 12 to 14,
// which pictures leave free): spaced so that they form no three or four.
inline const std::vector<Move>& filler_cells(Piece side) {
  static const std::vector<Move> black = {cell(14, 0), cell(14, 6), cell(14, 12), cell(12, 3),
                                          cell(12, 9), cell(13, 14), cell(13, 1), cell(12, 14)};
  static const std::vector<Move> white = {cell(12, 0), cell(12, 6), cell(12, 12), cell(14, 3),
                                          cell(14, 9), cell(13, 5), cell(13, 11), cell(14, 14)};
  return side == BLACK ? black : white;
}

// Plays a picture on a reset board. Missing rows and columns are empty.
// When the picture holds more stones of one side than alternation allows,
// filler stones of the other side are played between them. `last` stones, when given, are
// played after the picture, in order, alternating from the side to move.
inline void setup(Board& b, const std::vector<std::string>& rows, const std::vector<Move>& last = {}) {
  std::vector<Move> blacks, whites;
  picture_stones(rows, blacks, whites);
  // After the picture black moves when the counts are equal.
  size_t fill = 0;
  while (blacks.size() > whites.size() + 1) whites.push_back(filler_cells(WHITE).at(fill++));
  fill = 0;
  while (whites.size() > blacks.size()) blacks.push_back(filler_cells(BLACK).at(fill++));
  b.reset();
  for (size_t i = 0; i < blacks.size(); ++i) {
    b.do_move(blacks[i]);
    if (i < whites.size()) b.do_move(whites[i]);
  }
  for (Move m : last) b.do_move(m);
}

// Sets the process-wide rule for the lifetime of the object.
class RuleScope {
 public:
  explicit RuleScope(Rule r) : saved_(Threads.rule) { Threads.rule = r; }
  ~RuleScope() { Threads.rule = saved_; }
  RuleScope(const RuleScope&) = delete;
  RuleScope& operator=(const RuleScope&) = delete;

 private:
  Rule saved_;
};

}  // namespace testing_board
