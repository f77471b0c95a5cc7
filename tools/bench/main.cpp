// kestrane-bench: measuring tool of the engine, one subcommand per benchmark.
#include <algorithm>
#include <iostream>

#include "bench.h"

// A function-local static exists before its first use, so registrars in other files can push into
// it during static initialisation in any order.
std::vector<BenchCommand>& bench_commands() {
  static std::vector<BenchCommand> commands;
  return commands;
}

// Commands are sorted by name for the usage list. argv[1] selects a command, which receives the
// remaining arguments. A missing or unknown name prints usage and returns 2.
int main(int argc, char** argv) {
  auto& commands = bench_commands();
  std::sort(commands.begin(), commands.end(),
            [](const BenchCommand& a, const BenchCommand& b) { return a.name < b.name; });
  if (argc >= 2) {
    const std::string name = argv[1];
    for (const auto& c : commands)
      if (c.name == name) return c.run(std::vector<std::string>(argv + 2, argv + argc));
  }
  std::cerr << "usage: kestrane-bench <benchmark> [arguments]\n";
  for (const auto& c : commands) std::cerr << "  " << c.name << " " << c.usage << "\n";
  return 2;
}
