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
inline std::vector<Move> picture_moves(const std::vector<std::string>& rows) {
  std::vector<Move> blacks, whites;
  for (int r = 0; r < int(rows.size()); ++r) {
    int c = 0;
    for (char ch : rows[r]) {
      if (ch == ' ') continue;
      if (ch == 'X') blacks.push_back(cell(r, c));
      if (ch == 'O') whites.push_back(cell(r, c));
      ++c;
    }
  }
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
  static const auto line_cells = [] {
    std::vector<std::vector<Move>> lc(LINE_COUNT);
    for (int line = 0; line < LINE_COUNT; ++line) lc[line].resize(line_length(line));
    for (int c = 0; c < GRID_CELLS; ++c)
      if (is_on_board(c))
        for (int d = 0; d < 4; ++d) lc[Board::indexOfTable[c][d]][Board::indexOnTable[c][d]] = Move(c);
    return lc;
  }();
  for (int line = 0; line < LINE_COUNT; ++line) {
    const int len = line_length(line);
    const std::vector<Move>& cells_of = line_cells[line];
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
