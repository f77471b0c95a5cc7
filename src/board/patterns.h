// The two line-pattern tables: 65,536 records of 16 unsigned 32-bit words
// each, record r at words 16r to 16r + 15. Pattern_s judges by the
// exactly-five rule, Pattern_f by the five-or-more rule. The build computes
// them (pattern_builder.h) and embeds them as read-only data, each aligned
// to 64 bytes so that a record fills one cache line.
#pragma once

#include <cstdint>

constexpr int PATTERN_RECORDS = 65536;
constexpr int PATTERN_WORDS = 16;

extern "C" const uint32_t Pattern_s[PATTERN_RECORDS * PATTERN_WORDS];
extern "C" const uint32_t Pattern_f[PATTERN_RECORDS * PATTERN_WORDS];
