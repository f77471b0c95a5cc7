// Writes a line-pattern table as a binary file: 65,536 records of 16
// little-endian unsigned 32-bit words, record after record.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "board/patterns.h"

inline bool write_pattern_table(const std::string& path, const uint32_t* table) {
  std::vector<unsigned char> bytes(size_t(PATTERN_RECORDS) * PATTERN_WORDS * 4);
  for (size_t i = 0; i < size_t(PATTERN_RECORDS) * PATTERN_WORDS; ++i)
    for (int b = 0; b < 4; ++b) bytes[4 * i + b] = (table[i] >> (8 * b)) & 0xFF;
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  return std::fclose(f) == 0 && ok;
}
