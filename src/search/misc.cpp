#include "search/misc.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <mutex>

std::ostream& operator<<(std::ostream& os, SyncCout sc) {
  // Built on first use and never destroyed: the last exit handler may
  // still write a line.
  static std::mutex& m = *new std::mutex();
  if (sc == OUTPUT_LOCK) m.lock();
  if (sc == OUTPUT_UNLOCK) m.unlock();
  return os;
}

int64_t now() {
  const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(
      std::chrono::steady_clock::now().time_since_epoch());
  return int64_t(ns.count() / 1000000);
}

size_t round_up_to_pages(size_t size, size_t page) {
  if (size > SIZE_MAX - (page - 1)) return 0;
  return (size + page - 1) & ~(page - 1);
}

ProcessorCounts count_processor_report(const unsigned char* report, size_t length) {
  constexpr uint32_t CORE = 0, NODE = 1;
  constexpr unsigned char SMT = 1;
  constexpr size_t HEADER = 8;  // relationship and size
  ProcessorCounts c;
  for (size_t offset = 0; offset < length;) {
    if (length - offset < HEADER) break;
    uint32_t relation, size;
    std::memcpy(&relation, report + offset, 4);
    std::memcpy(&size, report + offset + 4, 4);
    if (size < HEADER || size > length - offset) break;
    if (relation == NODE) {
      ++c.nodes;
    } else if (relation == CORE) {
      if (size == HEADER) break;
      ++c.cores;
      c.hw_threads += report[offset + HEADER] == SMT ? 2 : 1;
    }
    offset += size;
  }
  return c;
}

int group_list_entry(int nodes, int cores, int hw_threads, size_t index) {
  if (nodes <= 0 || cores < 0) return -1;
  // First node n repeated cores / nodes times, for n = 0, 1, ...
  const size_t share = size_t(cores / nodes);
  const size_t filled = share * size_t(nodes);
  if (index < filled) return int(index / share);
  // Then the extra hardware threads t = 0, 1, ... on node t mod nodes.
  const size_t extra = hw_threads > cores ? size_t(hw_threads - cores) : 0;
  const size_t t = index - filled;
  if (t < extra) return int(t % size_t(nodes));
  return -1;
}

std::vector<int> parse_cpu_list(const std::string& text) {
  // CPU numbers beyond this are taken as a corrupt report.
  constexpr long MAX_CPU = 1 << 16;
  std::vector<int> cpus;
  size_t pos = 0;
  while (pos <= text.size()) {
    size_t comma = text.find(',', pos);
    if (comma == std::string::npos) comma = text.size();
    const size_t b = text.find_first_not_of(" \t\n", pos);
    const size_t e = text.find_last_not_of(" \t\n", comma == 0 ? 0 : comma - 1);
    const std::string part = b < comma && e != std::string::npos && e >= b ? text.substr(b, e - b + 1) : "";
    pos = comma + 1;

    long lo = -1, hi = -1;
    bool ok = true, dash = false;
    long* cur = &lo;
    for (char ch : part) {
      if (ch == '-' && !dash && lo >= 0) {
        dash = true;
        cur = &hi;
      } else if (std::isdigit(static_cast<unsigned char>(ch))) {
        *cur = (*cur < 0 ? 0 : *cur) * 10 + (ch - '0');
        if (*cur > MAX_CPU) ok = false;
      } else {
        ok = false;
      }
      if (!ok) break;
    }
    if (!ok || lo < 0 || (dash && hi < lo)) continue;
    if (!dash) hi = lo;
    for (long c = lo; c <= hi; ++c) cpus.push_back(int(c));
  }
  std::sort(cpus.begin(), cpus.end());
  cpus.erase(std::unique(cpus.begin(), cpus.end()), cpus.end());
  return cpus;
}

namespace {

// The release of the table failed: one line with the system's error code,
// then exit status 1. This can run inside an exit handler, where exit() must
// not be called again; the line is flushed first.
[[noreturn]] void release_failed(unsigned long code) {
  std::cout << OUTPUT_LOCK << "MESSAGE Failed to free transposition table. Error code: 0x"
            << std::hex << code << std::dec << std::endl
            << OUTPUT_UNLOCK;
  std::_Exit(1);
}

}  // namespace

