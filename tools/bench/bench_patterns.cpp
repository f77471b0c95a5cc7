// kestrane-bench patterns: time to compute both line-pattern tables on one
// core (the build does this once; the engine embeds the result), and a check
// that the result equals the embedded tables.
#include <algorithm>
#include <chrono>
#include <iostream>
#include <vector>

#include "bench.h"
#include "board/pattern_builder.h"
#include "board/patterns.h"

namespace {

int run(const std::vector<std::string>&) {
  std::vector<uint32_t> table(size_t(PATTERN_RECORDS) * PATTERN_WORDS);
  bool same = true;
  double total = 0;
  for (const bool exact : {true, false}) {
    const auto start = std::chrono::steady_clock::now();
    PatternBuilder(exact).write(table.data());
    const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    total += ms;
    same &= std::equal(table.begin(), table.end(), exact ? Pattern_s : Pattern_f);
    std::cout << (exact ? "Pattern_s" : "Pattern_f") << " built in " << ms << " ms\n";
  }
  std::cout << "both tables in " << total << " ms; " << (same ? "equal to" : "DIFFERENT from")
            << " the embedded tables\n";
  return same ? 0 : 1;
}

BenchRegistrar reg("patterns", "(time to compute both pattern tables)", run);

}  // namespace
