// Any bytes as a location file, through reading, melding, ordering and
// writing: the script must follow its grammar, every title and label text
// must come back unchanged, and no link may carry a URL scheme of its own.

#include "grouping/date_order.h"
#include "grouping/meld.h"
#include "records/location_file_reader.h"
#include "script/marker_script.h"
#include "support/reference_marker_script.h"
#include "support/script_checker.h"

#include <QBuffer>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>

namespace {

void require(bool condition)
{
    if (!condition)
        std::abort();
}

std::uint32_t inputHash(const uint8_t *data, size_t size)
{
    std::uint32_t hash = 2166136261u;
    for (size_t i = 0; i < size; ++i)
        hash = (hash ^ data[i]) * 16777619u;
    return hash;
}

const double thresholds[] = {2.0, 0.0, -1.0, 50.0, 1e9, std::numeric_limits<double>::quiet_NaN(),
                             std::numeric_limits<double>::infinity(), 0.001};

// A coordinate is written as "0" or as a number worth what its text is worth.
bool sameNumber(const QString &written, const QString &text)
{
    return written == QStringLiteral("0") || written.toDouble() == text.trimmed().toDouble();
}

// The folder a link address names: "file://" and the link for absolute
// links under that prefix, else the link itself, or "./" before it (the scan
// root, or a first segment that reads as a URL scheme).
bool namesFolder(const QString &folder, const QString &link, const MarkerScriptOptions &options)
{
    const QString path = link + QLatin1Char('/');
    if (options.absoluteLinks && options.fileUrlPrefix)
        return folder == QStringLiteral("file://") + path;
    if (!options.absoluteLinks && link.isEmpty())
        return folder == QStringLiteral("./");
    return folder == path || folder == QStringLiteral("./") + path;
}

void checkMember(const CheckedMember &member, const LocationRecord &record, const MarkerScriptOptions &options)
{
    require(member.title == record.title);
    require(member.dateText.isEmpty() == record.date.isNull());
    QString folder;
    require(decodeLinkAddress(member.href, folder));
    require(namesFolder(folder, record.link, options));
    require(isSafeLinkAddress(member.href));
    require(member.hasPicture == !record.image.isEmpty());
    if (member.hasPicture) {
        require(member.pictureHref == member.href);
        QString picture;
        require(decodeLinkAddress(member.pictureSource, picture));
        require(picture == folder + record.image);
        require(isSafeLinkAddress(member.pictureSource));
    }
}

}

// The first byte picks the settings, the first line is the folder's link
// text (so that hostile folder names are tried too), the rest is the file.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0)
        return 0;
    const double thresholdKm = thresholds[data[0] % std::size(thresholds)];
    const MarkerScriptOptions options{.absoluteLinks = (data[0] & 0x20) == 0, .fileUrlPrefix = (data[0] & 0x10) == 0};
    const QByteArray rest(reinterpret_cast<const char *>(data + 1), qsizetype(size - 1));
    const qsizetype lineEnd = rest.indexOf('\n');
    const QString link = QString::fromUtf8(lineEnd < 0 ? rest : rest.left(lineEnd));
    const QByteArray content = lineEnd < 0 ? QByteArray() : rest.mid(lineEnd + 1);

    LocationFileReading reading = readLocationBytes(content, link, QStringLiteral("first.jpg"));
    PlaceGroups groups = singlePlaceGroups(PlaceList(std::move(reading.places)));
    meldGroups(groups, thresholdKm);
    sortMembersByDate(groups);
    MarkerScriptOptions writerOptions = options;
    writerOptions.threads = 2;
    QBuffer written;
    require(written.open(QIODevice::WriteOnly) && writeMarkerScript(written, groups, writerOptions));
    const CheckedScript script = checkMarkerScript(QString::fromUtf8(written.data()));
    require(script.valid);
    // The plain reference builds the same bytes another way. It costs as much
    // as all the rest, so it runs on every fourth input, picked by its bytes
    // so that a finding fails again when run alone; the checks below hold
    // every input's script to what it was made from.
    if (inputHash(data, size) % 4 == 0)
        require(written.data() == buildMarkerScript(groups, options).toUtf8());

    require(qsizetype(groups.groupCount()) == script.entries.size());
    for (std::size_t index = 0; index < groups.groupCount(); ++index) {
        const CheckedEntry &entry = script.entries[qsizetype(index)];
        const LocationRecord lead = groups.lead(index).record();
        require(entry.title == lead.title);
        require(sameNumber(entry.latitude, lead.latitude));
        require(sameNumber(entry.longitude, lead.longitude));
        const std::span<const PlaceNumber> members = groups.group(index);
        require(qsizetype(members.size()) == entry.members.size());
        for (std::size_t member = 0; member < members.size(); ++member) {
            const LocationRecord record = groups.places[members[member]].record();
            checkMember(entry.members[qsizetype(member)], record, options);
            if (member + 1 < members.size())
                require(!(groups.places[members[member + 1]].date() < record.date));
        }
    }
    return 0;
}
