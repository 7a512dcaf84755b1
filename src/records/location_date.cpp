#include "records/location_date.h"

namespace {

bool isAsciiDigit(QChar c)
{
    return c >= u'0' && c <= u'9';
}

int digitsValue(QStringView digits)
{
    int value = 0;
    for (QChar c : digits)
        value = value * 10 + (c.unicode() - u'0');
    return value;
}

// Whether the text is four, two and two ASCII digits with `separator`
// between them: the only form a location file normally holds.
bool isPlainDate(QStringView text, QChar separator)
{
    if (text.size() != 10 || text[4] != separator || text[7] != separator)
        return false;
    for (qsizetype i : {0, 1, 2, 3, 5, 6, 8, 9}) {
        if (!isAsciiDigit(text[i]))
            return false;
    }
    return true;
}

}

QDate parseLocationDate(QStringView text)
{
    // QDate::fromString reparses its format on every call, a few
    // microseconds a line; the plain forms are read directly and give the
    // same dates (the test of this file compares the two).
    for (QChar separator : {u'.', u'-'}) {
        if (isPlainDate(text, separator)) {
            const QDate date(digitsValue(text.mid(0, 4)), digitsValue(text.mid(5, 2)), digitsValue(text.mid(8, 2)));
            return date.isValid() ? date : QDate();
        }
    }
    const QString copy = text.toString();
    const QDate dotted = QDate::fromString(copy, QStringLiteral("yyyy.MM.dd"));
    if (dotted.isValid())
        return dotted;
    return QDate::fromString(copy, QStringLiteral("yyyy-MM-dd"));
}
