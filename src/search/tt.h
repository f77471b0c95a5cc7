// The transposition table shared by every search thread.
#pragma once

#include <cstddef>
#include <cstdint>

#include "board/types.h"

// One stored result. A zeroed entry is empty (depth 0).
#pragma pack(push, 2)
struct TTEntry {
  uint32_t key;       // low 32 bits of the position key
  Move move;          // best move, 0 for none
  Score score;        // as the search stores it
  uint8_t gen_bound;  // bits 3-7 generation, bit 2 pv flag, bits 0-1 Bound
  Depth depth;        // 0 marks an empty entry

  // Stores a result into the entry that the probe of the same key gave.
  void save(uint64_t k, Move m, Score s, Bound b, bool pv, Depth d);

  Bound bound() const { return Bound(gen_bound & 3); }
};
#pragma pack(pop)
static_assert(sizeof(TTEntry) == 10, "TTEntry is a packed 10-byte record");

// The fields of an entry copied once: another thread may be rewriting the
// entry, and the search uses what this one read, whatever it is.
struct TTData {
  Move move;
  Score score;
  Bound bound;
  Depth depth;
};

inline TTData read_entry(const TTEntry* e) { return {e->move, e->score, e->bound(), e->depth}; }

struct Cluster {
  TTEntry entry[3];
  char padding[2];  // never read or written
};
static_assert(sizeof(Cluster) == 32, "a cluster is 32 bytes, half a cache line");

// The slice of the clusters that clearing worker i of n zeroes.
struct ClearSlice {
  uint64_t first;
  uint64_t count;
};

class TranspositionTable {
 public:
  static constexpr int CLUSTER_SIZE = 3;

  // The entry to use for key k: the entry holding k, an empty one, or the
  // one to replace. found tells whether it holds a result for k.
  TTEntry* probe(uint64_t k, bool& found) const;

  // The cluster of key k: the high half of k times cluster_count.
  Cluster* cluster_of(uint64_t k) const {
    return table + uint64_t((unsigned __int128)k * cluster_count >> 64);
  }

  // A cleared table of mb MB; 0 or the current size changes nothing. Ends
  // the process with a message when the memory cannot be had.
  void resize(uint64_t mb);

  // Zeroes every cluster on one temporary thread per search thread.
  void clear();

  static ClearSlice clear_slice(uint64_t clusters, uint64_t workers, uint64_t i);

  // Registers the release of the memory at process exit, once. The pool
  // calls it before it registers its own teardown, so the threads are
  // joined before the memory goes.
  static void register_release();

  // Set by resize while every search thread is parked; read by all.
  uint64_t cluster_count = 0;
  uint64_t size_mb = 0;
  // Entries are read and written by every search thread without a lock,
  // field by field; a probe may see fields of two different stores. The
  // search copes: a hash move is used only when it is on the candidate
  // list. clear and resize run only while every search thread is parked.
  Cluster* table = nullptr;
  // Raised by 8 by the main search thread before it wakes the others;
  // read by all during a think.
  uint8_t generation = 0;
};

// Constant-initialised: usable from static initialisation to process exit.
extern TranspositionTable TT;
