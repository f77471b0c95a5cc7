#include "protocol/protocol.h"

void loop() {}
