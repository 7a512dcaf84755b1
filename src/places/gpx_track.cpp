// We rely on QXmlStreamReader's tokens (readNext, name, attributes, text)
// and its well-formedness errors with their line numbers; elements are
// matched by their local names, so that GPX 1.0, 1.1 and files without a
// namespace read alike.

#include "places/gpx_track.h"

#include "parallel/range_work.h"
#include "records/utf8_text.h"

#include <QBuffer>
#include <QFile>
#include <QIODevice>
#include <QXmlStreamReader>

#include <algorithm>
#include <array>
#include <atomic>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstring>
#include <optional>

namespace {

// The number in text[at, at + digits), or -1 when any of it is no digit.
int digitsAt(QStringView text, qsizetype at, qsizetype digits)
{
    if (at + digits > text.size())
        return -1;
    int value = 0;
    for (qsizetype i = at; i < at + digits; ++i) {
        const char16_t unit = text[i].unicode();
        if (unit < u'0' || unit > u'9')
            return -1;
        value = value * 10 + (unit - u'0');
    }
    return value;
}

// xsd:dateTime, as GPX writes <time>: "2024-05-01T10:00:00Z", with a
// fraction of a second or without, with a zone ("Z", "+02:00") or without
// (UTC then, as GPX has it). Parsed here because QDateTime::fromString took
// twice as long as all the rest of reading a track.
std::optional<std::int64_t> gpxTimeMs(QStringView text)
{
    text = text.trimmed();
    const int year = digitsAt(text, 0, 4);
    const int month = digitsAt(text, 5, 2);
    const int day = digitsAt(text, 8, 2);
    const int hour = digitsAt(text, 11, 2);
    const int minute = digitsAt(text, 14, 2);
    const int second = digitsAt(text, 17, 2);
    if (year < 0 || month < 0 || day < 0 || hour < 0 || minute < 0 || second < 0 || text[4] != u'-'
        || text[7] != u'-' || text[10] != u'T' || text[13] != u':' || text[16] != u':' || hour > 23 || minute > 59
        || second > 59)
        return std::nullopt;
    const std::chrono::year_month_day date{std::chrono::year(year), std::chrono::month(unsigned(month)),
                                           std::chrono::day(unsigned(day))};
    if (!date.ok())
        return std::nullopt;
    qsizetype at = 19;
    std::int64_t fraction = 0;
    if (at < text.size() && text[at] == u'.') {
        std::int64_t scale = 100;
        const qsizetype digitsFrom = ++at;
        for (; at < text.size() && text[at] >= u'0' && text[at] <= u'9'; ++at, scale /= 10)
            fraction += (text[at].unicode() - u'0') * scale;
        if (at == digitsFrom)
            return std::nullopt;
    }
    int zoneSeconds = 0;
    if (at < text.size() && text[at] == u'Z') {
        ++at;
    } else if (at < text.size() && (text[at] == u'+' || text[at] == u'-')) {
        const int zoneHours = digitsAt(text, at + 1, 2);
        const int zoneMinutes = digitsAt(text, at + 4, 2);
        if (zoneHours < 0 || zoneMinutes < 0 || text[at + 3] != u':' || zoneHours > 14 || zoneMinutes > 59)
            return std::nullopt;
        zoneSeconds = (text[at] == u'-' ? -1 : 1) * (zoneHours * 3600 + zoneMinutes * 60);
        at += 6;
    }
    if (at != text.size())
        return std::nullopt;
    const std::int64_t days = std::chrono::sys_days(date).time_since_epoch().count();
    return ((days * 24 + hour) * 60 + minute) * 60000 + (std::int64_t(second) - zoneSeconds) * 1000 + fraction;
}

// A coordinate, a short ASCII number: std::from_chars reads it in a fifth of
// the time of QStringView::toDouble, which took as long as all the XML.
std::optional<double> coordinateIn(QStringView text)
{
    text = text.trimmed();
    // from_chars reads no "+"; "+-1" stays unread.
    if (text.startsWith(u'+') && !text.mid(1).startsWith(u'-'))
        text = text.mid(1);
    char bytes[64];
    if (text.isEmpty() || text.size() > qsizetype(sizeof bytes))
        return std::nullopt;
    for (qsizetype at = 0; at < text.size(); ++at) {
        if (text[at].unicode() > 127)
            return std::nullopt;
        bytes[at] = char(text[at].unicode());
    }
    double value = 0;
    const auto [end, error] = std::from_chars(bytes, bytes + text.size(), value);
    if (error != std::errc() || end != bytes + text.size())
        return std::nullopt;
    return value;
}

bool isOnGlobe(double latitude, double longitude)
{
    return std::isfinite(latitude) && std::isfinite(longitude) && std::fabs(latitude) <= 90
        && std::fabs(longitude) <= 180;
}

// "line 12: premature end of document", from the reader's own words.
QString xmlProblem(const QXmlStreamReader &xml)
{
    QString reason = xml.errorString();
    if (reason.endsWith(QLatin1Char('.')))
        reason.chop(1);
    return QStringLiteral("line %1: %2").arg(xml.lineNumber()).arg(reason.left(1).toLower() + reason.mid(1));
}

// A part's document: the file's head, a run of its bytes and the closing
// tags, read one after another where they lie, so that no part is copied
// before its reading. Unbuffered: the reader keeps a buffer of its own.
class PiecesDevice : public QIODevice {
public:
    explicit PiecesDevice(std::array<QByteArrayView, 3> pieces) : pieces(pieces)
    {
        open(QIODevice::ReadOnly | QIODevice::Unbuffered);
    }

