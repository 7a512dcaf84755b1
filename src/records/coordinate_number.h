#pragma once
// A coordinate text as a number: what QString::toDouble reads from it, with
// blanks and line ends around it allowed, or nothing when it does not
// convert (an overflow included). The melding, the line checks and the
// exports all read coordinates through it, so they agree on every text.

#include <QByteArrayView>
#include <QString>

#include <optional>

std::optional<double> coordinateNumber(const QString &text);

// The same for a text kept as UTF-8 bytes.
std::optional<double> utf8CoordinateNumber(QByteArrayView text);

// A coordinate text as the melding measures it: its number, and 0 for a
// text that does not convert.
double coordinateValue(const QString &text);
double utf8CoordinateValue(QByteArrayView text);
