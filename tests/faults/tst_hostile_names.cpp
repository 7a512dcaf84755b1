// Folder names, picture names and titles that try to break out of the
// labels' HTML or to smuggle a URL scheme into a link. The written script is
// loaded by node and every label parsed as a browser would: no element or
// attribute beyond the templates', every link either a file:// address or a
// plain path, and every link resolving to the place's folder and picture.

#include "support/geofold_process.h"
#include "support/node_script.h"
#include "support/script_checker.h"
#include "support/test_tree.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonObject>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

namespace {

// Pieces that each try something; names are built from pairs of them.
const QStringList attacks{
    QStringLiteral("javascript:alert(1)%0A%2F%2F"),
    QStringLiteral("JaVaScRiPt:alert(2)"),
    QStringLiteral("java\tscript:alert(3)"),
    QStringLiteral("data:text/html,<script>alert(4)</script>"),
    QStringLiteral("\" onmouseover=\"alert(5)"),
    QStringLiteral("' onerror='alert(6)"),
    QStringLiteral("<script>alert(7)</script>"),
    QStringLiteral("</a></td><img src=x onerror=alert(8)>"),
    QStringLiteral("&#106;avascript:alert(9)"),
    QStringLiteral("\\'];alert(10);//"),
    QStringLiteral("line\u2028sep\u2029par"),
    QStringLiteral("vbscript:msgbox"),
};

const QSet<QString> templateTags{"div", "table", "tbody", "tr", "td", "a", "h2", "img"};
const QSet<QString> templateAttributes{"div class", "table class", "a href", "img style", "img src"};

// Walks a label's node tree as check_labels.js reports it.
void checkNodes(const QJsonArray &nodes, QStringList &problems, QSet<QString> &texts)
{
    for (const QJsonValue &value : nodes) {
        const QJsonObject node = value.toObject();
        if (node.contains("text")) {
            texts.insert(node.value("text").toString());
            continue;
        }
        if (!node.contains("tag")) {
            problems << QStringLiteral("a node that is no element or text: %1").arg(node.value("other").toString());
            continue;
        }
        const QString tag = node.value("tag").toString();
        if (!templateTags.contains(tag))
            problems << QStringLiteral("element <%1>").arg(tag);
        for (const QJsonValue &attributeValue : node.value("attrs").toArray()) {
            const QJsonArray attribute = attributeValue.toArray();
            const QString name = attribute.at(0).toString();
            if (!templateAttributes.contains(tag + QLatin1Char(' ') + name))
                problems << QStringLiteral("attribute %1 on <%2>").arg(name, tag);
            if ((name == "href" || name == "src") && !isSafeLinkAddress(attribute.at(1).toString()))
                problems << QStringLiteral("%1 with a scheme: %2").arg(name, attribute.at(1).toString());
        }
        checkNodes(node.value("children").toArray(), problems, texts);
    }
}

}

class TestHostileNames : public QObject {
    Q_OBJECT
private slots:
    void labelsHoldOnlyTheTemplates_data();
    void labelsHoldOnlyTheTemplates();
};

void TestHostileNames::labelsHoldOnlyTheTemplates_data()
{
    QTest::addColumn<QStringList>("options");
    QTest::newRow("absolute links, file://") << QStringList{};
    QTest::newRow("relative links, file:// (-r)") << QStringList{"-r"};
    QTest::newRow("absolute links, no prefix (-w)") << QStringList{"-w"};
    QTest::newRow("relative links, no prefix (-r -w)") << QStringList{"-r", "-w"};
}

