#pragma once
// The options of one run, read from the command line and handed to the
// stages that need them.

#include "options/meld_distance.h"

struct RunSettings {
    double meldDistanceKm = defaultMeldDistanceKm;
    bool absoluteLinks = true;
    bool fileUrlPrefix = true;
    bool quiet = false;
};
