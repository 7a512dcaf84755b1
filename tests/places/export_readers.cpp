/*
 * Parses exported GeoJSON, KML and GPX into lists of places, reads the same files through GDAL's
 * command-line programs, and turns such lists into lines for comparison. A parser stops at the
 * first thing that breaks the expected shape and returns a message without places; valid is set
 * only once the walk over the input has ended. The XML helpers share one QXmlStreamReader with
 * their caller, and an error raised in them stays in the reader until the caller asks for it. The
 * GDAL path runs ogrinfo first, for the driver and the feature count, and then holds the places
 * ogr2ogr yields against that count.
 */
#include "export_readers.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QXmlStreamReader>

namespace {

// The result starts afresh with valid false, so places a reader gathered before the error are
// dropped with its own ReadExport.
ReadExport failure(const QString &error)
{
    ReadExport read;
    read.error = error;
    return read;
}

// A JSON null becomes the empty text that ReadPlace uses for no date and no picture. readGeoJson
// has refused empty strings by then, so an empty result there stands for null alone.
QString textOrEmpty(const QJsonValue &value)
{
    return value.isNull() ? QString() : value.toString();
}

// Reads the text of the element the reader stands on; false when it has child elements.
bool readText(QXmlStreamReader &xml, QString &text)
{
    // A child element raises an error in the reader instead of being skipped or joined into the
    // text. Callers may ignore the result, since the error stays in the reader and ends their
    // loops.
    text = xml.readElementText(QXmlStreamReader::ErrorOnUnexpectedElement);
    return !xml.hasError();
}

// KML puts longitude first: "17.9,46.9" gives longitude 17.9 and latitude 46.9. A third number, an
// altitude, makes three parts and is refused. The outputs count only when the result is true, as
// one may be set before the other fails.
bool readCoordinatePair(const QString &text, double &longitude, double &latitude)
{
    const QStringList parts = text.trimmed().split(QLatin1Char(','));
    bool longitudeRead = false;
    bool latitudeRead = false;
    if (parts.size() != 2)
        return false;
    longitude = parts[0].toDouble(&longitudeRead);
    latitude = parts[1].toDouble(&latitudeRead);
    return longitudeRead && latitudeRead;
}

// Expects the reader on the start of ExtendedData and takes one Data with its value each round. It
// returns nothing: a wrong shape is raised as an error in the reader, which readKmlPlacemark tests
// at its end.
void readKmlExtendedData(QXmlStreamReader &xml, ReadPlace &place)
{
    while (xml.readNextStartElement()) {
        if (xml.name() != QLatin1String("Data")) {
            xml.raiseError(QStringLiteral("<%1> in ExtendedData").arg(xml.name()));
            return;
        }
        const QString name = xml.attributes().value(QLatin1String("name")).toString();
        QString value;
        if (!xml.readNextStartElement() || xml.name() != QLatin1String("value") || !readText(xml, value)) {
            xml.raiseError(QStringLiteral("Data %1 without a value").arg(name));
            return;
        }
        // Other names pass without an error and without effect. A group that is no whole number
        // becomes 0, as toInt gives.
        if (name == QLatin1String("folder"))
            place.folder = value;
        else if (name == QLatin1String("picture"))
            place.picture = value;
        else if (name == QLatin1String("group"))
            place.group = value.toInt();
        // After the value is read the reader stands on its end tag; this goes on to the end of
        // Data, so that the next round finds the next Data.
        xml.skipCurrentElement();
    }
}

// Elements may come in any order, but an unknown one is an error. Title, date and extended data
// are optional here; a Point with two numbers is not.
bool readKmlPlacemark(QXmlStreamReader &xml, ReadPlace &place)
{
    bool hasPoint = false;
    while (xml.readNextStartElement()) {
        const QStringView name = xml.name();
        if (name == QLatin1String("name")) {
            readText(xml, place.title);
        } else if (name == QLatin1String("TimeStamp")) {
            if (xml.readNextStartElement() && xml.name() == QLatin1String("when"))
                readText(xml, place.date);
            // Once the date is read, this takes the reader from the end of "when" to the end of
            // TimeStamp, where the outer loop goes on.
            xml.skipCurrentElement();
        } else if (name == QLatin1String("ExtendedData")) {
            readKmlExtendedData(xml, place);
        } else if (name == QLatin1String("Point")) {
            QString coordinates;
            // The steps depend on each other from left to right: enter the Point, see that it
            // holds coordinates, take their text, split it. Any failure leaves hasPoint false.
            hasPoint = xml.readNextStartElement() && xml.name() == QLatin1String("coordinates")
                       && readText(xml, coordinates)
                       && readCoordinatePair(coordinates, place.longitude, place.latitude);
            xml.skipCurrentElement();
        } else {
            xml.raiseError(QStringLiteral("<%1> in a Placemark").arg(name));
        }
    }
    // The error test also catches what readText and readKmlExtendedData met above, where their
    // outcome was not looked at.
    return hasPoint && !xml.hasError();
}

// The ReadExport returned carries only success or the message, no places. `output` is written on
// success alone.
ReadExport runProgram(const QString &program, const QStringList &arguments, QByteArray &output)
{
    QProcess process;
    process.start(program, arguments);
    // waitForFinished is false after two minutes and also when the program could not be started.
    // The exit status is asked before the exit code, which means nothing after a crash.
    if (!process.waitForFinished(120000) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        return failure(program + QStringLiteral(" failed: ") + process.errorString() + QLatin1Char(' ')
                       + QString::fromLocal8Bit(process.readAllStandardError()));
    output = process.readAllStandardOutput();
    ReadExport ran;
    ran.valid = true;
    return ran;
}

}

ReadExport readGeoJson(const QByteArray &bytes)
{
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &parseError);
    if (document.isNull())
        return failure(QStringLiteral("no JSON: ") + parseError.errorString());
    const QJsonObject collection = document.object();
    // A top level that is no object gives an empty one, and missing members are undefined, so both
    // end here as well. RFC 7946 has no "crs" member, hence its presence is refused.
    if (collection.value("type") != QLatin1String("FeatureCollection") || collection.contains("crs")
        || !collection.value("features").isArray())
        return failure(QStringLiteral("not an RFC 7946 FeatureCollection"));
    ReadExport read;
    for (const QJsonValue &value : collection.value("features").toArray()) {
        const QJsonObject feature = value.toObject();
        const QJsonObject geometry = feature.value("geometry").toObject();
        const QJsonArray coordinates = geometry.value("coordinates").toArray();
        const QJsonObject properties = feature.value("properties").toObject();
        if (feature.value("type") != QLatin1String("Feature") || geometry.value("type") != QLatin1String("Point")
            || coordinates.size() != 2 || !coordinates[0].isDouble() || !coordinates[1].isDouble()
            || !properties.value("title").isString() || !properties.value("folder").isString()
            || !properties.value("group").isDouble())
            return failure(QStringLiteral("a feature that is no titled Point: ")
                           + QString::fromUtf8(QJsonDocument(feature).toJson(QJsonDocument::Compact)));
        // Both members must be present: a missing one is undefined, which is neither null nor a
        // string. An empty string is refused too, so that "none" is written in one way only.
        for (const char *nullable : {"date", "picture"}) {
            const QJsonValue property = properties.value(QLatin1String(nullable));
            if (!property.isNull() && !(property.isString() && !property.toString().isEmpty()))
                return failure(QStringLiteral("%1 is neither null nor a text").arg(QLatin1String(nullable)));
        }
        // ReadPlace holds latitude before longitude and GeoJSON the reverse, hence the swapped
        // indexes: [19.0,47.5] becomes latitude 47.5, longitude 19.0.
        read.places.append({properties.value("title").toString(), coordinates[1].toDouble(),
                            coordinates[0].toDouble(), textOrEmpty(properties.value("date")),
                            properties.value("folder").toString(), textOrEmpty(properties.value("picture")),
                            properties.value("group").toInt()});
    }
    read.valid = true;
    return read;
}

