/*
 * Turns one finding about a line of a location file into a severity and a sentence.
 * describeLineFinding chooses by the kind of problem; it fills the simple sentences itself and
 * hands the others to helpers that take the text apart again to suggest what was meant, such as
 * decimal commas, swapped coordinates or another date form. Each helper relies on the text having
 * the shape its problem implies, be it one field, the coordinates or the coordinates with a
 * picture.
 */
#include "places/finding_messages.h"

#include "places/shown_text.h"

#include "records/coordinate_number.h"

#include "text/local_encoding.h"

#include <QRegularExpression>

#include <algorithm>

namespace {

const QString expectedDates = QStringLiteral("expected yyyy.MM.dd or yyyy-MM-dd");

// "yyyy", "MM" or "M" for a run of `length` digits standing for `letter`.
QString formPart(QChar letter, qsizetype length)
{
    return QString(length, letter);
}

// The form three runs of digits with one separator seem to follow, or an
// empty text: the year is the run of four digits (or the last of two), the
// month the run that cannot be a day when one can tell.
QString guessedDateForm(const QString &date)
{
    // The \2 demands the same separator twice, so "2019-07/14" does not match. Ranges are not
    // looked at: "2019-13-45" matches, and dateMessage can then say that it is no day of the
    // calendar.
    static const QRegularExpression threeNumbers(QStringLiteral("^([0-9]{1,4})([./ -])([0-9]{1,2})\\2([0-9]{1,4})$"));
    const QRegularExpressionMatch match = threeNumbers.match(date);
    if (!match.hasMatch())
        return QString();
    const QString first = match.captured(1);
    const QString separator = match.captured(2);
    const QString middle = match.captured(3);
    const QString last = match.captured(4);
    // Four digits in front are taken as the year, with month and day after it: "2019/7/14" gives
    // yyyy/M/dd.
    if (first.size() == 4 && last.size() <= 2)
        return formPart(u'y', 4) + separator + formPart(u'M', middle.size()) + separator + formPart(u'd', last.size());
    // From here on the year has to come last, with two or four digits, after a first number of at
    // most two. "123.4.2019" and "1.2.3" therefore give no form.
    if (first.size() > 2 || (last.size() != 4 && last.size() != 2))
        return QString();
    const QString year = formPart(u'y', last.size());
    // A day-first order unless the first number cannot be a month's.
    const bool monthFirst = first.toInt() <= 12 && middle.toInt() > 12;
    // In "07/14/2019" 7 can be a month and 14 cannot, which gives MM/dd/yyyy. "05/06/2019" could
    // be either and is taken as dd/MM/yyyy.
    if (monthFirst)
        return formPart(u'M', first.size()) + separator + formPart(u'd', middle.size()) + separator + year;
    return formPart(u'd', first.size()) + separator + formPart(u'M', middle.size()) + separator + year;
}

}

// Meant for dates already found unreadable: only the form is judged here, so a good "2019-07-14"
// would be called no day of the calendar. The checks go from the most exact explanation to the
// least, and the first that fits is used.
QString dateMessage(const QString &date)
{
    const QString tail = QStringLiteral(": the place has no date");
    const QString trimmed = date.trimmed();
    // Blanks are blamed only when the text without them looks like a date; blanks around anything
    // else end in the last message.
    if (trimmed != date && !guessedDateForm(trimmed).isEmpty())
        return QStringLiteral("date %1 has blanks around it, %2%3").arg(quoted(date), expectedDates, tail);
    const QString form = guessedDateForm(date);
    // The form is an expected one, so the numbers must be at fault, as in "2019-02-30". "2019-2-3"
    // gives yyyy-M-d instead and goes on to the next message.
    if (form == QLatin1String("yyyy.MM.dd") || form == QLatin1String("yyyy-MM-dd"))
        return QStringLiteral("date %1 is no day of the calendar%2").arg(quoted(date), tail);
    if (!form.isEmpty())
        return QStringLiteral("date %1 reads as %2, %3%4").arg(quoted(date), form, expectedDates, tail);
    return QStringLiteral("date %1 is not a date, %2%3").arg(quoted(date), expectedDates, tail);
}