    qint64 size() const override
    {
        return pieces[0].size() + pieces[1].size() + pieces[2].size();
    }

protected:
    qint64 readData(char *data, qint64 maxSize) override
    {
        qint64 copied = 0;
        for (; copied < maxSize && piece < pieces.size(); ++piece, at = 0) {
            const qint64 now = std::min<qint64>(maxSize - copied, pieces[piece].size() - at);
            if (now > 0) // an absent piece has no bytes at all
                std::memcpy(data + copied, pieces[piece].data() + at, std::size_t(now));
            copied += now;
            at += now;
            if (at < pieces[piece].size())
                break;
        }
        return copied;
    }

    qint64 writeData(const char *, qint64) override { return -1; }

private:
    std::array<QByteArrayView, 3> pieces;
    std::size_t piece = 0; // being read
    qint64 at = 0;         // in it
};

// One GPX document through one reader, token by token: the depth of each
// element of a track point's path is kept instead of reading elements
// by nested calls, which took half as long again. Every segment's end is
// kept, empty ones too, so that the parts of a file join segment by segment.
class GpxDocument {
public:
    // `expectedPoints`: room made for them ahead.
    explicit GpxDocument(QXmlStreamReader &xml, std::size_t expectedPoints = 0) : xml(xml)
    {
        track.points.reserve(expectedPoints);
    }

    GpxTrack read()
    {
        while (!xml.atEnd()) {
            switch (xml.readNext()) {
            case QXmlStreamReader::StartElement:
                if (!startElement())
                    return std::move(track);
                break;
            case QXmlStreamReader::Characters:
                if (depth == timeDepth)
                    timeText.append(xml.text());
                break;
            case QXmlStreamReader::EndElement:
                endElement();
                break;
            default:
                break;
            }
        }
        if (xml.hasError())
            track.error = xmlProblem(xml);
        else if (!sawRoot)
            track.error = QStringLiteral("no XML element in it");
        return std::move(track);
    }

private:
    static bool named(QStringView name, QLatin1StringView wanted)
    {
        return name.size() == wanted.size() && name == wanted;
    }

    // False when the document is no GPX.
    bool startElement()
    {
        ++depth;
        const QStringView name = xml.name();
        if (depth == 1) {
            sawRoot = true;
            if (named(name, QLatin1StringView("gpx")))
                return true;
            track.error = QStringLiteral("not a GPX file (its root element is <%1>)").arg(xml.qualifiedName());
            return false;
        }
        if (depth == 2 && named(name, QLatin1StringView("trk"))) {
            trackDepth = depth;
        } else if (depth == 3 && trackDepth == 2 && named(name, QLatin1StringView("trkseg"))) {
            segmentDepth = depth;
        } else if (depth == 4 && segmentDepth == 3 && named(name, QLatin1StringView("trkpt"))) {
            pointDepth = depth;
            const QXmlStreamAttributes attributes = xml.attributes();
            latitude = coordinateIn(attributes.value(QLatin1StringView("lat")));
            longitude = coordinateIn(attributes.value(QLatin1StringView("lon")));
            time.reset();
        } else if (depth == 5 && pointDepth == 4 && named(name, QLatin1StringView("time"))) {
            timeDepth = depth;
            timeText.resize(0);
        }
        return true;
    }

