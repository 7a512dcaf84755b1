#pragma once
// The three ways record texts are made safe for the marker script: HTML
// escaping inside the labels, JavaScript string escaping for everything put
// between apostrophes, and a number check for the bare coordinates.

#include <QByteArrayView>
#include <QString>

// & < > " and ' become &amp; &lt; &gt; &quot; and &#39;, in one pass.
QString escapeHtml(const QString &text);

// Fit to stand between apostrophes in JavaScript: backslash and apostrophe
// get a backslash, CR and LF become \r and \n, U+2028 and U+2029 become
// \u2028 and \u2029. The mapping goes character by character, so escaping
// pieces one by one gives the same text as escaping them joined.
QString escapeJsString(const QString &text);

// The trimmed text when it is a decimal number (optional sign, digits with
// at most one point, optional exponent), else "0".
QString coordinateText(const QString &text);

// The same text written as ASCII at `out`, from a coordinate kept as UTF-8:
// at most one byte more than the coordinate's. Returns the end.
char *writeCoordinateText(char *out, QByteArrayView utf8);

// The number a reader of the script takes from that text.
double coordinateTextNumber(QByteArrayView utf8);
