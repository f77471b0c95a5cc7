// Test helpers for the line-pattern tables: segments written as strings of
// 'X' (own stone) and '.', record lookup in the embedded tables, and the
// line geometry (windows, runs, five points, open fours) computed straight
// from the definitions so that tests can judge every record.
#pragma once

#include <bit>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "board/patterns.h"
#include "board/types.h"

namespace testing_patterns {

struct Segment {
  int len;
  uint32_t mask;
  int record() const { return int(mask) + (1 << len) - 1; }
  int stones() const { return std::popcount(mask); }
  bool own(int k) const { return (mask >> k) & 1; }
};

inline Segment segment(std::string_view s) {
  Segment seg{int(s.size()), 0};
  for (size_t i = 0; i < s.size(); ++i)
    if (s[i] == 'X') seg.mask |= 1u << i;
  return seg;
}

inline std::string shape(const Segment& s) {
  std::string out;
  for (int k = 0; k < s.len; ++k) out += s.own(k) ? 'X' : '.';
  return out;
}

inline Segment mirror(const Segment& s) {
  Segment m{s.len, 0};
  for (int k = 0; k < s.len; ++k)
    if (s.own(k)) m.mask |= 1u << (s.len - 1 - k);
  return m;
}

// exact: Pattern_s (exactly five); else Pattern_f (five or more).
inline const uint32_t* table(bool exact) { return exact ? Pattern_s : Pattern_f; }
inline const uint32_t* words(bool exact, const Segment& s) { return table(exact) + PATTERN_WORDS * s.record(); }

// The class list of word 0, lowest group first.
inline std::vector<int> classes(uint32_t word0) {
  std::vector<int> out;
  for (int i = 0; i < 8 && ((word0 >> (4 * i)) & 0xF) != 0xF; ++i) out.push_back((word0 >> (4 * i)) & 0xF);
  return out;
}
inline std::vector<int> classes(bool exact, const Segment& s) { return classes(words(exact, s)[0]); }
// Segments shorter than 5 have no patterns.
inline std::vector<int> classes_or_none(bool exact, const Segment& s) {
  return s.len < 5 ? std::vector<int>{} : classes(exact, s);
}

inline int count(const std::vector<int>& l, int c) {
  int n = 0;
  for (int x : l) n += x == c;
  return n;
}

// Calls f(segment) for every segment of length 5 to 15.
template <class F>
void for_each_segment(F f) {
  for (int len = 5; len <= 15; ++len)
    for (uint32_t m = 0; m < (1u << len); ++m) f(Segment{len, m});
}

inline Segment with_stone(const Segment& s, int k) { return {s.len, s.mask | 1u << k}; }
inline Segment left_part(const Segment& s, int k) { return {k, s.mask & ((1u << k) - 1)}; }
inline Segment right_part(const Segment& s, int k) { return {s.len - k - 1, s.mask >> (k + 1)}; }

// Exactly-five rule: a window is usable when the positions just before and
// just after it inside the segment hold no own stone.
inline bool usable(bool exact, const Segment& s, int w) {
  if (!exact) return true;
  return !(w > 0 && s.own(w - 1)) && !(w + 5 < s.len && s.own(w + 5));
}

inline int run_through(const Segment& s, int k) {
  int a = k, b = k;
  while (a > 0 && s.own(a - 1)) --a;
  while (b < s.len - 1 && s.own(b + 1)) ++b;
  return b - a + 1;
}

inline bool five_length(bool exact, int n) { return exact ? n == 5 : n >= 5; }

inline bool five_point(bool exact, const Segment& s, int k) {
  return !s.own(k) && five_length(exact, run_through(with_stone(s, k), k));
}

inline int five_points(bool exact, const Segment& s) {
  int p = 0;
  for (int k = 0; k < s.len; ++k) p += five_point(exact, s, k);
  return p;
}

inline bool has_run(const Segment& s, bool (*fits)(int)) {
  for (int k = 0; k < s.len; ++k)
    if (s.own(k) && (k == 0 || !s.own(k - 1)) && fits(run_through(s, k))) return true;
  return false;
}
inline bool has_overline(const Segment& s) { return has_run(s, [](int n) { return n >= 6; }); }
inline bool has_five(bool exact, const Segment& s) {
  return exact ? has_run(s, [](int n) { return n == 5; }) : has_run(s, [](int n) { return n >= 5; });
}

// True when position k belongs to a set of exactly four own stones that is
// the whole own content of two or more usable windows (k = -1: any set).
inline bool in_open_four(bool exact, const Segment& s, int k = -1) {
  for (int w = 0; w + 5 <= s.len; ++w) {
    const uint32_t c = s.mask & (0x1Fu << w);
    if (!usable(exact, s, w) || std::popcount(c) != 4 || (k >= 0 && !((c >> k) & 1))) continue;
    for (int v = w + 1; v + 5 <= s.len; ++v)
      if (usable(exact, s, v) && (s.mask & (0x1Fu << v)) == c) return true;
  }
  return false;
}

// The exclusive class (overline, five, open four), or -1.
inline int exclusive(bool exact, const Segment& s) {
  if (exact && has_overline(s)) return OVERLINE;
  if (has_five(exact, s)) return FIVE;
  if (in_open_four(exact, s)) return OPEN_FOUR;
  return -1;
}

}  // namespace testing_patterns
