#include "grouping/coordinate_value.h"

#include "records/coordinate_number.h"

double coordinateValue(const QString &text)
{
    // What does not convert counts as 0.
    return coordinateNumber(text).value_or(0.0);
}

double utf8CoordinateValue(QByteArrayView text)
{
    return utf8CoordinateNumber(text).value_or(0.0);
}
