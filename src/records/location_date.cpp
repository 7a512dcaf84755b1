#include "records/location_date.h"

#include "records/code_units.h"
#include "records/utf8_text.h"

namespace {

template <typename Text>
bool isAsciiDigitAt(const Text &text, qsizetype at)
{
    const char16_t unit = unitAt(text, at);
    return unit >= u'0' && unit <= u'9';
}

template <typename Text>
int digitsValue(const Text &text, qsizetype from, qsizetype count)
{
    int value = 0;
    for (qsizetype at = from; at < from + count; ++at)
        value = value * 10 + int(unitAt(text, at) - u'0');
    return value;
}

bool isLeapYear(int year)
{
    return year % 4 == 0 && (year % 100 != 0 || year % 400 == 0);
}

// The day of a year from 1 to 9999 in the proleptic Gregorian calendar, as
// QDate counts them, or a null date where there is no such day (QDate has
// no year 0). QDate's own constructor goes through its calendar system
// for every place.
QDate gregorianDate(int year, int month, int day)
{
    static constexpr int monthDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (year < 1 || month < 1 || month > 12 || day < 1
        || day > monthDays[month - 1] + (month == 2 && isLeapYear(year) ? 1 : 0))
        return QDate();
    // The Julian day number of a Gregorian date, counted from March so
    // that the leap day comes last.
    const int march = month < 3 ? 1 : 0;
    const qint64 shiftedYear = year + 4800 - march;
    const qint64 shiftedMonth = month + 12 * march - 3;
    return QDate::fromJulianDay(day + (153 * shiftedMonth + 2) / 5 + 365 * shiftedYear + shiftedYear / 4
                                - shiftedYear / 100 + shiftedYear / 400 - 32045);
}

// Whether the text is four, two and two ASCII digits with "." or "-" twice
// between them: the only forms a location file normally holds. Its date,
// or a null one, is then `date`.
template <typename Text>
bool readPlainDate(const Text &text, QDate &date)
{
    if (text.size() != 10)
        return false;
    const char16_t separator = unitAt(text, 4);
    if ((separator != u'.' && separator != u'-') || unitAt(text, 7) != separator)
        return false;
    for (qsizetype i : {0, 1, 2, 3, 5, 6, 8, 9}) {
        if (!isAsciiDigitAt(text, i))
            return false;
    }
    date = gregorianDate(digitsValue(text, 0, 4), digitsValue(text, 5, 2), digitsValue(text, 8, 2));
    return true;
}

}

QDate parseLocationDate(QStringView text)
{
    // QDate::fromString reparses its format on every call, a few
    // microseconds a line; the plain forms are read directly and give the
    // same dates (the test of this file compares the two).
    QDate date;
    if (readPlainDate(text, date))
        return date;
    // QDate::fromString matches a format's separators literally: a text
    // without two of them cannot be of that form, and most odd fields are
    // not worth the parser's time.
    const QString copy = text.toString();
    if (copy.count(u'.') >= 2) {
        const QDate dotted = QDate::fromString(copy, QStringLiteral("yyyy.MM.dd"));
        if (dotted.isValid())
            return dotted;
    }
    if (copy.count(u'-') < 2)
        return QDate();
    return QDate::fromString(copy, QStringLiteral("yyyy-MM-dd"));
}

QDate parseUtf8LocationDate(QByteArrayView text)
{
    // Ten bytes of ASCII are the same ten characters; anything else is read
    // as the text it is.
    QDate date;
    if (readPlainDate(text, date))
        return date;
    return parseLocationDate(textFromUtf8(text));
}
