#pragma once
// Builds group lists from compact place lists and writes them back as text,
// so that a grouping test reads as places in, groups out.

#include <QDate>
#include <QList>
#include <QString>

struct Place {
    QString title;
    QString latitude;
    QString longitude;
    QDate date;
};

// Empties the group list and appends one single-member group a place.
void buildGroupList(const QList<Place> &places);

// The groups in list order, separated by "|", each its members' titles in
// chain order separated by spaces: "A B|C".
QString describeGroups();

// Empty when every member node is outside the list (no nextGroup) and no
// record is carried twice; otherwise what is wrong.
QString groupListFault();
