/*
 * Runs iterative-deepening alpha-beta on each thread, with a continuous-four search at the leaves
 * and a shared transposition table. search_init must fill the reduction and move-count tables
 * first. Thread::search deepens from root_depth, with helpers skipping depths by their slot, and
 * records each finished iteration in root_moves as a candidate for the best thread.
 * MainThread::search answers trivial positions directly; otherwise it starts the helpers and
 * searches itself, then waits for them and plays or prints the chosen move. Threads.stop, set on
 * time or when any thread finishes, ends every search.
 */
#include "search/search.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <sstream>

#include "search/misc.h"
#include "search/movegen.h"
#include "search/thread.h"
#include "search/tt.h"

// Indexed [quiet][depth], where quiet is 1 when neither side has a four or an open three.
int32_t FutilityMoveCount[2][MAX_DEPTH + 1];
// Indexed [node type][depth][move number]; depth 0 and move 0 stay 0.
int8_t Reduction[2][MAX_DEPTH + 1][225];

namespace {

// Depths a helper thread searches: slot i skips the depths d for which
// (d + SkipPhase[i]) / SkipSize[i] is odd.
constexpr int32_t SkipSize[20] = {1, 1, 2, 2, 2, 2, 3, 3, 3, 3, 3, 3, 4, 4, 4, 4, 4, 4, 4, 4};
constexpr int32_t SkipPhase[20] = {0, 1, 0, 1, 2, 3, 0, 1, 2, 3, 4, 5, 0, 1, 2, 3, 4, 5, 6, 7};

constexpr int TIME_CHECK_MASK = 511;  // the clock is read at every 512th node
constexpr Score VCF_WIN = 31775;      // least continuous-four result taken at a leaf
constexpr Score WIN_CONFIRMED = 31773;

inline int abs_score(Score s) { return std::abs(int(s)); }

// Line m, then the moves of child up to its first 0, then 0.
inline void write_line(Move* dst, Move m, const Move* child) {
  *dst++ = m;
  while (*child) *dst++ = *child++;
  *dst = MOVE_NONE;
}

}  // namespace

void search_init() {
  for (int d = 0; d <= MAX_DEPTH; ++d) {
    // Example: depth 4 gives min(8, round(10 - 2)) = 8, and quiet gives min(32, round(30 - 12)) =
    // 18. Depth 0 gives negative counts.
    FutilityMoveCount[0][d] = std::min(8, int(std::round(5 * std::sqrt(double(d)) - 2)));
    FutilityMoveCount[1][d] = std::min(32, int(std::round(15 * std::sqrt(double(d)) - 12)));
  }
  std::memset(Reduction, 0, sizeof(Reduction));
  for (int d = 1; d <= MAX_DEPTH; ++d)
    for (int m = 1; m < 225; ++m) {
      // Example: at depth 8, move 8, ln 8 squared times 0.5 is about 2.16, so the reduction is 2
      // at non-PV nodes and 1 at PV nodes.
      const int r = int(std::round(std::log(double(d)) * std::log(double(m)) * 0.5));
      Reduction[NON_PV][d][m] = int8_t(r);
      Reduction[PV][d][m] = int8_t(r > 0 ? r - 1 : 0);
    }
}

std::string node_units(uint64_t n) {
  static constexpr struct {
    uint64_t limit, unit;
    const char* suffix;
  } units[] = {{10000ULL, 1, ""},
               {10000000ULL, 1000ULL, "k"},
               {10000000000ULL, 1000000ULL, "m"},
               {10000000000000ULL, 1000000000ULL, "g"}};
  // Example: 12345 is not below 10000 but is below 10000000, so it prints as 12345 / 1000 = 12k.
  for (const auto& u : units)
    if (n < u.limit) return std::to_string(n / u.unit) + u.suffix;
  return std::to_string(n / 1000000000000ULL) + "t";
}

std::string cell_name(Move m) {
  char text[16];
  // Columns become letters from a, and rows count up from the bottom: row 0, column 0 is a15.
  std::snprintf(text, sizeof(text), "%c%d", 'a' + move_col(m), 15 - move_row(m));
  return text;
}

void Thread::update_history(Move m) {
  Stack& st = stack[ply];
  // A move that is already the first killer is not shifted again, so the two slots stay distinct.
  if (st.killer[0] != m) {
    st.killer[1] = st.killer[0];
    st.killer[0] = m;
  }
  // Counter moves are indexed by the cell of the opponent's previous stone.
  if (board.move_count > 0) counter_moves[board.stones[board.move_count - 1]] = m;
}

