#include "script/marker_script.h"

#include "parallel/available_threads.h"
#include "parallel/ordered_work.h"
#include "script/entry_bytes.h"

#include <mutex>
#include <vector>

namespace {

const QLatin1String scriptOpening("var mymarkers = [\n");
const QLatin1String scriptClosing("];\n");

bool writeUtf8(QIODevice &device, const QString &text)
{
    const QByteArray bytes = text.toUtf8();
    return device.write(bytes) == bytes.size();
}

// The members, in script order, are built and written in pieces of this
// many. A piece may begin or end inside a group, so that a large group is
// built on many threads too and no piece needs much memory.
constexpr std::size_t pieceMembers = 1024;

// The pieces' buffers, used again once written: a new buffer of a few
// hundred kilobytes would be mapped afresh, its pages faulted in and
// unmapped again, for every piece on every thread.
class SpareBuffers {
public:
    QByteArray take()
    {
        const std::lock_guard lock(mutex);
        if (spares.empty())
            return {};
        QByteArray bytes = std::move(spares.back());
        spares.pop_back();
        return bytes;
    }
    void giveBack(QByteArray bytes)
    {
        bytes.resize(0); // keeps the room
        const std::lock_guard lock(mutex);
        spares.push_back(std::move(bytes));
    }

private:
    std::mutex mutex;
    std::vector<QByteArray> spares;
};

// Writes the script of `memberCount` members, where `groupsThrough(end)`
// gives groups that hold at least the first `end` of them.
template <typename GroupsThrough>
bool writeScriptOf(QIODevice &device, const PlaceList &places, std::size_t memberCount,
                   const GroupsThrough &groupsThrough, const MarkerScriptOptions &options)
{
    const unsigned threads = options.threads > 0 ? options.threads : availableThreads();
    if (!writeUtf8(device, scriptOpening))
        return false;
    // Each piece is built on any thread; the pieces are written in order.
    const LabelMonthNames months = labelMonthNames();
    const std::vector<QByteArray> folders = escapedFolders(places, options, threads);
    const EntryBytesBuilder::Context context{options, months, folders};
    const std::size_t pieces = (memberCount + pieceMembers - 1) / pieceMembers;
    SpareBuffers spares;
    const auto build = [&](std::size_t piece) {
        const std::size_t end = std::min(memberCount, (piece + 1) * pieceMembers);
        const GroupsView groups = groupsThrough(end);
        QByteArray bytes = spares.take();
        EntryBytesBuilder(context, groups).appendMembers(bytes, piece * pieceMembers, std::min(end, groups.members.size()));
        return bytes;
    };
    const auto write = [&](std::size_t, QByteArray bytes) {
        const bool written = device.write(bytes) == bytes.size();
        spares.giveBack(std::move(bytes));
        return written;
    };
    return doInOrder<QByteArray>(pieces, threads, 2 * std::size_t(threads), build, write)
        && writeUtf8(device, scriptClosing);
}

}

bool writeMarkerScript(QIODevice &device, const PlaceGroups &groups, const MarkerScriptOptions &options)
{
    const GroupsView all = groups.view();
    return writeScriptOf(device, groups.places, groups.members.size(), [&](std::size_t) { return all; }, options);
}

bool writeMarkerScript(QIODevice &device, const GrowingGroups &groups, const MarkerScriptOptions &options)
{
    return writeScriptOf(device, groups.places(), groups.memberCount(),
                         [&](std::size_t end) { return groups.finishedThrough(end); }, options);
}