namespace {

// A sign may lead, so the "-33" of "-33,8" counts. Blanks do not: "47, 5" leaves a part " 5", and
// no correction is suggested for it.
bool isDigits(const QString &text)
{
    static const QRegularExpression digits(QStringLiteral("^[+-]?[0-9]+$"));
    return digits.match(text).hasMatch();
}

// Every part whole digits, as decimal commas leave them.
bool allDigits(const QStringList &parts)
{
    return std::all_of(parts.begin(), parts.end(), isDigits);
}

QString joinedWithPoints(const QString &wholes, const QString &fractions)
{
    return wholes + QLatin1Char('.') + fractions;
}

// "47,5,19,0": four parts of digits are two numbers with decimal commas.
QString extraCommasMessage(const QString &field)
{
    const QStringList parts = field.split(QLatin1Char(','));
    const QString read = QStringLiteral("%1 has %2 \",\", expected one between latitude and longitude")
                             .arg(quoted(field))
                             .arg(parts.size() - 1);
    // Four parts pair up in one way: 47, 5, 19 and 0 become 47.5,19.0. Three parts such as
    // "47,5,19" could mean 47.5,19 or 47,5.19, so no correction is offered for them.
    if (parts.size() == 4 && allDigits(parts))
        return read + QStringLiteral(": decimal commas? write %1,%2")
                          .arg(joinedWithPoints(parts[0], parts[1]), joinedWithPoints(parts[2], parts[3]));
    return read + QStringLiteral(": what follows the second \",\" is left out");
}

// "47,5;19,0": a decimal comma in each coordinate leaves latitude 47,
// longitude 5 and a picture "19,0".
QString pictureNumberMessage(const QString &fields)
{
    // Expects a ";" in the text: without one the index is -1, and left() and mid() would both give
    // the whole text.
    const qsizetype separator = fields.lastIndexOf(QLatin1Char(';'));
    const QString coordinates = fields.left(separator);
    const QString picture = fields.mid(separator + 1);
    const QStringList parts = coordinates.split(QLatin1Char(','));
    const QStringList pictureParts = picture.split(QLatin1Char(','));
    // Both sides must be two runs of digits: "47,5;19,0" leads to the suggestion 47.5,19.0. In
    // "47.5,19.0;2019" the coordinates already have points, so only the picture is reported.
    if (parts.size() == 2 && pictureParts.size() == 2 && allDigits(parts) && allDigits(pictureParts))
        return QStringLiteral("%1 reads as latitude %2, longitude %3 and picture %4: decimal commas? write %5,%6")
            .arg(quoted(fields), parts[0], parts[1], quoted(picture), joinedWithPoints(parts[0], parts[1]),
                 joinedWithPoints(pictureParts[0], pictureParts[1]));
    return QStringLiteral("picture %1 reads as a number, expected the name of a picture file").arg(quoted(picture));
}

// NaN and the infinities convert but stay what they are; anything else
// that does not convert reads as 0.
QString notNumberMessage(const QString &coordinate, const QString &text)
{
    bool converted = false;
    text.toDouble(&converted);
    return QStringLiteral("%1 %2 is not a decimal number: %3")
        .arg(coordinate, quoted(text),
             converted ? QStringLiteral("no map can place it") : QStringLiteral("it reads as 0"));
}

// "47°30'N,19°02'E", "N47,0" or "0,0": each puts the place at 0,0.
QString zeroZeroMessage(const QString &field)
{
    const QStringList parts = field.split(QLatin1Char(','));
    // value(1) gives an empty text when the field has no comma, where parts[1] would be out of
    // range.
    const QString latitude = parts.value(0).trimmed();
    const QString longitude = parts.value(1).trimmed();
    const bool latitudeIsNumber = coordinateNumber(latitude).has_value();
    const bool longitudeIsNumber = coordinateNumber(longitude).has_value();
    const QString where = QStringLiteral("the place at 0,0 on the map; the map page leaves it out as a position that "
                                         "could not be read");
    if (!latitudeIsNumber && !longitudeIsNumber)
        return QStringLiteral("coordinates %1 are not decimal numbers: they read as 0,0, which puts %2")
            .arg(quoted(field), where);
    // One part is unreadable and the other is a real zero. For "N47,0" the message quotes N47 as
    // the latitude that reads as 0 and names the longitude as the 0 beside it. When both parts are
    // numbers, the last return reports the field as written.
    if (!latitudeIsNumber || !longitudeIsNumber)
        return QStringLiteral("%1 %2 is not a decimal number: it reads as 0, and with %3 0 that puts %4")
            .arg(latitudeIsNumber ? QStringLiteral("longitude") : QStringLiteral("latitude"),
                 quoted(latitudeIsNumber ? longitude : latitude),
                 latitudeIsNumber ? QStringLiteral("latitude") : QStringLiteral("longitude"), where);
    return QStringLiteral("coordinates %1 put %2").arg(quoted(field), where);
}

QString swappedMessage(const QString &field)
{
    // The longitude ends at a second comma if there is one: "120,45,7" is split into 120 and 45,
    // and the suggestion is 45,120.
    const qsizetype comma = field.indexOf(QLatin1Char(','));
    const QString latitude = field.left(comma).trimmed();
    const QString longitude = field.mid(comma + 1).section(QLatin1Char(','), 0, 0).trimmed();
    return QStringLiteral("latitude %1 is outside -90..90 and longitude %2 would fit as one: the coordinates look "
                          "swapped; write %3,%4")
        .arg(quoted(latitude), quoted(longitude), shownText(longitude), shownText(latitude));
}

}

