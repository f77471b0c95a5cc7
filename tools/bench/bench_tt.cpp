// kestrane-bench tt: time to clear the transposition table with 1 and 8
// threads beside a plain single-threaded memset of the same memory.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "bench.h"
#include "search/thread.h"
#include "search/tt.h"

namespace {

template <typename F>
double median_ms(int reps, F&& f) {
  std::vector<double> times;
  for (int i = 0; i < reps; ++i) {
    const auto t0 = std::chrono::steady_clock::now();
    f();
    const auto t1 = std::chrono::steady_clock::now();
    times.push_back(std::chrono::duration<double, std::milli>(t1 - t0).count());
  }
  std::sort(times.begin(), times.end());
  return times[times.size() / 2];
}

// Kilobytes of the mapping holding addr that transparent huge pages back,
// or -1 when the mapping is not found.
long huge_kb_at(const void* addr) {
  std::ifstream in("/proc/self/smaps");
  std::string line;
  bool inside = false;
  const auto a = reinterpret_cast<uintptr_t>(addr);
  while (std::getline(in, line)) {
    unsigned long lo, hi;
    if (std::sscanf(line.c_str(), "%lx-%lx ", &lo, &hi) == 2 && line.find(':') > line.find(' ')) {
      inside = lo <= a && a < hi;
    } else if (inside && line.compare(0, 14, "AnonHugePages:") == 0) {
      return std::atol(line.c_str() + 14);
    }
  }
  return -1;
}

int run(const std::vector<std::string>& args) {
  const int reps = args.empty() ? 5 : std::max(1, std::atoi(args[0].c_str()));
  std::cout << "clear of the transposition table, median of " << reps << " runs\n";
  for (uint64_t mb : {uint64_t(256), uint64_t(1024)}) {
    Threads.set(1);
    TT.resize(mb);  // maps and clears once, so every page is in place
    const size_t bytes = size_t(mb) << 20;
    const double plain = median_ms(reps, [&] { std::memset(static_cast<void*>(TT.table), 0, bytes); });
    std::cout << mb << " MB (" << huge_kb_at(TT.table) / 1024 << " MB in transparent huge pages)\n"
              << "  memset, 1 thread   " << plain << " ms\n";
    for (size_t n : {size_t(1), size_t(8)}) {
      Threads.set(n);
      const double t = median_ms(reps, [] { TT.clear(); });
      std::cout << "  clear, " << n << " thread" << (n > 1 ? "s  " : "   ") << t << " ms  ratio to memset "
                << t / plain << "\n";
    }
  }
  Threads.set(0);
  return 0;
}

BenchRegistrar reg("tt", "[runs]: clear 256 and 1024 MB tables with 1 and 8 threads beside memset", run);

}  // namespace
