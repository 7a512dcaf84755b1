#pragma once
// Record texts put straight into the marker script's UTF-8 bytes, escaped
// on the way, in one pass and with no text in between. The bytes are those
// that escaping the text as a QString and converting it with
// QString::toUtf8 gives.

#include <QByteArray>
#include <QByteArrayView>
#include <QStringView>

enum class Escaping {
    // As escapeJsString: for text between apostrophes.
    JsString,
    // As escapeHtml and then escapeJsString: for text inside a label.
    LabelText,
};

// No UTF-16 unit gives more bytes than this: "&quot;", or "\u2028".
constexpr qsizetype mostEscapedBytesAUnit = 6;

// Writes the bytes at `out`, which has room for mostEscapedBytesAUnit
// bytes a unit of `text`, and returns the end of what it wrote.
char *writeEscapedUtf8(char *out, QStringView text, Escaping escaping);

void appendEscapedUtf8(QByteArray &bytes, QStringView text, Escaping escaping);

// The same for a text that is valid UTF-8 already: runs that need no
// escaping are copied whole. No byte gives more than mostEscapedBytesAUnit
// bytes either.
char *copyEscapedUtf8(char *out, QByteArrayView utf8, Escaping escaping);
