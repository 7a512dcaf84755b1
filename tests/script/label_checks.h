#pragma once
// What a browser makes of the marker labels: the node tree that
// tests/js/check_labels.js reports for a label, and the tree the templates
// promise for given members, so tests compare the two.

#include "support/node_script.h"

#include <QJsonArray>
#include <QList>
#include <QString>

struct ExpectedMember {
    QString tableHref;     // the table fragment's link, unescaped
    QString title;
    QString date;          // empty: the link holds the title alone
    QString pictureHref;   // empty: no picture anchor
    QString pictureSource;
};

// HTML reads CR LF and a lone CR as LF, in texts and attribute values alike.
QString htmlNewlines(QString text);

// The label's nodes as check_labels.js describes them, for these members.
QJsonArray expectedLabelNodes(const QList<ExpectedMember> &members);

// Runs check_labels.js on a marker script: one object a marker, with the
// label's "nodes" and its HTML parse "errors".
NodeResult checkLabels(const QString &scriptPath);