// The one split between the two system layers.
#if defined(_WIN32)

#ifndef NOMINMAX
#define NOMINMAX
#endif
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

static_assert(RelationProcessorCore == 0 && RelationNumaNode == 1 && LTP_PC_SMT == 1,
              "record codes of count_processor_report");
static_assert(offsetof(SYSTEM_LOGICAL_PROCESSOR_INFORMATION_EX, Size) == 4 &&
                  offsetof(SYSTEM_LOGICAL_PROCESSOR_INFORMATION_EX, Processor) == 8 &&
                  offsetof(PROCESSOR_RELATIONSHIP, Flags) == 0,
              "record layout of count_processor_report");

namespace {

using ReportFn = BOOL(WINAPI*)(LOGICAL_PROCESSOR_RELATIONSHIP, PSYSTEM_LOGICAL_PROCESSOR_INFORMATION_EX,
                               PDWORD);
using NodeMaskFn = BOOL(WINAPI*)(USHORT, PGROUP_AFFINITY);
using GroupAffinityFn = BOOL(WINAPI*)(HANDLE, const GROUP_AFFINITY*, PGROUP_AFFINITY);

// A function of Kernel32.dll looked up by name: older systems lack the
// processor-group ones. Null when missing.
template <typename Fn>
Fn kernel32_function(const char* name) {
  const HMODULE k32 = GetModuleHandleA("Kernel32.dll");
  if (!k32) return nullptr;
  // Through the generic function pointer type, which casts to any other.
  return reinterpret_cast<Fn>(reinterpret_cast<void (*)()>(GetProcAddress(k32, name)));
}

// A block in large pages, when the system supports them and grants the
// process the right to lock pages in memory; else null.
void* large_pages_alloc(size_t size) {
  const size_t large_page = GetLargePageMinimum();
  if (large_page == 0) return nullptr;

  HANDLE token;
  if (!OpenProcessToken(GetCurrentProcess(), TOKEN_ADJUST_PRIVILEGES | TOKEN_QUERY, &token))
    return nullptr;
  void* mem = nullptr;
  LUID luid;
  if (LookupPrivilegeValueA(nullptr, "SeLockMemoryPrivilege", &luid)) {
    TOKEN_PRIVILEGES wanted{}, previous{};
    DWORD previous_length = 0;
    wanted.PrivilegeCount = 1;
    wanted.Privileges[0].Luid = luid;
    wanted.Privileges[0].Attributes = SE_PRIVILEGE_ENABLED;
    // The call also succeeds when the privilege is not held; only then
    // does it leave an error code of 0.
    if (AdjustTokenPrivileges(token, FALSE, &wanted, sizeof(previous), &previous, &previous_length) &&
        GetLastError() == ERROR_SUCCESS) {
      if (const size_t length = round_up_to_pages(size, large_page))
        mem = VirtualAlloc(nullptr, length, MEM_RESERVE | MEM_COMMIT | MEM_LARGE_PAGES, PAGE_READWRITE);
      AdjustTokenPrivileges(token, FALSE, &previous, 0, nullptr, nullptr);
    }
  }
  CloseHandle(token);
  return mem;
}

}  // namespace

void* aligned_large_pages_alloc(size_t size) {
  if (void* mem = large_pages_alloc(size)) return mem;
  return VirtualAlloc(nullptr, size, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE);
}

void aligned_large_pages_free(void* mem) {
  if (!mem || VirtualFree(mem, 0, MEM_RELEASE)) return;
  release_failed(GetLastError());
}

int best_group(size_t index) {
  const auto report = kernel32_function<ReportFn>("GetLogicalProcessorInformationEx");
  if (!report) return -1;
  // The first call must fail and tell the length needed.
  DWORD length = 0;
  if (report(RelationAll, nullptr, &length) || length == 0) return -1;
  std::vector<unsigned char> buffer(length);
  if (!report(RelationAll, reinterpret_cast<PSYSTEM_LOGICAL_PROCESSOR_INFORMATION_EX>(buffer.data()),
              &length) ||
      length == 0)
    return -1;
  const ProcessorCounts c = count_processor_report(buffer.data(), std::min<size_t>(length, buffer.size()));
  return group_list_entry(c.nodes, c.cores, c.hw_threads, index);
}

