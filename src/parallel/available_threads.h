#pragma once
// How many threads the work of one run spreads over by default.

// The threads the machine gives this process: the processors it may run on.
unsigned availableThreads();
