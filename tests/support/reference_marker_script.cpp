/*
 * Builds the marker script as one text, group by group. appendMarkerEntry() writes the lead's
 * title and coordinates, then one label holding a block for each member of the group. Two escapes
 * are layered in the label: appendMemberBlock() and its helpers escape values for HTML, and the
 * finished block is escaped again for the JavaScript string around it.
 */
#include "support/reference_marker_script.h"

#include "script/escaping.h"
#include "script/link_address.h"

#include <QLocale>

namespace {

// The sign stands outside the width: -44 at width 4 gives "-0044". A longer number is not cut, so
// 12345 stays whole.
void appendPadded(QString &text, int number, int width)
{
    if (number < 0) {
        text += QLatin1Char('-');
        number = -number;
    }
    text += QString::number(number).rightJustified(width, QLatin1Char('0'));
}

// "yyyy MMMM dd" with the month named in the system locale's language. Qt 6's
// QDate::toString writes English month names only, and QLocale::toString
// would also swap the digits for the locale's own, so the text is put
// together here: ASCII digits, the locale's month name.
QString dateText(const QDate &date)
{
    QString text;
    // Without a date the text is empty, and the link closes right after the heading. 5 March 2021
    // gives "2021 March 05" under an English locale.
    if (date.isNull())
        return text;
    appendPadded(text, date.year(), 4);
    text += QLatin1Char(' ');
    text += QLocale::system().monthName(date.month(), QLocale::LongFormat);
    text += QLatin1Char(' ');
    appendPadded(text, date.day(), 2);
    return text;
}

// The addresses come HTML-escaped, as the record's texts are here.
void appendTableFragment(QString &label, const LocationRecord &record, const QString &folderHref)
{
    label += QLatin1String("<div class=\"maplabel\"><table class=\"ltable\"><tr><td><a href=\"");
    label += folderHref;
    label += QLatin1String("\"><h2>");
    label += escapeHtml(record.title);
    label += QLatin1String("</h2>");
    label += escapeHtml(dateText(record.date));
    label += QLatin1String("</a></td><td>");
}

void appendPictureAnchor(QString &label, const QString &folderHref, const QString &pictureSource)
{
    label += QLatin1String("<a href=\"");
    label += folderHref;
    label += QLatin1String("\"><img style=\"width:120px; height:100px;\" src=\"");
    label += pictureSource;
    label += QLatin1String("\"/></a>");
}

void appendMemberBlock(QString &label, const LocationRecord &record, const MarkerScriptOptions &options)
{
    const QString folder = folderAddress(record.link, {options.absoluteLinks, options.fileUrlPrefix});
    const QString folderHref = escapeHtml(folder);
    appendTableFragment(label, record, folderHref);
    // The image name is joined to the unescaped folder and the whole is escaped once; joining it
    // to `folderHref` would escape the folder twice.
    if (!record.image.isEmpty())
        appendPictureAnchor(label, folderHref, escapeHtml(folder + percentEncodedPath(record.image)));
    label += QLatin1String("</td></tr></table></div>");
}

void appendMarkerEntry(QString &script, const PlaceGroups &groups, std::size_t group,
                       const MarkerScriptOptions &options)
{
    const LocationRecord lead = groups.lead(group).record();
    script += QLatin1String("['");
    // The title here is plain text and not HTML, so it gets the JavaScript escape alone.
    script += escapeJsString(lead.title);
    script += QLatin1String("',");
    script += coordinateText(lead.latitude);
    script += QLatin1Char(',');
    script += coordinateText(lead.longitude);
    script += QLatin1Char(',');
    script += QLatin1String(entryFixedField);
    script += QLatin1String(",'");
    QString block;
    // The blocks follow each other inside one string literal with nothing between them. The
    // JavaScript escape goes on last because the engine undoes it first, before the HTML is read.
    for (const PlaceNumber member : groups.group(group)) {
        // Unlike clear(), this keeps the memory for the next member.
        block.resize(0);
        appendMemberBlock(block, groups.places[member].record(), options);
        script += escapeJsString(block);
    }
    // The comma after the last entry is legal in JavaScript and adds no element.
    script += QLatin1String("'],\n");
}

}

QString buildMarkerScript(const PlaceGroups &groups, const MarkerScriptOptions &options)
{
    QString script = QStringLiteral("var mymarkers = [\n");
    for (std::size_t group = 0; group < groups.groupCount(); ++group)
        appendMarkerEntry(script, groups, group, options);
    script += QLatin1String("];\n");
    return script;
}
