// The Linux check of the table's memory: the decision from the figures,
// the figures read from /proc and the control-group file systems, and the
// engine under a real memory limit.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "common/engine_process.h"
#include "search/misc.h"

namespace fs = std::filesystem;

namespace {

constexpr uint64_t MiB = uint64_t(1) << 20, GiB = uint64_t(1) << 30;

TEST(TableMemory, DecisionFromTheFigures) {
  const struct {
    const char* name;
    MemoryFigures figures;
    uint64_t fits, too_big;  // the largest block that fits, the smallest that does not
  } cases[] = {
      {"machine only", {GiB, {}}, GiB, GiB + 1},
      {"group limit less usage", {8 * GiB, {{768 * MiB, 300 * MiB, 0}}}, 468 * MiB, 468 * MiB + 1},
      {"file cache counts as free", {8 * GiB, {{768 * MiB, 300 * MiB, 100 * MiB}}}, 568 * MiB,
       568 * MiB + 1},
      {"more cache than usage", {8 * GiB, {{768 * MiB, 10 * MiB, 20 * MiB}}}, 768 * MiB, 768 * MiB + 1},
      {"usage at the limit", {8 * GiB, {{256 * MiB, 256 * MiB, 0}}}, 0, 1},
      {"usage above the limit", {8 * GiB, {{256 * MiB, 300 * MiB, 0}}}, 0, 1},
      {"the tightest group decides",
       {8 * GiB, {{4 * GiB, 100 * MiB, 0}, {GiB, 512 * MiB, 0}, {16 * GiB, 0, 0}}}, 512 * MiB,
       512 * MiB + 1},
      {"the machine below the groups", {300 * MiB, {{GiB, 0, 0}}}, 300 * MiB, 300 * MiB + 1},
      {"an unlimited version 1 group", {2 * GiB, {{9223372036854771712ull, 5 * GiB, 0}}}, 2 * GiB,
       2 * GiB + 1},
  };
  for (const auto& c : cases) {
    EXPECT_TRUE(fits_in_memory(c.fits, c.figures)) << c.name;
    EXPECT_FALSE(fits_in_memory(c.too_big, c.figures)) << c.name;
  }
  EXPECT_TRUE(fits_in_memory(UINT64_MAX, MemoryFigures{}));  // nothing known: nothing refused
}

// A copy of the files the figures are read from, below a folder of its own.
class FakeSystem {
 public:
  FakeSystem() : root_(fs::temp_directory_path() / ("kestrane-figures-" + std::to_string(getpid()))) {
    fs::remove_all(root_);
  }
  ~FakeSystem() { fs::remove_all(root_); }
  FakeSystem& file(const std::string& path, const std::string& text) {
    const fs::path p = root_.string() + path;
    fs::create_directories(p.parent_path());
    std::ofstream(p) << text;
    return *this;
  }
  std::string root() const { return root_.string(); }

