// Staged move generation for the alpha-beta and continuous-four searches.
#pragma once

#include <cstdint>

#include "board/board.h"

struct ExtMove {
  Move move;
  Score value;  // larger values are tried first
};
static_assert(sizeof(ExtMove) == 4, "ExtMove is a packed 4-byte record");

constexpr ExtMove EXTMOVE_END = {MOVE_NONE, SCORE_NONE};

enum Stage : int32_t {
  STAGE_MAIN_TT = 0,
  STAGE_MAIN_GEN,
  STAGE_MAIN_PICK,
  STAGE_MAIN_END,
  STAGE_VCF_TT,
  STAGE_VCF_GEN,
  STAGE_VCF_PICK,
  STAGE_VCF_END
};

enum GenType : int32_t {
  GEN_DECISIVE = 0,   // the one move of a decided position
  GEN_BLOCK_FOUR,     // the cell that completes the opponent's four
  GEN_DEFEND_THREE,   // defences of open threes and own fours
  GEN_CANDIDATES,     // every cell of the candidate list
  GEN_NEIGHBOURS,     // the 5 x 5 squares around the stones, early in a game
  GEN_MAIN,           // one of the four above
  GEN_TT_MOVE,        // the hash move
  GEN_VCF_FIRST,      // four-making moves among the candidates
  GEN_VCF_NEXT        // four-making moves near the attacker's last stone
};

// The 5 x 5 square around a cell and the cells at distance 3 on its lines.
constexpr int32_t N3[32] = {-99, -96, -93, -66, -65, -64, -63, -62, -34, -33, -32,
                            -31, -30, -3,  -2,  -1,  1,   2,   3,   30,  31,  32,
                            33,  34,  62,  63,  64,  65,  66,  93,  96,  99};
// The cells at distance 1 to 4 along the four lines.
constexpr int32_t N4[32] = {-132, -128, -124, -99, -96, -93, -66, -64, -62, -33, -32,
                            -31,  -4,   -3,   -2,  -1,  1,   2,   3,   4,   31,  32,
                            33,   62,   64,   66,  93,  96,  99,  124, 128, 132};

// The candidate list of the current ply, built first when it is not yet.
const MoveList& candidate_list(Board& b);

// The empty cell that completes side's four: the board's five point when it
// is empty, else the first candidate where side's stone makes a five (the
// five point can be stale when a four stayed unanswered).
Move four_completion(Board& b, Piece side);

class MoveGen {
 public:
  MoveGen(Board* board, Stage stage, Move tt_move, bool vcf_root, Depth ply, Move* killer,
          Move counter_move);

  ExtMove next_move();
  template <GenType T>
  ExtMove generate();
  Score score_of(Move m) const;
  int size() const { return int(last - moves); }

  ExtMove moves[MAX_PLIES];
  ExtMove* last;
  uint64_t generated[16];  // cells already pushed
  int32_t cur;
  Board* board;
  Stage stage;
  Move tt_move;
  bool vcf_root;
  Depth ply;
  Move killer[2];
  Move counter_move;

 private:
  void push(Move c, Score v);
  ExtMove pick();
  Score pattern_value(Move m) const;
  template <GenType T>
  void generate_vcf();
};
