/*
 * Turns a short list of places into single-place groups, and reads groups back as a line of text
 * or as the first fault found in them. Reading rests on one layout: members holds place numbers
 * back to back, and groupEnds holds for each group the index just past its last member.
 */
#include "grouping_fixture.h"

#include <QStringList>

#include <vector>

PlaceGroups buildGroups(const QList<Place> &places)
{
    PlaceList list;
    for (const Place &place : places)
        list.push_back({QStringLiteral("/photos"), place.title, place.latitude, place.longitude, place.date, QString()});
    return singlePlaceGroups(std::move(list));
}

QString describeGroups(const PlaceGroups &groups)
{
    QStringList described;
    for (std::size_t group = 0; group < groups.groupCount(); ++group) {
        QStringList members;
        for (const PlaceNumber member : groups.group(group))
            members.append(QString::fromUtf8(groups.places[member].title()));
        described.append(members.join(QLatin1Char(' ')));
    }
    return described.join(QLatin1Char('|'));
}

QString groupsFault(const PlaceGroups &groups)
{
    if (groups.members.size() != groups.places.size())
        return QStringLiteral("%1 members for %2 places").arg(groups.members.size()).arg(groups.places.size());
    PlaceNumber previousEnd = 0;
    // Ends must rise strictly: after an end of 2, another 2 would be an empty group and a 1 would
    // overlap the one before.
    for (const PlaceNumber end : groups.groupEnds) {
        if (end <= previousEnd)
            return QStringLiteral("an empty or backward group ending at %1").arg(end);
        previousEnd = end;
    }
    if (previousEnd != groups.members.size())
        return QStringLiteral("the groups end at %1 of %2 members").arg(previousEnd).arg(groups.members.size());
    // Nothing looks for a missing place, because the counts already match: with three places,
    // members 0 2 2 lack place 1, but that shows as place 2 carried twice.
    std::vector<bool> seen(groups.places.size(), false);
    for (const PlaceNumber member : groups.members) {
        if (member >= seen.size())
            return QStringLiteral("place %1 does not exist").arg(member);
        if (seen[member])
            return QStringLiteral("place ") + QString::fromUtf8(groups.places[member].title()) + QStringLiteral(" carried twice");
        seen[member] = true;
    }
    return QString();
}
