/*
 * Reads a marker script front to back with a Cursor and rebuilds its entries, stopping at the
 * first departure from the expected text. checkMarkerScript() takes each entry, decodes its
 * JavaScript strings and passes the label to checkLabel(), where a second Cursor splits it into
 * members and takeDecoded() undoes the HTML entities. The escapes are thus undone in the reverse
 * of the order they were put on. decodeLinkAddress() and isSafeLinkAddress() stand apart from this
 * path and judge a single address.
 */
#include "support/script_checker.h"

#include <QStringDecoder>

#include <algorithm>
#include <cctype>

namespace {

// U+2028 and U+2029 are included because older JavaScript engines end a line, and so break a
// string literal, at them.
bool isLineTerminator(QChar c)
{
    return c == u'\n' || c == u'\r' || c == QChar(0x2028) || c == QChar(0x2029);
}

// Moves forward over a text it only refers to, so the string must outlive the cursor. take(),
// takeNumber() and takeUntil() leave the position alone when they return false. takeString() may
// already have moved, so a caller should give up after its failure.
class Cursor {
public:
    explicit Cursor(const QString &text) : text(text) {}

    bool take(QStringView expected)
    {
        if (!QStringView(text).mid(position).startsWith(expected))
            return false;
        position += expected.size();
        return true;
    }

    // A string literal in apostrophes, decoded.
    bool takeString(QString &decoded)
    {
        if (!take(u"'"))
            return false;
        qsizetype end = position;
        // A backslash takes the next character with it, so the escaped apostrophe in 'it\'s' does
        // not end the literal.
        while (end < text.size() && text[end] != u'\'') {
            if (text[end] == u'\\')
                ++end;
            ++end;
        }
        // A text ending in a backslash leaves `end` one past the size, hence the comparison with
        // >= rather than ==.
        if (end >= text.size())
            return false;
        const bool ok = decodeJsStringBody(QStringView(text).mid(position, end - position), decoded);
        position = end + 1;
        return ok;
    }

    // A numeric literal with an optional unary sign; a redundant leading
    // zero would make it octal or a syntax error. Scanned by hand: a regular
    // expression checks the whole subject on every call.
    bool takeNumber(QString &number)
    {
        const qsizetype start = position;
        qsizetype at = position;
        auto digitAt = [&](qsizetype i) { return i < text.size() && text[i] >= u'0' && text[i] <= u'9'; };
        auto skipDigits = [&] {
            const qsizetype from = at;
            while (digitAt(at))
                ++at;
            return at - from;
        };
        if (at < text.size() && (text[at] == u'+' || text[at] == u'-'))
            ++at;
        const qsizetype integerStart = at;
        const qsizetype integerDigits = skipDigits();
        // "0.5" has a single integer digit and passes; "05" and "00.5" have two beginning with
        // zero and are refused.
        if (integerDigits > 1 && text[integerStart] == u'0')
            return false;
        qsizetype fractionDigits = 0;
        if (at < text.size() && text[at] == u'.') {
            ++at;
            fractionDigits = skipDigits();
        }
        // One side of the point may be empty: ".5" and "5." pass, while "." or a lone sign does
        // not.
        if (integerDigits == 0 && fractionDigits == 0)
            return false;
        if (at < text.size() && (text[at] == u'e' || text[at] == u'E')) {
            ++at;
            if (at < text.size() && (text[at] == u'+' || text[at] == u'-'))
                ++at;
            // An exponent needs digits, so "1e" and "1e+" are refused.
            if (skipDigits() == 0)
                return false;
        }
        // Handed out as written, sign included, so no digit is lost to a conversion. The position
        // moves only now, which makes the offset of an error point to the number's start.
        number = text.mid(start, at - start);
        position = at;
        return true;
    }

    bool atEnd() const { return position == text.size(); }

    // Text up to (not including) `stop`, which must follow.
    bool takeUntil(QStringView stop, QStringView &taken)
    {
        const qsizetype at = text.indexOf(stop, position);
        if (at < 0)
            return false;
        taken = QStringView(text).mid(position, at - position);
        position = at + stop.size();
        return true;
    }