template <NodeType NT>
Score Thread::alphabeta(Score alpha, Score beta, Depth depth, bool verifying) {
  constexpr bool PvNode = NT == PV;
  const int p = ply;
  Board& b = board;

  if (Threads.stop.load(std::memory_order_relaxed)) return p % 2 == 0 ? -SCORE_WIN : SCORE_WIN;

  const uint64_t counted = nodes.load(std::memory_order_relaxed);
  if ((counted & TIME_CHECK_MASK) == TIME_CHECK_MASK &&
      now() - Threads.start_time > Threads.turn_time.load(std::memory_order_relaxed))
    Threads.stop.store(true, std::memory_order_relaxed);

  if (p > sel_depth.load(std::memory_order_relaxed)) sel_depth.store(Depth(p), std::memory_order_relaxed);
  nodes.store(counted + 1, std::memory_order_relaxed);

  const Piece s = b.side_to_move, o = b.opponent;
  int dist = 0;
  const int result = b.check_wld(dist);
  // Wins nearer the root score higher: a win dist moves ahead found at ply 3 scores SCORE_WIN -
  // dist - 3.
  if (result == s) return Score(SCORE_WIN - dist - p);
  if (result == o) return Score(p + dist - SCORE_WIN);
  if (result == DRAW) return SCORE_DRAW;

  if (p >= 1) {
    // The window is narrowed to scores still reachable from this ply; an empty window means no
    // child can change the result.
    alpha = std::max(alpha, Score(p - SCORE_WIN));
    beta = std::min(beta, Score(SCORE_WIN - 1 - p));
    if (alpha >= beta) return alpha;
  }

  const int n = b.move_count;
  const int16_t(&counts)[2][PATTERN_CLASSES] = b.pattern_counts[n];
  Score eval = 0;
  if (n > 0) {
    // The side to move's material lead, averaged over this position and the one before the last
    // stone.
    const int16_t sum = int16_t(b.material[n - 1][s] + b.material[n][s] - b.material[n][o] - b.material[n - 1][o]);
    eval = Score(sum / 2);
  }

  // At the horizon the evaluation stands when it reaches beta or when we have no closed three.
  // Otherwise a continuous-four search of depth 2p, capped at MAX_DEPTH, runs, and only a result
  // of VCF_WIN or more replaces the evaluation.
  if (depth <= 0 || p > MAX_DEPTH - 1) {
    if (eval >= beta) return eval;
    if (counts[s][CLOSED_THREE] <= 0) return eval;
    const Score v = vcf<NT>(Depth(std::min(2 * p, MAX_DEPTH)), true);
    return v >= VCF_WIN ? v : eval;
  }

  const int opp_fours = counts[o][FOUR];
  const bool quiet = counts[BLACK][FOUR] == 0 && counts[WHITE][FOUR] == 0 && counts[BLACK][OPEN_THREE] == 0 &&
                     counts[WHITE][OPEN_THREE] == 0;
  // Grandchildren start with empty killers.
  stack[p + 2].killer[0] = stack[p + 2].killer[1] = MOVE_NONE;
  Move line[MAX_PLIES];
  line[0] = MOVE_NONE;
  bool found;
  TTEntry* tte = TT.probe(b.key, found);
  TTData tt = read_entry(tte);
  Move tt_move = MOVE_NONE;

  if (p == 0) {
    // At the root the previous iteration's best move comes first; facing an opponent four, the
    // pruning steps are skipped.
    tt_move = !root_moves.empty() ? root_moves.back().pv[0] : found ? tt.move : MOVE_NONE;
    if (opp_fours > 0) goto moves_loop;
  } else {
    tt_move = found ? tt.move : MOVE_NONE;
    const Score v = score_from_tt(tt.score, p);
    const Bound bound = tt.bound;
    if (!PvNode && found) {
      // A stored proven win with a lower bound is returned whatever its depth.
      if (v > SCORE_WIN_BOUND && (bound & BOUND_LOWER)) {
        if (v >= beta) update_history(tt_move);
        return v;
      }
      if (tt.depth >= depth && v != SCORE_NONE) {
        if (v < beta && (bound & BOUND_UPPER)) return v;
        if (v >= beta && (bound & BOUND_LOWER)) {
          update_history(tt_move);
          return v;
        }
      }
    }
    if (opp_fours > 0) goto moves_loop;
    // A stored score replaces the evaluation when its bound shows it to be the tighter estimate.
    if (found && (((bound & BOUND_LOWER) && eval < v) || ((bound & BOUND_UPPER) && eval >= v))) eval = v;

    if (razors(eval, depth, alpha)) return alphabeta<NT>(alpha, beta, 0, verifying);
    if (futile(eval, depth, beta)) return eval;
  }

  // Without a hash move at depth 7 or more, a half-depth search fills the table, and the entry is
  // probed again for its move.
  if (depth >= 7 && tt_move == MOVE_NONE) {
    alphabeta<NT>(alpha, beta, Depth(depth / 2), verifying);
    tte = TT.probe(b.key, found);
    tt = read_entry(tte);
    tt_move = found ? tt.move : MOVE_NONE;
  }

moves_loop:
  const Move counter = n > 0 ? counter_moves[b.stones[n - 1]] : MOVE_NONE;
  MoveGen mg(&b, STAGE_MAIN_TT, tt_move, false, Depth(p), stack[p].killer, counter);
  Score best = -SCORE_INFINITE;
  Move best_move = MOVE_NONE;
  const int limit = FutilityMoveCount[quiet][depth];

  const auto store = [&](Move m, Score v, Bound bound) {
    tte->save(b.key, m, score_to_tt(v, p), bound, false, depth);
  };

  for (int k = 1;; ++k) {
    const ExtMove em = mg.next_move();
    const Move m = em.move;
    if (m == MOVE_NONE) break;
    if (count_prunes(k, limit, verifying, p, em.value)) break;

    prefetch(TT.cluster_of(b.key_after(m)));
    // At a node facing an opponent four the children keep the full depth.
    const Depth nd = Depth(std::min(opp_fours > 0 ? int(depth) : depth - 1, MAX_DEPTH));
    ply = Depth(p + 1);
    // The child writes its line here, and the line is copied upward when the move raises alpha.
    stack[p + 1].pv_ptr = line;
    b.do_move(m);

    Score v;
    const auto null_window = [&](NodeType table) {
      // Later moves at depth above 2 first get a reduced null-window search, of depth at least 1,
      // and are searched again at full depth when they beat alpha. Example: depth 8, move 8 at a
      // non-PV node gives nd 7 minus 2, so 5.
      if (depth > 2 && k > 1) {
        const Depth rd = Depth(std::max(nd - Reduction[table][depth][k], 1));
        v = Score(-alphabeta<NON_PV>(Score(-alpha - 1), Score(-alpha), rd, verifying));
        if (rd != nd && v > alpha) v = Score(-alphabeta<NON_PV>(Score(-alpha - 1), Score(-alpha), nd, verifying));
      } else {
        v = Score(-alphabeta<NON_PV>(Score(-alpha - 1), Score(-alpha), nd, verifying));
      }
    };
    if constexpr (!PvNode) {
      null_window(NON_PV);
    } else {
      if (k == 1) {
        v = Score(-alphabeta<PV>(Score(-beta), Score(-alpha), nd, verifying));
      } else {
        null_window(PV);
        // At the root any score above alpha gets a full-window search; below the root, only scores
        // strictly inside the window do.
        if (p == 0 ? v > alpha : (alpha < v && v < beta))
          v = Score(-alphabeta<PV>(Score(-beta), Score(-alpha), nd, verifying));
      }
      // A win found below the root is searched again before it is believed.
      if (p >= 1 && !verifying && v > SCORE_WIN_BOUND) {
        // The win is tested with a null window at SCORE_WIN_BOUND in verifying mode. When that
        // result is at most WIN_CONFIRMED, the full window is searched again, also in verifying
        // mode.
        const Score w = Score(-alphabeta<PV>(-SCORE_WIN_BOUND, Score(-SCORE_WIN_BOUND + 1), nd, true));
        if (w <= WIN_CONFIRMED) v = Score(-alphabeta<PV>(Score(-beta), Score(-alpha), nd, true));
      }
    }

    b.undo_move();
    ply = Depth(p);

    // A stopped search returns its partial best without storing it.
    if (Threads.stop.load(std::memory_order_relaxed)) return best;
    if (v <= best) continue;

    if constexpr (!PvNode) {
      // Every non-PV window is one wide, even after narrowing, so any score above alpha reaches
      // beta and ends the node.
      if (v > alpha) {
        update_history(m);
        store(m, v, v >= beta ? BOUND_LOWER : BOUND_UPPER);
        return v;
      }
      best = v;
    } else {
      if (v <= alpha) {
        best = v;
      } else {
        // The parent's line becomes this move followed by the child's line.
        write_line(stack[p].pv_ptr, m, line);
        if (v >= beta) {
          update_history(m);
          store(m, v, BOUND_LOWER);
          return v;
        }
        alpha = v;
        best = v;
        best_move = m;
      }
    }
  }

  // An exact score needs a PV node whose best move raised alpha. Otherwise no move is stored, and
  // the bound follows from best against beta.
  if (PvNode && best_move != MOVE_NONE) {
    update_history(best_move);
    store(best_move, best, best < beta ? BOUND_EXACT : BOUND_LOWER);
  } else {
    store(MOVE_NONE, best, best >= beta ? BOUND_LOWER : BOUND_UPPER);
  }
  return best;
}

