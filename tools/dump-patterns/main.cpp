// dump-patterns <folder>: writes the line-pattern tables linked into the
// engine as pattern_s.bin and pattern_f.bin into the folder.
#include <cstdio>
#include <string>

#include "board/patterns.h"
#include "../patterns/table_file.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: dump-patterns <folder>\n");
    return 2;
  }
  const std::string dir = argv[1];
  for (const auto& [name, table] : {std::pair{"/pattern_s.bin", Pattern_s}, std::pair{"/pattern_f.bin", Pattern_f}}) {
    if (!write_pattern_table(dir + name, table)) {
      std::fprintf(stderr, "dump-patterns: cannot write %s%s\n", dir.c_str(), name);
      return 1;
    }
  }
  return 0;
}
