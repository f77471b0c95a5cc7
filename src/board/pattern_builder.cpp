// Builder of the line-pattern tables.
//
// What the rules leave open is filled like this. A pattern is the set of own
// stones of one usable window; it is open when two or more usable windows
// hold exactly those stones, and its room is one such window (two when open).
// After the entries the rules fix, a list goes on with side patterns: window
// patterns that share no stone with the listed ones and whose room stays clear
// of the room the listed ones claim (in Pattern_s not even touching it, since
// two fives side by side make an overline; a four claims only its stones).
// The first pattern takes whichever room (for a four, whichever window's
// stones) leaves the best list, and twos and ones keep room clear of each
// other. Repeats of the first class: every closed three counts, open threes
// only when they share no stone, twos only with room of their own; once the
// first class stands twice nothing follows. Lone stones pair up: the list is
// the best that two neighbouring lone stones give. Beside a five, an overline
// or an open four the raw list notes only lone stones (in Pattern_f only open
// ones). A few shapes keep lists that no such rule gives (kFixedShapes).
#include "board/pattern_builder.h"

#include <algorithm>
#include <bit>

#include "board/types.h"

namespace {

constexpr int kRecords = 65536;
constexpr int kWords = 16;
constexpr int kNoClass = -1;

// Shapes whose lists are fixed by hand, in the exactly-five table (exact) or
// the five-or-more one; their mirror images get the same list. Their
// neighbours list what the rule gives: XX.......X [7, 9] and XX.......X..
// [7, 8] beside XX.......X. [7] in the five-or-more table.
struct FixedShape {
  bool exact;
  const char* shape;
  std::array<int, 3> cls;
  int size;
};
constexpr FixedShape kFixedShapes[] = {
    {false, "X.X.X......X", {5}, 1},        {false, "X.XXX......X", {3, 8}, 2},
    {false, "X.XXX....XX", {3, 6}, 2},      {true, "X.XXX....XX", {3}, 1},
    {false, ".XX......XX.", {6, 7}, 2},     {true, ".XX..........X.", {6, 9}, 2},
    {false, ".XX..........X.", {6, 9}, 2},  {false, "XX.......X.", {7}, 1},
};

constexpr uint32_t window_cells(int w) { return 0x1Fu << w; }

int spend(int c) {
  switch (c) {
    case FOUR: return 4;
    case OPEN_THREE: case CLOSED_THREE: return 3;
    case OPEN_TWO: case CLOSED_TWO: return 2;
    case OPEN_ONE: case CLOSED_ONE: return 1;
    default: return 0;
  }
}

bool is_open(int c) { return c % 2 == 0; }

// Better list: the first differing class is lower, or it is longer.
bool better(const ClassList& a, const ClassList& b) {
  for (int i = 0; i < 3; ++i) {
    const int x = i < a.size ? a.cls[i] : 99, y = i < b.size ? b.cls[i] : 99;
    if (x != y) return x < y;
  }
  return false;
}

ClassList repeat(int c, int times) {
  ClassList l;
  for (int i = 0; i < times && i < 3; ++i) l.push(c);
  return l;
}

// One segment judged by one rule.
struct Seg {
  int len;
  uint32_t mask;
  bool exact;

