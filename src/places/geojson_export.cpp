/*
 * Builds one JSON text from separately serialised pieces: a fixed opening, one compact document a
 * place, and a fixed closing. Writing stops at the first failure and leaves an incomplete text on
 * the device, so the caller must not keep the output when the result is false.
 */
#include "places/geojson_export.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace {

QJsonValue textOrNull(const QString &text)
{
    return text.isEmpty() ? QJsonValue(QJsonValue::Null) : QJsonValue(text);
}

QJsonObject feature(const ExportedPlace &place)
{
    const LocationRecord record = place.place->record();
    const QJsonObject geometry{{QStringLiteral("type"), QStringLiteral("Point")},
                               {QStringLiteral("coordinates"), QJsonArray{place.longitude, place.latitude}}};
    // The group is cast because QJsonValue has no constructor for std::size_t, and the choice
    // among its number constructors would be ambiguous.
    const QJsonObject properties{
        {QStringLiteral("title"), record.title},
        {QStringLiteral("date"), record.date.isValid() ? QJsonValue(record.date.toString(Qt::ISODate))
                                                       : QJsonValue(QJsonValue::Null)},
        {QStringLiteral("folder"), record.link},
        {QStringLiteral("picture"), textOrNull(record.image)},
        {QStringLiteral("group"), qint64(place.group)},
    };
    return {{QStringLiteral("type"), QStringLiteral("Feature")},
            {QStringLiteral("geometry"), geometry},
            {QStringLiteral("properties"), properties}};
}

}

bool writeGeoJson(QIODevice &device, const std::vector<ExportedPlace> &places)
{
    // The collection is written around the features by hand, so that a
    // million places never stand in one document at once.
    bool written = device.write("{\"type\":\"FeatureCollection\",\"features\":[\n") >= 0;
    for (std::size_t index = 0; index < places.size() && written; ++index) {
        QByteArray line = QJsonDocument(feature(places[index])).toJson(QJsonDocument::Compact);
        // JSON allows no comma after the last element. With no places the loop does not run, and
        // the opening and closing alone form a valid empty collection.
        if (index + 1 < places.size())
            line += ',';
        line += '\n';
        // A short count is a failure as much as -1 is, since part of a line would break the JSON.
        written = device.write(line) == line.size();
    }
    return written && device.write("]}\n") >= 0;
}
