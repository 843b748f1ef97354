// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// How the process uses the C library's allocator. A book is read, decoded and laid out on a worker
// thread, and by default every thread that allocates gets an allocator arena of its own: the
// document's structures would then live in the worker's arena, which keeps the buffers the layout
// outgrew (several megabytes for an ordinary book, some 45 MB for a 32 MB one) long after the
// worker has ended. With one arena for all threads, memory the worker frees serves the rest of the
// program, as it does when the GUI thread builds the document itself.
namespace ProcessMemory {

// Makes every thread allocate from the one main arena. Call first thing in main(), before any
// thread has allocated; later calls change nothing for threads that already have their arena.
void useOneArena();

} // namespace ProcessMemory
