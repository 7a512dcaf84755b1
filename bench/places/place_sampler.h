#pragma once
// Places as photo collections have them: half in dense clusters around a
// fixed set of cities (a few kilometres across, so that the default 2 km
// melds many of them), half spread evenly over the globe, poles included.

#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

struct SampledPlace {
    double latitude;
    double longitude;
    bool inCity;
};

class PlaceSampler {
public:
    static constexpr int cityCount = 60;
    // Standard deviation of a city's places around its centre.
    static constexpr double citySpreadKm = 4.0;

    explicit PlaceSampler(std::uint64_t seed) : random(seed)
    {
        for (int city = 0; city < cityCount; ++city)
            cities.push_back(anywhere());
    }

    // A place in the given city (0 to cityCount - 1).
    SampledPlace inCity(int city)
    {
        const double degreesPerKm = 1 / 111.195;
        const SampledPlace &centre = cities[city];
        std::normal_distribution<double> offset(0.0, citySpreadKm * degreesPerKm);
        const double latitude = centre.latitude + offset(random);
        const double longitude = centre.longitude + offset(random) / std::cos(centre.latitude * 0.017453292519943295);
        return {latitude, longitude, true};
    }

    SampledPlace anywhere()
    {
        // Even over the sphere's surface, not over the degree grid.
        const double latitude = std::asin(uniform(-1.0, 1.0)) / 0.017453292519943295;
        return {latitude, uniform(-180.0, 180.0), false};
    }

    int city() { return std::uniform_int_distribution<int>(0, cityCount - 1)(random); }
    double uniform(double low, double high) { return std::uniform_real_distribution<double>(low, high)(random); }
    int between(int low, int high) { return std::uniform_int_distribution<int>(low, high)(random); }

private:
    std::mt19937_64 random;
    std::vector<SampledPlace> cities;
};
