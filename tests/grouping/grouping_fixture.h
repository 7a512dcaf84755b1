#pragma once
// Builds groups from compact place lists and writes them back as text, so
// that a grouping test reads as places in, groups out.

#include "records/place_groups.h"

#include <QDate>
#include <QList>
#include <QString>

struct Place {
    QString title;
    QString latitude;
    QString longitude;
    QDate date;
};

// One single-member group a place, in the order given.
PlaceGroups buildGroups(const QList<Place> &places);

// The groups in order, separated by "|", each its members' titles in order
// separated by spaces: "A B|C".
QString describeGroups(const PlaceGroups &groups);

// Empty when the groups' runs are well formed and hold every place exactly
// once; otherwise what is wrong.
QString groupsFault(const PlaceGroups &groups);
