/*
 * Replaces what XML 1.0 cannot hold, then writes the text in pieces around its carriage returns;
 * coordinates are formatted separately.
 */
#include "places/xml_text.h"

#include <QLocale>

namespace {

bool xmlHolds(char16_t code)
{
    return code == u'\t' || code == u'\n' || code == u'\r' || (code >= 0x20 && code < 0xfffe);
}

}

QString xmlHoldable(const QString &text)
{
    QString holdable = text;
    for (qsizetype index = 0; index < holdable.size(); ++index) {
        const QChar c = holdable.at(index);
        // Surrogates are held in pairs only.
        if (c.isHighSurrogate() && index + 1 < holdable.size() && holdable.at(index + 1).isLowSurrogate()) {
            ++index;
            continue;
        }
        // xmlHolds lets surrogates pass, so a half without its partner is caught here.
        if (!xmlHolds(c.unicode()) || c.isSurrogate())
            holdable[index] = QChar::ReplacementCharacter;
    }
    return holdable;
}

void writeTextElement(QXmlStreamWriter &writer, const QString &name, const QString &text)
{
    writer.writeStartElement(name);
    const QString holdable = xmlHoldable(text);
    qsizetype from = 0;
    // For "a\rb" this writes "a", then the character reference #13, and leaves "b" to the call
    // after the loop.
    for (qsizetype at = holdable.indexOf(u'\r'); at >= 0; at = holdable.indexOf(u'\r', from)) {
        writer.writeCharacters(holdable.mid(from, at - from));
        writer.writeEntityReference(QStringLiteral("#13"));
        from = at + 1;
    }
    writer.writeCharacters(holdable.mid(from));
    writer.writeEndElement();
}

QString decimalText(double value)
{
    // 0.00001 gives "0.00001", where the format 'g' would give "1e-05".
    return QString::number(value, 'f', QLocale::FloatingPointShortest);
}
