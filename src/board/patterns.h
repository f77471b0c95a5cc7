// The two line-pattern tables: 65,536 records of 16 unsigned 32-bit words
// each, record r at words 16r to 16r + 15. Pattern_s judges by the
// exactly-five rule, Pattern_f by the five-or-more rule. The build computes
// them (pattern_builder.h) and embeds them as read-only data, each aligned
// to 64 bytes so that a record fills one cache line.
#pragma once

#include <cstdint>

#include "board/types.h"

constexpr int PATTERN_RECORDS = 65536;
constexpr int PATTERN_WORDS = 16;

extern "C" const uint32_t Pattern_s[PATTERN_RECORDS * PATTERN_WORDS];
extern "C" const uint32_t Pattern_f[PATTERN_RECORDS * PATTERN_WORDS];

// The table that judges side x: five or more for both sides under rule 0
// and for white under Renju, exactly five otherwise.
inline const uint32_t* pattern_table(Rule rule, Piece x) {
  return (rule == FREESTYLE || (rule == RENJU && x == WHITE)) ? Pattern_f : Pattern_s;
}

// Bits of a pattern word that the engine tests by name: what a stone of
// the word's side on the cell makes, and what an opponent stone there
// destroys.
constexpr uint32_t WORD_OVERLINE = 0x1;              // makes a run of six or more
constexpr uint32_t WORD_FIVE = 0x2;                  // makes a five
constexpr uint32_t WORD_OPEN_FOUR = 0x4;             // makes an open four
constexpr uint32_t WORD_FOUR = 0x8;                  // makes a four
constexpr uint32_t WORD_OPEN_THREE = 0x10;           // makes an open three
constexpr uint32_t WORD_CLOSED_THREE = 0x20;         // makes a closed three
constexpr uint32_t WORD_FOUR_POINT = 0x1000000;      // an opponent stone here destroys a four
constexpr uint32_t WORD_DEFENCE = 0x2000000;         // an opponent stone here destroys an open three
constexpr uint32_t WORD_FOUR_KEEPS_THREE = 0x80000000;  // the four made here still leaves a three
