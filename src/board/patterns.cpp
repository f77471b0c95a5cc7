// Placeholder storage until the pattern tables are built from their rules.
#include "board/patterns.h"

extern "C" const uint32_t Pattern_s[PATTERN_RECORDS * PATTERN_WORDS] = {};
extern "C" const uint32_t Pattern_f[PATTERN_RECORDS * PATTERN_WORDS] = {};
