#pragma once
// Which encoding the bytes of a text file seem to be in when they are not
// in the locale's, so that a message can say how to convert them.

#include <QByteArrayView>
#include <QString>

struct GuessedEncoding {
    QString name;      // for people: "Latin-1"
    QString iconvName; // for iconv -f: "latin1"
};

// UTF-8 when the bytes are valid UTF-8; else Windows-1252 when they hold
// bytes 0x80 to 0x9F that it gives characters to (in Latin-1 those are
// control codes no text holds); else Latin-1.
GuessedEncoding guessedEncoding(QByteArrayView bytes);

// The locale's encoding as iconv -t takes it: "utf-8", "ISO-8859-15".
QString localEncodingForIconv();
