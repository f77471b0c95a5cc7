#include "search/search.h"

#include "search/thread.h"

// Placeholders until the search lands: a think returns at once.
void Thread::search() {}

void MainThread::search() {}