template Score Thread::alphabeta<NON_PV>(Score, Score, Depth, bool);
template Score Thread::alphabeta<PV>(Score, Score, Depth, bool);

template <NodeType NT>
Score Thread::vcf(Depth depth, bool vcf_root) {
  const int p = ply;
  Board& b = board;

  // At the continuous-four root, alphabeta has already counted the node and tested the result.
  if (!vcf_root) {
    if (p > sel_depth.load(std::memory_order_relaxed)) sel_depth.store(Depth(p), std::memory_order_relaxed);
    nodes.store(nodes.load(std::memory_order_relaxed) + 1, std::memory_order_relaxed);
    int dist = 0;
    const int result = b.check_wld(dist);
    if (result == b.side_to_move) return Score(SCORE_WIN - dist - p);
    if (result == b.opponent) return Score(p + dist - SCORE_WIN);
    if (result == DRAW) return SCORE_DRAW;
  }
  // Running out of depth gives SCORE_DRAW, which is below VCF_WIN, so the calling leaf keeps its
  // evaluation.
  if (depth <= 0 || p > MAX_DEPTH - 1) return SCORE_DRAW;

  Move line[MAX_PLIES];
  line[0] = MOVE_NONE;
  MoveGen mg(&b, STAGE_VCF_TT, MOVE_NONE, vcf_root, 127, nullptr, MOVE_NONE);
  int tried = 0;

  for (;;) {
    const Move m = mg.next_move().move;
    if (m == MOVE_NONE) break;
    // Below the root, a move arriving after two counted attempts ends the node as a failure. Moves
    // that end the game without our win are not counted.
    if (!vcf_root && tried == 2) return -SCORE_INFINITE;

    // Each attack and its block take two plies.
    ply = Depth(p + 2);
    stack[p + 2].pv_ptr = line;
    b.do_move(m);
    int dist = 0;
    const int result = b.check_wld(dist);
    if (result != NO_RESULT) {
      b.undo_move();
      ply = Depth(p);
      // The board is back at the attacker's turn, so side_to_move is the attacker here.
      if (result == b.side_to_move) {
        if constexpr (NT == PV) {
          stack[p].pv_ptr[0] = m;
          stack[p].pv_ptr[1] = MOVE_NONE;
        }
        return Score(SCORE_WIN - dist - p);
      }
      continue;
    }

    // After the attack the attacker is b.opponent, so this is the cell completing its four, which
    // is the defender's only reply.
    const Move block = four_completion(b, b.opponent);
    if (block == MOVE_NONE) {  // the move made no four after all
      b.undo_move();
      ply = Depth(p);
      ++tried;
      continue;
    }
    b.do_move(block);
    const Score v = vcf<NT>(Depth(depth - 2), false);
    b.undo_move();
    b.undo_move();
    ply = Depth(p);
    // Only a proven win is passed up, with its line being the attack, the block and the child's
    // line.
    if (v > SCORE_WIN_BOUND) {
      if constexpr (NT == PV) {
        Move* dst = stack[p].pv_ptr;
        *dst++ = m;
        write_line(dst, block, line);
      }
      return v;
    }
    ++tried;
  }
  return -SCORE_INFINITE;
}