    qsizetype offset() const { return position; }

private:
    const QString &text;
    qsizetype position = 0;
};

// The stop may be found too far on, in a later part of the label. The text taken then contains raw
// markup, which decodeHtmlText() refuses.
bool takeDecoded(Cursor &cursor, QStringView stop, QString &decoded)
{
    QStringView raw;
    return cursor.takeUntil(stop, raw) && decodeHtmlText(raw, decoded);
}

bool checkMember(Cursor &label, CheckedMember &member)
{
    if (!label.take(u"<div class=\"maplabel\"><table class=\"ltable\"><tr><td><a href=\"")
        || !takeDecoded(label, u"\"><h2>", member.href) || !takeDecoded(label, u"</h2>", member.title)
        || !takeDecoded(label, u"</a></td><td>", member.dateText))
        return false;
    // The picture is optional. When its opening is absent the cursor has not moved, and the
    // closing tags are expected at the same place.
    if (label.take(u"<a href=\"")) {
        member.hasPicture = true;
        if (!takeDecoded(label, u"\"><img style=\"width:120px; height:100px;\" src=\"", member.pictureHref)
            || !takeDecoded(label, u"\"/></a>", member.pictureSource))
            return false;
    }
    return label.take(u"</td></tr></table></div>");
}

bool checkLabel(const QString &text, QList<CheckedMember> &members)
{
    Cursor label(text);
    // Members follow one another without a separator. Each turn consumes a whole block or fails,
    // so the loop ends; an empty label has no member and is refused.
    while (!label.atEnd()) {
        CheckedMember member;
        if (!checkMember(label, member))
            return false;
        members.append(member);
    }
    return !members.isEmpty();
}

}

bool decodeJsStringBody(QStringView body, QString &decoded)
{
    decoded.clear();
    decoded.reserve(body.size());
    for (qsizetype i = 0; i < body.size(); ++i) {
        const QChar c = body[i];
        // takeString() ends the body at the first unescaped apostrophe, so the apostrophe case
        // concerns direct callers.
        if (c == u'\'' || isLineTerminator(c))
            return false;
        if (c != u'\\') {
            decoded.append(c);
            continue;
        }
        // A backslash at the very end has nothing to escape.
        if (++i >= body.size())
            return false;
        const QChar e = body[i];
        switch (e.unicode()) {
        case 'n': decoded.append(u'\n'); break;
        case 'r': decoded.append(u'\r'); break;
        case 't': decoded.append(u'\t'); break;
        case 'b': decoded.append(u'\b'); break;
        case 'f': decoded.append(u'\f'); break;
        case 'v': decoded.append(u'\v'); break;
        case 'u': {
            bool ok = false;
            // Near the end of the body mid() returns fewer than four characters, and toUInt()
            // would still read "27" as 0x27; the length check refuses that.
            const uint code = body.mid(i + 1, 4).toUInt(&ok, 16);
            if (!ok || body.mid(i + 1, 4).size() != 4)
                return false;
            // Each escape yields one UTF-16 unit, so a character beyond U+FFFF comes from two
            // escapes in a row, whose surrogates join up in the result.
            decoded.append(QChar(char16_t(code)));
            // Skips the digits only; the loop's own step moves past the last one.
            i += 4;
            break;
        }
        case 'x':
        case '0': case '1': case '2': case '3': case '4':
        case '5': case '6': case '7': case '8': case '9':
            // Never written by the script; octal escapes are errors in strict code.
            return false;
        default:
            if (isLineTerminator(e))
                return false;
            decoded.append(e);
        }
    }
    return true;
}

bool decodeHtmlText(QStringView text, QString &decoded)
{
    static const QList<std::pair<QString, QChar>> entities{
        {QStringLiteral("&amp;"), u'&'}, {QStringLiteral("&lt;"), u'<'}, {QStringLiteral("&gt;"), u'>'},
        {QStringLiteral("&quot;"), u'"'}, {QStringLiteral("&#39;"), u'\''}};
    decoded.clear();
    decoded.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c == u'<' || c == u'>' || c == u'"' || c == u'\'')
            return false;
        if (c != u'&') {
            decoded.append(c);
            continue;
        }
        bool known = false;
        for (const auto &[entity, character] : entities) {
            if (text.mid(i).startsWith(entity)) {
                decoded.append(character);
                // The loop adds the last step. Decoded characters are not read again, so
                // "&amp;lt;" becomes "&lt;" and not "<".
                i += entity.size() - 1;
                known = true;
                break;
            }
        }
        if (!known)
            return false;
    }
    return true;
}

