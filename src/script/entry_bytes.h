#pragma once
// The marker script's entries built straight as UTF-8 bytes: the one
// writer of the entries and their labels, which writeMarkerScript() runs on
// many threads, so it allocates little and takes no lock. (The tests hold
// its bytes against a plain reference, tests/support/reference_marker_script.h.)

#include "records/place_groups.h"
#include "script/marker_script.h"

#include <QByteArray>
#include <QString>

#include <array>
#include <cstdint>
#include <vector>

// The system locale's month names, looked up once a process and escaped
// as label text: the lookup takes a lock, which would otherwise be taken
// for every place, on every thread.
using LabelMonthNames = std::array<QByteArray, 12>;

LabelMonthNames labelMonthNames();

// The escaped address of every block's folder, made once on `threads`
// threads: a group's members come from folders in any order.
std::vector<QByteArray> escapedFolders(const PlaceList &places, const MarkerScriptOptions &options,
                                       unsigned threads);

// The escaped bytes of the text last asked for, made again only when the
// text changes: the places of a folder that has a default picture share
// its bytes, so a pointer check usually decides.
class LastEscaped {
public:
    template <typename Escape>
    const QByteArray &of(QByteArrayView text, const Escape &escape)
    {
        const bool same = known && text.size() == lastText.size()
                          && (text.data() == lastData || QByteArrayView(lastText) == text);
        if (!same) {
            // Into the room the last text had: a folder's own pictures miss
            // one after another.
            lastText.resize(0);
            lastText.append(text);
            lastData = text.data();
            bytes.resize(0);
            escape(bytes, text);
            known = true;
        }
        return bytes;
    }

private:
    // The last text's own bytes, for comparing, and where it lay, for the
    // quick check.
    QByteArray lastText;
    const char *lastData = nullptr;
    QByteArray bytes;
    bool known = false;
};

// What publish's labels show of each place's picture: its thumbnail, or a
// placeholder where it has none, inside a link to the picture itself.
struct LabelThumbnails {
    // By place number (its index in the groups' place list), for the places
    // that name a picture: an index into `shown`.
    std::vector<std::uint32_t> ofPlace;
    // The label's escaped bytes that stand inside the picture's link: an
    // <img> of the thumbnail, or a placeholder that says why there is none.
    std::vector<QByteArray> shown;
};

class PieceBytes;

class EntryBytesBuilder {
public:
    // What every builder of one script shares, read only.
    struct Context {
        const MarkerScriptOptions &options;
        const LabelMonthNames &months;
        // The escaped address of each block's folder, by block number.
        const std::vector<QByteArray> &folders;
        // Null: each label shows its picture itself, as in locs.js.
        const LabelThumbnails *thumbnails = nullptr;
    };

    // Builds entries of `groups`, which hold every member asked for.
    EntryBytesBuilder(const Context &context, const GroupsView &groups)
        : context(context)
        , groups(groups)
    {
    }

    // Appends the bytes of the members from `begin` to `end` in script
    // order (their place in `members`), each group's entry opening before its
    // first member and its closing after its last. The range may begin and
    // end inside groups, so a large group can be built piece by piece.
    void appendMembers(QByteArray &bytes, std::size_t begin, std::size_t end);

private:
    void prefetchMembersAhead(std::size_t member, std::size_t end) const;
    void appendEntryOpening(PieceBytes &piece, const StoredPlace &lead);
    void appendMemberBlock(PieceBytes &piece, const StoredPlace &place, std::uint32_t placeNumber);
    const QByteArray &escapedPicture(QByteArrayView image);

    const Context &context;
    const GroupsView &groups;
    LastEscaped pictures;
};
