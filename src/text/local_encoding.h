#pragma once
// Conversions between text and the 8-bit encoding of the user's locale
// (LC_CTYPE), used for location files and console lines.

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

QString fromLocalEncoding(QByteArrayView bytes);
QByteArray toLocalEncoding(const QString &text);

// Whether every byte is part of a character of that encoding (what does not
// decode reads as U+FFFD), and the encoding's name, for messages about it.
bool isValidInLocalEncoding(QByteArrayView bytes);
QString localEncodingName();

// Whether that encoding is UTF-8, so that valid bytes need no decoding.
bool localEncodingIsUtf8();
