#pragma once
// Console output. Every line goes to standard output, is ended with one
// newline and flushed at once, so progress shows while a long walk runs.

#include <QByteArrayView>
#include <QString>

void printLine(const QString &text);
void printLineBytes(QByteArrayView bytes);
// Write failures are the one thing reported on standard error.
void printErrorLine(const QString &text);
