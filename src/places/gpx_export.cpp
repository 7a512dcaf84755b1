/*
 * Streams the places through one QXmlStreamWriter to the device, a waypoint at a time, so that no
 * whole document is held in memory. The root element stays open while the waypoints are written
 * into it. The writer remembers a failed write, and that state both ends the loop early and
 * decides the result.
 */
#include "places/gpx_export.h"

#include "geofold_version.h"
#include "places/xml_text.h"

#include <QXmlStreamWriter>

namespace {

void writeWaypoint(QXmlStreamWriter &writer, const ExportedPlace &place)
{
    const LocationRecord record = place.place->record();
    writer.writeStartElement(QStringLiteral("wpt"));
    writer.writeAttribute(QStringLiteral("lat"), decimalText(place.latitude));
    writer.writeAttribute(QStringLiteral("lon"), decimalText(place.longitude));
    // The schema orders a waypoint's elements: time before name before desc.
    if (record.date.isValid())
        writeTextElement(writer, QStringLiteral("time"),
                         record.date.toString(Qt::ISODate) + QStringLiteral("T00:00:00Z"));
    writeTextElement(writer, QStringLiteral("name"), record.title);
    writeTextElement(writer, QStringLiteral("desc"), record.link);
    writer.writeEndElement();
}

}

bool writeGpx(QIODevice &device, const std::vector<ExportedPlace> &places)
{
    QXmlStreamWriter writer(&device);
    writer.setAutoFormatting(true);
    writer.setAutoFormattingIndent(1);
    writer.writeStartDocument();
    // No element is open yet, so the declaration goes into the root started next; the waypoints
    // inside inherit it and need no prefix.
    writer.writeDefaultNamespace(QStringLiteral("http://www.topografix.com/GPX/1/1"));
    writer.writeStartElement(QStringLiteral("gpx"));
    writer.writeAttribute(QStringLiteral("version"), QStringLiteral("1.1"));
    writer.writeAttribute(QStringLiteral("creator"), QStringLiteral("geofold-places ") + QLatin1String(geofoldVersion));
    for (std::size_t index = 0; index < places.size() && !writer.hasError(); ++index)
        writeWaypoint(writer, places[index]);
    // Also closes the root element, which is still open here.
    writer.writeEndDocument();
    return !writer.hasError();
}
