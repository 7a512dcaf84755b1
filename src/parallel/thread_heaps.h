#pragma once
// Lets the heaps of the threads grow in large steps. glibc grows a thread's
// heap by a few pages at a time, each step an mprotect call that holds the
// process's memory-map lock, which every page fault takes too; with every
// processor reading location files, most of their time went to waiting for
// that lock. Pages of the larger steps are only used when touched, so the
// memory in use stays the same. Call before starting threads.
void growThreadHeapsInLargeSteps();

// Gives the system back the pages of every heap that hold nothing: a thread's
// heap keeps what its thread freed (up to the large step above) until then,
// so work done on many threads in turn would hold the sum of their peaks.
void returnFreedHeapMemory();
