#pragma once
// What a finding line says about a line of a location file: whether it is
// an error or a warning, and a message that names what was read and what
// was expected.

#include "records/location_file_reader.h"

#include <QString>

enum class Severity { Error, Warning };

struct FindingText {
    Severity severity = Severity::Error;
    QString message;
};

FindingText describeLineFinding(const LineFinding &finding);

// The message about a date that did not read, naming the form it seems to
// be in when it looks like a date ("2019/07/14" reads as yyyy/MM/dd).
QString dateMessage(const QString &date);