template Score Thread::vcf<NON_PV>(Depth, bool);
template Score Thread::vcf<PV>(Depth, bool);

std::string info_line(const RootExtMove& r, int ply_max, uint64_t nodes, int64_t elapsed, int64_t elapsed_again,
                      bool with_pv) {
  std::ostringstream os;
  // Depth prints as the iteration depth, then the larger of that and the deepest ply reached.
  os << "MESSAGE dep " << int(r.depth) << "-" << std::max(int(r.depth), ply_max) << " ev ";
  if (r.score > SCORE_WIN_BOUND)
    os << "+v" << SCORE_WIN - r.score;
  else if (r.score < -SCORE_WIN_BOUND)
    os << "-v" << r.score + SCORE_WIN;
  else
    os << r.score;
  // Adding one to the nodes and times keeps zero out of the output and the division; speed is
  // nodes per millisecond.
  const uint64_t n = nodes + 1;
  os << " nd " << node_units(n) << " tm " << elapsed + 1 << " sp " << n / uint64_t(elapsed_again + 1);
  if (with_pv && r.pv[0] != MOVE_NONE) {
    os << " pv";
    for (const Move* m = r.pv; *m != MOVE_NONE; ++m) os << " " << cell_name(*m);
  }
  return os.str();
}

void Thread::print_message() const {
  // The speed reads the clock a second time.
  const int64_t elapsed = now() - Threads.start_time;
  const std::string line = info_line(root_moves.back(), Threads.get_ply_max(), Threads.get_node_cnt(), elapsed,
                                     now() - Threads.start_time, Threads.show_info || Threads.swap2_mode);
  std::cout << OUTPUT_LOCK << line << std::endl << OUTPUT_UNLOCK;
}

