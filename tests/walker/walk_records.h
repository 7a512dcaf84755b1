#pragma once
// Runs the test tool geofold_walk_records: the walk's console lines and the
// records it appended, each as compact JSON with sorted keys, so that tests
// compare them as text and see the difference when they fail.

#include <QByteArray>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

struct WalkRecords {
    bool finished = false;
    QByteArray lines;
    QStringList records;
};

WalkRecords walkRecords(const QStringList &arguments, const QString &workingFolder,
                        const QProcessEnvironment &environment = QProcessEnvironment::systemEnvironment(),
                        const QStringList &prefix = {});

// One record in the form walkRecords gives; date in ISO form or empty.
QString recordText(const QString &link, const QString &title, const QString &date, const QString &latitude,
                   const QString &longitude, const QString &image);
