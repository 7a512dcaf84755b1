#pragma once
// The walk built the plain way, from three QDir::entryInfoList listings a
// folder, kept here to check the one-read walk against. It collects the
// console lines instead of printing them and returns the records in the
// form walkRecords gives.

#include <QString>
#include <QStringList>

struct ReferenceWalk {
    QStringList lines;
    QStringList records;
};

ReferenceWalk referenceWalk(const QString &path, bool absoluteLinks);
