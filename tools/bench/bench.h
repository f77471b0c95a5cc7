// Registry of kestrane-bench subcommands. A benchmark file defines
//   static BenchRegistrar reg("name", "usage text", run_function);
// where run_function takes the arguments after the subcommand and returns
// the process exit status.
#pragma once

#include <functional>
#include <string>
#include <vector>

using BenchFn = std::function<int(const std::vector<std::string>& args)>;

struct BenchCommand {
  std::string name;
  std::string usage;
  BenchFn run;
};

std::vector<BenchCommand>& bench_commands();

struct BenchRegistrar {
  BenchRegistrar(std::string name, std::string usage, BenchFn run) {
    bench_commands().push_back({std::move(name), std::move(usage), std::move(run)});
  }
};
