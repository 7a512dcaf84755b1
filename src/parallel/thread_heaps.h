#pragma once
// Lets the heaps of the threads grow in large steps. glibc grows a thread's
// heap by a few pages at a time, each step an mprotect call that holds the
// process's memory-map lock, which every page fault takes too; with every
// processor reading location files, most of their time went to waiting for
// that lock. Pages of the larger steps are only used when touched, so the
// memory in use stays the same. Call before starting threads.
void growThreadHeapsInLargeSteps();
