/*
 * Hands out moves one at a time in stages for the main and continuous-four searches. The
 * constructor checks the hash move against the candidate list and chooses the first stage.
 * next_move then returns the hash move, fills moves with one generate<T> batch, and picks from
 * that batch by largest value until it is used up. The generated bitset lets each cell enter a
 * generator once, so the batch never repeats the hash move.
 */
#include "search/movegen.h"

#include <cstdlib>
#include <utility>

#include "board/patterns.h"

namespace {

constexpr Score DEFENCE_BONUS = 1024;
constexpr Score HISTORY_BONUS = 1536;
constexpr int DAMPING_DISTANCE = 4;

inline int chebyshev(Move a, Move b) {
  // Moves are row * 32 + column, and the distance is the larger of the row and column differences.
  // Example: 33 is (1, 1) and 100 is (3, 4), so the distance is max(2, 3) = 3.
  return std::max(std::abs(a / 32 - b / 32), std::abs(a % 32 - b % 32));
}

// OR of side x's four pattern words at c.
inline uint32_t any_word(const Board& b, Piece x, Move c) {
  return see_word(b, x, c, 0) | see_word(b, x, c, 1) | see_word(b, x, c, 2) | see_word(b, x, c, 3);
}

}  // namespace

const MoveList& candidate_list(Board& b) {
  const int n = b.move_count;
  // The list is built on the first request at this ply from the stone placed last, then flagged so
  // that later calls return it as it is.
  if (!b.movelist_done[n]) {
    b.update_movelist(b.stones[n - 1]);
    b.movelist_done[n] = true;
  }
  return b.movelists[n];
}

Move four_completion(Board& b, Piece side) {
  const Move fp = b.five_point[b.move_count];
  if (b.cells[fp] == EMPTY) return fp;
  for (Move c : candidate_list(b))
    if (any_word(b, side, c) & WORD_FIVE) return c;
  return MOVE_NONE;
}

MoveGen::MoveGen(Board* board_, Stage stage_, Move tt_move_, bool vcf_root_, Depth ply_, Move* killer_,
                 Move counter_move_)
    : last(moves), cur(0), board(board_), vcf_root(vcf_root_), ply(ply_), counter_move(counter_move_) {
  for (uint64_t& w : generated) w = 0;
  // A hash move from the shared table is trusted only when it is a
  // candidate of this position.
  const MoveList& list = candidate_list(*board);
  tt_move = (tt_move_ && list.contains(tt_move_)) ? tt_move_ : MOVE_NONE;
  // Stages are consecutive, so without a valid hash move the start moves one step on to
  // generation: STAGE_MAIN_TT + 1 is STAGE_MAIN_GEN.
  stage = Stage(stage_ + (tt_move == MOVE_NONE));
  killer[0] = killer_ ? killer_[0] : MOVE_NONE;
  killer[1] = killer_ ? killer_[1] : MOVE_NONE;
}

inline void MoveGen::push(Move c, Score v) {
  uint64_t& word = generated[c >> 6];
  // There is one bit per cell over 16 words: cell 100 is bit 36 of word 1. A cell already pushed
  // keeps its first value.
  const uint64_t bit = 1ULL << (c & 63);
  if (word & bit) return;
  word |= bit;
  *last++ = {c, v};
}

Score MoveGen::pattern_value(Move m) const {
  const Board& b = *board;
  const Piece s = b.side_to_move, o = b.opponent;
  int16_t v = 0;
  for (int d = 0; d < 4; ++d) {
    // Bits 3 to 16 of our word index the table as a gain, and bits 17 to 30 of the opponent's word
    // as a loss; the sum stays in int16_t.
    v = int16_t(v + Board::seeTable[(see_word(b, s, m, d) >> 3) & 0x3FFF]);
    v = int16_t(v - Board::seeTable[(see_word(b, o, m, d) >> 17) & 0x3FFF]);
  }
  return v;
}

