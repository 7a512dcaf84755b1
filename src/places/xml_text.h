#pragma once
// Text for the XML exports that every XML 1.0 reader reads back as written:
// QXmlStreamWriter escapes markup but leaves a carriage return raw (which
// readers turn into a line feed) and refuses the characters XML 1.0 cannot
// hold at all (most controls, U+FFFE, U+FFFF), which become U+FFFD here.

#include <QString>
#include <QXmlStreamWriter>

// <name>text</name>
void writeTextElement(QXmlStreamWriter &writer, const QString &name, const QString &text);

// The text with what XML 1.0 cannot hold replaced by U+FFFD; carriage
// returns stay.
QString xmlHoldable(const QString &text);

// A coordinate as xsd:decimal (no exponent), the shortest that reads back exactly.
QString decimalText(double value);
