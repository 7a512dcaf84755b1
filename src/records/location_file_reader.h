#pragma once
// Turns one location file into places: every line with at least three
// ";"-separated fields becomes a place, in file order. A file that does not
// open gives nothing. With line checks on, the reading also says, line by
// line, what could not be read as a place or was read only in part; the
// places are the same either way.

#include "records/place_groups.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <vector>

enum class LineProblem {
    TooFewFields,       // a non-blank line with fewer than three fields: no place
    DateNotRecognised,  // a date in neither "yyyy.MM.dd" nor "yyyy-MM-dd": the place has no date
    LatitudeNotNumber,  // no finite number: the latitude reads as 0
    LongitudeNotNumber, // no finite number: the longitude reads as 0
    NoLongitude,        // a third field without ",": the longitude is empty
    PictureMissing,     // the named picture is not in the folder
    LatitudeOutOfRange, // a number outside -90..90
    LongitudeOutOfRange, // a number outside -180..180
    CoordinatesSwapped, // valid only the other way round; the text is the third field
    ExtraCommas,        // a third field with more than one ","; the text is that field
    PictureIsNumber,    // the text is the third and fourth fields, joined by ";"
    ByteOrderMark,      // at the start of the file; no text
    NotLocalEncoding,   // bytes not valid in the locale's encoding; the text is the line as read
    ReadsAsZeroZero,    // both coordinates read as 0, as numbers or as no numbers; the text is the third field
};

struct LineFinding {
    qsizetype lineNumber = 0; // counted from 1
    LineProblem problem = LineProblem::TooFewFields;
    QString text;             // what was read: the line, or the field at fault
};

struct LocationFileReading {
    bool opened = false;
    PlaceList::Block places; // appended whole to the run's places
    std::vector<LineFinding> findings; // in line order; empty unless checked
    std::vector<qsizetype> placeLines;  // the line of each place; empty unless checked
};

enum class LineChecks { Off, On };

LocationFileReading readLocationFile(const QString &filePath, const QString &linkText, const QString &defaultImage,
                                     LineChecks checks = LineChecks::Off);

// The same for the file `fileName` in the open folder `folderFd`, which the
// walker uses so that folders deeper than the longest path still read.
LocationFileReading readLocationFileAt(int folderFd, const QByteArray &fileName, const QString &linkText,
                                       const QString &defaultImage, LineChecks checks = LineChecks::Off);

// Reads the location file already opened as `fd`, without line checks, and
// closes it; for readers on other threads than the one that opened it.
LocationFileReading readOpenedLocationFile(int fd, const QString &linkText, const QString &defaultImage);

// Reads `bytes` as the content of a location file, as the calls above read
// a file's; pictures named in it are looked for in the open folder
// `folderFd`, or taken as missing with -1. For readers of files already in
// memory, the fuzzers among them.
LocationFileReading readLocationBytes(QByteArrayView bytes, const QString &linkText, const QString &defaultImage,
                                      LineChecks checks = LineChecks::Off, int folderFd = -1);
