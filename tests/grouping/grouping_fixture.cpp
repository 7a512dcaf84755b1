#include "grouping_fixture.h"

#include "records/group_list.h"

#include <QSet>
#include <QStringList>

void buildGroupList(const QList<Place> &places)
{
    clearGroupList();
    for (const Place &place : places)
        appendGroup(new LocationRecord{QStringLiteral("/photos"), place.title, place.latitude, place.longitude,
                                       place.date, QString()});
}

QString describeGroups()
{
    QStringList groups;
    for (const GroupNode *group = groupList; group != nullptr; group = group->nextGroup) {
        QStringList members;
        for (const GroupNode *member = group; member != nullptr; member = member->nextMember)
            members.append(member->record->title);
        groups.append(members.join(QLatin1Char(' ')));
    }
    return groups.join(QLatin1Char('|'));
}

QString groupListFault()
{
    QSet<const LocationRecord *> seen;
    for (const GroupNode *group = groupList; group != nullptr; group = group->nextGroup) {
        for (const GroupNode *member = group; member != nullptr; member = member->nextMember) {
            if (member != group && member->nextGroup != nullptr)
                return QStringLiteral("member node of ") + group->record->title + QStringLiteral(" has a nextGroup");
            if (seen.contains(member->record))
                return QStringLiteral("record ") + member->record->title + QStringLiteral(" carried twice");
            seen.insert(member->record);
        }
    }
    return QString();
}
