/*
 * Entry point: runs the command loop on standard input, then exits with status 0.
 */
#include "protocol/protocol.h"

int main() {
  loop();
  return 0;
}
