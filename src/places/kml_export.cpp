/*
 * Streams the places to the device through one QXmlStreamWriter, without building the document in
 * memory. The helpers close each element they open, so between places only the current group's
 * Folder, the Document and the kml element are open. Groups are found by comparing each place with
 * the one before it, so a group's places must stand next to each other in the vector.
 */
#include "places/kml_export.h"

#include "places/xml_text.h"
#include "records/utf8_text.h"

#include <QXmlStreamWriter>

namespace {

void writeData(QXmlStreamWriter &writer, const QString &name, const QString &value)
{
    writer.writeStartElement(QStringLiteral("Data"));
    writer.writeAttribute(QStringLiteral("name"), name);
    writeTextElement(writer, QStringLiteral("value"), value);
    writer.writeEndElement();
}

void writePlacemark(QXmlStreamWriter &writer, const ExportedPlace &place)
{
    // `place.place` is followed unchecked, so it must point to a living place.
    const LocationRecord record = place.place->record();
    writer.writeStartElement(QStringLiteral("Placemark"));
    writeTextElement(writer, QStringLiteral("name"), record.title);
    // A place without a valid date gets no TimeStamp at all, as its text would be empty.
    if (record.date.isValid()) {
        writer.writeStartElement(QStringLiteral("TimeStamp"));
        writeTextElement(writer, QStringLiteral("when"), record.date.toString(Qt::ISODate));
        writer.writeEndElement();
    }
    // KML's schema fixes the order of a Placemark's children: the extended data come after the
    // time and before the geometry.
    writer.writeStartElement(QStringLiteral("ExtendedData"));
    writeData(writer, QStringLiteral("folder"), record.link);
    if (!record.image.isEmpty())
        writeData(writer, QStringLiteral("picture"), record.image);
    writeData(writer, QStringLiteral("group"), QString::number(place.group));
    writer.writeEndElement();
    writer.writeStartElement(QStringLiteral("Point"));
    writeTextElement(writer, QStringLiteral("coordinates"),
                     decimalText(place.longitude) + QLatin1Char(',') + decimalText(place.latitude));
    writer.writeEndElement();
    writer.writeEndElement();
}

}

bool writeKml(QIODevice &device, const std::vector<ExportedPlace> &places)
{
    QXmlStreamWriter writer(&device);
    writer.setAutoFormatting(true);
    writer.setAutoFormattingIndent(1);
    writer.writeStartDocument();
    writer.writeDefaultNamespace(QStringLiteral("http://www.opengis.net/kml/2.2"));
    writer.writeStartElement(QStringLiteral("kml"));
    writer.writeStartElement(QStringLiteral("Document"));
    for (std::size_t index = 0; index < places.size() && !writer.hasError(); ++index) {
        const ExportedPlace &place = places[index];
        // Groups 1, 1, 2 open a Folder at index 0 and at index 2; a group that came back later
        // would get a second Folder.
        const bool startsGroup = index == 0 || places[index - 1].group != place.group;
        if (startsGroup) {
            // At index 0 no Folder is open yet, and an end element here would close the Document.
            if (index > 0)
                writer.writeEndElement();
            writer.writeStartElement(QStringLiteral("Folder"));
            writeTextElement(writer, QStringLiteral("name"), textFromUtf8(place.place->title()));
        }
        writePlacemark(writer, place);
    }
    // Closes whatever is still open: the last Folder, if there were places, then Document and kml.
    writer.writeEndDocument();
    // The writer's error stays set once a write has failed, so one look at the end covers the
    // whole document.
    return !writer.hasError();
}
