// Line-pattern tables: class lists and pattern words of selected segments,
// read from the tables the engine links.
#include <gtest/gtest.h>

#include <optional>

#include "board/pattern_builder.h"
#include "common/pattern_check.h"

using namespace testing_patterns;

namespace {

using List = std::vector<int>;
using OptList = std::optional<List>;
using OptWord = std::optional<uint32_t>;
// Marks an expected list or word as unchecked. This differs from List{}, which requires the record
// to list no class at all.
constexpr std::nullopt_t kNotGiven = std::nullopt;

// One expected word pair that check_row applies to every position in positions.
struct Words {
  std::vector<int> positions;
  OptWord s, f;  // the word in Pattern_s and in Pattern_f
};

// Expected data for one segment: 'X' is an own stone and '.' is an empty cell, and the segment's
// length is the string's length.
struct Row {
  const char* segment;
  OptList s, f;  // class lists; kNotGiven where only the other table's is known
  std::vector<Words> words;
};

// Checks only what the row gives, so a row can pin one table's list and leave the other to a
// different row or table.
void check_row(const Row& row) {
  // Tags each failure with the segment string, since one test walks many rows.
  SCOPED_TRACE(row.segment);
  const Segment seg = segment(row.segment);
  if (row.s) {
    EXPECT_EQ(classes(true, seg), *row.s) << "Pattern_s";
  }
  if (row.f) {
    EXPECT_EQ(classes(false, seg), *row.f) << "Pattern_f";
  }
  for (const Words& w : row.words)
    for (int p : w.positions) {
      if (w.s) {
        // Word 0 of a record holds the class list, so the word for position p sits at index p + 1.
        EXPECT_EQ(words(true, seg)[p + 1], *w.s) << "Pattern_s position " << p;
      }
      if (w.f) {
        EXPECT_EQ(words(false, seg)[p + 1], *w.f) << "Pattern_f position " << p;
      }
    }
}

// Inclusive on both ends: range(1, 3) gives {1, 2, 3}, and a > b gives an empty list.
std::vector<int> range(int a, int b) {
  std::vector<int> v;
  for (int i = a; i <= b; ++i) v.push_back(i);
  return v;
}

// One Words entry can cover positions that mirror each other. In "......XXX......" positions 4 and
// 10 both lie two cells off the run at 6 to 8, so both expect 0x808.
const Row kEdgeCases[] = {
    {"XXXXX", List{1}, List{1}, {}},
    {"XXXXXX.........", List{0}, List{1}, {{{6}, 0, 0}}},
    {"XXXX.", List{3}, List{3}, {{{4}, 0x01000402, 0x01000402}}},
    {".....", List{}, List{}, {{range(0, 4), 0x200, 0x200}}},
    {"...............", List{}, List{}, {{{0, 14}, 0x200, 0x200}, {range(1, 13), 0x100, 0x100}}},
    {"......XXX......", List{4}, List{4}, {{{4, 10}, 0x808, 0x808}, {{5, 9}, 0x02080804, 0x02080804}}},
    {".....XXXX......", List{2}, List{2}, {{{4, 9}, 0x00020002, 0x00020002}}},
    {"X.XX...........", List{5}, List{5}, {{{1}, 0x04201008, 0x04201008}, {{4}, 0x84001008, 0x84001008}}},
    {"X.XX...", List{5}, List{5}, {{{4}, 0x84001008, 0x84001008}}},
    {".XXX..", List{4}, List{4}, {{{0}, 0x02080808, 0x02080808}, {{4}, 0x02000804, 0x02000804}}},
    {".XXX.", List{5}, List{5}, {{{0, 4}, 0x04001008, 0x04001008}}},
    {"X....X", List{}, List{9}, {{{1}, 0, kNotGiven}}},
    {"XXX.X.XXX.X", List{3, 3}, List{3, 3}, {}},
    {"XX.XX.XX.XX", List{3, 3}, List{3, 3}, {}},
    {"XX.XX.XX.XX.X", List{3, 3, 3}, List{3, 3, 3}, {}},
    {"XXXX.X.XXX.X", kNotGiven, List{3, 3, 3}, {}},
    {"XXXX.XXX.XX", List{}, kNotGiven, {}},
    {".X...........X.", List{8, 9}, List{8, 9}, {}},
};

// Several segments here also appear above with other positions. For "XXXXXX........." position 6
// is 0 in both tables, while position 7 holds 0x200 in Pattern_s and 0x100 in Pattern_f.
const Row kRequiredOutcomes[] = {
    {"X.X.X.X.X.X", List{5, 5}, List{5, 5}, {}},
    {"X.X.X.X.X.X.X", List{5, 5, 5}, List{5, 5, 5}, {}},
    {"X.X.X.X.X.....X", List{5, 5}, List{5, 5}, {}},
    {"X....X.", List{9}, List{8}, {}},
    {"X.....X", List{9, 9}, List{9, 9}, {}},
    {".X....X....", List{8}, List{8, 8}, {}},
    {"..X....X..", List{8}, List{8}, {}},
    {"X........X..", List{8}, List{8}, {}},
    {"X........X...", List{8, 9}, List{8, 9}, {}},
    {"XX.......X", List{7}, List{7, 9}, {}},
    {"XX.......X.", List{7}, List{7}, {}},
    {"XX.......X..", List{7, 8}, List{7, 8}, {}},
    {".XX......XX.", List{6}, List{6, 7}, {}},
    {".XXX..XXX.", List{5, 5}, List{4, 4}, {}},
    {".XXX..XXX..XXX.", List{5, 5, 5}, List{4, 4, 4}, {}},
    {"XXX.....X", List{5}, List{5}, {}},
    {"XXX......X", List{5}, List{5, 9}, {}},
    {"X.X.X......X", List{5, 9}, List{5}, {}},
    {"X.X.X.......X", List{5, 9}, List{5, 9}, {}},
    {"X.XXX..", List{3}, List{3}, {}},
    {"XX.XX.X.", List{3}, List{3}, {{{5}, 0, 0x404}}},
    {"X.XXX......X", List{3, 9}, List{3, 8}, {}},
    {"X.XXX....XX", List{3}, List{3, 6}, {}},
    {"XXXX.......X", List{3, 9}, List{3, 9}, {}},
    {"XXXX.....XX", List{3, 7}, List{3, 7}, {}},
    {"X.XXX.X..XXX..", List{3, 3}, List{3, 3}, {}},
    {"X.XXX....XXX..", List{3, 4}, List{3, 4}, {}},
    {"XXXX.X.XXX.X", List{3, 3}, List{3, 3, 3}, {}},
    {"XXXX.XXX.XX", List{}, List{3, 3}, {}},
    {"X.XXXX.", List{3}, List{2}, {{{1}, 0x401, 0x00020002}}},
    {"XXXX.XXXX......", List{3}, List{2},
     {{{4}, 0x401, kNotGiven}, {{9}, 0x01000402, kNotGiven}, {{10}, 0x600, 0x100}}},
    {"XXXX.X....", List{9}, List{3, 8}, {{{4}, 0x00010001, 0x21808402}}},
    {"XX.X..X.", List{5}, List{5}, {}},
    {"XXXX..XX..X", List{3, 5}, List{3, 5}, {{{4}, 0x01001402, 0x01001402}}},
    {"XXXXXX.........", List{0}, List{1}, {{{7}, 0x200, 0x100}, {{14}, 0x200, 0}}},
    {"......XXX......", List{4}, List{4}, {{range(1, 3), 0, 0}, {{0}, 0, 0x200}}},
    {".....XXXX......", List{2}, List{2}, {{range(10, 13), kNotGiven, 0x100}, {{10}, 0x208, kNotGiven}}},
    {"X.XX...........", List{5}, List{5}, {{{6}, 0x20, 0x20}}},
    {"XX.XX.XX.XX.X", List{3, 3, 3}, List{3, 3, 3}, {{{11}, 0x01000400, 0x01000000}}},
    {".X...........X.", List{8, 9}, List{8, 9},
     {{{0}, 0x00010080, 0x00010080}, {{2}, 0x40008040, 0x40008040}, {{6}, 0x40410100, 0x40410100}}},
};

// Lists that the words above settle although no row names them, and the
// five points of XX.XX.XX.XX that carry no bit 24.
const Row kSettledByWords[] = {
    {".X....X......X.", List{8, 8}, List{8, 8}, {}},
    {"XX...........X.", List{7, 8}, List{7, 8}, {}},
    {".XX..........X.", List{6, 9}, List{6, 9}, {}},
    {"X.XX..X........", List{5, 5}, List{5, 5}, {}},
    {"X.....XXX......", List{4}, List{4, 9}, {}},
    {".....XXXX.X....", List{3, 9}, kNotGiven, {}},
    {"XX.XX.XX.XX", List{3, 3}, List{3, 3}, {{{2, 5, 8}, 0x402, 0x402}}},
};

TEST(PatternRows, EdgeCases) {
  for (const Row& row : kEdgeCases) check_row(row);
}

TEST(PatternRows, RequiredOutcomes) {
  for (const Row& row : kRequiredOutcomes) check_row(row);
}

// These rows give lists that the words in the rows above imply, although neither earlier group
// names those segments.
TEST(PatternRows, ListsSettledByWords) {
  for (const Row& row : kSettledByWords) check_row(row);
}

// An extra empty cell can make a Pattern_f list worse.
TEST(PatternRows, ExtraCellCanWorsenFreestyleList) {
  // The segments differ only in trailing empty cells, at lengths 10, 11 and 12. The Pattern_f list
  // loses the 9 at length 11 and gains an 8 at length 12.
  EXPECT_EQ(classes(false, segment("XX.......X")), (List{7, 9}));
  EXPECT_EQ(classes(false, segment("XX.......X.")), (List{7}));
  EXPECT_EQ(classes(false, segment("XX.......X..")), (List{7, 8}));
}

// Raw lists of segments whose class list is exclusive.
TEST(PatternRows, RawListsBesideAnExclusiveClass) {
  // Both lists are always checked here, so neither is optional.
  struct RawRow {
    const char* segment;
    List s, f;
  };
  // A raw list can carry entries beside the exclusive class, as {0, 9} does in the first row.
  const RawRow rows[] = {
      {"XXXXXX.X.......", {0, 9}, {1, 8}},
      {"XXXXXX........X", {0, 9}, {1}},
      {"XXXXXX.........", {0}, {1}},     // all own stones in the run
      {".....XXXX......", {2}, {2}},     // exactly the four stones
      {"XXXXX.XX..X", {1}, {1}},
  };
  // The builders are built once and reused for every row. true gives the Pattern_s list and false
  // gives the Pattern_f list, matching the labels below.
  const PatternBuilder s(true), f(false);
  for (const RawRow& r : rows) {
    SCOPED_TRACE(r.segment);
    const Segment seg = segment(r.segment);
    // The label is chosen by comparing the builder's address with &s.
    for (const auto& [b, want] : {std::pair{&s, r.s}, std::pair{&f, r.f}}) {
      // raw_list is keyed by the segment's length and its own-stone mask.
      const ClassList& raw = b->raw_list(seg.len, seg.mask);
      // Only the first raw.size entries of cls count; anything after them is ignored.
      EXPECT_EQ(List(raw.cls.begin(), raw.cls.begin() + raw.size), want) << (b == &s ? "Pattern_s" : "Pattern_f");
    }
  }
}

TEST(PatternRows, FourThatLeavesAThree) {
  // The segment, an empty position in it, and the expected state of bit 31 in that position's
  // Pattern_f word.
  struct Bit31 {
    const char* segment;
    int position;
    bool set;
  };
  const Bit31 cases[] = {
      {"X.XX...", 4, true},
      {"XXXX..XX..X", 8, true},
      {"XX.X..X.", 4, false},
      {"XX.XX..X", 5, false},
  };
  for (const Bit31& c : cases) {
    // Only Pattern_f words are read here; the + 1 skips word 0.
    const uint32_t w = words(false, segment(c.segment))[c.position + 1];
    EXPECT_EQ((w >> 31) & 1, uint32_t(c.set)) << c.segment << " position " << c.position;
    // Every case requires bit 3, so each row tests bit 31 among cells that do make a four.
    EXPECT_TRUE(w & 0x8) << c.segment << ": the cell makes a four";
  }
  // Index 5 is position 4. The word 0x04001008 has bit 3 set and bit 31 clear, which pins the
  // whole word and not just the one bit.
  EXPECT_EQ(words(false, segment("XX.X..X."))[5], 0x04001008u);
}

}  // namespace
