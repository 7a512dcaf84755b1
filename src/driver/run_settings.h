#pragma once
// The options of one run, read from the command line and handed to the
// stages that need them.

struct RunSettings {
    double meldDistanceKm = 2.0;
    bool absoluteLinks = true;
    bool fileUrlPrefix = true;
    bool quiet = false;
};
