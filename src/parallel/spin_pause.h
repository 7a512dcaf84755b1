#pragma once
// A pause within a short spin that waits for another thread: it lets the
// processor's other thread run and saves power, without a system call.

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#else
#include <thread>
#endif

inline void pauseBriefly()
{
#if defined(__x86_64__) || defined(__i386__)
    _mm_pause();
#else
    std::this_thread::yield();
#endif
}
