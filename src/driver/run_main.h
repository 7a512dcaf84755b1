#pragma once
// The whole run: the command line, the walk, the grouping and "locs.js".
// Returns the process exit status: 0 for help, version and a finished run,
// 1 for a bad command line or directory and for a map that was not written.

int runMain(int argc, const char *const *argv);
void printUsage();
