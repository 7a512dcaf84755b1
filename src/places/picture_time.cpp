/*
 * Reads zone offsets and clock corrections from text by hand, writes an offset back as text, and
 * turns a clock reading into UTC through this machine's zone. Both readers check the fixed
 * punctuation first, then hand the digit runs to digitsBetween, whose -1 they turn into an empty
 * result. No state is shared, so the calls need no order.
 */
#include "places/picture_time.h"

#include <QDateTime>
#include <QTimeZone>

namespace {

// The number of the digits text[from, to), or -1 when there are none or
// any is no digit.
std::int64_t digitsBetween(QStringView text, qsizetype from, qsizetype to)
{
    if (from >= to)
        return -1;
    std::int64_t value = 0;
    for (qsizetype at = from; at < to; ++at) {
        // The bound is tested before the multiplication, so the result stays at or below
        // 10'000'009 and hours turned into milliseconds fit 64 bits.
        if (text[at] < u'0' || text[at] > u'9' || value > 1'000'000)
            return -1;
        value = value * 10 + (text[at].unicode() - u'0');
    }
    return value;
}

}

std::optional<int> readZoneOffset(QStringView text)
{
    const bool signed_ = text.startsWith(u'+') || text.startsWith(u'-');
    const QStringView rest = text.mid(signed_ ? 1 : 0);
    if (rest.size() != 5 || rest[2] != u':')
        return std::nullopt;
    const std::int64_t hours = digitsBetween(rest, 0, 2);
    const std::int64_t minutes = digitsBetween(rest, 3, 5);
    // The sum is capped at 840 minutes: 14:00 passes, 14:01 does not.
    if (hours < 0 || minutes < 0 || minutes > 59 || hours * 60 + minutes > 14 * 60)
        return std::nullopt;
    return int((text.startsWith(u'-') ? -1 : 1) * (hours * 3600 + minutes * 60));
}

std::optional<std::int64_t> readClockCorrection(QStringView text)
{
    const bool negative = text.startsWith(u'-');
    const QStringView rest = text.mid(negative || text.startsWith(u'+') ? 1 : 0);
    const qsizetype firstColon = rest.indexOf(u':');
    // Six characters must remain from the first colon, ":MM:SS"; that leaves the hours any width,
    // as in "100:00:05".
    if (firstColon < 0 || rest.size() - firstColon != 6 || rest[firstColon + 3] != u':')
        return std::nullopt;
    const std::int64_t hours = digitsBetween(rest, 0, firstColon);
    const std::int64_t minutes = digitsBetween(rest, firstColon + 1, firstColon + 3);
    const std::int64_t seconds = digitsBetween(rest, firstColon + 4, firstColon + 6);
    if (hours < 0 || minutes < 0 || minutes > 59 || seconds < 0 || seconds > 59)
        return std::nullopt;
    // "-01:00:30" gives -3630 seconds, so -3'630'000.
    return (negative ? -1 : 1) * ((hours * 60 + minutes) * 60 + seconds) * 1000;
}

QString zoneOffsetText(int seconds)
{
    const int minutes = std::abs(seconds) / 60;
    return QStringLiteral("%1%2:%3")
        .arg(seconds < 0 ? QLatin1Char('-') : QLatin1Char('+'))
        .arg(minutes / 60, 2, 10, QLatin1Char('0'))
        .arg(minutes % 60, 2, 10, QLatin1Char('0'));
}

std::int64_t utcOnThisMachine(std::int64_t clockMs)
{
    const QDateTime reading = QDateTime::fromMSecsSinceEpoch(clockMs, Qt::UTC);
    // The UTC reading only recovers the date and time the clock showed; the same figures are then
    // taken as local time.
    return QDateTime(reading.date(), reading.time(), Qt::LocalTime).toMSecsSinceEpoch();
}

QString thisMachinesZone()
{
    return QString::fromUtf8(QTimeZone::systemTimeZoneId());
}
