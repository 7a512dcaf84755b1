#pragma once
// The whole run: the command line, the walk, the grouping and "locs.js".
// Returns the process exit status: 0 for help, version and a finished run,
// 1 for a bad command line or directory and for a map that was not written.

int runMain(int argc, const char *const *argv);
// Lets the places of the last run go, which a run keeps until the process
// ends; for a process that runs again (a fuzzer), and a run does so itself.
void releaseLastRun();
void printUsage();
