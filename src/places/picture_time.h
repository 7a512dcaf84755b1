#pragma once
// When a picture was taken, in UTC, from its camera's clock: the clock's
// reading corrected by --time-offset, in the zone the picture's own tag
// gives, else in a zone the folder settles on (--time-zone, or the one its
// geotagged pictures imply), else in this machine's zone as it was on
// that day. Also the readings of the two options.

#include <QString>
#include <QStringView>

#include <cstdint>
#include <optional>

struct ClockSettings {
    std::optional<int> zoneSeconds; // --time-zone, east of UTC
    std::int64_t correctionMs = 0;  // --time-offset, added to the clock
};

// "+02:00", "-09:30", "05:45": seconds east of UTC, within ±14 hours.
std::optional<int> readZoneOffset(QStringView text);
// "[-]HH:MM:SS", any number of hours: milliseconds.
std::optional<std::int64_t> readClockCorrection(QStringView text);
// "+02:00".
QString zoneOffsetText(int seconds);

// The UTC moment of a clock reading (milliseconds since 1970 as if the
// clock read UTC) in a zone `zoneSeconds` east of UTC.
inline std::int64_t utcInZone(std::int64_t clockMs, int zoneSeconds)
{
    return clockMs - std::int64_t(zoneSeconds) * 1000;
}
// The same in this machine's zone, with its summer time on that day.
std::int64_t utcOnThisMachine(std::int64_t clockMs);
// The name of this machine's zone, "Europe/Budapest".
QString thisMachinesZone();