 private:
  fs::path root_;
};

// The figures hold one group with these numbers, and a block fits up to
// its limit less its usage without the file cache.
void expect_one_group(const MemoryFigures& f, uint64_t limit, uint64_t usage, uint64_t file_cache) {
  ASSERT_EQ(f.groups.size(), 1u);
  EXPECT_EQ(f.groups[0].limit, limit);
  EXPECT_EQ(f.groups[0].usage, usage);
  EXPECT_EQ(f.groups[0].file_cache, file_cache);
  const uint64_t room = limit - (usage - file_cache);
  EXPECT_TRUE(fits_in_memory(room, f));
  EXPECT_FALSE(fits_in_memory(room + 1, f));
}

const char* const kMeminfo = "MemTotal:       16384000 kB\nMemFree:         1000000 kB\nMemAvailable:    8388608 kB\n";

TEST(TableMemory, FiguresOfVersion2WithTheAncestorsLimits) {
  FakeSystem sys;
  sys.file("/proc/meminfo", kMeminfo)
      .file("/proc/self/cgroup", "0::/user.slice/session-2.scope\n")
      .file("/proc/self/mountinfo",
            "22 1 0:21 / /sys rw,nosuid shared:7 - sysfs sysfs rw\n"
            "30 22 0:26 / /sys/fs/cgroup rw,nosuid,nodev shared:4 - cgroup2 cgroup2 rw,nsdelegate\n")
      .file("/sys/fs/cgroup/user.slice/session-2.scope/memory.max", "max\n")
      .file("/sys/fs/cgroup/user.slice/session-2.scope/memory.current", "1000\n")
      .file("/sys/fs/cgroup/user.slice/memory.max", "4294967296\n")
      .file("/sys/fs/cgroup/user.slice/memory.current", "1073741824\n")
      .file("/sys/fs/cgroup/user.slice/memory.stat",
            "anon 1000\nfile 900000000\nactive_file 268435456\ninactive_file 268435456\nshmem 5\n")
      .file("/sys/fs/cgroup/memory.stat", "anon 5\n");  // the root group has no limit file

  const std::vector<MemoryGroup> groups = memory_groups(sys.root());
  ASSERT_EQ(groups.size(), 1u);
  EXPECT_EQ(groups[0].dir, sys.root() + "/sys/fs/cgroup/user.slice/session-2.scope");
  EXPECT_EQ(groups[0].mount, sys.root() + "/sys/fs/cgroup");
  EXPECT_TRUE(groups[0].v2);

  const MemoryFigures f = read_memory_figures(sys.root());
  EXPECT_EQ(f.available, 8 * GiB);
  expect_one_group(f, 4 * GiB, GiB, 512 * MiB);
}

// A container's view of version 1: the memory hierarchy is mounted from the
// container's own group, beside a version 2 hierarchy without the memory
// controller.
TEST(TableMemory, FiguresOfVersion1MountedFromTheGroup) {
  FakeSystem sys;
  sys.file("/proc/meminfo", kMeminfo)
      .file("/proc/self/cgroup", "5:cpu,cpuacct:/docker/abc\n4:memory:/docker/abc\n0::/\n")
      .file("/proc/self/mountinfo",
            "35 31 0:32 /docker/abc /sys/fs/cgroup/memory ro,nosuid master:15 - cgroup cgroup rw,memory\n"
            "36 31 0:33 /docker/abc /sys/fs/cgroup/cpu,cpuacct ro - cgroup cgroup rw,cpu,cpuacct\n"
            "41 31 0:38 / /sys/fs/cgroup/unified rw - cgroup2 cgroup2 rw\n")
      .file("/sys/fs/cgroup/memory/memory.limit_in_bytes", "536870912\n")
      .file("/sys/fs/cgroup/memory/memory.usage_in_bytes", "104857600\n")
      .file("/sys/fs/cgroup/memory/memory.stat",
            "cache 8388608\ninactive_file 1\nactive_file 1\ntotal_inactive_file 3145728\ntotal_active_file 1048576\n")
      .file("/sys/fs/cgroup/cpu,cpuacct/memory.limit_in_bytes", "1\n")
      .file("/sys/fs/cgroup/unified/cgroup.procs", "1\n");

  const std::vector<MemoryGroup> groups = memory_groups(sys.root());
  ASSERT_EQ(groups.size(), 2u);
  EXPECT_EQ(groups[0].dir, sys.root() + "/sys/fs/cgroup/memory");
  EXPECT_FALSE(groups[0].v2);
  EXPECT_EQ(groups[1].dir, sys.root() + "/sys/fs/cgroup/unified");

  const MemoryFigures f = read_memory_figures(sys.root());
  expect_one_group(f, 512 * MiB, 100 * MiB, 4 * MiB);
}

// On the host's version 1 hierarchy the walk stops below a parent that does
// not count its children (an old kernel's use_hierarchy 0).
TEST(TableMemory, FiguresOfVersion1StopAtAParentWithoutHierarchy) {
  FakeSystem sys;
  sys.file("/proc/meminfo", kMeminfo)
      .file("/proc/self/cgroup", "4:memory:/a/b\n")
      .file("/proc/self/mountinfo", "35 31 0:32 / /sys/fs/cgroup/memory rw - cgroup cgroup rw,memory\n")
      .file("/sys/fs/cgroup/memory/a/b/memory.limit_in_bytes", "2147483648\n")
      .file("/sys/fs/cgroup/memory/a/b/memory.usage_in_bytes", "1073741824\n")
      .file("/sys/fs/cgroup/memory/a/memory.limit_in_bytes", "1073741824\n")
      .file("/sys/fs/cgroup/memory/a/memory.usage_in_bytes", "0\n")
      .file("/sys/fs/cgroup/memory/a/memory.use_hierarchy", "0\n")
      .file("/sys/fs/cgroup/memory/memory.limit_in_bytes", "1\n");
  const MemoryFigures f = read_memory_figures(sys.root());
  ASSERT_EQ(f.groups.size(), 1u);
  EXPECT_EQ(f.groups[0].limit, 2 * GiB);

  // With hierarchy the parent's limit and the root's bind as well.
  sys.file("/sys/fs/cgroup/memory/a/memory.use_hierarchy", "1\n");
  const MemoryFigures g = read_memory_figures(sys.root());
  ASSERT_EQ(g.groups.size(), 3u);
  EXPECT_EQ(g.groups[1].limit, GiB);
  EXPECT_FALSE(fits_in_memory(2, g));
}

TEST(TableMemory, GroupsOutsideTheMountedPartAndMissingFilesLimitNothing) {
  FakeSystem sys;
  sys.file("/proc/meminfo", "MemTotal: 100 kB\n")  // no MemAvailable: an old kernel
      .file("/proc/self/cgroup", "4:memory:/other/group\n0::/../sibling\n")
      .file("/proc/self/mountinfo",
            "35 31 0:32 /docker/abc /sys/fs/cgroup/memory rw - cgroup cgroup rw,memory\n"
            "30 22 0:26 / /sys/fs/cgroup/unified rw - cgroup2 cgroup2 rw\n"
            "a line without the separator\n")
      .file("/sys/fs/cgroup/memory/memory.limit_in_bytes", "1\n")
      .file("/sys/fs/cgroup/unified/memory.max", "1\n");
  EXPECT_TRUE(memory_groups(sys.root()).empty());
  const MemoryFigures f = read_memory_figures(sys.root());
  EXPECT_EQ(f.available, UINT64_MAX);
  EXPECT_TRUE(f.groups.empty());

  // Nothing to read at all.
  const MemoryFigures none = read_memory_figures(sys.root() + "/missing");
  EXPECT_EQ(none.available, UINT64_MAX);
  EXPECT_TRUE(none.groups.empty());
}

// A block below the machine's memory but above what it has available is
// refused, although the kernel would map it (it checks no more than the
// machine's memory and swap).
TEST(TableMemory, BlockAboveTheAvailableMemoryIsRefused) {
  const auto meminfo = [](const std::string& key) {
    std::ifstream in("/proc/meminfo");
    std::string k;
    uint64_t kb = 0;
    while (in >> k >> kb) {
      if (k == key) return kb << 10;
      in.ignore(1 << 10, '\n');
    }
    return uint64_t(0);
  };
  const uint64_t total = meminfo("MemTotal:"), available = meminfo("MemAvailable:");
  if (total == 0 || available == 0) GTEST_SKIP() << "no MemTotal or MemAvailable in /proc/meminfo";
  // The kernel's own memory and reserves keep far more than 8 MiB from
  // being available.
  const uint64_t request = total - 8 * MiB;
  if (meminfo("HugePages_Free:") / 1024 * meminfo("Hugepagesize:") / 1024 >= request)
    GTEST_SKIP() << "the huge-page pool could hold the block";
  void* const block = aligned_large_pages_alloc(request);
  EXPECT_EQ(block, nullptr) << request << " bytes with " << available << " available";
  aligned_large_pages_free(block);
}

// A memory-limited control group made for one test, removed at its end.
class LimitedGroup {
 public:
  // Empty reason when the group was made with the limit and a process can
  // join it.
  explicit LimitedGroup(uint64_t limit) {
    if (geteuid() != 0) {
      reason_ = "not root";
      return;
    }
    const std::string name = "kestrane-test-" + std::to_string(getpid());
    for (const MemoryGroup& g : memory_groups()) {
      // Under version 2 a group's children get the memory controller only
      // when it is enabled for them, which a group holding processes cannot
      // do: the parent is tried too.
      std::vector<std::string> parents = {g.dir};
      if (g.v2 && g.dir.size() > g.mount.size()) parents.push_back(g.dir.substr(0, g.dir.rfind('/')));
      for (const std::string& parent : parents) {
        if (g.v2 && enable_memory(parent)) enabled_in_ = parent;
        const std::string dir = parent + "/" + name;
        if (mkdir(dir.c_str(), 0755) == 0 || errno == EEXIST) {
          dir_ = dir;
          const std::string limit_file = dir + (g.v2 ? "/memory.max" : "/memory.limit_in_bytes");
          std::ofstream out(limit_file);
          out << limit << std::flush;
          const std::string join = "/bin/sh -c 'echo $$ > \"" + dir + "/cgroup.procs\"'";
          if (out && fs::exists(limit_file) && std::system(join.c_str()) == 0) return;
        }
        undo();
      }
    }
    reason_ = "no memory control group could be made here";
  }
  ~LimitedGroup() { undo(); }
  const std::string& reason() const { return reason_; }
  // The engine started by a shell that first moves itself into the group.
  std::vector<std::string> engine_command() const {
    return {"/bin/sh", "-c", "echo $$ > \"$1/cgroup.procs\" && exec \"$0\"", KESTRANE_ENGINE_PATH, dir_};
  }