void bindThisThread(size_t index) {
  const int group = best_group(index);
  if (group < 0) return;
  const auto node_mask = kernel32_function<NodeMaskFn>("GetNumaNodeProcessorMaskEx");
  const auto set_affinity = kernel32_function<GroupAffinityFn>("SetThreadGroupAffinity");
  if (!node_mask || !set_affinity) return;
  GROUP_AFFINITY affinity{};
  if (node_mask(USHORT(group), &affinity)) set_affinity(GetCurrentThread(), &affinity, nullptr);
}

#else  // Linux

#include <dirent.h>
#include <pthread.h>
#include <sched.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <iterator>
#include <optional>
#include <set>
#include <sstream>

namespace {

// munmap needs the length of a mapping; every live block is recorded here.
// Never destroyed: the table is released by an exit handler.
struct Mapping {
  void* addr;
  size_t length;
};
struct Mappings {
  std::mutex mutex;  // guards list
  std::vector<Mapping> list;
};
Mappings& mappings() {
  static Mappings& m = *new Mappings();
  return m;
}

void remember(void* addr, size_t length) {
  std::lock_guard<std::mutex> lock(mappings().mutex);
  mappings().list.push_back({addr, length});
}

// Length of the block at addr, removing its record; 0 when unknown.
size_t forget(void* addr) {
  std::lock_guard<std::mutex> lock(mappings().mutex);
  auto& list = mappings().list;
  for (size_t i = 0; i < list.size(); ++i)
    if (list[i].addr == addr) {
      const size_t length = list[i].length;
      list[i] = list.back();
      list.pop_back();
      return length;
    }
  return 0;
}

bool read_file(const std::string& path, std::string& out) {
  std::ifstream in(path);
  if (!in) return false;
  out.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return true;
}

// A figure of /proc/meminfo in kB, by its key ("MemAvailable:").
std::optional<uint64_t> meminfo_kb(const std::string& path, const std::string& key) {
  std::ifstream in(path);
  std::string k;
  uint64_t kb = 0;
  while (in >> k) {
    if (k == key && in >> kb) return kb;
    in.ignore(1 << 10, '\n');
  }
  return std::nullopt;
}

size_t huge_page_size() {
  const auto kb = meminfo_kb("/proc/meminfo", "Hugepagesize:");
  return kb && *kb > 0 ? size_t(*kb) * 1024 : size_t(2) << 20;
}

// Ids of the NUMA nodes, ascending.
std::vector<int> node_ids() {
  std::vector<int> ids;
  if (DIR* dir = opendir("/sys/devices/system/node")) {
    while (dirent* e = readdir(dir)) {
      const std::string name = e->d_name;
      if (name.size() > 4 && name.compare(0, 4, "node") == 0 &&
          name.find_first_not_of("0123456789", 4) == std::string::npos && name.size() < 10)
        ids.push_back(std::atoi(name.c_str() + 4));
    }
    closedir(dir);
  }
  std::sort(ids.begin(), ids.end());
  return ids;
}

// Cores and hardware threads of the online processors: a core is one set
// of thread siblings.
void count_cores(int& cores, int& hw_threads) {
  cores = hw_threads = 0;
  std::string text;
  if (!read_file("/sys/devices/system/cpu/online", text)) return;
  std::set<int> core_ids;
  for (int cpu : parse_cpu_list(text)) {
    const std::string path =
        "/sys/devices/system/cpu/cpu" + std::to_string(cpu) + "/topology/thread_siblings_list";
    if (!read_file(path, text)) continue;
    const std::vector<int> siblings = parse_cpu_list(text);
    core_ids.insert(siblings.empty() ? cpu : siblings.front());
    ++hw_threads;
  }
  cores = int(core_ids.size());
}

// A decimal number filling the file but for its line end; false for "max"
// and anything else.
bool read_number(const std::string& path, uint64_t& value) {
  std::string text;
  if (!read_file(path, text)) return false;
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) text.pop_back();
  if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos || text.size() > 20) return false;
  errno = 0;
  value = std::strtoull(text.c_str(), nullptr, 10);
  return errno == 0;
}

