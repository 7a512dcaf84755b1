#pragma once
// The marker script's entries built straight as UTF-8 bytes, the same bytes
// as the text that buildMarkerScript() gives, converted. This is what the
// writer runs on many threads, so it allocates little and takes no lock.

#include "records/place_groups.h"
#include "script/marker_script.h"

#include <QByteArray>
#include <QString>

#include <array>

// The system locale's month names, looked up once for a whole script and
// escaped as label text: the lookup takes a lock, which would otherwise be
// taken for every place, on every thread.
using LabelMonthNames = std::array<QByteArray, 12>;

LabelMonthNames labelMonthNames();

class EntryBytesBuilder {
public:
    // What every builder of one script shares, read only.
    struct Context {
        const PlaceGroups &groups;
        const MarkerScriptOptions &options;
        const LabelMonthNames &months;
    };

    explicit EntryBytesBuilder(const Context &context)
        : context(context)
    {
    }

    // Appends the entry of `group`. After each member's block, `drain` may
    // take away what has gathered, so that a group of any size needs little
    // memory.
    template <typename Drain>
    void appendEntry(QByteArray &bytes, std::size_t group, Drain drain);

private:
    void appendEntryOpening(QByteArray &bytes, const LocationRecord &lead);
    void appendMemberBlock(QByteArray &bytes, const LocationRecord &record);
    void appendDate(QByteArray &bytes, const QDate &date) const;
    const QByteArray &escapedFolder(const QString &link);

    const Context &context;
    // The places of a folder come one after another and share its link, so
    // the address of the last folder is kept.
    QString lastLink;
    QByteArray lastEscapedFolder;
    bool hasLastFolder = false;
};

template <typename Drain>
void EntryBytesBuilder::appendEntry(QByteArray &bytes, std::size_t group, Drain drain)
{
    appendEntryOpening(bytes, context.groups.lead(group));
    for (const PlaceNumber member : context.groups.group(group)) {
        appendMemberBlock(bytes, context.groups.places[member]);
        drain(bytes);
    }
    bytes.append("'],\n", 4);
}