    void endElement()
    {
        if (depth == timeDepth) {
            time = gpxTimeMs(timeText);
            timeDepth = -1;
        } else if (depth == pointDepth) {
            takePoint();
            pointDepth = -1;
        } else if (depth == segmentDepth) {
            track.segmentEnds.push_back(track.points.size());
            segmentDepth = -1;
        } else if (depth == trackDepth) {
            trackDepth = -1;
        }
        --depth;
    }

    void takePoint()
    {
        if (!time)
            ++track.withoutTime;
        else if (!latitude || !longitude || !isOnGlobe(*latitude, *longitude))
            ++track.offTheGlobe;
        else
            track.points.push_back({*time, *latitude, *longitude});
    }

    QXmlStreamReader &xml;
    GpxTrack track;
    bool sawRoot = false;
    int depth = 0;
    // The depths of the open trk, trkseg, trkpt and its time; -1 when closed.
    int trackDepth = -1;
    int segmentDepth = -1;
    int pointDepth = -1;
    int timeDepth = -1;
    // The point being read.
    std::optional<double> latitude;
    std::optional<double> longitude;
    std::optional<std::int64_t> time;
    QString timeText; // its capacity kept from point to point
};

// Where the file's head ends (its XML declaration and root start tag), and
// the root's name, when they are plain ASCII within the first 64 KiB.
struct FileHead {
    qsizetype end = 0;
    QByteArray rootName;
};

std::optional<FileHead> headOf(QByteArrayView bytes)
{
    const qsizetype byteOrderMark = bytes.startsWith(utf8ByteOrderMark) ? utf8ByteOrderMark.size() : 0;
    const qsizetype looked = std::min<qsizetype>(bytes.size(), 64 * 1024);
    QXmlStreamReader xml(QByteArray::fromRawData(bytes.data(), looked));
    if (!xml.readNextStartElement())
        return std::nullopt;
    // The reader counts characters: they are bytes while all are ASCII.
    const qsizetype end = byteOrderMark + qsizetype(xml.characterOffset());
    if (end > bytes.size() || bytes[end - 1] != '>')
        return std::nullopt;
    for (qsizetype at = byteOrderMark; at < end; ++at)
        if (static_cast<unsigned char>(bytes[at]) >= 0x80)
            return std::nullopt;
    return FileHead{end, xml.qualifiedName().toLatin1()};
}

// The first "<trkpt" tag at or after `from`, or -1.
qsizetype pointTagFrom(QByteArrayView bytes, qsizetype from)
{
    for (qsizetype at = bytes.indexOf(QByteArrayView("<trkpt"), from); at >= 0;
         at = bytes.indexOf(QByteArrayView("<trkpt"), at + 1)) {
        const char after = at + 6 < bytes.size() ? bytes[at + 6] : '\0';
        if (after == ' ' || after == '\t' || after == '\r' || after == '\n' || after == '>' || after == '/')
            return at;
    }
    return -1;
}

// Part p is the file's bytes [starts[p], starts[p + 1]); each but the first
// begins at a trkpt tag and is read after the file's head and "<trk><trkseg>",
// each but the last is closed by "</trkseg></trk></gpx>". The parts are
// what the file says only when each reads well formed: a trkpt tag in a
// comment, in a route or anywhere but a track segment leaves a part
// unclosed or closed wrongly. Then, or when the file does not split, there
// is no result, and the file is read whole.
//
// There are several parts a thread, claimed as threads come free: parts
// of one size take unequal times on a busy machine, and the last one to
// end decides when the track is read.
std::optional<GpxTrack> readInParts(QByteArrayView bytes, unsigned threads, qint64 partBytes)
{
    constexpr qsizetype partsPerThread = 4;
    const std::optional<FileHead> head = headOf(bytes);
    if (!head)
        return std::nullopt;
    const qsizetype parts = std::clamp<qsizetype>(bytes.size() / std::max<qint64>(partBytes, 1), 1,
                                                  partsPerThread * qsizetype(threads));
    std::vector<qsizetype> starts{0};
    for (qsizetype part = 1; part < parts; ++part) {
        const qsizetype start = pointTagFrom(bytes, std::max(head->end, bytes.size() / parts * part));
        if (start < 0)
            break;
        if (start > starts.back())
            starts.push_back(start);
    }
    if (starts.size() < 2)
        return std::nullopt;
    starts.push_back(bytes.size());
    const QByteArray opening = bytes.first(head->end).toByteArray() + "<trk><trkseg>";
    const QByteArray closing = "</trkseg></trk></" + head->rootName + '>';

    const std::size_t partCount = starts.size() - 1;
    std::vector<GpxTrack> read(partCount);
    std::atomic<std::size_t> nextPart{0};
    // One part that does not read well formed makes the file read whole:
    // the parts not yet begun are left unread.
    std::atomic<bool> partFailed{false};
    runParts(std::min<std::size_t>(partCount, threads), [&](std::size_t) {
        for (std::size_t part = nextPart++; part < partCount && !partFailed.load(std::memory_order_relaxed);
             part = nextPart++) {
            const QByteArrayView run = bytes.sliced(starts[part], starts[part + 1] - starts[part]);
            PiecesDevice device({part > 0 ? QByteArrayView(opening) : QByteArrayView(), run,
                                 part + 1 < partCount ? QByteArrayView(closing) : QByteArrayView()});
            QXmlStreamReader xml(&device);
            // A point takes 60 bytes at the least.
            read[part] = GpxDocument(xml, std::size_t(run.size() / 64)).read();
            // A part closed by the closing tags that ends no segment was not cut inside one.
            if (!read[part].error.isEmpty() || (part + 1 < partCount && read[part].segmentEnds.empty()))
                partFailed.store(true, std::memory_order_relaxed);
        }
    });
    if (partFailed.load())
        return std::nullopt;

    // Where each part's points go in the whole; the segment that a part's
    // closing tags ended goes on in the next part.
    std::vector<std::size_t> offsets{0};
    GpxTrack whole;
    for (std::size_t part = 0; part < partCount; ++part) {
        const GpxTrack &next = read[part];
        for (std::size_t end = 0; end < next.segmentEnds.size(); ++end)
            if (end + 1 < next.segmentEnds.size() || part + 1 == partCount)
                whole.segmentEnds.push_back(offsets.back() + next.segmentEnds[end]);
        whole.withoutTime += next.withoutTime;
        whole.offTheGlobe += next.offTheGlobe;
        offsets.push_back(offsets.back() + next.points.size());
    }
    // Written on the threads that read the parts: fresh memory first
    // written on one thread took as long as the lookups of all pictures.
    whole.points.resize(offsets.back());
    runParts(std::min<std::size_t>(partCount, threads), [&](std::size_t worker) {
        for (std::size_t part = worker; part < partCount; part += std::min<std::size_t>(partCount, threads))
            std::copy(read[part].points.begin(), read[part].points.end(),
                      whole.points.begin() + std::ptrdiff_t(offsets[part]));
    });
    return whole;
}

void dropEmptySegments(GpxTrack &track)
{
    std::size_t kept = 0;
    std::size_t previousEnd = 0;
    for (const std::size_t end : track.segmentEnds) {
        if (end > previousEnd)
            track.segmentEnds[kept++] = end;
        previousEnd = end;
    }
    track.segmentEnds.resize(kept);
}

GpxTrack finished(GpxTrack track)
{
    if (!track.error.isEmpty())
        return GpxTrack{{}, {}, 0, 0, track.error};
    dropEmptySegments(track);
    return track;
}

}

GpxTrack readGpxTrack(const QString &path, unsigned threads)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        GpxTrack unreadable;
        unreadable.error = file.errorString();
        return unreadable;
    }
    if (const uchar *mapped = file.size() > 0 ? file.map(0, file.size()) : nullptr)
        return readGpxBytes(QByteArrayView(reinterpret_cast<const char *>(mapped), file.size()), threads);
    // Not to be mapped: empty, or no regular file.
    QXmlStreamReader xml(&file);
    return finished(GpxDocument(xml).read());
}

GpxTrack readGpxBytes(QByteArrayView bytes, unsigned threads, qint64 partBytes)
{
    if (threads > 1 && bytes.size() >= 2 * partBytes)
        if (std::optional<GpxTrack> track = readInParts(bytes, threads, partBytes))
            return finished(std::move(*track));
    QByteArray document = QByteArray::fromRawData(bytes.data(), bytes.size());
    QBuffer device(&document);
    device.open(QIODevice::ReadOnly);
    QXmlStreamReader xml(&device);
    return finished(GpxDocument(xml).read());
}
