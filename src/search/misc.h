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