CheckedScript checkMarkerScript(const QString &script)
{
    CheckedScript result;
    Cursor cursor(script);
    // Returns the result as it stands: `valid` is still false, and entries read before the fault
    // are kept.
    auto fail = [&](const char *what) {
        result.error = QStringLiteral("%1 at offset %2").arg(QLatin1StringView(what)).arg(cursor.offset());
        return result;
    };
    if (!cursor.take(u"var mymarkers = [\n"))
        return fail("no opening");
    // The closing is tried before each entry, so an empty array is valid. A script that breaks off
    // between entries is reported as a bad title.
    while (!cursor.take(u"];\n")) {
        CheckedEntry entry;
        QString label;
        if (!cursor.take(u"[") || !cursor.takeString(entry.title))
            return fail("bad title");
        if (!cursor.take(u",") || !cursor.takeNumber(entry.latitude) || !cursor.take(u",")
            || !cursor.takeNumber(entry.longitude))
            return fail("bad coordinates");
        // The field before the label must be exactly 2, without spaces.
        if (!cursor.take(u",2,") || !cursor.takeString(label) || !cursor.take(u"],\n"))
            return fail("bad entry end");
        // The label has its own cursor, so the offset reported here is the one just behind the
        // entry.
        if (!checkLabel(label, entry.members))
            return fail("label does not follow the templates");
        result.entries.append(entry);
    }
    if (!cursor.atEnd())
        return fail("text after the array");
    result.valid = true;
    return result;
}

bool decodeLinkAddress(const QString &address, QString &decoded)
{
    // An escape stands for a byte and not a character: "%C3%A9" becomes "é" only once both bytes
    // are together, so the path is collected as bytes and decoded at the end.
    const QByteArray bytes = address.toUtf8();
    QByteArray path;
    path.reserve(bytes.size());
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        const char c = bytes[i];
        if (c == '#' || c == '?' || c == '\\')
            return false;
        if (c != '%') {
            path.append(c);
            continue;
        }
        // toInt alone would take a sign or blank such as "%+1" or "% 1".
        if (i + 2 >= bytes.size() || !std::isxdigit(uchar(bytes[i + 1])) || !std::isxdigit(uchar(bytes[i + 2])))
            return false;
        path.append(char(bytes.mid(i + 1, 2).toInt(nullptr, 16)));
        i += 2;
    }
    // QString::fromUtf8 would drop a byte order mark at the start, which a
    // browser keeps in the path.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::ConvertInitialBom);
    // Bytes that are not valid UTF-8 become U+FFFD; they do not make the function return false.
    decoded = utf8(path);
    return true;
}

bool isSafeLinkAddress(const QString &address)
{
    QStringView read(address);
    // Covers the space and all control characters below it, at both ends.
    while (!read.isEmpty() && read.front().unicode() <= 0x20)
        read = read.sliced(1);
    while (!read.isEmpty() && read.back().unicode() <= 0x20)
        read.chop(1);
    // Tabs and line breaks inside are dropped as a browser drops them, in a
    // copy made only where there are any.
    const auto isDropped = [](QChar c) { return c == u'\t' || c == u'\n' || c == u'\r'; };
    // Declared outside the block because `read` becomes a view into it and is used to the end.
    QString kept;
    if (std::any_of(read.begin(), read.end(), isDropped)) {
        kept = read.toString();
        kept.removeIf(isDropped);
        read = kept;
    }
    if (read.startsWith(u"file://"))
        return true;
    // A scheme begins with a letter; ":x" or "1a:x" is a relative path.
    // Scanned by hand: a regular expression is compiled anew for every link.
    const auto isAsciiLetter = [](QChar c) { return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z'); };
    if (read.isEmpty() || !isAsciiLetter(read.front()))
        return true;
    // A colon reached through scheme characters alone means a scheme, as in "https:". In "a/b:c"
    // the slash comes first and settles it as a path, and "page.html" runs out without a colon.
    for (const QChar c : read) {
        if (c == u':')
            return false;
        if (!isAsciiLetter(c) && !(c >= u'0' && c <= u'9') && c != u'+' && c != u'.' && c != u'-')
            return true;
    }
    return true;
}
