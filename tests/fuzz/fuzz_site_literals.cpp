// Any text and any number through the literals every data file of a
// published site is made of: a string literal must read back as exactly
// its text and be unable to leave its quotes or its line (the files are
// scripts of their own, loaded by src, so no markup can end them), and a
// number must be a JavaScript number literal that reads back as the same
// double.

#include "publish/data_file.h"
#include "support/script_checker.h"

#include <QRegularExpression>

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace {

void require(bool condition)
{
    if (!condition)
        std::abort();
}

void checkString(const QString &text)
{
    QByteArray literal;
    appendStringLiteral(literal, text);
    require(literal.size() >= 2 && literal.startsWith('\'') && literal.endsWith('\''));
    const QByteArray body = literal.sliced(1, literal.size() - 2);
    // Nothing in it that ends the line or the string.
    for (qsizetype at = 0; at < body.size(); ++at) {
        require(body[at] != '\n' && body[at] != '\r');
        if (body[at] == '\\')
            ++at; // an escape: the next byte is escaped
        else
            require(body[at] != '\'');
    }
    require(!body.contains("\xe2\x80\xa8") && !body.contains("\xe2\x80\xa9"));
    QString decoded;
    require(decodeJsStringBody(QString::fromUtf8(body), decoded) && decoded == text);
    // The bytes' own form gives the same literal.
    QByteArray fromBytes;
    appendStringLiteral(fromBytes, QByteArrayView(text.toUtf8()));
    require(fromBytes == literal);
}

void checkNumber(double value)
{
    QByteArray literal;
    appendNumber(literal, value);
    static const QRegularExpression number(
        QStringLiteral("^-?(?:0|[1-9][0-9]*)(?:\\.[0-9]+)?(?:e[+-][0-9]+)?$"));
    require(number.match(QString::fromLatin1(literal)).hasMatch());
    double read = 0;
    const auto [end, error] = std::from_chars(literal.constData(), literal.constData() + literal.size(), read);
    require(error == std::errc() && end == literal.constData() + literal.size());
    // A value JavaScript cannot write stands as 0; any other reads back exactly.
    require(std::isfinite(value) ? read == value && std::signbit(read) == std::signbit(value) : read == 0);
}

}

// The first eight bytes are a double as it lies in memory, the rest text.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size >= sizeof(double)) {
        double value;
        std::memcpy(&value, data, sizeof value);
        checkNumber(value);
        data += sizeof value;
        size -= sizeof value;
    }
    // Valid UTF-8, as the writers are given: what the decoder makes of the bytes.
    checkString(QString::fromUtf8(reinterpret_cast<const char *>(data), qsizetype(size)));
    return 0;
}