ReadExport readKml(const QByteArray &bytes)
{
    QXmlStreamReader xml(bytes);
    const QString kmlNamespace = QStringLiteral("http://www.opengis.net/kml/2.2");
    if (!xml.readNextStartElement() || xml.name() != QLatin1String("kml") || xml.namespaceUri() != kmlNamespace)
        return failure(QStringLiteral("no KML 2.2 root: ") + xml.errorString());
    if (!xml.readNextStartElement() || xml.name() != QLatin1String("Document"))
        return failure(QStringLiteral("no Document"));
    ReadExport read;
    int folders = 0;
    while (xml.readNextStartElement()) {
        if (xml.name() != QLatin1String("Folder"))
            return failure(QStringLiteral("<%1> in the Document").arg(xml.name()));
        QString folderName;
        // -1 says that no Placemark of this Folder has been read yet. That works because the first
        // place must have a group of 0 or more, which also refuses a Placemark without a group.
        int folderGroup = -1;
        while (xml.readNextStartElement()) {
            if (xml.name() == QLatin1String("name")) {
                // The name has to come before the Placemarks, since the first of them is compared
                // with it at once.
                readText(xml, folderName);
                continue;
            }
            if (xml.name() != QLatin1String("Placemark"))
                return failure(QStringLiteral("<%1> in a Folder").arg(xml.name()));
            ReadPlace place;
            if (!readKmlPlacemark(xml, place))
                return failure(QStringLiteral("a Placemark without a Point: ") + xml.errorString());
            // One Folder a group, named after its first place.
            if (folderGroup < 0 && (place.title != folderName || place.group < 0))
                return failure(QStringLiteral("Folder %1 is not named after its first place").arg(folderName));
            if (folderGroup >= 0 && place.group != folderGroup)
                return failure(QStringLiteral("Folder %1 holds two groups").arg(folderName));
            folderGroup = place.group;
            read.places.append(place);
        }
        ++folders;
    }
    // The loop above ends at the end of the Document. Reading on to the end of the input brings
    // out errors that come after it, such as a missing end tag of the root.
    xml.readNext();
    while (!xml.atEnd() && !xml.hasError())
        xml.readNext();
    // readNextStartElement returns false at an element's end and on an error alike, so a truncated
    // file leaves the loops quietly and is told apart only here.
    if (xml.hasError())
        return failure(QStringLiteral("no well-formed KML: ") + xml.errorString());
    read.valid = folders > 0 || read.places.isEmpty();
    return read;
}