Score MoveGen::score_of(Move m) const {
  const Board& b = *board;
  const int n = b.move_count;
  Score v = pattern_value(m);

  // Cells far from the last two stones are damped, more so when also far
  // from the two before them. A missing stone counts as distance 0, so it
  // is never far.
  const auto far = [&](int k) { return k <= n && chebyshev(m, b.stones[n - k]) > DAMPING_DISTANCE; };
  // Example: a value of 100 far from the last two stones becomes 50, or 25 when it is also far
  // from the third and fourth; the int conversion truncates toward zero.
  if (far(1) && far(2)) v = Score(int(v * (far(3) && far(4) ? 0.25 : 0.5)));

  if (m == killer[0] || m == killer[1] || m == counter_move) v = Score(v + HISTORY_BONUS);
  return v;
}

template <GenType T>
void MoveGen::generate_vcf() {
  Board& b = *board;
  const int n = b.move_count;
  const Piece s = b.side_to_move, o = b.opponent;

  // Facing an opponent four, the only move offered is the forced block, and there is none when
  // that block makes no four of ours.
  if (b.pattern_counts[n][o][FOUR] > 0) {
    // The forced block, only when it makes a four of our own.
    const Move c = four_completion(b, o);
    if (c && (any_word(b, s, c) & (WORD_OPEN_FOUR | WORD_FOUR))) push(c, SCORE_NONE);
    return;
  }

  const auto consider = [&](Move c) {
    int fours = 0;
    uint32_t all = 0;
    for (int d = 0; d < 4; ++d) {
      const uint32_t w = see_word(b, s, c, d);
      fours += (w & WORD_FOUR) != 0;
      all |= w;
    }
    // A cell qualifies with two fours, or with one four plus a three in any direction; the pattern
    // value orders the cells that qualify.
    if (fours >= 2 || (fours == 1 && (all & (WORD_OPEN_THREE | WORD_CLOSED_THREE | WORD_FOUR_KEEPS_THREE))))
      push(c, pattern_value(c));
  };

  if constexpr (T == GEN_VCF_FIRST) {
    for (Move c : b.movelists[n]) consider(c);
  } else {
    // stones[n - 1] is the defender's block, so the attacker's last stone is two back.
    const Move own = b.stones[n - 2];
    for (int32_t off : N4) {
      const Move c = Move(own + off);
      if (b.cells[c] == EMPTY) consider(c);
    }
  }
}

template <GenType T>
ExtMove MoveGen::generate() {
  Board& b = *board;
  const int n = b.move_count;
  const Piece s = b.side_to_move, o = b.opponent;
  const int16_t(&counts)[2][PATTERN_CLASSES] = b.pattern_counts[n];

  if constexpr (T == GEN_DECISIVE) {
    int dist = 0;
    // Each later step runs only while nothing has been pushed, so at most one move results. The
    // priority is our five, then breaking the opponent's open four, then blocking a double four,
    // then turning our open three into an open four.
    b.check_wld(dist);
    const Score win = Score(SCORE_WIN - dist), loss = Score(dist - SCORE_WIN);
    const MoveList& list = b.movelists[n];
    if (counts[s][OPEN_FOUR] > 0 || counts[s][FOUR] > 0) {
      for (Move c : list)
        if (any_word(b, s, c) & WORD_FIVE) {
          push(c, win);
          break;
        }
    }
    if (last == moves && counts[o][OPEN_FOUR] > 0) {
      // The cell that takes the opponent's open four apart, if any.
      for (Move c : list) {
        b.do_move(c);
        // The move is tried on the board; a negative delta means it lowered the opponent's
        // open-four count.
        const bool breaks = b.pattern_delta[o][OPEN_FOUR] < 0;
        b.undo_move();
        if (breaks) {
          push(c, loss);
          break;
        }
      }
    }
    if (last == moves && counts[o][FOUR] >= 2) {
      if (const Move c = four_completion(b, o)) push(c, loss);
    }
    if (last == moves && counts[s][OPEN_THREE] > 0 && counts[o][FOUR] == 0) {
      for (const F3Pack& pack : b.f3packs[n])
        if (pack.piece == s) {
          push(pack.open_four_cells[0], win);
          break;
        }
    }
  } else if constexpr (T == GEN_BLOCK_FOUR) {
    if (const Move c = four_completion(b, o)) push(c, SCORE_NONE);
  } else if constexpr (T == GEN_DEFEND_THREE) {
    // Defence cells of every pack get the bonus, skipping zero entries. Our four-making candidates
    // follow, and a cell already pushed as a defence keeps its bonused value.
    for (const F3Pack& pack : b.f3packs[n])
      for (Move c : pack.defence_cells)
        if (c) push(c, Score(score_of(c) + DEFENCE_BONUS));
    for (Move c : b.movelists[n])
      if (any_word(b, s, c) & WORD_FOUR) push(c, score_of(c));
  } else if constexpr (T == GEN_CANDIDATES) {
    for (Move c : b.movelists[n]) push(c, score_of(c));
  } else if constexpr (T == GEN_NEIGHBOURS) {
    for (int i = 0; i < n; ++i)
      for (int32_t off : N3) {
        const Move c = Move(b.stones[i] + off);
        if (b.cells[c] == EMPTY) push(c, score_of(c));
      }
  } else if constexpr (T == GEN_MAIN) {
    // Example: at ply 0 with three stones on the board, neither ply > 1 nor n > 4 holds, so the
    // neighbour squares are generated.
    if (counts[o][FOUR] > 0)
      return generate<GEN_BLOCK_FOUR>();
    else if (counts[o][OPEN_THREE] > 0)
      return generate<GEN_DEFEND_THREE>();
    else if (ply > 1 || n > 4)
      return generate<GEN_CANDIDATES>();
    else
      return generate<GEN_NEIGHBOURS>();
  } else if constexpr (T == GEN_TT_MOVE) {
    push(tt_move, SCORE_NONE);
  } else if constexpr (T == GEN_VCF_FIRST || T == GEN_VCF_NEXT) {
    generate_vcf<T>();
  }
  return last == moves ? EXTMOVE_END : moves[0];
}

