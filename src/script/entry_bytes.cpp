#include "script/entry_bytes.h"

#include "script/escaped_utf8.h"
#include "script/escaping.h"
#include "script/link_address.h"

#include <QLocale>

#include <algorithm>
#include <charconv>
#include <cstdlib>

namespace {

// A literal's bytes, its length known when compiled.
template <std::size_t size>
void appendLiteral(QByteArray &bytes, const char (&text)[size])
{
    bytes.append(text, qsizetype(size - 1));
}

// The coordinate texts are ASCII by then: digits, sign, point, exponent.
void appendAscii(QByteArray &bytes, const QString &text)
{
    const qsizetype start = bytes.size();
    bytes.resize(start + text.size());
    char *out = bytes.data() + start;
    for (const QChar character : text)
        *out++ = char(character.unicode());
}

// The number with at least `width` digits, after a '-' if negative.
void appendPadded(QByteArray &bytes, int number, int width)
{
    if (number < 0)
        bytes.append('-');
    char digits[16];
    const auto end = std::to_chars(digits, digits + sizeof digits, std::abs(number)).ptr;
    for (qsizetype missing = width - (end - digits); missing > 0; --missing)
        bytes.append('0');
    bytes.append(digits, end - digits);
}

}

LabelMonthNames labelMonthNames()
{
    const QLocale locale = QLocale::system();
    LabelMonthNames names;
    for (int month = 1; month <= 12; ++month)
        appendEscapedUtf8(names[month - 1], locale.monthName(month, QLocale::LongFormat), Escaping::LabelText);
    return names;
}

void EntryBytesBuilder::appendMembers(QByteArray &bytes, std::size_t begin, std::size_t end)
{
    const PlaceGroups &groups = context.groups;
    // The group that holds `begin`: the first one ending after it.
    std::size_t group = std::size_t(std::upper_bound(groups.groupEnds.begin(), groups.groupEnds.end(), begin)
                                    - groups.groupEnds.begin());
    for (std::size_t member = begin; member < end; ++member) {
        const std::size_t groupBegin = group == 0 ? 0 : groups.groupEnds[group - 1];
        if (member == groupBegin)
            appendEntryOpening(bytes, groups.lead(group));
        appendMemberBlock(bytes, groups.places[groups.members[member]]);
        if (member + 1 == groups.groupEnds[group]) {
            appendLiteral(bytes, "'],\n");
            ++group;
        }
    }
}

void EntryBytesBuilder::appendEntryOpening(QByteArray &bytes, const LocationRecord &lead)
{
    appendLiteral(bytes, "['");
    appendEscapedUtf8(bytes, lead.title, Escaping::JsString);
    appendLiteral(bytes, "',");
    appendAscii(bytes, coordinateText(lead.latitude));
    bytes.append(',');
    appendAscii(bytes, coordinateText(lead.longitude));
    appendLiteral(bytes, ",2,'");
}

void EntryBytesBuilder::appendMemberBlock(QByteArray &bytes, const LocationRecord &record)
{
    const QByteArray &folder = escapedFolder(record.link);
    appendLiteral(bytes, "<div class=\"maplabel\"><table class=\"ltable\"><tr><td><a href=\"");
    bytes.append(folder);
    appendLiteral(bytes, "\"><h2>");
    appendEscapedUtf8(bytes, record.title, Escaping::LabelText);
    appendLiteral(bytes, "</h2>");
    appendDate(bytes, record.date);
    appendLiteral(bytes, "</a></td><td>");
    if (!record.image.isEmpty()) {
        appendLiteral(bytes, "<a href=\"");
        bytes.append(folder);
        appendLiteral(bytes, "\"><img style=\"width:120px; height:100px;\" src=\"");
        // Escaping goes character by character, so the folder's escaped
        // bytes can stand for the folder's part of the picture's address.
        bytes.append(folder);
        appendEscapedUtf8(bytes, percentEncodedPath(record.image), Escaping::LabelText);
        appendLiteral(bytes, "\"/></a>");
    }
    appendLiteral(bytes, "</td></tr></table></div>");
}

// "yyyy MMMM dd", as the label's date reads.
void EntryBytesBuilder::appendDate(QByteArray &bytes, const QDate &date) const
{
    if (date.isNull())
        return;
    int year = 0;
    int month = 0;
    int day = 0;
    date.getDate(&year, &month, &day);
    appendPadded(bytes, year, 4);
    bytes.append(' ');
    bytes.append(context.months[month - 1]);
    bytes.append(' ');
    appendPadded(bytes, day, 2);
}

const QByteArray &EntryBytesBuilder::escapedFolder(const QString &link)
{
    // A file's places share one link text, so the pointer check is the usual one.
    if (!hasLastFolder || (!link.isSharedWith(lastLink) && link != lastLink)) {
        lastLink = link;
        lastEscapedFolder.resize(0);
        appendEscapedUtf8(lastEscapedFolder, folderAddress(link, {context.options.absoluteLinks, context.options.fileUrlPrefix}),
                          Escaping::LabelText);
        hasLastFolder = true;
    }
    return lastEscapedFolder;
}