int skip_depth(size_t index, int d) {
  if (index == 0) return d;
  const int slot = int((index - 1) % 20);
  while (((d + SkipPhase[slot]) / SkipSize[slot]) % 2) ++d;
  return d;
}

int64_t next_turn_time(bool best_move_changed, int depth, int64_t turn_time, int64_t min, int64_t max) {
  // Example: a turn_time of 1000 at depth 8 with an unchanged best move gives 970, raised to min
  // if below it; a changed best move gives max.
  const int64_t base = best_move_changed ? max : depth >= 7 ? int64_t(double(turn_time) * 0.97) : turn_time;
  return base < min ? min : std::min(base, max);
}

void Thread::search() {
  const bool is_main = this == Threads.threads.front();
  bool best_move_changed = false;

  for (;;) {
    if (!is_main) root_depth = Depth(skip_depth(index, root_depth));

    reset_alphabeta();
    const Score score = alphabeta<PV>(-SCORE_INFINITE, SCORE_INFINITE, root_depth, false);
    const bool stopped = Threads.stop.load(std::memory_order_relaxed);
    // A stop before any root line was found discards the iteration.
    if (stopped && pv[0] == MOVE_NONE) break;

    RootExtMove record;
    record.score = score;
    record.depth = root_depth;
    std::memcpy(record.pv, pv, sizeof(pv));

    // A cut-off iteration whose first root move was searched counts at its
    // full depth. With the information lines on, a decisive score ends the
    // deepening only once the depth reaches the distance to the end.
    const bool done = stopped || (abs_score(score) > SCORE_WIN_BOUND &&
                                  (!Threads.show_info || root_depth >= SCORE_WIN - abs_score(score)));

    // best_move_changed stays set until the main thread clears it after its time check.
    if (root_moves.empty() || root_moves.back().pv[0] != record.pv[0]) best_move_changed = true;
    root_moves.push_back(record);

    // The test and the replacement are separate locked steps; when two
    // threads race, the later replacement stands.
    const Depth rem_depth = Threads.get_rem_depth();
    if (record.depth > rem_depth && replaces_best(record.depth, record.score, rem_depth, Threads.get_rem_score()))
      Threads.set_best_thread_with_rem(this, record.score, record.depth);

    if (Threads.show_info && Threads.get_best_thread() == this) {
      std::ostringstream os;
      os << "MESSAGE REALTIME BEST " << move_row(record.pv[0]) << "," << move_col(record.pv[0]);
      std::cout << OUTPUT_LOCK << os.str() << std::endl << OUTPUT_UNLOCK;
    }

    // Depth 100 is the last iteration.
    if (done || root_depth > 99) break;

    if ((Threads.show_info || Threads.swap2_mode) && Threads.get_best_thread() == this) print_message();

    if (is_main) {
      // Time control between iterations: the budget returns to its maximum
      // when the best move changed and shrinks slowly while it holds.
      const int64_t budget = next_turn_time(best_move_changed, root_depth,
                                            Threads.turn_time.load(std::memory_order_relaxed),
                                            Threads.turn_time_min, Threads.turn_time_max);
      Threads.turn_time.store(budget, std::memory_order_relaxed);
      // No deeper iteration starts once more than 70% of the new budget has been used.
      if (double(now() - Threads.start_time) > 0.7 * double(budget)) break;
      best_move_changed = false;
    }
    ++root_depth;
  }

  // Whichever thread finishes first stops the others through the shared flag.
  Threads.stop.store(true, std::memory_order_relaxed);
  if (Threads.get_best_thread() == this && !root_moves.empty()) print_message();
}

