#pragma once
// Texts from location files and folder names as a finding line shows them:
// control characters and the Unicode line separators written as escapes, so
// that every finding stays one line whatever a file holds.

#include <QString>

QString shownText(const QString &text);

// The text in double quotes, shown as above.
QString quoted(const QString &text);
