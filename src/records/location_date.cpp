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

// Whether the text is four, two and two ASCII digits with `separator`
// between them: the only form a location file normally holds. Its date,
// or a null one, is then `date`.
template <typename Text>
bool readPlainDate(const Text &text, char16_t separator, QDate &date)
{
    if (text.size() != 10 || unitAt(text, 4) != separator || unitAt(text, 7) != separator)
        return false;
    for (qsizetype i : {0, 1, 2, 3, 5, 6, 8, 9}) {
        if (!isAsciiDigitAt(text, i))
            return false;
    }
    date = QDate(digitsValue(text, 0, 4), digitsValue(text, 5, 2), digitsValue(text, 8, 2));
    if (!date.isValid())
        date = QDate();
    return true;
}

}

QDate parseLocationDate(QStringView text)
{
    // QDate::fromString reparses its format on every call, a few
    // microseconds a line; the plain forms are read directly and give the
    // same dates (the test of this file compares the two).
    QDate date;
    for (char16_t separator : {u'.', u'-'}) {
        if (readPlainDate(text, separator, date))
            return date;
    }
    const QString copy = text.toString();
    const QDate dotted = QDate::fromString(copy, QStringLiteral("yyyy.MM.dd"));
    if (dotted.isValid())
        return dotted;
    return QDate::fromString(copy, QStringLiteral("yyyy-MM-dd"));
}

QDate parseUtf8LocationDate(QByteArrayView text)
{
    // Ten bytes of ASCII are the same ten characters; anything else is read
    // as the text it is.
    QDate date;
    for (char16_t separator : {u'.', u'-'}) {
        if (readPlainDate(text, separator, date))
            return date;
    }
    return parseLocationDate(textFromUtf8(text));
}
