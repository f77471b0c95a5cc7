// Line-pattern tables: the rules checked over every record of the tables
// the engine links.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>

#include "board/pattern_builder.h"
#include "common/pattern_check.h"

using namespace testing_patterns;

namespace {

using List = std::vector<int>;

int spend(int c) {
  switch (c) {
    case FOUR: return 4;
    case OPEN_THREE: case CLOSED_THREE: return 3;
    case OPEN_TWO: case CLOSED_TWO: return 2;
    case OPEN_ONE: case CLOSED_ONE: return 1;
    default: return 0;
  }
}

// The list two single stones a < b give: p and q usable windows hold them,
// e windows lie strictly between them.
List two_single_stones(bool exact, const Segment& s, int a, int b) {
  int p = 0, q = 0;
  for (int w = 0; w + 5 <= s.len; ++w) {
    if (!usable(exact, s, w)) continue;
    p += w <= a && a <= w + 4;
    q += w <= b && b <= w + 4;
  }
  const int e = b - a - 5;
  const bool open_a = p >= 2, open_b = q >= 2;
  if (!open_a && !open_b) return e == 0 ? List{9} : List{9, 9};
  if (open_a != open_b) return e >= 4 && p + e + q >= 9 ? List{8, 9} : List{8};
  if (p == 2 && q == 2) return s.len <= 13 ? List{8} : List{8, 9};
  return p + e + q >= 7 ? List{8, 8} : List{8};
}

// The first class by the threat recursion, with every child's first class
// taken from the table itself; -1 for no class.
int expected_first_class(bool exact, const Segment& s) {
  if (five_points(exact, s)) return FOUR;
  int best = -1;
  for (int k = 0; k < s.len; ++k) {
    if (s.own(k)) continue;
    const List child = classes(exact, with_stone(s, k));
    if (!child.empty() && child[0] >= OPEN_FOUR && child[0] <= CLOSED_TWO && (best < 0 || child[0] < best))
      best = child[0];
  }
  return best < 0 ? -1 : best + 2;
}

// Bit 31 from its definition: the four made at k, once its five point j is
// blocked, keeps three stones with five cells of room of their own.
bool four_leaves_three(const Segment& s, int k) {
  const Segment c = with_stone(s, k);
  for (int j = 0; j < c.len; ++j) {
    if (c.own(j)) continue;
    const Segment d = with_stone(c, j);
    int a = j, b = j;
    while (a > 0 && d.own(a - 1)) --a;
    while (b < d.len - 1 && d.own(b + 1)) ++b;
    if (b - a + 1 < 5 || k < a || k > b) continue;
    uint32_t side = 0;
    for (int x = (k < j ? a : j + 1); x <= (k < j ? j - 1 : b); ++x) side |= 1u << x;
    if (std::popcount(side) != 3) continue;
    const int lo = k < j ? 0 : j + 1, hi = k < j ? j - 1 : c.len - 1;
    for (int w = lo; w + 4 <= hi; ++w)
      if ((c.mask & (0x1Fu << w)) == side) return true;
  }
  return false;
}

bool has_exclusive(const List& l) {
  return std::any_of(l.begin(), l.end(), [](int c) { return c <= OPEN_FOUR; });
}

class PatternRules : public ::testing::TestWithParam<bool> {
 protected:
  bool exact() const { return GetParam(); }
};

TEST_P(PatternRules, UnusedRecords) {
  const uint32_t* t = table(exact());
  for (int r = 0; r <= 30; ++r) {
    EXPECT_EQ(t[PATTERN_WORDS * r], 0xFFFFFFFFu) << "record " << r;
    for (int i = 1; i < PATTERN_WORDS; ++i) EXPECT_EQ(t[PATTERN_WORDS * r + i], 0u) << "record " << r;
  }
  for (int i = 0; i < PATTERN_WORDS; ++i) EXPECT_EQ(t[PATTERN_WORDS * 65535 + i], 0u);
}

TEST_P(PatternRules, ListFormatOrderAndBudget) {
  int bad = 0;
  for_each_segment([&](const Segment& s) {
    const uint32_t w0 = words(exact(), s)[0];
    const List l = classes(w0);
    const uint32_t rest = l.size() == 8 ? 0xFFFFFFFFu : w0 >> (4 * l.size());
    bool ok = l.size() <= 3 && (l.size() == 8 || rest == (0xFFFFFFFFu >> (4 * l.size()))) &&
              std::is_sorted(l.begin(), l.end());
    ok &= std::all_of(l.begin(), l.end(), [&](int c) { return c <= CLOSED_ONE && (exact() || c != OVERLINE); });
    int spent = 0;
    for (size_t i = 0; i < l.size(); ++i) {
      if (i > 0 && spent >= s.stones()) ok = false;
      spent += spend(l[i]);
    }
    for (int k = 0; k < 15; ++k)
      if ((k >= s.len || s.own(k)) && words(exact(), s)[k + 1] != 0) ok = false;
    if (!ok && bad++ < 5) ADD_FAILURE() << shape(s) << " word 0 " << std::hex << w0;
  });
  EXPECT_EQ(bad, 0);
}

// The exclusive classes (overline, five, open four), the first class by the
// threat recursion, segments without a class, and the number of fours.
TEST_P(PatternRules, FirstClassAndFours) {
  int bad = 0;
  for_each_segment([&](const Segment& s) {
    const List l = classes(exact(), s);
    const int ex = s.mask ? exclusive(exact(), s) : -1;
    bool ok;
    if (!s.mask) {
      ok = l.empty();
    } else if (ex >= 0) {
      ok = l == List{ex};
    } else {
      const int first = expected_first_class(exact(), s);
      ok = first < 0 ? l.empty() : !l.empty() && l[0] == first && !has_exclusive(l);
      if (ok && first == FOUR)
        ok = count(l, FOUR) == std::min({3, five_points(exact(), s), (s.stones() + 3) / 4});
    }
    if (!ok && bad++ < 5) ADD_FAILURE() << shape(s);
  });
  EXPECT_EQ(bad, 0);
}

TEST_P(PatternRules, TwoSingleStones) {
  int bad = 0;
  for_each_segment([&](const Segment& s) {
    if (s.stones() != 2) return;
    const int a = std::countr_zero(s.mask), b = 31 - std::countl_zero(s.mask);
    if (b - a < (exact() ? 6 : 5)) return;
    if (classes(exact(), s) != two_single_stones(exact(), s, a, b) && bad++ < 5) ADD_FAILURE() << shape(s);
  });
  EXPECT_EQ(bad, 0);
}

// An open three stands only where some cell makes an open four; in
// Pattern_s, after a first class of 3 or more, exactly then and with fewer
// than two fours.
TEST_P(PatternRules, OpenThrees) {
  int bad = 0;
  for_each_segment([&](const Segment& s) {
    const List l = classes(exact(), s);
    bool open_four_cell = false;
    for (int k = 0; k < s.len; ++k) open_four_cell |= (words(exact(), s)[k + 1] & 0x4) != 0;
    const bool three = count(l, OPEN_THREE) > 0;
    bool ok = !three || open_four_cell;
    if (exact() && !l.empty() && l[0] >= FOUR) ok &= three == (open_four_cell && count(l, FOUR) < 2);
    if (!ok && bad++ < 5) ADD_FAILURE() << shape(s);
  });
  EXPECT_EQ(bad, 0);
}

TEST_P(PatternRules, MirrorSymmetry) {
  int bad = 0;
  for_each_segment([&](const Segment& s) {
    const Segment m = mirror(s);
    bool ok = words(exact(), s)[0] == words(exact(), m)[0];
    for (int k = 0; k < s.len; ++k) ok &= words(exact(), s)[k + 1] == words(exact(), m)[s.len - k];
    if (!ok && bad++ < 5) ADD_FAILURE() << shape(s);
  });
  EXPECT_EQ(bad, 0);
}

// Bits 0 to 2 follow from runs and open-four sets; bits 3 to 30 follow from
// the class lists wherever none of the four lists involved is exclusive;
// bit 31 from its definition.
TEST_P(PatternRules, PatternWords) {
  int bad = 0;
  for_each_segment([&](const Segment& s) {
    const List here = classes(exact(), s);
    for (int k = 0; k < s.len; ++k) {
      if (s.own(k)) continue;
      const uint32_t w = words(exact(), s)[k + 1];
      const Segment c = with_stone(s, k);
      const int run = run_through(c, k);
      uint32_t want = 0;
      if (exact() && run >= 6 && !has_overline(s)) want |= 0x1;
      if (five_length(exact(), run) && !has_five(exact(), s)) want |= 0x2;
      if (in_open_four(exact(), c, k)) want |= 0x4;
      bool ok = (w & 0x7) == want;
      const List after = classes(exact(), c);
      const List left = classes_or_none(exact(), left_part(s, k)), right = classes_or_none(exact(), right_part(s, k));
      if (!has_exclusive(here) && !has_exclusive(after) && !has_exclusive(left) && !has_exclusive(right)) {
        uint32_t mid = 0;
        for (int cls = FOUR; cls <= CLOSED_ONE; ++cls) {
          const int n0 = count(here, cls), n1 = count(after, cls), n2 = count(left, cls) + count(right, cls);
          if (n1 > n0) mid |= 1u << cls;
          if (n1 < n0) mid |= 1u << (cls + 7);
          if (n2 > n0) mid |= 1u << (cls + 14);
          if (n2 < n0) mid |= 1u << (cls + 21);
        }
        ok &= (w & 0x7FFFFFF8u) == mid;
      }
      ok &= bool(w >> 31) == (bool(w & 0x8) && four_leaves_three(s, k));
      if (!ok && bad++ < 5) ADD_FAILURE() << shape(s) << " position " << k << " word " << std::hex << w;
    }
  });
  EXPECT_EQ(bad, 0);
}

// The records whose whole list the rules settle: exclusive classes, segments
// without a class, fours or a first entry that spend the whole stone budget,
// and two single stones.
TEST_P(PatternRules, RecordsSettledByTheRules) {
  int settled = 0, builder_agrees = 0;
  const PatternBuilder builder(exact());
  for_each_segment([&](const Segment& s) {
    const List l = classes(exact(), s);
    const int n = s.stones();
    const int a = std::countr_zero(s.mask), b = 31 - std::countl_zero(s.mask);
    bool fixed = !s.mask || exclusive(exact(), s) >= 0 || l.empty();
    fixed |= n == 2 && b - a >= (exact() ? 6 : 5);
    if (!l.empty() && l[0] == FOUR) fixed |= 4 * count(l, FOUR) >= n;
    if (!l.empty() && l[0] > FOUR) fixed |= spend(l[0]) >= n;
    settled += fixed;
    builder_agrees += fixed == builder.settled(s.len, s.mask);
  });
  EXPECT_EQ(settled, exact() ? 18255 : 24337);
  EXPECT_EQ(builder_agrees, 65504);
}

// The tables linked into the engine are the ones the rules build.
TEST_P(PatternRules, EmbeddedTablesMatchTheBuilder) {
  std::vector<uint32_t> built(size_t(PATTERN_RECORDS) * PATTERN_WORDS);
  PatternBuilder(exact()).write(built.data());
  EXPECT_TRUE(std::equal(built.begin(), built.end(), table(exact())));
}

INSTANTIATE_TEST_SUITE_P(BothTables, PatternRules, ::testing::Values(true, false),
                         [](const auto& info) { return info.param ? "Pattern_s" : "Pattern_f"; });

// Facts about shapes that hold in both tables.
TEST(PatternFacts, ListsThatNeverOccur) {
  const List never[] = {{8, 8, 8}, {9, 9, 9}, {6, 6, 6}, {8, 8, 9}, {7, 8, 8}};
  for (bool exact : {true, false})
    for_each_segment([&](const Segment& s) {
      const List l = classes(exact, s);
      for (const List& n : never) EXPECT_NE(l, n) << shape(s);
      if (l == List{4, 4, 4}) {
        EXPECT_TRUE(!exact && shape(s) == ".XXX..XXX..XXX.") << shape(s);
      }
      if (exact && count(l, FOUR) >= 2) {
        EXPECT_EQ(count(l, FOUR), int(l.size())) << shape(s) << ": nothing follows two fours";
      }
    });
  EXPECT_EQ(classes(false, segment(".XXX..XXX..XXX.")), (List{4, 4, 4}));
}

// Bit 24 stands only on five points, except where a segment lists three
// fours and an opponent stone leaves fewer fours in the parts.
TEST(PatternFacts, FourDestroyedOnlyOnFivePoints) {
  for (bool exact : {true, false}) {
    int exceptions = 0;
    for_each_segment([&](const Segment& s) {
      for (int k = 0; k < s.len; ++k) {
        if (!(words(exact, s)[k + 1] & 0x1000000) || five_point(exact, s, k)) continue;
        ++exceptions;
        EXPECT_EQ(classes(exact, s), (List{3, 3, 3})) << shape(s) << " position " << k;
        const int parts = count(classes_or_none(exact, left_part(s, k)), FOUR) +
                          count(classes_or_none(exact, right_part(s, k)), FOUR);
        EXPECT_LT(parts, 3) << shape(s) << " position " << k;
      }
    });
    EXPECT_GT(exceptions, 0);
    EXPECT_EQ(words(exact, segment("XX.XX.XX.XX.X"))[12] & 0x1000000, 0x1000000u);
  }
}

// Figures that depend on how the builder fills the open part; a change here
// means the tables changed.
TEST(PatternFacts, TableWideFigures) {
  std::set<uint32_t> lists[2];
  std::map<List, int> s_lists;
  int agree = 0;
  for_each_segment([&](const Segment& s) {
    const uint32_t* ws = words(true, s);
    const uint32_t* wf = words(false, s);
    lists[0].insert(ws[0]);
    lists[1].insert(wf[0]);
    ++s_lists[classes(ws[0])];
    agree += std::equal(ws, ws + PATTERN_WORDS, wf);
  });
  EXPECT_EQ(lists[0].size(), 49u);
  EXPECT_EQ(lists[1].size(), 67u);
  EXPECT_EQ(agree, 912);
  EXPECT_EQ(s_lists[(List{5, 5, 7})], 0);
  EXPECT_EQ(s_lists[(List{7, 7, 9})], 0);
  RecordProperty("distinct_lists_s", int(lists[0].size()));
  RecordProperty("distinct_lists_f", int(lists[1].size()));
  RecordProperty("records_agreeing", agree);
}

}  // namespace