ReadExport readGpx(const QByteArray &bytes)
{
    QXmlStreamReader xml(bytes);
    if (!xml.readNextStartElement() || xml.name() != QLatin1String("gpx")
        || xml.namespaceUri() != QLatin1String("http://www.topografix.com/GPX/1/1")
        || xml.attributes().value(QLatin1String("version")) != QLatin1String("1.1")
        || xml.attributes().value(QLatin1String("creator")).isEmpty())
        return failure(QStringLiteral("no GPX 1.1 root with a creator: ") + xml.errorString());
    ReadExport read;
    // The schema's order of a waypoint's elements, of those we write.
    const QStringList order{"time", "name", "desc"};
    while (xml.readNextStartElement()) {
        if (xml.name() != QLatin1String("wpt"))
            return failure(QStringLiteral("<%1> in gpx").arg(xml.name()));
        ReadPlace place;
        bool latitudeRead = false;
        bool longitudeRead = false;
        place.latitude = xml.attributes().value(QLatin1String("lat")).toDouble(&latitudeRead);
        place.longitude = xml.attributes().value(QLatin1String("lon")).toDouble(&longitudeRead);
        if (!latitudeRead || !longitudeRead)
            return failure(QStringLiteral("a wpt without lat and lon"));
        // Indexes in `order` must rise strictly. "name" then "time" is 1 then 0 and fails, a
        // second "name" is 1 after 1 and fails, and an unknown element has -1, which is never
        // above `last`.
        qsizetype last = -1;
        while (xml.readNextStartElement()) {
            const qsizetype at = order.indexOf(xml.name().toString());
            if (at <= last)
                return failure(QStringLiteral("<%1> out of the schema's order").arg(xml.name()));
            last = at;
            QString text;
            readText(xml, text);
            if (at == 0) {
                // The suffix is ten characters long, so "2009-06-02T00:00:00Z" loses just that and
                // leaves "2009-06-02".
                if (!text.endsWith(QLatin1String("T00:00:00Z")))
                    return failure(QStringLiteral("time %1 is not midnight UTC").arg(text));
                place.date = text.chopped(10);
            } else if (at == 1) {
                place.title = text;
            } else {
                // Only "desc" is left here, and it carries the folder. Picture and group keep
                // their defaults.
                place.folder = text;
            }
        }
        read.places.append(place);
    }
    // The result of readText was ignored in the loop; its error shows here, and the places read so
    // far are dropped.
    if (xml.hasError())
        return failure(QStringLiteral("no well-formed GPX: ") + xml.errorString());
    read.valid = true;
    return read;
}

// Only "geojson" and "kml" are recognised by name; anything else is read as GPX.
ReadExport readOwnFormat(const QString &format, const QByteArray &bytes)
{
    if (format == QLatin1String("geojson"))
        return readGeoJson(bytes);
    if (format == QLatin1String("kml"))
        return readKml(bytes);
    return readGpx(bytes);
}

QString whyNoGdal()
{
    for (const QString &program : {QStringLiteral("ogrinfo"), QStringLiteral("ogr2ogr")}) {
        QProcess probe;
        probe.start(program, {QStringLiteral("--version")});
        // False from waitForFinished covers a program that is not installed as well as one that
        // hangs for 30 seconds.
        if (!probe.waitForFinished(30000) || probe.exitCode() != 0)
            return program + QStringLiteral(" does not run (Debian's gdal-bin; tools/run-tests installs it)");
    }
    return QString();
}

