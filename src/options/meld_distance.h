#pragma once
// The options that geofold and geofold-places read alike, so that one
// command line means one thing to both: the meld distance of "-d=N".

inline constexpr double defaultMeldDistanceKm = 2.0;

// Reads "-d=N" the way the C library's "%f" does in the C numeric locale:
// the longest number at the start of N, whatever follows it ignored.
// Returns false, leaving `distanceKm` alone, when no number converts.
// geofold's documented reading.
bool readMeldDistance(const char *argument, double &distanceKm);

// What a strict reading of N finds wrong with it.
enum class StrictDistance { Read, NoNumber, DecimalComma, TrailingText, Negative };

// Reads N, the text after "-d=", whole: digits with at most one decimal
// point and nothing before or after them but a "+", so that "0,5", "2km"
// and "-1" are mistakes rather than 0, 2 and a distance that melds
// nothing. What it reads is what readMeldDistance reads from "-d=N", so
// that one N is one distance to both programs; `distanceKm` is left alone
// unless the result is Read.
StrictDistance readStrictMeldDistance(const char *number, double &distanceKm);
