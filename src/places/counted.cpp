/*
 * Joins a number and its noun; 0 takes the plural.
 */
#include "places/counted.h"

QString counted(std::int64_t count, const char *one, const char *many)
{
    return QString::number(count) + QLatin1Char(' ') + QLatin1String(count == 1 ? one : many);
}
