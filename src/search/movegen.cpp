#include "search/movegen.h"
