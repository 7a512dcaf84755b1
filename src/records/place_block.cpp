/*
 * Gathers the texts of places in one growing byte array and notes each as an offset and a size,
 * since the array may move while it grows. Appending fills in the spans and the date. Sealing
 * comes last: it gives the places the array's final address and reads their coordinates' numbers.
 */
#include "records/place_block.h"

#include "records/coordinate_number.h"

namespace {

TextSpan shifted(TextSpan span, std::uint32_t by)
{
    return {span.begin + by, span.size};
}

}

PlaceBlock::PlaceBlock(const QString &link, const QString &defaultImage)
{
    linkSpan = appendText(link.toUtf8());
    defaultImageSpan = appendText(defaultImage.toUtf8());
}

void PlaceBlock::reserve(std::size_t placeCount, qsizetype textBytes)
{
    // Growing to at least twice the capacity keeps repeated calls from copying everything each
    // time: with 90 places held, room for 100 and 20 more asked for, 200 are reserved, not 110.
    if (places.size() + placeCount > places.capacity())
        places.reserve(std::max(places.size() + placeCount, 2 * places.capacity()));
    if (text.size() + textBytes > text.capacity())
        text.reserve(std::max(text.size() + textBytes, 2 * text.capacity()));
}

TextSpan PlaceBlock::appendText(QByteArrayView bytes)
{
    const TextSpan span{std::uint32_t(text.size()), std::uint32_t(bytes.size())};
    text.append(bytes);
    return span;
}

void PlaceBlock::appendLine(QByteArrayView line, const LineSpans &spans, QDate date)
{
    const std::uint32_t start = appendText(line).begin;
    StoredPlace &place = places.emplace_back();
    place.linkSpan = linkSpan;
    place.titleSpan = shifted(spans.title, start);
    place.latitudeSpan = shifted(spans.latitude, start);
    place.longitudeSpan = shifted(spans.longitude, start);
    // The default picture's span already counts from the start of the block's text, so it is not
    // shifted as the line's own spans are.
    place.imageSpan = spans.image.size == 0 ? defaultImageSpan : shifted(spans.image, start);
    place.placeDate = date;
}

void PlaceBlock::appendRecord(const LocationRecord &record)
{
    StoredPlace &place = places.emplace_back();
    place.linkSpan = appendText(record.link.toUtf8());
    place.titleSpan = appendText(record.title.toUtf8());
    place.latitudeSpan = appendText(record.latitude.toUtf8());
    place.longitudeSpan = appendText(record.longitude.toUtf8());
    place.imageSpan = appendText(record.image.toUtf8());
    place.placeDate = record.date;
}

void PlaceBlock::number(std::uint32_t blockNumber)
{
    for (StoredPlace &place : places)
        place.block = blockNumber;
}

void PlaceBlock::seal()
{
    // An empty QByteArray may have no storage at all; the spans are then
    // empty too and need a pointer only to be one.
    const char *const data = text.constData();
    for (StoredPlace &place : places) {
        place.text = data;
        // Read only after the pointer is set, as the spans alone hold no text.
        place.latitudeNumber = utf8CoordinateValue(place.latitude());
        place.longitudeNumber = utf8CoordinateValue(place.longitude());
    }
}
