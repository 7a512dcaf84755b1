#include "script/escaping.h"

#include "script/character_runs.h"
#include "script/replacements.h"

namespace {

bool isAsciiDigit(QChar character)
{
    return character >= QLatin1Char('0') && character <= QLatin1Char('9');
}

bool isSign(QChar character)
{
    return character == QLatin1Char('+') || character == QLatin1Char('-');
}

// Where the number grammar matches all of `text`; -1 when it does not.
// Otherwise the index just past the sign, where the digits begin.
qsizetype mantissaStart(const QString &text)
{
    qsizetype at = 0;
    if (at < text.size() && isSign(text.at(at)))
        ++at;
    const qsizetype start = at;
    int digits = 0;
    int points = 0;
    for (; at < text.size(); ++at) {
        const QChar character = text.at(at);
        if (isAsciiDigit(character))
            ++digits;
        else if (character == QLatin1Char('.'))
            ++points;
        else
            break;
    }
    if (digits == 0 || points > 1)
        return -1;
    if (at < text.size() && (text.at(at) == QLatin1Char('e') || text.at(at) == QLatin1Char('E'))) {
        ++at;
        if (at < text.size() && isSign(text.at(at)))
            ++at;
        const qsizetype exponentStart = at;
        while (at < text.size() && isAsciiDigit(text.at(at)))
            ++at;
        if (at == exponentStart)
            return -1;
    }
    return at == text.size() ? start : -1;
}

constexpr ReplacedCharacters htmlSpecial = replacedBy(htmlReplacement);
constexpr ReplacedCharacters jsStringSpecial = replacedBy(jsStringReplacement);

QLatin1String latin1(std::string_view text)
{
    return QLatin1String(text.data(), qsizetype(text.size()));
}

}

QString escapeHtml(const QString &text)
{
    return replaceCharacters(text, htmlSpecial, [](char16_t character) { return latin1(htmlReplacement(character)); });
}

QString escapeJsString(const QString &text)
{
    return replaceCharacters(text, jsStringSpecial,
                             [](char16_t character) { return latin1(jsStringReplacement(character)); });
}

QString coordinateText(const QString &text)
{
    QString number = text.trimmed();
    const qsizetype start = mantissaStart(number);
    if (start < 0)
        return QStringLiteral("0");
    // A JavaScript number may not begin with a redundant zero: "010" reads as
    // octal 8 and "047.5" is a syntax error that loses the whole map. Only
    // such zeros go; the number is otherwise written exactly as it reads.
    qsizetype zeros = 0;
    while (start + zeros + 1 < number.size() && number.at(start + zeros) == QLatin1Char('0')
           && isAsciiDigit(number.at(start + zeros + 1)))
        ++zeros;
    if (zeros > 0)
        number.remove(start, zeros);
    return number;
}
