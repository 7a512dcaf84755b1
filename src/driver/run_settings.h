#pragma once
// The options of one run, set while the command line is read and only read
// afterwards, and the scan root that relative links are made against.

#include <QDir>

struct RunSettings {
    double meldDistanceKm = 2.0;
    bool absoluteLinks = true;
    bool fileUrlPrefix = true;
    bool quiet = false;
};

extern RunSettings runSettings;
extern QDir baseDir;
