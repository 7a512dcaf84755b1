#include "places/finding_messages.h"

#include "places/shown_text.h"

#include <QRegularExpression>

namespace {

const QString expectedDates = QStringLiteral("expected yyyy.MM.dd or yyyy-MM-dd");

// "yyyy", "MM" or "M" for a run of `length` digits standing for `letter`.
QString formPart(QChar letter, qsizetype length)
{
    return QString(length, letter);
}

// The form three runs of digits with one separator seem to follow, or an
// empty text: the year is the run of four digits (or the last of two), the
// month the run that cannot be a day when one can tell.
QString guessedDateForm(const QString &date)
{
    static const QRegularExpression threeNumbers(QStringLiteral("^([0-9]{1,4})([./ -])([0-9]{1,2})\\2([0-9]{1,4})$"));
    const QRegularExpressionMatch match = threeNumbers.match(date);
    if (!match.hasMatch())
        return QString();
    const QString first = match.captured(1);
    const QString separator = match.captured(2);
    const QString middle = match.captured(3);
    const QString last = match.captured(4);
    if (first.size() == 4 && last.size() <= 2)
        return formPart(u'y', 4) + separator + formPart(u'M', middle.size()) + separator + formPart(u'd', last.size());
    if (first.size() > 2 || (last.size() != 4 && last.size() != 2))
        return QString();
    const QString year = formPart(u'y', last.size());
    // A day-first order unless the first number cannot be a month's.
    const bool monthFirst = first.toInt() <= 12 && middle.toInt() > 12;
    if (monthFirst)
        return formPart(u'M', first.size()) + separator + formPart(u'd', middle.size()) + separator + year;
    return formPart(u'd', first.size()) + separator + formPart(u'M', middle.size()) + separator + year;
}

}

QString dateMessage(const QString &date)
{
    const QString tail = QStringLiteral(": the place has no date");
    const QString trimmed = date.trimmed();
    if (trimmed != date && !guessedDateForm(trimmed).isEmpty())
        return QStringLiteral("date %1 has blanks around it, %2%3").arg(quoted(date), expectedDates, tail);
    const QString form = guessedDateForm(date);
    if (form == QLatin1String("yyyy.MM.dd") || form == QLatin1String("yyyy-MM-dd"))
        return QStringLiteral("date %1 is no day of the calendar%2").arg(quoted(date), tail);
    if (!form.isEmpty())
        return QStringLiteral("date %1 reads as %2, %3%4").arg(quoted(date), form, expectedDates, tail);
    return QStringLiteral("date %1 is not a date, %2%3").arg(quoted(date), expectedDates, tail);
}

FindingText describeLineFinding(const LineFinding &finding)
{
    const QString text = quoted(finding.text);
    switch (finding.problem) {
    case LineProblem::TooFewFields:
        return {Severity::Error,
                QStringLiteral("fewer than three fields in %1, expected title;date;latitude,longitude[;picture]: "
                               "the line is left out")
                    .arg(text)};
    case LineProblem::DateNotRecognised:
        return {Severity::Warning, dateMessage(finding.text)};
    case LineProblem::LatitudeNotNumber:
        return {Severity::Error, QStringLiteral("latitude %1 is not a decimal number: it reads as 0").arg(text)};
    case LineProblem::LongitudeNotNumber:
        return {Severity::Error, QStringLiteral("longitude %1 is not a decimal number: it reads as 0").arg(text)};
    case LineProblem::NoLongitude:
        return {Severity::Error,
                QStringLiteral("no \",\" in %1, expected latitude,longitude: the longitude is empty and reads as 0")
                    .arg(text)};
    case LineProblem::PictureMissing:
        return {Severity::Warning,
                QStringLiteral("picture %1 is not in the folder: the place shows a broken thumbnail").arg(text)};
    }
    return {Severity::Error, text};
}