namespace {

// A legal move for a position whose search gave none (the board holds
// stones: an empty board is always answered): the best entry of the main
// generator, else the first candidate, else the first empty cell.
Move fallback_move(Board& b) {
  int dist = 0;
  if (b.check_wld(dist) == NO_RESULT) {
    MoveGen mg(&b, STAGE_MAIN_TT, MOVE_NONE, false, 127, nullptr, MOVE_NONE);
    mg.generate<GEN_MAIN>();
    // max_element returns the first of equal maxima.
    if (mg.size() > 0) return std::max_element(mg.moves, mg.last, [](const ExtMove& x, const ExtMove& y) {
                                return x.value < y.value;
                              })->move;
  }
  const MoveList& list = candidate_list(b);
  if (list.size() > 0) return list.items[0];
  for (int c = 0; c < GRID_CELLS; ++c)
    if (b.cells[c] == EMPTY) return Move(c);
  return MOVE_NONE;
}

RootExtMove single_move_record(Score score, Depth depth, Move m) {
  RootExtMove r;
  r.score = score;
  r.depth = depth;
  r.pv[0] = m;
  r.pv[1] = MOVE_NONE;
  return r;
}

}  // namespace

void MainThread::search() {
  MoveGen mg(&board, STAGE_MAIN_TT, MOVE_NONE, false, 127, nullptr, MOVE_NONE);
  // The table generation advances by 8 for each think, wrapping in uint8_t.
  TT.generation = uint8_t(TT.generation + 8);

  if (board.move_count == 0) {
    // The empty board is answered with the centre, without searching.
    root_moves.push_back(single_move_record(0, 1, CENTRE));
    print_message();
  } else {
    int dist = 0;
    if (board.check_wld(dist) == NO_RESULT) {
      mg.generate<GEN_MAIN>();
      // A position with a single generated move is answered without searching.
      if (mg.size() == 1) {
        root_moves.push_back(single_move_record(0, 1, mg.moves[0].move));
        print_message();
      } else {
        for (size_t i = 1; i < Threads.threads.size(); ++i) Threads.threads[i]->start_searching();
        Thread::search();
      }
    } else {
      // A finished game has no deciding move; the reply below then finds one.
      const ExtMove em = mg.generate<GEN_DECISIVE>();
      if (em.move != MOVE_NONE) {
        root_moves.push_back(single_move_record(em.value, Depth(dist), em.move));
        print_message();
      }
    }
  }

  // wait_for_search_finished is called for every helper, also when none was started.
  for (size_t i = 1; i < Threads.threads.size(); ++i) Threads.threads[i]->wait_for_search_finished();

  // A think stopped before any root move was searched, or a decided
  // position without a move of its own, still answers a legal move. Every
  // recorded result holds a move of the candidate list.
  Thread* best = Threads.get_best_thread();
  if (best->root_moves.empty()) {
    best = this;
    Threads.set_best_thread_with_rem(this, 0, 0);
    // The fallback becomes this thread's result, with score 0 and depth 0.
    root_moves.push_back(single_move_record(0, 0, fallback_move(board)));
    if (root_moves.back().pv[0] != MOVE_NONE) print_message();
  }
  const RootExtMove& last = best->root_moves.back();
  const Move m = last.pv[0];

  if (m == MOVE_NONE) {
    std::cout << OUTPUT_LOCK << "ERROR no move: the board is full" << std::endl << OUTPUT_UNLOCK;
  } else if (last.score <= 0 && Threads.swap_allowed) {
    std::cout << OUTPUT_LOCK << "SWAP" << std::endl << OUTPUT_UNLOCK;
  } else {
    Threads.do_move(m);
    std::cout << OUTPUT_LOCK << move_row(m) << "," << move_col(m) << std::endl << OUTPUT_UNLOCK;
  }
  // Swapping is allowed for one answer only.
  Threads.swap_allowed = false;

  if (Threads.swap2_mode) std::cout << OUTPUT_LOCK << board << std::endl << OUTPUT_UNLOCK;
}
