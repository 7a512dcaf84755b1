#pragma once
// The places of one location file, and the one text their texts lie in:
// its link and default picture once, then the lines that gave places. A
// block is built place by place and sealed; from then on its places point
// into its text, which never changes again, so they stay valid wherever the
// block is moved or copied to.

#include "records/stored_place.h"

#include <QByteArray>
#include <QString>

#include <vector>

class PlaceBlock {
public:
    using const_iterator = std::vector<StoredPlace>::const_iterator;

    PlaceBlock() = default;
    // A block for places that share this link and default picture.
    PlaceBlock(const QString &link, const QString &defaultImage);

    std::size_t size() const { return places.size(); }
    bool empty() const { return places.empty(); }
    const StoredPlace &operator[](std::size_t index) const { return places[index]; }
    const StoredPlace &front() const { return places.front(); }
    const_iterator begin() const { return places.begin(); }
    const_iterator end() const { return places.end(); }

    // Room for this many places more and this many bytes of their lines.
    void reserve(std::size_t placeCount, qsizetype textBytes);

    // A place read from the UTF-8 line `line`: the spans are offsets in it
    // (its title starts the line); an empty image span means the default
    // picture.
    struct LineSpans {
        TextSpan title;
        TextSpan latitude;
        TextSpan longitude;
        TextSpan image;
    };
    void appendLine(QByteArrayView line, const LineSpans &spans, QDate date);
    // A place whose texts are QStrings (an empty image: none); its link and
    // default picture are its own, not the block's.
    void appendRecord(const LocationRecord &record);

    // Points the places at the text and reads their coordinates' numbers;
    // nothing may be appended afterwards.
    void seal();

    // The link of the block's places, which all share it: those of a
    // location file do, and a block made from a record holds one place.
    // The block holds at least one, as every block in a place list does.
    QByteArrayView link() const { return places.front().link(); }

private:
    friend class PlaceList;
    // Gives the places the block's number in a place list.
    void number(std::uint32_t blockNumber);

    TextSpan appendText(QByteArrayView bytes);

    QByteArray text;
    TextSpan linkSpan;
    TextSpan defaultImageSpan;
    std::vector<StoredPlace> places;
};