  bool own(int k) const { return (mask >> k) & 1; }
  int stones() const { return std::popcount(mask); }
  bool usable(int w) const {
    if (!exact) return true;
    return !(w > 0 && own(w - 1)) && !(w + 5 < len && own(w + 5));
  }
  bool five_length(int n) const { return exact ? n == 5 : n >= 5; }
  // Length of the run through k once an own stone stands there.
  int run_with(int k) const {
    const uint32_t m = mask | 1u << k;
    int a = k, b = k;
    while (a > 0 && ((m >> (a - 1)) & 1)) --a;
    while (b < len - 1 && ((m >> (b + 1)) & 1)) ++b;
    return b - a + 1;
  }
  bool five_point(int k) const { return !own(k) && five_length(run_with(k)); }
  int five_points() const {
    int p = 0;
    for (int k = 0; k < len; ++k) p += five_point(k);
    return p;
  }
  // Stones of the runs that make an overline (six or more) or a five.
  uint32_t runs_of(bool overline) const {
    uint32_t out = 0;
    for (int k = 0; k < len;) {
      if (!own(k)) { ++k; continue; }
      int j = k;
      while (j < len && own(j)) ++j;
      const int n = j - k;
      if (overline ? n >= 6 : five_length(n)) out |= ((1u << n) - 1) << k;
      k = j;
    }
    return out;
  }
  // Stones of every open-four set: four own stones that are the whole own
  // content of two or more usable windows.
  uint32_t open_four_stones() const {
    uint32_t contents[11];
    int n = 0;
    uint32_t out = 0;
    for (int w = 0; w + 5 <= len; ++w) {
      if (!usable(w)) continue;
      const uint32_t c = mask & window_cells(w);
      if (std::popcount(c) != 4) continue;
      for (int i = 0; i < n; ++i)
        if (contents[i] == c) out |= c;
      contents[n++] = c;
    }
    return out;
  }
  int exclusive_class() const {
    if (exact) {
      if (runs_of(true)) return OVERLINE;
      if (runs_of(false)) return FIVE;
    } else if (runs_of(false)) {
      return FIVE;
    }
    if (open_four_stones()) return OPEN_FOUR;
    return kNoClass;
  }
  // Room cells that a side window must keep clear of.
  uint32_t reach(int w) const {
    const uint32_t c = window_cells(w);
    return exact ? c | c << 1 | c >> 1 : c;
  }
};

// The own stones of one or more usable windows, and which windows hold
// exactly them.
struct WindowPattern {
  uint32_t stones;
  uint32_t windows;  // bit w for window w
  int cls;
};

int window_patterns(const Seg& s, WindowPattern* out) {
  int n = 0;
  for (int w = 0; w + 5 <= s.len; ++w) {
    if (!s.usable(w)) continue;
    const uint32_t c = s.mask & window_cells(w);
    if (!c || std::popcount(c) > 4) continue;
    int i = 0;
    while (i < n && out[i].stones != c) ++i;
    if (i == n) out[n++] = {c, 0, 0};
    out[i].windows |= 1u << w;
  }
  for (int i = 0; i < n; ++i) {
    const bool open = std::popcount(out[i].windows) >= 2;
    switch (std::popcount(out[i].stones)) {
      case 4: out[i].cls = open ? OPEN_FOUR : FOUR; break;
      case 3: out[i].cls = open ? OPEN_THREE : CLOSED_THREE; break;
      case 2: out[i].cls = open ? OPEN_TWO : CLOSED_TWO; break;
      default: out[i].cls = open ? OPEN_ONE : CLOSED_ONE; break;
    }
  }
  return n;
}

bool proper_subset(uint32_t a, uint32_t b) { return a != b && (a & b) == a; }

// Best list of side patterns beside stones `used` whose room is `room`.
// `allowed` limits the classes (bit c); threes claim no room, twos and ones
// keep room clear of each other.
class SideSearch {
 public:
  SideSearch(const Seg& s, const WindowPattern* pats, int npats, uint32_t used, uint32_t room,
             uint32_t allowed)
      : s_(s) {
    Side cand[16];
    int nc = 0;
    for (int i = 0; i < npats; ++i) {
      const WindowPattern& p = pats[i];
      if ((p.stones & used) || p.cls <= FOUR || !((allowed >> p.cls) & 1)) continue;
      uint32_t ok = 0;
      for (uint32_t ws = p.windows; ws; ws &= ws - 1) {
        const int w = std::countr_zero(ws);
        if (!(s.reach(w) & room)) ok |= 1u << w;
      }
      if (std::popcount(ok) < (is_open(p.cls) ? 2 : 1)) continue;
      cand[nc++] = {p.cls, p.stones, ok};
    }
    for (int i = 0; i < nc; ++i) {
      bool inside = false;
      for (int j = 0; j < nc; ++j) inside |= proper_subset(cand[i].stones, cand[j].stones);
      if (!inside) sides_[n_++] = cand[i];
    }
    std::sort(sides_, sides_ + n_, [](const Side& a, const Side& b) {
      return a.cls != b.cls ? a.cls < b.cls : a.stones < b.stones;
    });
    search(0, 0, room, ClassList{});
  }

  const ClassList& best() const { return best_; }

 private:
  struct Side {
    int cls;
    uint32_t stones;
    uint32_t ok;  // windows clear of the listed patterns' room
  };

