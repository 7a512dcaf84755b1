#pragma once
// The usage errors and help texts every command shares.

#include <QString>

inline constexpr int exitUsageError = 2;

// Prints "geofold-places: REASON" on standard error and returns exitUsageError.
int usageError(const QString &reason);

// The program's own help: the synopsis and one line a command.
QString programHelp();
