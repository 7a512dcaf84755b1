#pragma once
// Circles around places a publisher keeps to themselves (a home, a school):
// every place inside one is taken out of the walked places before they are
// melded, so no file of the site can tell of it. Distances are great-circle
// ones on a sphere of the Earth's mean radius, so that a zone of a few
// kilometres is round wherever it lies, unlike the melding's flat measure.

#include "records/place_list.h"

#include <QList>
#include <QString>

#include <optional>

struct PrivateZone {
    double latitude = 0;
    double longitude = 0;
    double radiusKm = 0;
};

// "LAT,LON,KM": degrees north and east within the map's range, and a
// positive, finite radius; nothing, with the reason in `problem`, otherwise.
std::optional<PrivateZone> readPrivateZone(QStringView text, QString &problem);

// The zones of a file, one "LAT,LON,KM" a line; blank lines and lines whose
// first character that is not a space is '#' are skipped. False, with
// "FILE:LINE: reason" (or why FILE cannot be read) in `problem`, when the
// file cannot be read or any line is no zone.
bool readPrivateZoneFile(const QString &path, QList<PrivateZone> &zones, QString &problem);

bool insidePrivateZone(const QList<PrivateZone> &zones, double latitude, double longitude);

// The places outside every zone, in their order; `leftOut` is how many were
// inside. A location file's places stay in one block unless some of them go.
PlaceList withoutPrivatePlaces(PlaceList places, const QList<PrivateZone> &zones, std::size_t &leftOut);
