// Basic types shared by the board, the search and the front end.
#pragma once

#include <cstdint>

// A cell of the padded 32 x 32 grid: (row + 4) * 32 + (column + 4).
// 0 is off the board and stands for "no move".
using Move = uint16_t;

constexpr int BOARD_SIZE = 15;
constexpr int GRID_CELLS = 1024;
constexpr int MAX_PLIES = 226;  // 0 to 225 stones
constexpr int LINE_COUNT = 88;
constexpr Move MOVE_NONE = 0;
constexpr Move CENTRE = 363;    // 7,7

constexpr Move make_move(int row, int col) { return Move((row + 4) * 32 + (col + 4)); }
constexpr int move_row(Move m) { return m / 32 - 4; }
constexpr int move_col(Move m) { return m % 32 - 4; }

// On the board when the grid row is 4..18 and the grid column 4..18;
// the AND with 28 rejects the columns 0 to 3.
constexpr bool is_on_board(int cell) {
  return unsigned(cell / 32 - 4) <= 14u && cell % 32 <= 18 && (cell & 28) != 0;
}

enum Piece : int32_t { BLACK = 0, WHITE = 1, EMPTY = 2, OUTSIDE = 3 };

constexpr Piece operator~(Piece p) { return Piece(p ^ 1); }

// Results of Board::check_wld besides the winners BLACK and WHITE.
constexpr int DRAW = 4;
constexpr int NO_RESULT = 5;

// Line directions: along a row, the anti-diagonal, along a column, the diagonal.
enum Direction : int32_t { DIR_ROW = 0, DIR_ANTI = 1, DIR_COL = 2, DIR_DIAG = 3 };
constexpr int32_t D[4] = {1, 31, 32, 33};

// Game rule: 0 five or more wins, 1 exactly five, 4 Renju. The board code
// treats every value other than 0 and 4 like 1.
using Rule = int32_t;
constexpr Rule FREESTYLE = 0;
constexpr Rule STANDARD = 1;
constexpr Rule RENJU = 4;

enum PatternClass : int32_t {
  OVERLINE = 0,
  FIVE = 1,
  OPEN_FOUR = 2,
  FOUR = 3,
  OPEN_THREE = 4,
  CLOSED_THREE = 5,
  OPEN_TWO = 6,
  CLOSED_TWO = 7,
  OPEN_ONE = 8,
  CLOSED_ONE = 9,
  PATTERN_CLASSES = 10
};

// Scores are seen from the side to move.
using Score = int16_t;
constexpr Score SCORE_DRAW = 0;
constexpr Score SCORE_WIN = 32000;
constexpr Score SCORE_WIN_BOUND = 31774;
constexpr Score SCORE_INFINITE = 32001;
constexpr Score SCORE_NONE = 32002;

using Depth = int8_t;

enum Bound : uint8_t { BOUND_NONE = 0, BOUND_UPPER = 1, BOUND_LOWER = 2, BOUND_EXACT = 3 };

enum NodeType : int32_t { NON_PV = 0, PV = 1 };

// Template argument of the line update: add a segment or take it off.
enum Operation : int32_t { APPLY = 0, RETRACT = 1 };
