// Makes the import benchmark's track: a GPX 1.1 file of POINTS track points
// SPACING seconds apart from 2001-02-03T04:05:06Z on (the pictures' first
// time, see make_picture_tree), in segments of PER_SEGMENT points, each
// with an elevation, along a winding path at walking speed.
// Usage: make_track FILE POINTS SPACING PER_SEGMENT

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>

int main(int argc, char **argv)
{
    if (argc != 5) {
        std::fprintf(stderr, "usage: make_track FILE POINTS SPACING PER_SEGMENT\n");
        return 2;
    }
    std::FILE *out = std::fopen(argv[1], "w");
    if (out == nullptr) {
        std::perror(argv[1]);
        return 1;
    }
    const long points = std::atol(argv[2]);
    const long spacing = std::atol(argv[3]);
    const long perSegment = std::atol(argv[4]);
    std::fputs("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
               "<gpx version=\"1.1\" creator=\"make_track\" xmlns=\"http://www.topografix.com/GPX/1/1\">\n"
               " <trk><name>bench</name>\n",
               out);
    for (long point = 0; point < points; ++point) {
        if (point % perSegment == 0)
            std::fputs(point == 0 ? "  <trkseg>\n" : "  </trkseg>\n  <trkseg>\n", out);
        const double seconds = double(point) * double(spacing);
        const std::time_t taken = 981173106 + std::time_t(point) * spacing;
        std::tm parts;
        gmtime_r(&taken, &parts);
        char time[32];
        std::strftime(time, sizeof time, "%Y-%m-%dT%H:%M:%SZ", &parts);
        std::fprintf(out, "   <trkpt lat=\"%.7f\" lon=\"%.7f\"><ele>%.1f</ele><time>%s</time></trkpt>\n",
                     45 + 5 * std::sin(seconds / 200000), 10 + seconds * 1e-5 + 0.001 * std::sin(seconds / 600),
                     200 + 50 * std::sin(seconds / 5000), time);
    }
    std::fputs("  </trkseg>\n </trk>\n</gpx>\n", out);
    return std::fclose(out) == 0 ? 0 : 1;
}
