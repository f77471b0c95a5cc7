#include "search/misc.h"
