#include "script/entry_bytes.h"

#include "parallel/parallel.h"
#include "parallel/range_work.h"
#include "records/utf8_text.h"
#include "script/escaped_utf8.h"
#include "script/escaping.h"
#include "script/link_address.h"

#include <QLocale>

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <cstring>

// The bytes of a piece, written into room the array already has: its size
// is set once, when the piece is done, rather than twice for every member.
class PieceBytes {
public:
    explicit PieceBytes(QByteArray &bytes)
        : bytes(bytes)
        , used(bytes.size())
    {
    }
    ~PieceBytes() { bytes.resize(used); }
    PieceBytes(const PieceBytes &) = delete;
    PieceBytes &operator=(const PieceBytes &) = delete;

    // Where at least `most` bytes may be written.
    char *room(qsizetype most)
    {
        // Qt 6 leaves the bytes that resize adds uninitialised.
        if (bytes.size() - used < most)
            bytes.resize(std::max({2 * bytes.size(), used + most, smallestPiece}));
        return bytes.data() + used;
    }
    void wroteUpTo(const char *end) { used = end - bytes.constData(); }

private:
    // A script of a few places needs no more; a larger piece grows by
    // doubling, and the writer keeps its room for the pieces after it.
    static constexpr qsizetype smallestPiece = 1 << 12;
    QByteArray &bytes;
    qsizetype used;
};

namespace {

// Writes into room set aside in a piece for the most that will be written:
// one check of the room for a whole member block.
class ReservedBytes {
public:
    ReservedBytes(PieceBytes &piece, qsizetype most)
        : piece(piece)
        , out(piece.room(most))
    {
    }
    ~ReservedBytes() { piece.wroteUpTo(out); }
    ReservedBytes(const ReservedBytes &) = delete;
    ReservedBytes &operator=(const ReservedBytes &) = delete;

    // A copy of known length is a few moves; std::copy would call memmove.
    template <std::size_t size>
    void literal(const char (&text)[size])
    {
        std::memcpy(out, text, size - 1);
        out += size - 1;
    }
    void bytesOf(const QByteArray &text) { out = std::copy(text.begin(), text.end(), out); }
    void character(char character) { *out++ = character; }
    void escaped(QByteArrayView utf8, Escaping escaping) { out = copyEscapedUtf8(out, utf8, escaping); }
    void coordinate(QByteArrayView utf8) { out = writeCoordinateText(out, utf8); }
    // The number with at least `width` digits, after a '-' if negative.
    void padded(int number, int width)
    {
        if (number < 0)
            *out++ = '-';
        char digits[16];
        const auto end = std::to_chars(digits, digits + sizeof digits, std::abs(number)).ptr;
        for (qsizetype missing = width - (end - digits); missing > 0; --missing)
            *out++ = '0';
        // At most ten digits, most often two or four: no call for them.
        for (const char *digit = digits; digit < end; ++digit)
            *out++ = *digit;
    }

private:
    PieceBytes &piece;
    char *out;
};

constexpr qsizetype mostLiteralBytes = 256;
// A sign, ten digits, and the blanks between.
constexpr qsizetype mostDateNumberBytes = 2 * 11 + 2;

}

LabelMonthNames labelMonthNames()
{
    // The system locale is read from the environment once a process, and
    // asking it for twelve names took a twentieth of a small map's time.
    static const LabelMonthNames names = [] {
        const QLocale locale = QLocale::system();
        LabelMonthNames escaped;
        for (int month = 1; month <= 12; ++month)
            appendEscapedUtf8(escaped[month - 1], locale.monthName(month, QLocale::LongFormat), Escaping::LabelText);
        return escaped;
    }();
    return names;
}

std::vector<QByteArray> escapedFolders(const PlaceList &places, const MarkerScriptOptions &options,
                                       unsigned threads)
{
    std::vector<QByteArray> folders(places.blockCount());
    forEachRange(folders.size(), threads, foldersWorthAThread, [&](std::size_t begin, std::size_t end) {
        for (std::size_t block = begin; block < end; ++block)
            appendEscapedUtf8(folders[block],
                              folderAddress(textFromUtf8(places.block(block).link()),
                                            {options.absoluteLinks, options.fileUrlPrefix, options.relativeBase}),
                              Escaping::LabelText);
    });
    return folders;
}

void EntryBytesBuilder::appendMembers(QByteArray &bytes, std::size_t begin, std::size_t end)
{
    PieceBytes piece(bytes);
    // The group that holds `begin`: the first one ending after it.
    std::size_t group = std::size_t(std::upper_bound(groups.groupEnds.begin(), groups.groupEnds.end(), begin)
                                    - groups.groupEnds.begin());
    for (std::size_t member = begin; member < end; ++member) {
        prefetchMembersAhead(member, end);
        const std::size_t groupBegin = group == 0 ? 0 : groups.groupEnds[group - 1];
        if (member == groupBegin)
            appendEntryOpening(piece, groups.lead(group));
        appendMemberBlock(piece, groups.places[groups.members[member]], groups.members[member]);
        if (member + 1 == groups.groupEnds[group]) {
            ReservedBytes(piece, mostLiteralBytes).literal("'],\n");
            ++group;
        }
    }
}

