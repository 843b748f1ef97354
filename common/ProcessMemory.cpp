// SPDX-License-Identifier: GPL-3.0-or-later
#include "common/ProcessMemory.h"

#include <cstdlib> // defines __GLIBC__ with the GNU C library
#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace ProcessMemory {

void useOneArena()
{
#if defined(__GLIBC__)
    mallopt(M_ARENA_MAX, 1);
#endif
}

} // namespace ProcessMemory
