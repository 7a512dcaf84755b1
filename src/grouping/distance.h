#pragma once
// Flat-earth distance in kilometres between two points given in degrees,
// with the cosine taken at the first point's latitude (so not symmetric).

double distanceKm(double latitude1, double longitude1, double latitude2, double longitude2);