template ExtMove MoveGen::generate<GEN_DECISIVE>();
template ExtMove MoveGen::generate<GEN_BLOCK_FOUR>();
template ExtMove MoveGen::generate<GEN_DEFEND_THREE>();
template ExtMove MoveGen::generate<GEN_CANDIDATES>();
template ExtMove MoveGen::generate<GEN_NEIGHBOURS>();
template ExtMove MoveGen::generate<GEN_MAIN>();
template ExtMove MoveGen::generate<GEN_TT_MOVE>();
template ExtMove MoveGen::generate<GEN_VCF_FIRST>();
template ExtMove MoveGen::generate<GEN_VCF_NEXT>();

// Hands out the best remaining entry: the first one with the largest value.
inline ExtMove MoveGen::pick() {
  // Only a strictly larger value replaces best, so ties go to the earlier entry; the chosen entry
  // is swapped into position cur.
  ExtMove* best = moves + cur;
  for (ExtMove* e = best + 1; e < last; ++e)
    if (e->value > best->value) best = e;
  std::swap(*best, moves[cur]);
  return moves[cur++];
}

ExtMove MoveGen::next_move() {
  for (;;) {
    switch (stage) {
      case STAGE_MAIN_TT:
      case STAGE_VCF_TT:
        generate<GEN_TT_MOVE>();
        // The hash move stays in moves[0], and moving cur past it makes picking from the later
        // batch start at index 1.
        ++cur;
        stage = Stage(stage + 1);
        return moves[0];
      case STAGE_MAIN_GEN:
        generate<GEN_MAIN>();
        stage = STAGE_MAIN_PICK;
        break;
      case STAGE_VCF_GEN:
        if (vcf_root)
          generate<GEN_VCF_FIRST>();
        else
          generate<GEN_VCF_NEXT>();
        stage = STAGE_VCF_PICK;
        break;
      case STAGE_MAIN_PICK:
      case STAGE_VCF_PICK:
        // Once the batch is exhausted the stage steps to its END value, whose default case returns
        // EXTMOVE_END on this call and every later one.
        if (moves + cur >= last) {
          stage = Stage(stage + 1);
          break;
        }
        return pick();
      default:
        return EXTMOVE_END;
    }
  }
}