  void search(int from, uint32_t taken, uint32_t room, const ClassList& out) {
    if (better(out, best_)) best_ = out;
    if (out.size >= 3) return;
    for (int j = from; j < n_; ++j) {
      const Side& sd = sides_[j];
      if (sd.stones & taken) continue;
      ClassList next = out;
      next.push(sd.cls);
      if (sd.cls < OPEN_TWO) {
        search(j + 1, taken | sd.stones, room, next);
        continue;
      }
      uint32_t free = 0;
      for (uint32_t ws = sd.ok; ws; ws &= ws - 1) {
        const int w = std::countr_zero(ws);
        if (!(s_.reach(w) & room)) free |= 1u << w;
      }
      for (uint32_t a = free; a; a &= a - 1) {
        const int w1 = std::countr_zero(a);
        if (!is_open(sd.cls)) {
          search(j + 1, taken | sd.stones, room | window_cells(w1), next);
          continue;
        }
        for (uint32_t b = a & (a - 1); b; b &= b - 1) {
          const int w2 = std::countr_zero(b);
          search(j + 1, taken | sd.stones, room | window_cells(w1) | window_cells(w2), next);
        }
      }
    }
  }

  const Seg& s_;
  Side sides_[16];
  int n_ = 0;
  ClassList best_;
};

constexpr uint32_t kAllSides = ~0u;

// Lone stones a < b: the list the two give, by how many usable windows hold
// each (p, q) and how many windows lie strictly between them (e).
ClassList lone_pair(const Seg& s, int a, int b) {
  int p = 0, q = 0;
  for (int w = 0; w + 5 <= s.len; ++w) {
    if (!s.usable(w)) continue;
    p += w <= a && a <= w + 4;
    q += w <= b && b <= w + 4;
  }
  const int e = std::max(0, b - a - 5);
  ClassList l;
  if (p == 0 && q == 0) return l;
  if (p == 0 || q == 0) {
    l.push(std::max(p, q) >= 2 ? OPEN_ONE : CLOSED_ONE);
    return l;
  }
  const bool open_a = p >= 2, open_b = q >= 2;
  if (!open_a && !open_b) return repeat(CLOSED_ONE, e == 0 ? 1 : 2);
  l.push(OPEN_ONE);
  if (open_a != open_b) {
    if (e >= 4 && p + e + q >= 9) l.push(CLOSED_ONE);
  } else if (p == 2 && q == 2) {
    if (s.len >= 14) l.push(CLOSED_ONE);
  } else if (p + e + q >= 7) {
    l.push(OPEN_ONE);
  }
  return l;
}

ClassList lone_list(const Seg& s) {
  ClassList best;
  bool any = false;
  int prev = -1;
  for (int k = 0; k < s.len; ++k) {
    if (!s.own(k)) continue;
    if (prev >= 0) {
      const ClassList l = lone_pair(s, prev, k);
      if (!any || better(l, best)) best = l;
      any = true;
    }
    prev = k;
  }
  return best;
}

int max_disjoint(const uint32_t* sets, int n, int from = 0, uint32_t taken = 0) {
  int best = 0;
  for (int i = from; i < n; ++i)
    if (!(sets[i] & taken)) best = std::max(best, 1 + max_disjoint(sets, n, i + 1, taken | sets[i]));
  return best;
}

// Bit 31: the four made at k keeps three stones with five cells of room once
// its five point j is blocked (runs judged by the five-or-more rule).
bool four_leaves_three(uint32_t m, int len, int k) {
  for (int j = 0; j < len; ++j) {
    if ((m >> j) & 1) continue;
    const uint32_t d = m | 1u << j;
    int a = j, b = j;
    while (a > 0 && ((d >> (a - 1)) & 1)) --a;
    while (b < len - 1 && ((d >> (b + 1)) & 1)) ++b;
    if (b - a + 1 < 5 || k < a || k > b) continue;
    const int lo = k < j ? 0 : j + 1, hi = k < j ? j - 1 : len - 1;
    const uint32_t side = k < j ? (((1u << (j - a)) - 1) << a) : (((1u << (b - j)) - 1) << (j + 1));
    if (std::popcount(side) != 3) continue;
    for (int w = lo; w + 4 <= hi; ++w)
      if ((m & window_cells(w)) == side) return true;
  }
  return false;
}

}  // namespace

uint32_t ClassList::packed() const {
  uint32_t w = size == 0 ? ~0u : ~0u << (4 * size);
  for (int i = 0; i < size; ++i) w |= uint32_t(cls[i]) << (4 * i);
  return w;
}

ClassList ClassList::unpack(uint32_t word) {
  ClassList l;
  for (int i = 0; i < 3 && ((word >> (4 * i)) & 0xF) != 0xF; ++i) l.push((word >> (4 * i)) & 0xF);
  return l;
}

int ClassList::count(int c) const {
  int n = 0;
  for (int i = 0; i < size; ++i) n += cls[i] == c;
  return n;
}

