// Writes a photo tree of N places for the places benchmark:
//   generate_place_tree N FOLDER [PLACES_A_FOLDER]
// Year and month folders hold trip folders of 10 to 20 files: one
// location.info with 1 to 9 places (or exactly PLACES_A_FOLDER, for an
// archive of few large lists) and empty pictures. Half the trips stay in
// one city, half travel anywhere, so half the places lie in city clusters
// and half spread over the globe.

#include "place_sampler.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

std::string twoDigits(int number)
{
    return (number < 10 ? "0" : "") + std::to_string(number);
}

bool writeFile(const std::filesystem::path &path, const std::string &bytes)
{
    std::ofstream file(path, std::ios::binary);
    file << bytes;
    return bool(file);
}

}

int main(int argc, char **argv)
{
    if (argc != 3 && argc != 4) {
        std::fprintf(stderr, "usage: generate_place_tree N FOLDER [PLACES_A_FOLDER]\n");
        return 2;
    }
    const long long placeCount = std::atoll(argv[1]);
    const int placesAFolder = argc == 4 ? std::atoi(argv[3]) : 0;
    const std::filesystem::path root = argv[2];
    PlaceSampler sampler(20090603);

    long long written = 0;
    long long cityPlaces = 0;
    long long trip = 0;
    char line[256];
    while (written < placeCount) {
        const int year = 2001 + int(trip % 20);
        const int month = 1 + int(trip / 20 % 12);
        const std::filesystem::path folder = root / ("y" + std::to_string(year)) / ("m" + twoDigits(month))
            / ("trip-" + std::to_string(trip));
        std::filesystem::create_directories(folder);

        const int tripPlaces = placesAFolder > 0 ? placesAFolder : sampler.between(1, 9);
        const int places = int(std::min<long long>(tripPlaces, placeCount - written));
        const int pictures = sampler.between(9, 19);
        // Keeps the two halves even as the tree grows.
        const bool cityTrip = cityPlaces * 2 < written + places;
        const int city = sampler.city();
        std::string info;
        for (int place = 0; place < places; ++place) {
            const SampledPlace point = cityTrip ? sampler.inCity(city) : sampler.anywhere();
            const int day = sampler.between(1, 28);
            const char separator = place % 2 == 0 ? '.' : '-';
            std::snprintf(line, sizeof line, "Place %lld;%d%c%s%c%s;%.6f,%.6f", written + place, year, separator,
                          twoDigits(month).c_str(), separator, twoDigits(day).c_str(), point.latitude,
                          point.longitude);
            info += line;
            // Some places name their own picture; the others show the folder's first.
            if (place % 3 == 1)
                info += ";IMG_" + std::to_string(1000 + place) + ".jpg";
            info += '\n';
        }
        if (!writeFile(folder / "location.info", info))
            return 1;
        for (int picture = 0; picture < pictures; ++picture)
            if (!writeFile(folder / ("IMG_" + std::to_string(1000 + picture) + ".jpg"), std::string()))
                return 1;
        written += places;
        if (cityTrip)
            cityPlaces += places;
        ++trip;
    }
    std::printf("%lld places (%lld in cities) in %lld folders\n", written, cityPlaces, trip);
    return 0;
}
