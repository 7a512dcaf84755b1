/*
 * Prints the time since the previous call, so each call names the stretch just ended, if GF_PHASES
 * is set; the first shows about 0 ms.
 */
#pragma once
#include <chrono>
#include <cstdio>
#include <cstdlib>
inline void phase(const char *name) {
    static auto last = std::chrono::steady_clock::now();
    static bool on = std::getenv("GF_PHASES") != nullptr;
    auto now = std::chrono::steady_clock::now();
    if (on) std::fprintf(stderr, "%-14s %7.1f ms  %lld\n", name, std::chrono::duration<double, std::milli>(now - last).count(), (long long)std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::system_clock::now().time_since_epoch()).count());
    last = now;
}