// Active and inactive file pages of a group's memory.stat, whose keys carry
// the prefix; 0 when missing.
uint64_t file_cache(const std::string& path, const std::string& prefix) {
  std::ifstream in(path);
  std::string k;
  uint64_t v = 0, sum = 0;
  while (in >> k >> v)
    if (k == prefix + "active_file" || k == prefix + "inactive_file") sum += v;
  return sum;
}

std::vector<std::string> split(const std::string& text, char sep) {
  std::vector<std::string> parts;
  size_t start = 0;
  for (size_t at; (at = text.find(sep, start)) != std::string::npos; start = at + 1)
    parts.push_back(text.substr(start, at - start));
  parts.push_back(text.substr(start));
  return parts;
}

}  // namespace

bool fits_in_memory(uint64_t bytes, const MemoryFigures& figures) {
  uint64_t room = figures.available;
  for (const GroupMemory& g : figures.groups) {
    const uint64_t used = g.usage - std::min(g.usage, g.file_cache);
    room = std::min(room, g.limit > used ? g.limit - used : 0);
  }
  return bytes <= room;
}

std::vector<MemoryGroup> memory_groups(const std::string& root) {
  // Paths of the process's groups: "0::path" under v2, "id:...,memory,...:path" under v1.
  std::string v2_path, v1_path;
  std::ifstream groups(root + "/proc/self/cgroup");
  for (std::string line; std::getline(groups, line);) {
    const size_t a = line.find(':'), b = a == std::string::npos ? a : line.find(':', a + 1);
    if (b == std::string::npos) continue;
    const std::string id = line.substr(0, a), controllers = line.substr(a + 1, b - a - 1);
    const std::vector<std::string> names = split(controllers, ',');
    if (id == "0" && controllers.empty())
      v2_path = line.substr(b + 1);
    else if (std::find(names.begin(), names.end(), "memory") != names.end())
      v1_path = line.substr(b + 1);
  }

  std::vector<MemoryGroup> found;
  std::ifstream mounts(root + "/proc/self/mountinfo");
  for (std::string line; std::getline(mounts, line);) {
    // id parent dev root mount-point options [optional...] - type source super-options
    std::istringstream in(line);
    std::vector<std::string> f;
    for (std::string w; in >> w;) f.push_back(w);
    const auto dash = std::find(f.begin(), f.end(), "-");
    if (dash - f.begin() < 5 || f.end() - dash < 4) continue;
    const std::string& type = dash[1];
    const std::vector<std::string> options = split(dash[3], ',');
    const bool v2 = type == "cgroup2";
    const bool v1 = type == "cgroup" && std::find(options.begin(), options.end(), "memory") != options.end();
    const std::string& path = v2 ? v2_path : v1_path;
    if ((!v2 && !v1) || path.empty() || path[0] != '/' || path.find("/..") != std::string::npos) continue;

    // The group lies below the mounted part of the hierarchy, or is not seen.
    const std::string mount_root = f[3] == "/" ? "" : f[3];
    if (path.compare(0, mount_root.size(), mount_root) != 0 ||
        (path.size() > mount_root.size() && path[mount_root.size()] != '/'))
      continue;
    std::string below = path.substr(mount_root.size());
    while (!below.empty() && below.back() == '/') below.pop_back();
    found.push_back({root + f[4] + below, root + f[4], v2});
  }
  return found;
}

