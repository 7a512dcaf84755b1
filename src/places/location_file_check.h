#pragma once
// Checks one location file, as the walk would read it, on any thread: the
// reader's line findings and what takes more than one line of the file (a
// place listed twice), with what the folder's checks need of it, but not the
// places themselves, which are freed where they were made.

#include "records/location_file_reader.h"

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <vector>

struct RepeatedPlace {
    qsizetype line = 0;
    qsizetype earlierLine = 0;
    QString title;
    QString latitude;
    QString longitude;
};

struct LocationFileCheck {
    bool opened = false;
    int openError = 0; // why the file did not open: an errno, 0 when it opens now
    std::int64_t places = 0;
    std::vector<LineFinding> findings;
    std::vector<RepeatedPlace> repeats; // in line order
    qsizetype firstPlaceLine = 0;       // 0 without places
    bool anyPicture = false;            // some place has a picture, named or the folder's
};

// `folderFd` is the folder's descriptor, which stays open.
LocationFileCheck checkLocationFile(int folderFd, const QByteArray &fileName, const QString &link,
                                    const QString &defaultImage);
