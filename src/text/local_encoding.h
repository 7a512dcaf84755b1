#pragma once
// Conversions between text and the 8-bit encoding of the user's locale
// (LC_CTYPE), used for location files and console lines.

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

QString fromLocalEncoding(QByteArrayView bytes);
QByteArray toLocalEncoding(const QString &text);