 private:
  // Enables the memory controller for the group's children; true when this
  // test turned it on.
  static bool enable_memory(const std::string& group) {
    std::string before;
    std::getline(std::ifstream(group + "/cgroup.subtree_control"), before);
    if ((" " + before + " ").find(" memory ") != std::string::npos) return false;
    std::ofstream out(group + "/cgroup.subtree_control");
    out << "+memory" << std::flush;
    return bool(out);
  }
  // Removes the group (the kernel may take a moment after its last process
  // has gone) and switches off what this test switched on.
  void undo() {
    if (!dir_.empty()) {
      for (int i = 0; i < 100 && rmdir(dir_.c_str()) != 0 && errno == EBUSY; ++i) usleep(10000);
      dir_.clear();
    }
    if (!enabled_in_.empty()) {
      std::ofstream(enabled_in_ + "/cgroup.subtree_control") << "-memory";
      enabled_in_.clear();
    }
  }

  std::string dir_, enabled_in_, reason_;
};

// In 768 MiB the start-up table of 256 MB and then one of 512 MB fit (the
// old table counts as free), and the engine plays; 1024 MB is refused with
// the failure line instead of the kernel ending the process.
TEST(TableMemory, EngineUnderAMemoryLimit) {
  if (read_memory_figures().available < GiB) GTEST_SKIP() << "less than 1 GiB of memory available";
  LimitedGroup group(768 * MiB);
  if (!group.reason().empty()) GTEST_SKIP() << "no memory-limited control group: " << group.reason();
  EngineProcess engine(group.engine_command());
  const auto banner = engine.read_line(30000);
  ASSERT_TRUE(banner.has_value());
  EXPECT_EQ(banner->rfind("MESSAGE Kestrane ", 0), 0u) << *banner;
  engine.send("INFO HASH_SIZE 524288");
  engine.send("INFO TIMEOUT_TURN 300");
  engine.send("START 15");
  EXPECT_EQ(engine.read_line(30000), "OK");
  engine.send("TURN 7,7");
  const auto move = engine.read_reply(30000);
  ASSERT_TRUE(move.has_value());
  EXPECT_TRUE(parse_move_reply(*move).has_value()) << *move;
  engine.send("INFO HASH_SIZE 1048576");
  EXPECT_EQ(engine.read_line(30000), "MESSAGE failed to allocate 1024mb for transposition table");
  EXPECT_EQ(engine.wait_exit(30000), 1);
}

}  // namespace
