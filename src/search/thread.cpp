#include "search/thread.h"

ThreadPool Threads;
