// kestrane-patterns <folder>: computes both line-pattern tables and writes
// them as pattern_s.bin and pattern_f.bin into the folder. The build runs it
// before the engine library is compiled and embeds the two files.
#include <cstdio>
#include <vector>

#include "board/pattern_builder.h"
#include "table_file.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: kestrane-patterns <folder>\n");
    return 2;
  }
  const std::string dir = argv[1];
  std::vector<uint32_t> table(size_t(PATTERN_RECORDS) * PATTERN_WORDS);
  for (const bool exact : {true, false}) {
    PatternBuilder(exact).write(table.data());
    const std::string path = dir + (exact ? "/pattern_s.bin" : "/pattern_f.bin");
    if (!write_pattern_table(path, table.data())) {
      std::fprintf(stderr, "kestrane-patterns: cannot write %s\n", path.c_str());
      return 1;
    }
  }
  return 0;
}
