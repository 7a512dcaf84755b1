#pragma once
// A coordinate text as the melding measures it: the number QString::toDouble
// reads from it, white space around it allowed, and 0 for text that does
// not convert.

#include <QString>

double coordinateValue(const QString &text);
