#include "grouping/distance.h"

double distanceKm(double, double, double, double)
{
    return 0;
}
