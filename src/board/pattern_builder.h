// Computes the two line-pattern tables from their rules. The engine embeds
// the tables the build generated with this code (see patterns.h); tests and
// tools use the builder to ask for the rules' intermediate results.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <string_view>
#include <vector>

// Up to three pattern classes in ascending order.
struct ClassList {
  uint8_t size = 0;
  std::array<uint8_t, 3> cls{};

  // Word 0 of a record: one class per 4-bit group from the lowest up, then
  // 0xF and all higher bits set.
  uint32_t packed() const;
  static ClassList unpack(uint32_t word);
  int count(int c) const;
  void push(int c) {
    if (size < 3) cls[size++] = uint8_t(c);
  }
  bool operator==(const ClassList& o) const {
    return size == o.size && std::equal(cls.begin(), cls.begin() + size, o.cls.begin());
  }
};

static_assert(sizeof(ClassList) == 4, "a class list packs into four bytes");

// A segment written as a string of 'X' (own stone) and '.', position 0
// first, as its length and own-stone mask.
struct SegmentShape {
  int len;
  uint32_t mask;
};
SegmentShape parse_segment(std::string_view s);

// Record number of a segment of length 5 to 15 with own-stone mask M.
constexpr int pattern_record(int len, uint32_t mask) { return int(mask) + (1 << len) - 1; }

class PatternBuilder {
 public:
  // exact_five: the exactly-five rule of Pattern_s; else the five-or-more
  // rule of Pattern_f.
  explicit PatternBuilder(bool exact_five);

  bool exact_five() const { return exact_; }

  // The best class by the threat recursion, -1 when the segment has none.
  int first_class(int len, uint32_t mask) const { return first_[pattern_record(len, mask)]; }
  // Word 0 of the record as a list, and the raw list the words rest on.
  const ClassList& class_list(int len, uint32_t mask) const { return list_[pattern_record(len, mask)]; }
  const ClassList& raw_list(int len, uint32_t mask) const;
  // True when the rules alone fix the whole class list.
  bool settled(int len, uint32_t mask) const { return settled_[pattern_record(len, mask)]; }
  // Pattern word of the empty position pos (0 on an own stone).
  uint32_t word(int len, uint32_t mask, int pos) const;

  // Writes all 65,536 records of 16 words.
  void write(uint32_t* table) const;

 private:
  int compute_first(int len, uint32_t mask) const;
  ClassList fixed_prefix(int len, uint32_t mask, bool& settled) const;
  ClassList open_part(int len, uint32_t mask, const ClassList& prefix) const;
  ClassList exclusive_raw(int len, uint32_t mask, int cls) const;

  bool exact_;
  std::vector<int8_t> first_;
  std::vector<ClassList> list_;
  std::vector<ClassList> raw_;
  std::vector<bool> settled_;
};
