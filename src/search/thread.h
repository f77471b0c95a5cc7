// Search threads and the thread pool.
#pragma once

#include "board/board.h"

class ThreadPool {
 public:
  // The process-wide game rule, read by the board code. Written only while
  // every search thread is parked.
  Rule rule = FREESTYLE;
};

extern ThreadPool Threads;