void TestHostileNames::labelsHoldOnlyTheTemplates()
{
    QFETCH(QStringList, options);
    if (!nodeAvailable())
        QFAIL("node is needed to read the written script (apt-get install nodejs)");

    TestTree tree;
    QStringList titles;
    QSet<QString> folders; // those a browser can reach through a link
    int index = 0;
    for (const QString &first : attacks) {
        for (const QString &second : {attacks.first(), attacks.at(4), attacks.at(7)}) {
            // A folder name may not hold "/", and a title no ";" or line break.
            QString folder = first + QLatin1Char(' ') + second;
            folder.replace(QLatin1Char('/'), QLatin1Char('|'));
            QString title = second + QLatin1Char(' ') + first;
            title.remove(QLatin1Char(';'));
            // Nor may a picture name hold ";", or the line's fourth field ends there.
            const QString picture = first.left(12).replace(QLatin1Char('/'), QLatin1Char('|')).remove(QLatin1Char(';'))
                                    + QStringLiteral(".jpg");
            // Joined piece by piece: the titles hold "%1"-like text themselves.
            const QString place = title + QStringLiteral(";2009.06.") + QString::number(10 + index % 18) + QLatin1Char(';')
                                  + QString::number(index) + QLatin1Char(',') + QString::number(index) + QLatin1Char(';')
                                  + (index % 2 ? picture : QString()) + QLatin1Char('\n');
            QVERIFY(tree.writeFile(folder + QStringLiteral("/location.info"), place.toUtf8()));
            QVERIFY(tree.writeFile(folder + QLatin1Char('/') + picture, {}));
            titles << title;
            // Browsers drop tabs and line breaks from every URL, and the links
            // keep them as the names have them.
            if (!folder.contains(QRegularExpression(QStringLiteral("[\t\n\r]"))))
                folders.insert(QDir(tree.path()).absoluteFilePath(folder));
            ++index;
        }
    }
    QTemporaryDir work;
    const GeofoldRun run = runGeofold(QStringList{"-q", "-d=0", tree.path()} + options, work.path());
    QVERIFY(run.finished);
    QCOMPARE(run.exitCode, 0);

    const QString scriptPath = work.filePath("locs.js");
    const LoadedMarkers loaded = loadMarkers(scriptPath);
    QVERIFY2(loaded.loaded, qPrintable(loaded.error));
    const NodeResult labels = runNodeScript(QStringLiteral("check_labels.js"), {scriptPath});
    QVERIFY2(labels.ran, qPrintable(labels.errorOutput));
    QCOMPARE(loaded.markers.size(), titles.size());

    QStringList markerTitles = loaded.titles();
    markerTitles.sort();
    titles.sort();
    QCOMPARE(markerTitles, titles);

    QStringList problems;
    QSet<QString> texts;
    for (const QJsonValue &label : labels.output.array())
        checkNodes(label.toObject().value("nodes").toArray(), problems, texts);
    QVERIFY2(problems.isEmpty(), qPrintable(problems.join(QLatin1Char('\n'))));
    for (const QString &title : std::as_const(titles))
        QVERIFY2(texts.contains(title), qPrintable("title not shown as text: " + title));

    // Resolved as a browser resolves them, from a page beside locs.js or, for
    // relative links, in the scan root: every folder link names a place's
    // folder and every picture its file.
    const QString pageFolder = options.contains("-r") ? tree.path() : work.path();
    const QString pageAddress = QUrl::fromLocalFile(pageFolder + QStringLiteral("/index.html")).toString(QUrl::FullyEncoded);
    const NodeResult resolved = runNodeScript(QStringLiteral("resolve_links.js"), {scriptPath, pageAddress});
    QVERIFY2(resolved.ran, qPrintable(resolved.errorOutput));
    QSet<QString> linkedFolders;
    for (const QJsonValue &value : resolved.output.array()) {
        const QJsonObject address = value.toObject();
        const QString written = address.value("address").toString();
        if (written.contains(QRegularExpression(QStringLiteral("[\t\n\r]"))))
            continue;
        const QString onDisk = address.value("path").toString();
        const QString what = written + " -> " + address.value("url").toString();
        if (address.value("element").toString() == "a") {
            QVERIFY2(QFileInfo(onDisk).isDir(), qPrintable("folder link to no folder: " + what));
            linkedFolders.insert(QDir::cleanPath(onDisk));
        } else {
            QVERIFY2(QFileInfo(onDisk).isFile(), qPrintable("picture address of no file: " + what));
        }
    }
    QCOMPARE(linkedFolders, folders);
}

QTEST_GUILESS_MAIN(TestHostileNames)
#include "tst_hostile_names.moc"
