#pragma once
// Threads kept for the parts of runParts. Starting a dozen threads and
// joining them took about a millisecond on the machines measured, and the
// melding takes a dozen steps on all threads one after another; the kept
// threads start on a step in a few microseconds.

#include <cstddef>
#include <functional>

// Calls work(part) for every part from 0 to `parts`, part 0 on the calling
// thread, the others on it and on the kept threads, and returns once all
// are done. Returns false, having called nothing, when the kept threads
// already work for another caller or there are none; the caller then runs
// its parts another way. The parts must not throw and must not wait for
// one another.
bool runPartsOnKeptThreads(std::size_t parts, const std::function<void(std::size_t)> &work);

// Keeps `threads` threads for the parts (the calling thread among them)
// instead of one a processor, as a fuzz target that reads in parts on four
// threads does: on one processor, a thread started for every part costs
// more than the part; on many, kept threads beyond the four only spin.
// Takes effect only before the first parts are run.
void keepPartThreads(unsigned threads);
