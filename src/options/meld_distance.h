#pragma once
// The options that geofold and geofold-places read alike, so that one
// command line means one thing to both: the meld distance of "-d=N".

inline constexpr double defaultMeldDistanceKm = 2.0;

// Reads "-d=N" the way the C library's "%f" does in the C numeric locale:
// the longest number at the start of N, whatever follows it ignored.
// Returns false, leaving `distanceKm` alone, when no number converts.
bool readMeldDistance(const char *argument, double &distanceKm);