void EntryBytesBuilder::prefetchMembersAhead(std::size_t member, std::size_t end) const
{
    // Members come in group order, their places anywhere in memory: where
    // the place of a member further ahead lies is asked for, then the place
    // of one nearer, whose address has arrived by then, and the texts of a
    // nearer one still, whose place has.
    constexpr std::size_t addressAhead = 24;
    constexpr std::size_t placeAhead = 16;
    constexpr std::size_t textsAhead = 8;
    if (member + addressAhead < end)
        groups.places.prefetchAddress(groups.members[member + addressAhead]);
    if (member + placeAhead < end) {
        const char *const place = reinterpret_cast<const char *>(&groups.places[groups.members[member + placeAhead]]);
        __builtin_prefetch(place);
        __builtin_prefetch(place + sizeof(StoredPlace) - 1);
    }
    if (member + textsAhead < end) {
        const StoredPlace &place = groups.places[groups.members[member + textsAhead]];
        __builtin_prefetch(place.title().data());
        __builtin_prefetch(place.image().data());
    }
}

void EntryBytesBuilder::appendEntryOpening(PieceBytes &piece, const StoredPlace &lead)
{
    ReservedBytes out(piece, mostLiteralBytes + lead.title().size() * mostEscapedBytesAUnit + lead.latitude().size()
                                 + lead.longitude().size());
    out.literal("['");
    out.escaped(lead.title(), Escaping::JsString);
    out.literal("',");
    out.coordinate(lead.latitude());
    out.character(',');
    out.coordinate(lead.longitude());
    out.character(',');
    out.literal(entryFixedField);
    out.literal(",'");
}

void EntryBytesBuilder::appendMemberBlock(PieceBytes &piece, const StoredPlace &place, std::uint32_t placeNumber)
{
    const QByteArray &folder = context.folders[place.blockNumber()];
    const QByteArray &picture = escapedPicture(place.image());
    const QDate date = place.date();
    int year = 0;
    int monthNumber = 0;
    int day = 0;
    if (!date.isNull())
        date.getDate(&year, &monthNumber, &day);
    const qsizetype month = date.isNull() ? 0 : context.months[monthNumber - 1].size();
    const QByteArrayView title = place.title();
    const QByteArray *thumbnail = context.thumbnails == nullptr || place.image().isEmpty()
                                      ? nullptr
                                      : &context.thumbnails->shown[context.thumbnails->ofPlace[placeNumber]];
    ReservedBytes out(piece, 2 * mostLiteralBytes + 3 * folder.size() + title.size() * mostEscapedBytesAUnit
                                 + picture.size() + mostDateNumberBytes + month
                                 + (thumbnail == nullptr ? 0 : thumbnail->size()));
    out.literal("<div class=\"maplabel\"><table class=\"ltable\"><tr><td><a href=\"");
    out.bytesOf(folder);
    out.literal("\"><h2>");
    out.escaped(title, Escaping::LabelText);
    out.literal("</h2>");
    // "yyyy MMMM dd", as the label's date reads.
    if (!date.isNull()) {
        out.padded(year, 4);
        out.character(' ');
        out.bytesOf(context.months[monthNumber - 1]);
        out.character(' ');
        out.padded(day, 2);
    }
    out.literal("</a></td><td>");
    if (thumbnail != nullptr) {
        out.literal("<a href=\"");
        out.bytesOf(folder);
        out.bytesOf(picture);
        out.literal("\">");
        out.bytesOf(*thumbnail);
        out.literal("</a>");
    } else if (!place.image().isEmpty()) {
        out.literal("<a href=\"");
        out.bytesOf(folder);
        out.literal("\"><img style=\"width:120px; height:100px;\" src=\"");
        // Escaping goes character by character, so the folder's escaped
        // bytes can stand for the folder's part of the picture's address.
        out.bytesOf(folder);
        out.bytesOf(picture);
        out.literal("\"/></a>");
    }
    out.literal("</td></tr></table></div>");
}


const QByteArray &EntryBytesBuilder::escapedPicture(QByteArrayView image)
{
    return pictures.of(image, [](QByteArray &bytes, QByteArrayView text) {
        if (needsPercentEncoding(text)) {
            appendEscapedUtf8(bytes, percentEncodedPath(textFromUtf8(text)), Escaping::LabelText);
            return;
        }
        bytes.resize(text.size() * mostEscapedBytesAUnit);
        bytes.resize(copyEscapedUtf8(bytes.data(), text, Escaping::LabelText) - bytes.constData());
    });
}