SegmentShape parse_segment(std::string_view s) {
  SegmentShape seg{int(s.size()), 0};
  for (size_t i = 0; i < s.size(); ++i)
    if (s[i] == 'X') seg.mask |= 1u << i;
  return seg;
}

PatternBuilder::PatternBuilder(bool exact_five)
    : exact_(exact_five), first_(kRecords, kNoClass), list_(kRecords), raw_(kRecords), settled_(kRecords) {
  // Children have larger masks, so descending masks see them first.
  for (int len = 5; len <= 15; ++len)
    for (int m = (1 << len) - 1; m >= 0; --m) first_[pattern_record(len, m)] = int8_t(compute_first(len, m));
  for (int len = 5; len <= 15; ++len)
    for (uint32_t m = 0; m < (1u << len); ++m) {
      const int r = pattern_record(len, m);
      bool settled = false;
      const ClassList prefix = fixed_prefix(len, m, settled);
      settled_[r] = settled;
      list_[r] = settled ? prefix : open_part(len, m, prefix);
      const int c = list_[r].size ? list_[r].cls[0] : kNoClass;
      raw_[r] = (c == OVERLINE || c == FIVE || c == OPEN_FOUR) ? exclusive_raw(len, m, c) : list_[r];
    }
}

int PatternBuilder::compute_first(int len, uint32_t mask) const {
  const Seg s{len, mask, exact_};
  if (!mask) return kNoClass;
  const int ex = s.exclusive_class();
  if (ex != kNoClass) return ex;
  if (s.five_points()) return FOUR;
  int best = kNoClass;
  for (int k = 0; k < len; ++k) {
    if (s.own(k)) continue;
    const int c = first_[pattern_record(len, mask | 1u << k)];
    if (c >= OPEN_FOUR && c <= CLOSED_TWO && (best == kNoClass || c < best)) best = c;
  }
  return best == kNoClass ? kNoClass : best + 2;
}

// The entries rules 1 to 6 fix; `settled` tells whether they are the whole list.
ClassList PatternBuilder::fixed_prefix(int len, uint32_t mask, bool& settled) const {
  const Seg s{len, mask, exact_};
  const int n = s.stones();
  settled = true;
  if (!mask) return {};
  const int ex = s.exclusive_class();
  if (ex != kNoClass) return repeat(ex, 1);
  if (n == 2) {
    const int a = std::countr_zero(mask), b = 31 - std::countl_zero(mask);
    if (b - a >= (exact_ ? 6 : 5)) return lone_pair(s, a, b);
  }
  const int c = first_class(len, mask);
  if (c == kNoClass) return {};
  if (c == FOUR) {
    const int fours = std::min({3, s.five_points(), (n + 3) / 4});
    settled = 4 * fours >= n;
    return repeat(FOUR, fours);
  }
  settled = spend(c) >= n;
  return repeat(c, 1);
}

ClassList PatternBuilder::open_part(int len, uint32_t mask, const ClassList& prefix) const {
  for (const FixedShape& f : kFixedShapes) {
    if (f.exact != exact_) continue;
    const SegmentShape sh = parse_segment(f.shape);
    uint32_t mirrored = 0;
    for (int k = 0; k < sh.len; ++k)
      if ((sh.mask >> k) & 1) mirrored |= 1u << (sh.len - 1 - k);
    if (sh.len == len && (sh.mask == mask || mirrored == mask)) {
      ClassList l;
      for (int i = 0; i < f.size; ++i) l.push(f.cls[i]);
      return l;
    }
  }

  const Seg s{len, mask, exact_};
  const int c1 = prefix.cls[0];
  ClassList more;  // entries after the first one, or after the fours
  if (c1 == OPEN_ONE || c1 == CLOSED_ONE) {
    const ClassList l = lone_list(s);
    for (int i = 1; i < l.size; ++i) more.push(l.cls[i]);
  } else {
    WindowPattern pats[11];
    const int np = window_patterns(s, pats);
    if (c1 == FOUR) {
      if (prefix.size == 1) {
        bool any = false;
        for (int i = 0; i < np; ++i) {
          if (std::popcount(pats[i].stones) != 4) continue;
          const SideSearch side(s, pats, np, pats[i].stones, pats[i].stones, kAllSides);
          if (!any || better(side.best(), more)) more = side.best();
          any = true;
        }
      }
    } else {
      uint32_t mains[11];
      int nm = 0;
      for (int i = 0; i < np; ++i) {
        if (pats[i].cls != c1) continue;
        bool inside = false;
        for (int j = 0; j < np; ++j) inside |= pats[j].cls == c1 && proper_subset(pats[i].stones, pats[j].stones);
        if (!inside) mains[nm++] = pats[i].stones;
      }
      const int repeats = c1 == CLOSED_THREE ? nm : c1 == OPEN_THREE ? max_disjoint(mains, nm) : 1;
      if (repeats >= 2) {
        more = repeat(c1, repeats - 1);
      } else {
        bool any = false;
        for (int i = 0; i < np; ++i) {
          if (pats[i].cls != c1 || std::find(mains, mains + nm, pats[i].stones) == mains + nm) continue;
          for (uint32_t a = pats[i].windows; a; a &= a - 1) {
            const int w1 = std::countr_zero(a);
            auto consider = [&](uint32_t room) {
              ClassList side = SideSearch(s, pats, np, pats[i].stones, room, kAllSides).best();
              if (side.size && side.cls[0] == c1) side = repeat(c1, side.count(c1));
              if (!any || better(side, more)) more = side;
              any = true;
            };
            if (!is_open(c1)) {
              consider(window_cells(w1));
              continue;
            }
            for (uint32_t b = a & (a - 1); b; b &= b - 1) consider(window_cells(w1) | window_cells(std::countr_zero(b)));
          }
        }
      }
    }
  }

  // Stone budget: no entry follows once the entries before it spent n.
  ClassList out = prefix;
  int spent = 0;
  for (int i = 0; i < out.size; ++i) spent += spend(out.cls[i]);
  for (int i = 0; i < more.size && out.size < 3 && spent < s.stones(); ++i) {
    out.push(more.cls[i]);
    spent += spend(more.cls[i]);
  }
  return out;
}

