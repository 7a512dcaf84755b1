#pragma once
// The parallel layer: which tool to use when, and the measured sizes below
// which work stays on the calling thread.
//
// - doInOrder (ordered_work.h): items made on any thread but taken one by
//   one in their order, with a bounded number made ahead; for a stream whose
//   consumer needs the order, such as the pieces of the map written to disk.
// - runParts (range_work.h): a few parts at once, each on a thread, the
//   caller doing part 0, on the threads kept for them (part_team.h) when
//   those are free; for steps that follow one another within microseconds,
//   as the melding's do. forEachRange splits [0, count) into contiguous
//   ranges for runParts, none shorter than a size below.
// - WorkPool (work_pool.h): jobs in any order, submitted one by one with a
//   bounded queue; for many small independent jobs handed out by a loop that
//   keeps going, such as location files read ahead of the walk.
// - parallelSort (parallel_sort.h) and makeVectorOnThreads
//   (uninitialized_vector.h): a sort and a large array's first writes on the
//   ranges.
// - availableThreads (available_threads.h): how many threads by default.

#include <cstddef>

// Too small to be worth a thread: a range of less work stays on the caller.
// Measured on the 15-processor build machine with a throwaway timer: a step
// of runParts starts in under a microsecond while the kept threads spin and
// in about 0.2 ms once they sleep; one thread builds, plans and counts the
// proximity index at 35 to 120 ns a place and first writes fresh memory at
// 0.08 ns a byte. Each size keeps a range well above what starting it costs.
// A place of the melding or of the proximity index: 0.6 to 2 ms a range.
inline constexpr std::size_t placesWorthAThread = 16384;
// A group sorted by date, most of them of one or a few members.
inline constexpr std::size_t groupsWorthAThread = 4096;
// A row of the proximity index, which holds a hundred places or more where
// rows are many.
inline constexpr std::size_t rowsWorthAThread = 1024;
// A folder whose address is escaped for the map.
inline constexpr std::size_t foldersWorthAThread = 1024;
// Bytes of a large array first written: 256 KiB, some 20 microseconds.
inline constexpr std::size_t bytesWorthAThread = std::size_t(1) << 18;

// How many pauses (spin_pause.h, some 35 ns each as measured above) a thread
// spins for more work before it sleeps: a sleeping thread takes a system call
// to wake, and a tenth of a millisecond or more before it runs.
// The kept threads of runParts: the melding's steps come microseconds apart.
inline constexpr int keptThreadSpins = 1000;
// The reading pool's threads: the walk hands out files some microseconds apart.
inline constexpr int poolThreadSpins = 2000;
