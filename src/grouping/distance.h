#pragma once
// Flat-earth distance in kilometres between two points given in degrees,
// with the cosine taken at the first point's latitude (so not symmetric).
// Longitudes are not wrapped; a NaN input gives NaN.

inline constexpr double degreesToRadians = 0.017453292519943295;
inline constexpr double earthRadiusKm = 6371.009;

double distanceKm(double latitude1, double longitude1, double latitude2, double longitude2);
