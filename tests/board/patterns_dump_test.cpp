// dump-patterns writes the tables the engine links, little-endian, record
// after record.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "board/patterns.h"

namespace {

namespace fs = std::filesystem;

// Reads a whole file as raw bytes. A file that cannot be opened gives an empty vector, so the size
// check below fails for it.
std::vector<unsigned char> read_file(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(DumpPatterns, WritesTheLinkedTables) {
  const fs::path tool = fs::path(KESTRANE_BUILD_DIR) / "dump-patterns";
  if (!fs::exists(tool)) GTEST_SKIP() << "tools not built";
  // The process id in the folder name keeps runs that share a temp directory apart.
  const fs::path dir = fs::temp_directory_path() / ("kestrane-dump-" + std::to_string(::getpid()));
  fs::create_directories(dir);
  // The tool takes the output folder as its only argument and must exit with status 0.
  ASSERT_EQ(std::system((tool.string() + " " + dir.string()).c_str()), 0);
  for (const auto& [name, table] : {std::pair{"pattern_s.bin", Pattern_s}, std::pair{"pattern_f.bin", Pattern_f}}) {
    const std::vector<unsigned char> bytes = read_file(dir / name);
    // Each table holds PATTERN_RECORDS records of PATTERN_WORDS 32-bit words, four bytes apiece.
    ASSERT_EQ(bytes.size(), size_t(4) * PATTERN_RECORDS * PATTERN_WORDS) << name;
    size_t bad = 0;
    for (size_t i = 0; i < bytes.size() / 4; ++i) {
      // Bytes 01 02 03 04 give 0x04030201. The top byte is widened before the 24-bit shift so it
      // never reaches the sign bit of an int.
      const uint32_t w = bytes[4 * i] | bytes[4 * i + 1] << 8 | bytes[4 * i + 2] << 16 | uint32_t(bytes[4 * i + 3]) << 24;
      bad += w != table[i];
    }
    EXPECT_EQ(bad, 0u) << name;
  }
  fs::remove_all(dir);
}

TEST(DumpPatterns, NeedsOneFolder) {
  const fs::path tool = fs::path(KESTRANE_BUILD_DIR) / "dump-patterns";
  if (!fs::exists(tool)) GTEST_SKIP() << "tools not built";
  // Both a missing argument and a folder that does not exist must give a nonzero status.
  EXPECT_NE(std::system((tool.string() + " >/dev/null 2>&1").c_str()), 0);
  EXPECT_NE(std::system((tool.string() + " /nonexistent/folder 2>/dev/null").c_str()), 0);
}

}  // namespace
