#pragma once
// An independent reader of marker scripts, strict enough to serve as the
// fuzzers' oracle: it accepts only the script's own grammar, decodes the
// JavaScript string literals as a JavaScript engine would, and takes each
// label apart along the label templates, decoding the HTML entities.

#include <QList>
#include <QString>
#include <QStringView>

struct CheckedMember {
    QString href;  // the table link, entities decoded
    QString title;
    QString dateText;
    bool hasPicture = false;
    QString pictureHref;
    QString pictureSource;
};

struct CheckedEntry {
    QString title;
    QString latitude;
    QString longitude;
    QList<CheckedMember> members;
};

struct CheckedScript {
    bool valid = false;
    QString error;
    QList<CheckedEntry> entries;
};

CheckedScript checkMarkerScript(const QString &script);

// Decodes the text between the apostrophes of a JavaScript string literal;
// false when it could not stand there (raw apostrophe, line terminator, bad escape).
bool decodeJsStringBody(QStringView body, QString &decoded);

// Decodes the five entities the labels use; false on a raw markup
// character or any other entity.
bool decodeHtmlText(QStringView text, QString &decoded);

// The path a link address names, its percent escapes decoded; false when it
// holds a raw "#", "?" or backslash (where a browser would end the path or turn
// it), or a "%" that starts no escape.
bool decodeLinkAddress(const QString &address, QString &decoded);

// Whether a browser opening this href or src stays with files: a file://
// address, or a path with no URL scheme of its own once the browser has
// dropped what it drops (leading and trailing controls and spaces, tabs and
// line breaks anywhere).
bool isSafeLinkAddress(const QString &address);
