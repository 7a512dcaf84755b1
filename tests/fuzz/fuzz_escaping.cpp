// Any text through the three escapes: what comes out must read back as
// exactly what went in, and must be unable to leave its context.

#include "script/escaping.h"
#include "support/script_checker.h"

#include <QRegularExpression>

#include <cstdint>
#include <cstdlib>

namespace {

void require(bool condition)
{
    if (!condition)
        std::abort();
}

// The first byte chooses how the rest becomes text: UTF-16 reaches every
// code unit (U+2028, lone surrogates), UTF-8 the common case.
QString textFrom(const uint8_t *data, size_t size)
{
    if (size == 0)
        return QString();
    if (data[0] & 1)
        return QString(reinterpret_cast<const QChar *>(data + 1), qsizetype((size - 1) / 2));
    return QString::fromUtf8(reinterpret_cast<const char *>(data + 1), qsizetype(size - 1));
}

}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString text = textFrom(data, size);

    QString decoded;
    require(decodeHtmlText(escapeHtml(text), decoded) && decoded == text);
    require(decodeJsStringBody(escapeJsString(text), decoded) && decoded == text);

    // A coordinate is "0" or a JavaScript number literal worth what the text is worth.
    static const QRegularExpression number(
        QStringLiteral("^[+-]?(?:(?:0|[1-9][0-9]*)(?:\\.[0-9]*)?|\\.[0-9]+)(?:[eE][+-]?[0-9]+)?$"));
    const QString coordinate = coordinateText(text);
    if (coordinate != QStringLiteral("0")) {
        require(number.match(coordinate).hasMatch());
        // Out of range, both read as the same infinity or zero.
        require(coordinate.toDouble() == text.trimmed().toDouble());
    }
    return 0;
}
