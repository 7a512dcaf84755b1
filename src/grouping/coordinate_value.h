#pragma once
// A coordinate text as the melding measures it: the number QString::toDouble
// reads from it, white space around it allowed, and 0 for text that does
// not convert.

#include <QByteArrayView>
#include <QString>

double coordinateValue(const QString &text);

// The same for a text kept as UTF-8 bytes, as the run's places keep theirs.
double utf8CoordinateValue(QByteArrayView text);
