#pragma once
// A place as a run keeps it: its texts are UTF-8 bytes in the text of the
// block it was read into, where they are only pointed at, so that a million
// places cost no more than one allocation a file. The texts are what the
// reader made of the line, and valid UTF-8.

#include "records/location_record.h"
#include "records/utf8_text.h"

#include <QByteArrayView>
#include <QDate>

#include <cstdint>

// Where one text lies in its block's text.
struct TextSpan {
    std::uint32_t begin = 0;
    std::uint32_t size = 0;
};

class StoredPlace {
public:
    QByteArrayView link() const { return viewOf(linkSpan); }
    QByteArrayView title() const { return viewOf(titleSpan); }
    QByteArrayView latitude() const { return viewOf(latitudeSpan); }
    QByteArrayView longitude() const { return viewOf(longitudeSpan); }
    QByteArrayView image() const { return viewOf(imageSpan); }
    QDate date() const { return placeDate; }
    // The coordinates as utf8CoordinateValue reads them: the numbers that
    // the melding compares. Read once the block's text is whole, on the
    // thread that read the block.
    double latitudeValue() const { return latitudeNumber; }
    double longitudeValue() const { return longitudeNumber; }
    // The number of the block it is kept in, within its place list: the
    // places of one block share their link.
    std::uint32_t blockNumber() const { return block; }

    // The same place with its texts as QStrings.
    LocationRecord record() const
    {
        return {textFromUtf8(link()), textFromUtf8(title()), textFromUtf8(latitude()), textFromUtf8(longitude()),
                placeDate,            textFromUtf8(image())};
    }

private:
    friend class PlaceBlock;
    QByteArrayView viewOf(TextSpan span) const { return {text + span.begin, qsizetype(span.size)}; }

    const char *text = nullptr;
    TextSpan linkSpan;
    TextSpan titleSpan;
    TextSpan latitudeSpan;
    TextSpan longitudeSpan;
    TextSpan imageSpan;
    QDate placeDate;
    double latitudeNumber = 0;
    double longitudeNumber = 0;
    std::uint32_t block = 0;
};
