/*
 * Builds, as JSON, the node tree a marker label should parse to, and runs the node script that
 * reports the real one. memberBlock() assembles one div for a member out of element() and
 * textNode(), expectedLabelNodes() lists these in the order of the members, and checkLabels()
 * passes a script's path to check_labels.js. Texts and addresses go in without HTML escaping,
 * since the tree describes what a parser has already read.
 */
#include "label_checks.h"

#include <QJsonObject>

#include <initializer_list>
#include <utility>

namespace {

using Attributes = std::initializer_list<std::pair<QString, QString>>;

QJsonObject element(const QString &tag, Attributes attributes, const QJsonArray &children)
{
    // An array of pairs keeps the attributes in order, so style before src counts in a comparison;
    // a QJsonObject would sort them by name.
    QJsonArray attributePairs;
    for (const auto &[name, value] : attributes)
        attributePairs.append(QJsonArray{name, value});
    return QJsonObject{{"tag", tag}, {"attrs", attributePairs}, {"children", children}};
}

QJsonObject textNode(const QString &text)
{
    return QJsonObject{{"text", text}};
}

QJsonObject memberBlock(const ExpectedMember &member)
{
    QJsonArray heading;
    // A parser makes no text node for empty text, so an empty title leaves the h2 without
    // children.
    if (!member.title.isEmpty())
        heading.append(textNode(htmlNewlines(member.title)));
    QJsonArray linkChildren{element("h2", {}, heading)};
    if (!member.date.isEmpty())
        linkChildren.append(textNode(member.date));
    const QJsonObject link = element("a", {{"href", htmlNewlines(member.tableHref)}}, linkChildren);

    QJsonArray pictureCell;
    if (!member.pictureHref.isEmpty()) {
        const QJsonObject image = element("img", {{"style", "width:120px; height:100px;"},
                                                  {"src", htmlNewlines(member.pictureSource)}}, {});
        pictureCell.append(element("a", {{"href", htmlNewlines(member.pictureHref)}}, {image}));
    }
    // The parser puts in the tbody that the template leaves out.
    const QJsonObject row = element("tr", {}, {element("td", {}, {link}), element("td", {}, pictureCell)});
    const QJsonObject table = element("table", {{"class", "ltable"}}, {element("tbody", {}, {row})});
    return element("div", {{"class", "maplabel"}}, {table});
}

}

QString htmlNewlines(QString text)
{
    // CR LF has to go first: with lone CRs replaced first, "\r\n" would become two line feeds.
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return text;
}

QJsonArray expectedLabelNodes(const QList<ExpectedMember> &members)
{
    QJsonArray nodes;
    for (const ExpectedMember &member : members)
        nodes.append(memberBlock(member));
    return nodes;
}

NodeResult checkLabels(const QString &scriptPath)
{
    return runNodeScript(QStringLiteral("check_labels.js"), {scriptPath});
}
