/*
 * Keeps a shared transposition table of clusters selected by key, each cluster holding
 * CLUSTER_SIZE entries keyed by the key's low 32 bits. probe returns a matching or empty entry, or
 * else the entry with the lowest replacement value, and the caller writes into it with save.
 * resize frees and reallocates the table and then clear zeroes it in parallel slices, one worker
 * per search thread. An exit handler, registered once, frees the memory after the pool's teardown.
 */
#include "search/tt.h"

#include <cstdlib>
#include <cstring>
#include <iostream>
#include <thread>
#include <vector>

#include "search/misc.h"
#include "search/thread.h"

constinit TranspositionTable TT;

namespace {

// Exit handler: gives the memory back once the pool's threads are joined.
void release_at_exit() {
  // The fields are emptied before the free, so nothing can reach the released memory through them.
  void* const mem = TT.table;
  TT.table = nullptr;
  TT.cluster_count = TT.size_mb = 0;
  aligned_large_pages_free(mem);
}

// Replacement value: depth less 8 per think since the entry was last
// stored or found (modulo 32 thinks), as a signed 8-bit number.
int8_t replace_value(const TTEntry& e, uint8_t generation) {
  // Mask 248 keeps the generation bits; the 256 in 263 keeps the difference positive across
  // wraparound, and the 7 absorbs the low bound and pv bits so they cannot borrow. For example,
  // depth 20 stored at generation 16 and read at generation 32 gives (279 - bound) & 248 = 16, so
  // the value is 4.
  return int8_t(e.depth - ((263 + generation - e.gen_bound) & 248));
}

[[maybe_unused]] const bool release_registered = (TranspositionTable::register_release(), true);

}  // namespace

void TranspositionTable::register_release() {
  // The function-local static makes the atexit call happen once, though this file and the pool
  // constructor both call it.
  static const bool done = (std::atexit(release_at_exit), true);
  (void)done;
}

TTEntry* TranspositionTable::probe(uint64_t k, bool& found) const {
  TTEntry* const e = cluster_of(k)->entry;
  const uint32_t key32 = uint32_t(k);
  for (int i = 0; i < CLUSTER_SIZE; ++i)
    if (e[i].key == key32 || e[i].depth == 0) {
      // A hit keeps its bound and pv bits but takes the current generation, so entries in use age
      // more slowly.
      e[i].gen_bound = uint8_t((e[i].gen_bound & 7) | generation);
      found = e[i].depth != 0;
      return &e[i];
    }

  TTEntry* replace = e;
  for (int i = 1; i < CLUSTER_SIZE; ++i)
    if (replace_value(e[i], generation) < replace_value(*replace, generation)) replace = &e[i];
  found = false;
  return replace;
}

void TTEntry::save(uint64_t k, Move m, Score s, Bound b, bool pv, Depth d) {
  const uint32_t key32 = uint32_t(k);
  // A save without a move keeps the stored move for the same position and drops it for a different
  // one.
  if (m != MOVE_NONE)
    move = m;
  else if (key != key32)
    move = MOVE_NONE;

  // For example, a stored depth of 10 is overwritten by depth 7 (above 6) but not by depth 6,
  // unless the bound is exact or the key differs.
  if (b == BOUND_EXACT || key != key32 || d > Depth(depth - 4)) {
    key = key32;
    score = s;
    gen_bound = uint8_t(TT.generation | (pv ? 4 : 0) | b);
    depth = d;
  }
}

void TranspositionTable::resize(uint64_t mb) {
  if (mb == 0 || mb == size_mb) return;
  if (!Threads.threads.empty()) Threads.threads.front()->wait_for_search_finished();

  // The old table is freed before the new allocation, so both are never held at once.
  aligned_large_pages_free(table);
  table = nullptr;
  cluster_count = size_mb = 0;

  // A byte count beyond 64 bits cannot be had either.
  if (mb <= (UINT64_MAX >> 20)) {
    const uint64_t bytes = mb << 20;
    cluster_count = bytes / sizeof(Cluster);
    table = static_cast<Cluster*>(aligned_large_pages_alloc(bytes));
  }
  if (!table) {
    cluster_count = 0;
    std::cout << OUTPUT_LOCK << "MESSAGE failed to allocate " << mb
              << "mb for transposition table" << std::endl
              << OUTPUT_UNLOCK;
    std::exit(1);
  }
  size_mb = mb;
  clear();
}

ClearSlice TranspositionTable::clear_slice(uint64_t clusters, uint64_t workers, uint64_t i) {
  if (i >= workers) return {0, 0};
  const uint64_t stride = clusters / workers;
  const uint64_t first = i * stride;
  // For example, 10 clusters over 3 workers give slices {0,3}, {3,3} and {6,4}; the last worker
  // takes the remainder.
  return {first, i == workers - 1 ? clusters - first : stride};
}

void TranspositionTable::clear() {
  const uint64_t n = Threads.thread_num;
  if (n == 0 || !table) return;
  std::vector<std::thread> workers;
  workers.reserve(n);
  for (uint64_t i = 0; i < n; ++i)
    workers.emplace_back([this, n, i] {
      if (Threads.thread_num > 8) bindThisThread(i);
      const ClearSlice s = clear_slice(cluster_count, n, i);
      std::memset(static_cast<void*>(table + s.first), 0, s.count * sizeof(Cluster));
    });
  for (auto& w : workers) w.join();
}