FindingText describeLineFinding(const LineFinding &finding)
{
    // Quoted for the sentences built here. The helpers get finding.text itself, because they split
    // or trim it before they quote it.
    const QString text = quoted(finding.text);
    // There is no default case, so a compiler that warns about unhandled enumerators can point out
    // a new LineProblem. A value without a case falls through to the return at the end, which
    // gives the quoted text alone as an error.
    switch (finding.problem) {
    case LineProblem::TooFewFields:
        return {Severity::Error,
                QStringLiteral("fewer than three fields in %1, expected title;date;latitude,longitude[;picture]: "
                               "the line is left out")
                    .arg(text)};
    case LineProblem::DateNotRecognised:
        return {Severity::Warning, dateMessage(finding.text)};
    case LineProblem::LatitudeNotNumber:
        return {Severity::Error, notNumberMessage(QStringLiteral("latitude"), finding.text)};
    case LineProblem::LongitudeNotNumber:
        return {Severity::Error, notNumberMessage(QStringLiteral("longitude"), finding.text)};
    case LineProblem::NoLongitude:
        return {Severity::Error,
                QStringLiteral("no \",\" in %1, expected latitude,longitude: the longitude is empty and reads as 0")
                    .arg(text)};
    case LineProblem::PictureMissing:
        return {Severity::Warning,
                QStringLiteral("picture %1 is not in the folder: the place shows a broken thumbnail").arg(text)};
    case LineProblem::LatitudeOutOfRange:
        return {Severity::Error, QStringLiteral("latitude %1 is outside -90..90").arg(text)};
    case LineProblem::LongitudeOutOfRange:
        return {Severity::Error, QStringLiteral("longitude %1 is outside -180..180").arg(text)};
    case LineProblem::CoordinatesSwapped:
        return {Severity::Error, swappedMessage(finding.text)};
    case LineProblem::ExtraCommas:
        return {Severity::Error, extraCommasMessage(finding.text)};
    case LineProblem::PictureIsNumber:
        return {Severity::Error, pictureNumberMessage(finding.text)};
    case LineProblem::ByteOrderMark:
        return {Severity::Warning, QStringLiteral("byte-order mark at the start of the file, expected none: outside "
                                                  "UTF-8 locales it reads as the start of the first title")};
    case LineProblem::ReadsAsZeroZero:
        return {Severity::Error, zeroZeroMessage(finding.text)};
    case LineProblem::NotLocalEncoding:
        return {Severity::Warning, QStringLiteral("bytes that are not valid in the locale's encoding (%1) read as "
                                                  "U+FFFD: %2")
                                       .arg(localEncodingName(), text)};
    }
    return {Severity::Error, text};
}
