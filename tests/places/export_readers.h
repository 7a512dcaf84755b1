#pragma once
// Readers of the three export formats, each strict about its format's
// shape, and a reader through GDAL (ogrinfo to see that the right driver
// opens the file and how many features it finds, ogr2ogr to read every
// feature's values back), so that an export is judged by parsers, not by
// string comparison.

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

struct ReadPlace {
    QString title;
    double latitude = 0;
    double longitude = 0;
    QString date;    // ISO yyyy-MM-dd, empty when the format says none
    QString folder;
    QString picture; // empty when none
    int group = -1;  // -1 where the format does not carry it
};

struct ReadExport {
    bool valid = false;
    QString error;
    QList<ReadPlace> places;
};

ReadExport readGeoJson(const QByteArray &bytes);
ReadExport readKml(const QByteArray &bytes);
ReadExport readGpx(const QByteArray &bytes);
ReadExport readOwnFormat(const QString &format, const QByteArray &bytes);

// Why GDAL's programs cannot be run; empty when they can.
QString whyNoGdal();

// Through GDAL: `driver` is the one ogrinfo must report ("GeoJSON",
// "LIBKML" or "KML", "GPX"); title, coordinates, date and, where GDAL
// keeps them, folder and picture are read from ogr2ogr's GeoJSON sequence.
ReadExport readThroughGdal(const QString &path, const QStringList &drivers);

// One line a place, "title | latitude longitude | date | folder | picture |
// group", for comparisons that show the whole list on failure; fields in
// `left` are blank on both sides.
enum ComparedField { Dates = 1, Folders = 2, Pictures = 4, Groups = 8 };
QStringList describePlaces(const QList<ReadPlace> &places, int fields);
