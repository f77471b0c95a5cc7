// Helpers for tests that end the process (GoogleTest exit tests).
#pragma once

#include <unistd.h>

#include <cstdio>
#include <iostream>

namespace testing_exit {

// Exit tests match what the ending process writes to standard error; the
// engine writes its lines to standard output. Sends both to standard error.
inline void stdout_to_stderr() {
  std::cout.flush();
  std::fflush(stdout);
  dup2(2, 1);
}

}  // namespace testing_exit
