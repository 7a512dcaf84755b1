#include "parallel/thread_heaps.h"

#if __has_include(<malloc.h>)
#include <malloc.h>
#endif

void growThreadHeapsInLargeSteps()
{
#if defined(M_TOP_PAD)
    // A thread's heap then takes all the room it may grow into, 64 MiB, at
    // once; as before, only the pages it touches are used.
    constexpr int heapGrowthStep = 64 << 20;
    ::mallopt(M_TOP_PAD, heapGrowthStep);
#endif
}

void returnFreedHeapMemory()
{
#if __has_include(<malloc.h>)
    ::malloc_trim(0);
#endif
}
