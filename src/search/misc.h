// Output lock, clock, table memory and processor binding.
#pragma once

#include <cstddef>
#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#if defined(_MSC_VER)
#include <xmmintrin.h>
#endif

// Inserted into an output stream to take (OUTPUT_LOCK) or release
// (OUTPUT_UNLOCK) the one process-wide output mutex:
//   std::cout << OUTPUT_LOCK << "line" << std::endl << OUTPUT_UNLOCK;
// The mutex is not recursive and is never destroyed, so it can be used by
// the very last exit handler. Other values do nothing.
enum SyncCout : int32_t { OUTPUT_LOCK = 0, OUTPUT_UNLOCK = 1 };

std::ostream& operator<<(std::ostream& os, SyncCout sc);

// Monotonic clock in milliseconds.
int64_t now();

// Asks for the cache line holding addr in every cache level. A hint only.
inline void prefetch(const void* addr) {
#if defined(_MSC_VER)
  _mm_prefetch(static_cast<const char*>(addr), _MM_HINT_T0);
#else
  __builtin_prefetch(addr, 0, 3);
#endif
}

// A read-write block of at least size bytes starting on a page
// boundary, in large pages when the system grants them, else silently in
// ordinary pages; null when refused.
void* aligned_large_pages_alloc(size_t size);

// Releases a block of aligned_large_pages_alloc; null does nothing. When the
// system refuses, writes the failure line and ends the process with status 1.
void aligned_large_pages_free(void* mem);

// Smallest multiple of page (a power of two) not below size; 0 on overflow.
size_t round_up_to_pages(size_t size, size_t page);

// Group (NUMA node number, 0 to nodes - 1) of the thread with this index,
// or -1 when it gets none, from the machine's processor report.
int best_group(size_t index);

// Counts read from a processor report in the system's record format: each
// record is a 32-bit relationship (0 processor core, 1 NUMA node), a 32-bit
// record size in bytes, and for a core a flags byte (1: two hardware
// threads). A core adds 2 hardware threads with flags 1, else 1. The walk
// stops at a record that is too short or runs past the end.
struct ProcessorCounts {
  int nodes = 0, cores = 0, hw_threads = 0;
};
ProcessorCounts count_processor_report(const unsigned char* report, size_t length);

// The group-list rule of best_group: each node is filled up to its share
// of cores in node order, then the extra hardware threads are spread over
// the nodes in turn. -1 beyond the list or without nodes.
int group_list_entry(int nodes, int cores, int hw_threads, size_t index);

// Restricts the calling thread to the processors of its group. A silent
// best effort: nothing happens when no group can be found.
void bindThisThread(size_t index);

// CPU numbers of a list such as "0-3,8,10-11". Malformed parts are skipped.
std::vector<int> parse_cpu_list(const std::string& text);

#if !defined(_WIN32)
// Linux maps more memory than it can give and kills the process once the
// pages are touched, so the table's block is first checked against what
// the process may still take.

// One memory control group of the process or of its ancestors, in bytes.
struct GroupMemory {
  uint64_t limit;          // memory.max (v2) or memory.limit_in_bytes (v1)
  uint64_t usage;          // memory.current or memory.usage_in_bytes
  uint64_t file_cache;     // active and inactive file pages, which the kernel can drop (memory.stat)
};

struct MemoryFigures {
  uint64_t available = UINT64_MAX;  // MemAvailable of the machine; UINT64_MAX unknown
  std::vector<GroupMemory> groups;  // every group with a limit, own group first
};

// Whether a block of bytes fits in the machine's available memory and in
// every group's limit less what the group uses (its file cache counted as
// free). A table being replaced is released before the figures are read,
// so its memory counts as free.
bool fits_in_memory(uint64_t bytes, const MemoryFigures& figures);

// The process's own memory control group in each hierarchy that holds the
// memory controller: its directory and the hierarchy's mount point.
struct MemoryGroup {
  std::string dir;
  std::string mount;
  bool v2;
};
std::vector<MemoryGroup> memory_groups(const std::string& root = "");

// The figures of the running system, read from /proc and the control-group
// file systems; root is put before every path (a test's copy of them).
MemoryFigures read_memory_figures(const std::string& root = "");
#endif
