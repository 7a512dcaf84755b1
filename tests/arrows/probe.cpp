// Compiled against one stage library with one header of another stage; the
// arrows test expects it to build only where the stage uses that one.
#include PROBE_HEADER

int probeBuilt = 0;
