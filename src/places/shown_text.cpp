#include "places/shown_text.h"

namespace {

// C0 and C1 controls, DEL and the two Unicode line breaks: what a terminal
// or an annotation parser might take for the end of the line, or worse.
bool breaksLine(char16_t code)
{
    return code < 0x20 || (code >= 0x7f && code < 0xa0) || code == 0x2028 || code == 0x2029;
}

QString escaped(char16_t code)
{
    if (code == u'\t')
        return QStringLiteral("\\t");
    if (code == u'\r')
        return QStringLiteral("\\r");
    const bool small = code < 0x100;
    return (small ? QStringLiteral("\\x") : QStringLiteral("\\u"))
           + QString::number(code, 16).toUpper().rightJustified(small ? 2 : 4, QLatin1Char('0'));
}

}

QString shownText(const QString &text)
{
    QString shown;
    shown.reserve(text.size());
    for (QChar c : text) {
        if (breaksLine(c.unicode()))
            shown += escaped(c.unicode());
        else
            shown += c;
    }
    return shown;
}

QString quoted(const QString &text)
{
    return QLatin1Char('"') + shownText(text) + QLatin1Char('"');
}