ClassList PatternBuilder::exclusive_raw(int len, uint32_t mask, int cls) const {
  const Seg s{len, mask, exact_};
  const uint32_t main = cls == OPEN_FOUR ? s.open_four_stones() : s.runs_of(cls == OVERLINE);
  ClassList out = repeat(cls, 1);
  if (main == mask) return out;
  WindowPattern pats[11];
  const int np = window_patterns(s, pats);
  const uint32_t ones = exact_ ? (1u << OPEN_ONE | 1u << CLOSED_ONE) : 1u << OPEN_ONE;
  const ClassList side = SideSearch(s, pats, np, main, main, ones).best();
  for (int i = 0; i < side.size && out.size < 3; ++i) out.push(side.cls[i]);
  return out;
}

const ClassList& PatternBuilder::raw_list(int len, uint32_t mask) const {
  static const ClassList empty;
  return len < 5 ? empty : raw_[pattern_record(len, mask)];
}

uint32_t PatternBuilder::word(int len, uint32_t mask, int pos) const {
  if ((mask >> pos) & 1) return 0;
  const Seg s{len, mask, exact_};
  const uint32_t child = mask | 1u << pos;
  const Seg c{len, child, exact_};
  uint32_t w = 0;
  const int run = s.run_with(pos);
  if (exact_ && run >= 6 && !s.runs_of(true)) w |= 1u << 0;
  if (s.five_length(run) && !s.runs_of(false)) w |= 1u << 1;
  if ((c.open_four_stones() >> pos) & 1) w |= 1u << 2;

  const ClassList& before = raw_list(len, mask);
  const ClassList& after = raw_list(len, child);
  const ClassList& left = raw_list(pos, mask & ((1u << pos) - 1));
  const ClassList& right = raw_list(len - pos - 1, mask >> (pos + 1));
  for (int cls = FOUR; cls <= CLOSED_ONE; ++cls) {
    const int n0 = before.count(cls), n1 = after.count(cls), n2 = left.count(cls) + right.count(cls);
    if (n1 > n0) w |= 1u << cls;
    if (n1 < n0) w |= 1u << (cls + 7);
    if (n2 > n0) w |= 1u << (cls + 14);
    if (n2 < n0) w |= 1u << (cls + 21);
  }
  if ((w & (1u << 3)) && four_leaves_three(child, len, pos)) w |= 1u << 31;
  return w;
}

void PatternBuilder::write(uint32_t* table) const {
  std::fill(table, table + kRecords * kWords, 0u);
  for (int r = 0; r < 31; ++r) table[kWords * r] = ~0u;
  for (int len = 5; len <= 15; ++len)
    for (uint32_t m = 0; m < (1u << len); ++m) {
      uint32_t* rec = table + kWords * pattern_record(len, m);
      rec[0] = list_[pattern_record(len, m)].packed();
      for (int k = 0; k < len; ++k) rec[k + 1] = word(len, m, k);
    }
}
