// Alpha-beta search, continuous-four search and iterative deepening.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "board/types.h"

constexpr int MAX_DEPTH = 120;  // deepest child depth and ply limit

// Moves a node searches before move-count pruning, by quiet flag and depth.
extern int32_t FutilityMoveCount[2][MAX_DEPTH + 1];
// Late-move reductions by node type, depth and move number.
extern int8_t Reduction[2][MAX_DEPTH + 1][225];

void search_init();

// Decisive scores are stored relative to the storing node.
constexpr Score score_to_tt(Score v, int ply) {
  return v > SCORE_WIN_BOUND ? Score(v + ply) : v < -SCORE_WIN_BOUND ? Score(v - ply) : v;
}
constexpr Score score_from_tt(Score v, int ply) {
  return v > SCORE_WIN_BOUND ? Score(v - ply) : v < -SCORE_WIN_BOUND ? Score(v + ply) : v;
}

// Pruning tests of a node before its moves, on the static evaluation.
constexpr bool razors(Score eval, Depth depth, Score alpha) { return depth <= 4 && Score(eval + 45 * depth) <= alpha; }
constexpr bool futile(Score eval, Depth depth, Score beta) {
  return depth <= 6 && Score(eval - 45 * depth) >= beta && eval <= SCORE_WIN_BOUND - 1;
}
// Move-count pruning: whether the k-th move (limit from FutilityMoveCount)
// ends the move loop. Near the root and in verification searches moves
// with an ordering value of 12 or more are still searched.
constexpr bool count_prunes(int k, int limit, bool verifying, int ply, Score value) {
  return k > limit && (!(verifying || ply <= 1) || value <= 11);
}

// The first depth from d on that the search thread of this index searches
// (the main thread, index 0, searches every depth).
int skip_depth(size_t index, int d);

// Whether an iteration result replaces the pool's remembered best result:
// only a deeper one, and a decisive remembered score only by a decisive one.
constexpr bool replaces_best(Depth depth, Score score, Depth rem_depth, Score rem_score) {
  const bool rem_decisive = rem_score > SCORE_WIN_BOUND || rem_score < -SCORE_WIN_BOUND;
  const bool decisive = score > SCORE_WIN_BOUND || score < -SCORE_WIN_BOUND;
  return depth > rem_depth && (!rem_decisive || decisive);
}

// The main thread's budget after an iteration: back to the maximum when the
// best move changed, 3 percent less from depth 7 on while it holds, within
// [min, max].
int64_t next_turn_time(bool best_move_changed, int depth, int64_t turn_time, int64_t min, int64_t max);

struct RootExtMove;
// The search information line of a result, without its line end; the
// time part and the speed part each take their own reading of the clock.
std::string info_line(const RootExtMove& r, int ply_max, uint64_t nodes, int64_t elapsed, int64_t elapsed_again,
                      bool with_pv);

// Node counts as written in the information line: 9999, 10k, 10m, ...
std::string node_units(uint64_t n);

// A cell as the information line writes it: "h8" for 7,7.
std::string cell_name(Move m);