MemoryFigures read_memory_figures(const std::string& root) {
  MemoryFigures figures;
  if (const auto kb = meminfo_kb(root + "/proc/meminfo", "MemAvailable:"))
    figures.available = *kb <= (UINT64_MAX >> 10) ? *kb << 10 : UINT64_MAX;

  // The group's own limit and every ancestor's up to the hierarchy's root.
  for (const MemoryGroup& g : memory_groups(root)) {
    const char* limit_file = g.v2 ? "/memory.max" : "/memory.limit_in_bytes";
    const char* usage_file = g.v2 ? "/memory.current" : "/memory.usage_in_bytes";
    // Version 1 names the counts of a group with its descendants "total_".
    const std::string prefix = g.v2 ? "" : "total_";
    for (std::string dir = g.dir;;) {
      GroupMemory m{0, 0, 0};
      if (read_number(dir + limit_file, m.limit)) {
        if (!read_number(dir + usage_file, m.usage)) m.usage = 0;
        m.file_cache = file_cache(dir + "/memory.stat", prefix);
        figures.groups.push_back(m);
      }
      if (dir.size() <= g.mount.size()) break;
      dir.erase(dir.rfind('/'));
      // An old version 1 parent without hierarchy does not hold its
      // children's usage, nor do its limits bind them.
      uint64_t hierarchy = 1;
      if (!g.v2 && read_number(dir + "/memory.use_hierarchy", hierarchy) && hierarchy == 0) break;
    }
  }
  return figures;
}

void* aligned_large_pages_alloc(size_t size) {
  if (size == 0) return nullptr;
  const size_t page = size_t(sysconf(_SC_PAGESIZE));
  const size_t huge = huge_page_size();

  // Explicit huge pages, when the system has them reserved.
  if (const size_t length = round_up_to_pages(size, huge)) {
    void* p = mmap(nullptr, length, PROT_READ | PROT_WRITE,
                   MAP_PRIVATE | MAP_ANONYMOUS | MAP_HUGETLB, -1, 0);
    if (p != MAP_FAILED) {
      remember(p, length);
      return p;
    }
  }

  // Ordinary pages, placed on a huge-page boundary so that transparent huge
  // pages can back the block: map one huge page more and trim both ends.
  const size_t length = round_up_to_pages(size, page);
  if (length == 0 || length > SIZE_MAX - huge) return nullptr;
  // The mapping would succeed beyond what the process can get, and the
  // clear that touches every page would have the kernel kill it.
  if (!fits_in_memory(length, read_memory_figures())) return nullptr;
  const size_t span = length + huge;
  void* p = mmap(nullptr, span, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (p == MAP_FAILED) return nullptr;
  char* const base = static_cast<char*>(p);
  char* const start = base + (huge - reinterpret_cast<uintptr_t>(base) % huge) % huge;
  if (start > base) munmap(base, size_t(start - base));
  if (base + span > start + length) munmap(start + length, size_t(base + span - (start + length)));
  madvise(start, length, MADV_HUGEPAGE);
  remember(start, length);
  return start;
}

void aligned_large_pages_free(void* mem) {
  if (!mem) return;
  const size_t length = forget(mem);
  const int err = length == 0 ? EINVAL : munmap(mem, length) == 0 ? 0 : errno;
  if (err != 0) release_failed(static_cast<unsigned long>(err));
}

int best_group(size_t index) {
  int cores, hw_threads;
  count_cores(cores, hw_threads);
  return group_list_entry(int(node_ids().size()), cores, hw_threads, index);
}

void bindThisThread(size_t index) {
  const int group = best_group(index);
  if (group < 0) return;
  const std::vector<int> ids = node_ids();
  if (size_t(group) >= ids.size()) return;
  std::string text;
  if (!read_file("/sys/devices/system/node/node" + std::to_string(ids[group]) + "/cpulist", text))
    return;
  const std::vector<int> cpus = parse_cpu_list(text);
  if (cpus.empty()) return;

  // Only processors the thread may already use: binding never widens.
  const int count = std::max(cpus.back() + 1, int(CPU_SETSIZE));
  cpu_set_t* allowed = CPU_ALLOC(count);
  cpu_set_t* wanted = CPU_ALLOC(count);
  if (allowed && wanted) {
    const size_t bytes = CPU_ALLOC_SIZE(count);
    CPU_ZERO_S(bytes, wanted);
    for (int c : cpus) CPU_SET_S(c, bytes, wanted);
    if (pthread_getaffinity_np(pthread_self(), bytes, allowed) == 0)
      CPU_AND_S(bytes, wanted, wanted, allowed);
    if (CPU_COUNT_S(bytes, wanted) > 0) pthread_setaffinity_np(pthread_self(), bytes, wanted);
  }
  if (allowed) CPU_FREE(allowed);
  if (wanted) CPU_FREE(wanted);
}

#endif
