#pragma once
// The date field of a location line: "yyyy.MM.dd", else "yyyy-MM-dd", else
// a null date. The text is taken as it stands, blanks included.

#include <QDate>
#include <QByteArrayView>
#include <QStringView>

QDate parseLocationDate(QStringView text);

// The same for a field kept as UTF-8 bytes.
QDate parseUtf8LocationDate(QByteArrayView text);