ReadExport readThroughGdal(const QString &path, const QStringList &drivers)
{
    QByteArray summary;
    ReadExport ran = runProgram(QStringLiteral("ogrinfo"), {"-ro", "-so", "-al", path}, summary);
    if (!ran.valid)
        return ran;
    const QString text = QString::fromUtf8(summary);
    // Without such a line the captured driver is empty, and the failure below shows '' as its
    // name.
    static const QRegularExpression driverLine(QStringLiteral("using driver `([^']+)' successful"));
    const QString driver = driverLine.match(text).captured(1);
    if (!drivers.contains(driver))
        return failure(QStringLiteral("ogrinfo opened the file with the driver '%1'").arg(driver));
    qsizetype featureCount = 0;
    // The multiline option lets ^ and $ match at every line, because ogrinfo prints a count for
    // each layer: layers of 2 and 3 features add up to 5.
    static const QRegularExpression countLine(QStringLiteral("^Feature Count: ([0-9]+)$"),
                                              QRegularExpression::MultilineOption);
    for (const QRegularExpressionMatch &match : countLine.globalMatch(text))
        featureCount += match.captured(1).toLongLong();

    // Every layer (a KML Folder each) into one sequence of GeoJSON features,
    // with all the digits the coordinates have.
    QByteArray sequence;
    ran = runProgram(QStringLiteral("ogr2ogr"),
                     {"-f", "GeoJSONSeq", "/vsistdout/", path, "-lco", "COORDINATE_PRECISION=17"}, sequence);
    if (!ran.valid)
        return ran;
    ReadExport read;
    for (const QByteArray &line : sequence.split('\n')) {
        if (line.trimmed().isEmpty())
            continue;
        // A line that is no JSON gives an empty object and so no coordinates, which the size test
        // turns into a failure.
        const QJsonObject feature = QJsonDocument::fromJson(line).object();
        const QJsonArray coordinates = feature.value("geometry").toObject().value("coordinates").toArray();
        const QJsonObject properties = feature.value("properties").toObject();
        if (coordinates.size() != 2)
            return failure(QStringLiteral("GDAL read a feature without a point: ") + QString::fromUtf8(line));
        ReadPlace place;
        place.longitude = coordinates[0].toDouble();
        place.latitude = coordinates[1].toDouble();
        // The last key present wins, so "name" overrides "Name", and that overrides "title".
        for (const char *key : {"title", "Name", "name"}) {
            if (properties.contains(QLatin1String(key)))
                place.title = properties.value(QLatin1String(key)).toString();
        }
        // Ten characters keep the day of a full timestamp: "2009-06-02T00:00:00Z" becomes
        // "2009-06-02".
        for (const char *key : {"date", "timestamp", "time"}) {
            if (properties.value(QLatin1String(key)).isString())
                place.date = properties.value(QLatin1String(key)).toString().left(10);
        }
        place.folder = properties.value(properties.contains("desc") ? "desc" : "folder").toString();
        place.picture = properties.value("picture").toString();
        // Going through QVariant accepts the group as a number and as a text such as "3".
        place.group = properties.contains("group") ? properties.value("group").toVariant().toInt() : -1;
        read.places.append(place);
    }
    // Two programs have to agree on the number, so a layer that ogr2ogr passed over does not go
    // unseen.
    if (read.places.size() != featureCount)
        return failure(QStringLiteral("ogrinfo counts %1 features, ogr2ogr reads %2")
                           .arg(featureCount)
                           .arg(read.places.size()));
    read.valid = true;
    return read;
}

QStringList describePlaces(const QList<ReadPlace> &places, int fields)
{
    QStringList described;
    for (const ReadPlace &place : places) {
        // Seventeen significant digits tell any two different doubles apart. A field not asked for
        // becomes empty but keeps its separator: with Dates and Folders a line reads "lake | 47.5
        // 19 | 2009-06-02 | lake |  | ".
        described.append(QStringList{place.title,
                                     QString::number(place.latitude, 'g', 17) + QLatin1Char(' ')
                                         + QString::number(place.longitude, 'g', 17),
                                     fields & Dates ? place.date : QString(),
                                     fields & Folders ? place.folder : QString(),
                                     fields & Pictures ? place.picture : QString(),
                                     fields & Groups ? QString::number(place.group) : QString()}
                             .join(QLatin1String(" | ")));
    }
    return described;
}
