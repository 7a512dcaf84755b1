// The marker script built in process from groups made by hand: the
// exact text for the worked cases, the escaping and number rules as tables,
// the streamed writer against the whole text, and the script read back by
// node.

#include "label_checks.h"
#include "script/escaping.h"
#include "script/marker_script.h"
#include "support/reference_marker_script.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QFile>
#include <QJsonArray>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>

namespace {

// The fixed pieces of a label, joined with the values under test. tableOpening and pictureOpening
// end inside an open href, so an address must follow; pictureStyle closes the picture anchor's
// href and ends inside the open src, which pictureClosing ends.
const QString tableOpening = QStringLiteral("<div class=\"maplabel\"><table class=\"ltable\"><tr><td><a href=\"");
const QString pictureOpening = QStringLiteral("<a href=\"");
const QString pictureStyle = QStringLiteral("\"><img style=\"width:120px; height:100px;\" src=\"");
const QString pictureClosing = QStringLiteral("\"/></a>");
const QString closing = QStringLiteral("</td></tr></table></div>");

// The groups and options each test writes; cleared after every test.
PlaceGroups groups;
MarkerScriptOptions options;

// The arguments go into LocationRecord by position, so their order here must stay that of its
// fields.
LocationRecord makeRecord(const QString &link, const QString &title, const QString &latitude,
                          const QString &longitude, QDate date, const QString &image)
{
    return {link, title, latitude, longitude, date, image};
}

// Starts a new group with the record as its first member. Places, members and group ends are flat
// lists: members holds place numbers, and groupEnds holds where each group stops in members. One
// group of two places followed by a group of one gives members 0, 1, 2 and groupEnds 2, 3.
void appendGroup(LocationRecord record)
{
    groups.places.push_back(std::move(record));
    groups.members.push_back(PlaceNumber(groups.places.size() - 1));
    groups.groupEnds.push_back(PlaceNumber(groups.members.size()));
}

// Adds the record as the last member of the last group, as the melding does.
void addMemberToLastGroup(LocationRecord record)
{
    // A group must be there already, as the last end is moved rather than a new one added. Just
    // the last group can grow this way, because its members stand at the end of the list: with
    // members 0 and groupEnds 1, a second record gives members 0, 1 and groupEnds 2.
    groups.places.push_back(std::move(record));
    groups.members.push_back(PlaceNumber(groups.places.size() - 1));
    groups.groupEnds.back() = PlaceNumber(groups.members.size());
}

// The writer's options as the command line's -r and -w set them.
MarkerScriptOptions optionsFor(const QString &flags)
{
    const QStringList given = flags.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    return {.absoluteLinks = !given.contains("-r"), .fileUrlPrefix = !given.contains("-w")};
}

QString buildScript()
{
    return buildMarkerScript(groups, options);
}

bool writeScript(QIODevice &device)
{
    return writeMarkerScript(device, groups, options);
}

// The writer's bytes, which it builds apart from the reference, buildMarkerScript().
QByteArray writtenScript()
{
    QBuffer written;
    // A failure comes back as a text that is no script, so the caller's comparison fails and shows
    // it.
    if (!written.open(QIODevice::WriteOnly) || !writeScript(written))
        return "(write failed)";
    return written.data();
}

// Takes what is written and remembers how large the writes were.
class RecordingDevice : public QIODevice {
public:
    QByteArray bytes;
    qint64 largestWrite = 0;
    int writes = 0;
    // The default of -1 sets no limit; 0 refuses the first write that holds any bytes.
    qint64 acceptUpTo = -1; // fail every write once this many bytes are in

protected:
    // QIODevice leaves this pure virtual, so it must be defined; -1 reports an error to a reader.
    qint64 readData(char *, qint64) override { return -1; }
    qint64 writeData(const char *data, qint64 size) override
    {
        // A write that would pass the limit is refused whole, not in part: with a limit of 100000
        // and 90000 bytes in, a write of 20000 fails and the count stays at 90000.
        if (acceptUpTo >= 0 && bytes.size() + size > acceptUpTo)
            return -1;
        bytes.append(data, size);
        // QIODevice::write() hands its data on without buffering, so the sizes seen here are those
        // the writer chose.
        largestWrite = std::max(largestWrite, size);
        ++writes;
        return size;
    }
};

}

// Qt Test runs a slot once for each row of the slot with the same name and _data, and cleanup()
// after each of those runs. Expected texts are written out by hand, and most tests hold both the
// reference text and the streamed bytes against them, so an error common to the two still shows.
class TestMarkerScript : public QObject {
    Q_OBJECT
private slots:
    void cleanup();
    void workedExample_data();
    void workedExample();
    void emptyListGivesEmptyArray();
    void singleEntry_data();
    void singleEntry();
    void linkForms_data();
    void linkForms();
    void escapeHtmlTable_data();
    void escapeHtmlTable();
    void escapeJsStringTable_data();
    void escapeJsStringTable();
    void coordinateTextTable_data();
    void coordinateTextTable();
    void writtenInChunksAsBuilt();
    void failedWriteIsReported();
    void readBackByNode_data();
    void readBackByNode();
};

void TestMarkerScript::cleanup()
{
    // Without this, the second row of singleEntry() would write two entries, the first row's group
    // being still there.
    groups = PlaceGroups();
    options = MarkerScriptOptions();
}

void TestMarkerScript::workedExample_data()
{
    QTest::addColumn<bool>("fileUrlPrefix");
    QTest::addColumn<QString>("script");

    const QString secondBlock = QStringLiteral(
        "<div class=\"maplabel\"><table class=\"ltable\"><tr><td><a href=\"file:///photos/lake/boat/\"><h2>Fisherman&#39;s hut</h2>2009 June 05</a></td><td></td></tr></table></div>");
    // The entry's title and coordinates are those of the first member; the second adds just its
    // own block to the label. Having no picture, that block ends in an empty cell.
    QTest::newRow("with file:// prefix") << true << QStringLiteral(
        "var mymarkers = [\n"
        "['Lake shore',47.5,19.0,2,'"
        "<div class=\"maplabel\"><table class=\"ltable\"><tr><td><a href=\"file:///photos/lake/\"><h2>Lake shore</h2>2009 June 03</a></td><td>"
        "<a href=\"file:///photos/lake/\"><img style=\"width:120px; height:100px;\" src=\"file:///photos/lake/img1.jpg\"/></a>"
        "</td></tr></table></div>"
        "<div class=\"maplabel\"><table class=\"ltable\"><tr><td><a href=\"file:///photos/lake/boat/\"><h2>Fisherman&#39;s hut</h2>2009 June 05</a></td><td>"
        "</td></tr></table></div>"
        "'],\n"
        "];\n");
    // Turning the prefix off changes all three addresses of the first member: the table link, the
    // picture's anchor and the picture's source.
    QTest::newRow("without prefix, in the picture anchor too") << false << QStringLiteral(
        "var mymarkers = [\n"
        "['Lake shore',47.5,19.0,2,'"
        "<div class=\"maplabel\"><table class=\"ltable\"><tr><td><a href=\"/photos/lake/\"><h2>Lake shore</h2>2009 June 03</a></td><td>"
        "<a href=\"/photos/lake/\"><img style=\"width:120px; height:100px;\" src=\"/photos/lake/img1.jpg\"/></a>"
        "</td></tr></table></div>"
        "<div class=\"maplabel\"><table class=\"ltable\"><tr><td><a href=\"/photos/lake/boat/\"><h2>Fisherman&#39;s hut</h2>2009 June 05</a></td><td>"
        "</td></tr></table></div>"
        "'],\n"
        "];\n");
}

void TestMarkerScript::workedExample()
{
    QFETCH(bool, fileUrlPrefix);
    QFETCH(QString, script);

    options.fileUrlPrefix = fileUrlPrefix;
    // The line feed after 19.0 must not reach the script, where the expected entry has a bare
    // 19.0.
    appendGroup(makeRecord("/photos/lake", "Lake shore", "47.5", "19.0\n", QDate(2009, 6, 3), "img1.jpg"));
    addMemberToLastGroup(makeRecord("/photos/lake/boat", "Fisherman's hut", "47.5", "19.0", QDate(2009, 6, 5), ""));

    // The reference text and the written bytes are each compared with the literal, not with one
    // another.
    QCOMPARE(buildScript(), script);
    QBuffer written;
    QVERIFY(written.open(QIODevice::WriteOnly));
    QVERIFY(writeScript(written));
    QCOMPARE(written.data(), script.toUtf8());
}

void TestMarkerScript::emptyListGivesEmptyArray()
{
    // With no groups, the array's opening line is followed directly by its closing line.
    QCOMPARE(buildScript(), QStringLiteral("var mymarkers = [\n];\n"));
    QBuffer written;
    QVERIFY(written.open(QIODevice::WriteOnly));
    QVERIFY(writeScript(written));
    QCOMPARE(written.data(), QByteArray("var mymarkers = [\n];\n"));
}

// Each row gives the fields of one record and the full line expected for it, with its closing
// comma and line feed; singleEntry() adds the lines around it. The flags are words that
// optionsFor() reads.
void TestMarkerScript::singleEntry_data()
{
    QTest::addColumn<QString>("flags");
    QTest::addColumn<QString>("link");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("latitude");
    QTest::addColumn<QString>("longitude");
    QTest::addColumn<QDate>("date");
    QTest::addColumn<QString>("image");
    QTest::addColumn<QString>("entry");

    const QDate june3(2009, 6, 3);
    // A null date leaves nothing between the heading and the end of the link, and an empty image
    // name leaves the second cell empty.
    QTest::newRow("null date, no image")
        << "" << "/p" << "Hut" << "1" << "2" << QDate() << ""
        << "['Hut',1,2,2,'" + tableOpening + "file:///p/\"><h2>Hut</h2></a></td><td>" + closing + "'],\n";
    QTest::newRow("empty link")
        << "" << "" << "Hut" << "1" << "2" << june3 << "a.jpg"
        << "['Hut',1,2,2,'" + tableOpening + "file:///\"><h2>Hut</h2>2009 June 03</a></td><td>"
               + pictureOpening + "file:///" + pictureStyle + "file:///a.jpg" + pictureClosing + closing + "'],\n";
    // Without the prefix just the added slash is left. An empty relative link gives "./" instead,
    // as linkForms_data() shows.
    QTest::newRow("empty link without prefix")
        << "-w" << "" << "Hut" << "1" << "2" << QDate() << ""
        << "['Hut',1,2,2,'" + tableOpening + "/\"><h2>Hut</h2></a></td><td>" + closing + "'],\n";
    // The label is HTML-escaped before it is escaped for JavaScript, so its apostrophe is already
    // &#39; and needs no backslash. The title is escaped for JavaScript alone.
    QTest::newRow("apostrophe: backslash in the title, &#39; in the label")
        << "" << "/p" << "Fisherman's hut" << "1" << "2" << QDate() << ""
        << "['Fisherman\\'s hut',1,2,2,'" + tableOpening + "file:///p/\"><h2>Fisherman&#39;s hut</h2></a></td><td>"
               + closing + "'],\n";
    QTest::newRow("less-than: HTML-escaped in the label only")
        << "" << "/p" << "a<b>" << "1" << "2" << QDate() << ""
        << "['a<b>',1,2,2,'" + tableOpening + "file:///p/\"><h2>a&lt;b&gt;</h2></a></td><td>" + closing + "'],\n";
    // Four backslashes in this source are two in the script, which JavaScript reads back as one.
    QTest::newRow("backslash doubled in title and label")
        << "" << "/p" << "C:\\x" << "1" << "2" << QDate() << ""
        << "['C:\\\\x',1,2,2,'" + tableOpening + "file:///p/\"><h2>C:\\\\x</h2></a></td><td>" + closing + "'],\n";
    // A raw CR or LF would break off the JavaScript string, and engines before ES2019 treat U+2028
    // and U+2029 the same way.
    QTest::newRow("line breaks escaped in title and label")
        << "" << "/p" << QStringLiteral("a\rb\nc\u2028d\u2029e") << "1" << "2" << QDate() << ""
        << "['a\\rb\\nc\\u2028d\\u2029e',1,2,2,'" + tableOpening
               + "file:///p/\"><h2>a\\rb\\nc\\u2028d\\u2029e</h2></a></td><td>" + closing + "'],\n";
    // The folder's characters are escaped in all three addresses; a bare quote would end the
    // attribute early.
    QTest::newRow("quote and ampersand in link and image")
        << "" << "/p/\"&" << "Hut" << "1" << "2" << QDate() << "x&y.jpg"
        << "['Hut',1,2,2,'" + tableOpening + "file:///p/&quot;&amp;/\"><h2>Hut</h2></a></td><td>" + pictureOpening
               + "file:///p/&quot;&amp;/" + pictureStyle + "file:///p/&quot;&amp;/x&amp;y.jpg" + pictureClosing + closing
               + "'],\n";
    // Filling a template by repeated QString::arg() calls would replace such markers inside the
    // values. In links the % itself becomes %25, so "50%2" is written "50%252"; the title keeps
    // its %1, and "%3" as a latitude is no number and gives 0.
    QTest::newRow("placeholders in values stay put, their % encoded in links")
        << "" << "/x/50%2 off" << "Camp %1" << "%3" << "4.5" << june3 << "%4.jpg"
        << "['Camp %1',0,4.5,2,'" + tableOpening + "file:///x/50%252 off/\"><h2>Camp %1</h2>2009 June 03</a></td><td>"
               + pictureOpening + "file:///x/50%252 off/" + pictureStyle + "file:///x/50%252 off/%254.jpg" + pictureClosing
               + closing + "'],\n";
    // The year is padded to four digits, so 812 is written 0812.
    QTest::newRow("years before 1000 and before the common era, padded")
        << "" << "/p" << "Hut" << "1" << "2" << QDate(812, 12, 25) << ""
        << "['Hut',1,2,2,'" + tableOpening + "file:///p/\"><h2>Hut</h2>0812 December 25</a></td><td>" + closing + "'],\n";
    // The minus sign stands before the four digits and is not counted among them: -44 gives -0044.
    QTest::newRow("year before the common era")
        << "" << "/p" << "Hut" << "1" << "2" << QDate(-44, 3, 15) << ""
        << "['Hut',1,2,2,'" + tableOpening + "file:///p/\"><h2>Hut</h2>-0044 March 15</a></td><td>" + closing + "'],\n";
    // Decoded file names and lines never hold a lone surrogate, but the
    // writer's bytes must still be those of QString::toUtf8, which writes "?".
    // A place keeps its texts as UTF-8, where an unpaired surrogate is the
    // "?" that the written bytes always had for it; in a picture's address
    // that "?" is encoded like any other. No reading gives such a text.
    QTest::newRow("surrogates paired and unpaired, NUL and controls")
        << "" << QStringLiteral("/p/\U0001F600") << QStringLiteral("a\U0001F600") + QChar(0xD83D) + QChar(0) + QChar(0xDE00)
               + QStringLiteral("\x01\t")
        << "1" << "2" << QDate() << QString(QChar(0xDE00)) + "x.jpg"
        << QStringLiteral("['a\U0001F600?") + QChar(0) + QStringLiteral("?\x01\t',1,2,2,'")
               + tableOpening + QStringLiteral("file:///p/\U0001F600/\"><h2>a\U0001F600?") + QChar(0)
               + QStringLiteral("?\x01\t</h2></a></td><td>") + pictureOpening
               + QStringLiteral("file:///p/\U0001F600/") + pictureStyle + QStringLiteral("file:///p/\U0001F600/")
               + "%3Fx.jpg" + pictureClosing + closing + "'],\n";
    // The coordinate's own characters are copied after trimming, not a number formatted anew, so
    // 4.75e1 does not turn into 47.5.
    QTest::newRow("coordinates trimmed, sign and exponent kept")
        << "" << "/p" << "Hut" << " -12.5\r\n" << "4.75e1\n" << QDate() << ""
        << "['Hut',-12.5,4.75e1,2,'" + tableOpening + "file:///p/\"><h2>Hut</h2></a></td><td>" + closing + "'],\n";
    // Unreadable coordinates become 0 and the entry stays in the list.
    QTest::newRow("coordinates that are no numbers")
        << "" << "/p" << "Hut" << "N47.5" << "" << QDate() << ""
        << "['Hut',0,0,2,'" + tableOpening + "file:///p/\"><h2>Hut</h2></a></td><td>" + closing + "'],\n";
    // Without the leading ./ a browser would take the text before the colon for a scheme and run
    // the rest as a script. The % is encoded as well, so %0A is written %250A and is not decoded
    // to a line feed.
    QTest::newRow("scheme-like relative link gets ./, in the picture anchor too")
        << "-r -w" << "javascript:alert(1)%0A%2F%2F" << "Hut" << "1" << "2" << QDate() << "a.jpg"
        << "['Hut',1,2,2,'" + tableOpening + "./javascript:alert(1)%250A%252F%252F/\"><h2>Hut</h2></a></td><td>"
               + pictureOpening + "./javascript:alert(1)%250A%252F%252F/" + pictureStyle
               + "./javascript:alert(1)%250A%252F%252F/a.jpg" + pictureClosing + closing + "'],\n";
    QTest::newRow("scheme-like link after file:// unchanged")
        << "" << "javascript:x" << "Hut" << "1" << "2" << QDate() << ""
        << "['Hut',1,2,2,'" + tableOpening + "file://javascript:x/\"><h2>Hut</h2></a></td><td>" + closing + "'],\n";
    // With -w alone, links still count as absolute, yet the ./ is added: what matters is how the
    // finished address begins, not the -r flag.
    QTest::newRow("scheme-like link without prefix gets ./")
        << "-w" << "javascript:x" << "Hut" << "1" << "2" << QDate() << ""
        << "['Hut',1,2,2,'" + tableOpening + "./javascript:x/\"><h2>Hut</h2></a></td><td>" + closing + "'],\n";
    // URL parsers drop tabs before they look for a scheme, so this would read as "javascript:".
    // The tab itself is written unchanged.
    QTest::newRow("scheme split by a tab, as browsers read it")
        << "-r" << "java\tscript:x" << "Hut" << "1" << "2" << QDate() << ""
        << "['Hut',1,2,2,'" + tableOpening + "./java\tscript:x/\"><h2>Hut</h2></a></td><td>" + closing + "'],\n";
    // URL parsers strip leading blanks and control characters, so the scheme would still be found.
    // The line feed appears as \n because the label stands in a JavaScript string.
    QTest::newRow("scheme after leading blank and line feed")
        << "-r" << " \ndata:x" << "Hut" << "1" << "2" << QDate() << ""
        << "['Hut',1,2,2,'" + tableOpening + "./ \\ndata:x/\"><h2>Hut</h2></a></td><td>" + closing + "'],\n";
    // By the URL standard a scheme starts with a letter, yet this text starting with a digit gets
    // ./ too. The address still names the same folder.
    QTest::newRow("scheme of digits and + - .")
        << "-r -w" << "1a+b-c.d:e/f" << "Hut" << "1" << "2" << QDate() << ""
        << "['Hut',1,2,2,'" + tableOpening + "./1a+b-c.d:e/f/\"><h2>Hut</h2></a></td><td>" + closing + "'],\n";
    // The slash comes before the colon, so a browser reads the text as a path and no ./ is needed.
    QTest::newRow("colon in a later segment is no scheme")
        << "-r -w" << "photos/a:b" << "Hut" << "1" << "2" << QDate() << ""
        << "['Hut',1,2,2,'" + tableOpening + "photos/a:b/\"><h2>Hut</h2></a></td><td>" + closing + "'],\n";
    // The ó cannot be part of a scheme, so the text before this colon is not one.
    QTest::newRow("colon after a non-ASCII letter is no scheme")
        << "-r -w" << QStringLiteral("Fotó:1") << "Hut" << "1" << "2" << QDate() << ""
        << "['Hut',1,2,2,'" + tableOpening + QStringLiteral("Fotó:1/\"><h2>Hut</h2></a></td><td>") + closing + "'],\n";
    // A scheme needs at least one character before its colon.
    QTest::newRow("leading colon is no scheme")
        << "-r -w" << ":x" << "Hut" << "1" << "2" << QDate() << ""
        << "['Hut',1,2,2,'" + tableOpening + ":x/\"><h2>Hut</h2></a></td><td>" + closing + "'],\n";
}

void TestMarkerScript::singleEntry()
{
    QFETCH(QString, flags);
    QFETCH(QString, link);
    QFETCH(QString, title);
    QFETCH(QString, latitude);
    QFETCH(QString, longitude);
    QFETCH(QDate, date);
    QFETCH(QString, image);
    QFETCH(QString, entry);

    options = optionsFor(flags);
    appendGroup(makeRecord(link, title, latitude, longitude, date, image));
    // The rows hold one entry, so the array's first and last lines are added here, the same for
    // all of them.
    const QString script = "var mymarkers = [\n" + entry + "];\n";
    QCOMPARE(buildScript(), script);
    QCOMPARE(writtenScript(), script.toUtf8());
}

// Checks the addresses alone, for four kinds of folder under each combination of -r and -w.
// pictureSource is the picture's full address, with the folder in it.
void TestMarkerScript::linkForms_data()
{
    QTest::addColumn<QString>("flags");
    QTest::addColumn<QString>("link");
    QTest::addColumn<QString>("image");
    QTest::addColumn<QString>("folderHref");
    QTest::addColumn<QString>("pictureSource");

    // The link texts the walk gives for each kind of folder: absolute paths,
    // or paths below the scan root, which is the empty text. The odd name
    // also holds what stays as it is: a space, a non-ASCII letter and an
    // apostrophe, HTML-escaped only once its % # ? and \ are encoded.
    const QString odd = QStringLiteral("Fotó 100%20 #2? it's\\x");
    const QString oddPicture = QStringLiteral("a%b#c?d\\e.jpg");
    // Here 100%20 becomes 100%2520, # becomes %23, ? becomes %3F and the backslash %5C. With HTML
    // escaping done first, the # of &#39; would be encoded too and the apostrophe lost.
    const QString oddHref = QStringLiteral("Fotó 100%2520 %232%3F it&#39;s%5Cx/");
    const QString oddSource = QStringLiteral("a%25b%23c%3Fd%5Ce.jpg");

    for (const QString flags : {"", "-w"}) {
        const QString prefix = flags.isEmpty() ? QStringLiteral("file://") : QString();
        // This local text hides the file's options and serves just to name the rows, as an empty
        // flag list would leave a name starting with a colon.
        const QString options = flags.isEmpty() ? QStringLiteral("none") : flags;
        QTest::addRow("%s: plain", qPrintable(options))
            << flags << "/photos/2018 Italy" << "x.jpg" << prefix + "/photos/2018 Italy/"
            << prefix + "/photos/2018 Italy/x.jpg";
        QTest::addRow("%s: root", qPrintable(options))
            << flags << "/photos" << "r.jpg" << prefix + "/photos/" << prefix + "/photos/r.jpg";
        // The folder's path starts with a slash, so its colon cannot end a scheme and no ./ is
        // added, even without the prefix.
        QTest::addRow("%s: scheme-like", qPrintable(options))
            << flags << "/photos/javascript:x" << "j.jpg" << prefix + "/photos/javascript:x/"
            << prefix + "/photos/javascript:x/j.jpg";
        // addRow() takes a printf format, so %% puts a single % into the row's name.
        QTest::addRow("%s: %% # ? \\", qPrintable(options))
            << flags << "/photos/" + odd << oddPicture << prefix + "/photos/" + oddHref
            << prefix + "/photos/" + oddHref + oddSource;
    }
    // Relative links are the same with and without -w: never "file://".
    for (const QString flags : {"-r", "-r -w"}) {
        QTest::addRow("%s: plain", qPrintable(flags)) << flags << "2018 Italy" << "x.jpg" << "2018 Italy/" << "2018 Italy/x.jpg";
        // The scan root is the empty text here and has to become "./"; a lone "/" would point to
        // the root of the file system or the server.
        QTest::addRow("%s: root", qPrintable(flags)) << flags << "" << "r.jpg" << "./" << "./r.jpg";
        // The same folder name now begins the address, so it needs the ./ that the absolute rows
        // do without.
        QTest::addRow("%s: scheme-like", qPrintable(flags))
            << flags << "javascript:x" << "j.jpg" << "./javascript:x/" << "./javascript:x/j.jpg";
        QTest::addRow("%s: %% # ? \\", qPrintable(flags)) << flags << odd << oddPicture << oddHref << oddHref + oddSource;
    }
}

void TestMarkerScript::linkForms()
{
    QFETCH(QString, flags);
    QFETCH(QString, link);
    QFETCH(QString, image);
    QFETCH(QString, folderHref);
    QFETCH(QString, pictureSource);

    options = optionsFor(flags);
    appendGroup(makeRecord(link, "Hut", "1", "2", QDate(), image));
    // The folder's address is used twice, for the table's link and for the picture's anchor.
    const QString label = tableOpening + folderHref + "\"><h2>Hut</h2></a></td><td>" + pictureOpening + folderHref
                          + pictureStyle + pictureSource + pictureClosing + closing;
    // Nothing in these labels needs escaping for JavaScript.
    const QString script = "var mymarkers = [\n['Hut',1,2,2,'" + label + "'],\n];\n";
    QCOMPARE(buildScript(), script);
    QCOMPARE(writtenScript(), script.toUtf8());
}

void TestMarkerScript::escapeHtmlTable_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("escaped");

    QTest::newRow("empty") << "" << "";
    QTest::newRow("all five") << "&<>\"'" << "&amp;&lt;&gt;&quot;&#39;";
    // Text that looks escaped already is still plain text, so its ampersands are escaped again.
    // The ampersands that the escaping itself puts in must not be: "<" gives "&lt;", not
    // "&amp;lt;".
    QTest::newRow("ampersand of an entity escaped once") << "&amp; &#39;" << "&amp;amp; &amp;#39;";
    // Backslashes and line breaks are left to escapeJsString(), % to the encoding of links.
    QTest::newRow("others pass") << QStringLiteral("%1 \\ \r\n\u2028 Ünï 😀 /") << QStringLiteral("%1 \\ \r\n\u2028 Ünï 😀 /");
}

void TestMarkerScript::escapeHtmlTable()
{
    QFETCH(QString, text);
    QFETCH(QString, escaped);
    QCOMPARE(escapeHtml(text), escaped);
}

void TestMarkerScript::escapeJsStringTable_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("escaped");

    QTest::newRow("empty") << "" << "";
    // A backslash and an apostrophe, two characters, become four: two backslashes, then a
    // backslash and the apostrophe.
    QTest::newRow("backslash and apostrophe") << "\\'" << "\\\\\\'";
    // Two backslashes and an apostrophe become five backslashes and the apostrophe. The number
    // before the apostrophe must be odd, as an even one would leave it to end the string.
    QTest::newRow("escaped apostrophe stays escaped") << "\\\\'" << "\\\\\\\\\\'";
    QTest::newRow("CR and LF") << "a\r\nb" << "a\\r\\nb";
    QTest::newRow("line and paragraph separators") << QStringLiteral("\u2028\u2029") << "\\u2028\\u2029";
    // The script's strings stand between apostrophes, so a double quote needs no escape;
    // JavaScript does not count U+0085 as a line end.
    QTest::newRow("others pass") << QStringLiteral("\"<&%1\t\u0085 Ünï 😀") << QStringLiteral("\"<&%1\t\u0085 Ünï 😀");
}

void TestMarkerScript::escapeJsStringTable()
{
    QFETCH(QString, text);
    QFETCH(QString, escaped);
    QCOMPARE(escapeJsString(text), escaped);
}

// A text that is a decimal number once trimmed is kept as written, apart from needless leading
// zeros; the other rows give 0. The result goes into the script unquoted, so it must be a number
// JavaScript can read.
void TestMarkerScript::coordinateTextTable_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("written");

    QTest::newRow("plain") << "47.5" << "47.5";
    QTest::newRow("line feed trimmed") << "19.0\n" << "19.0";
    QTest::newRow("blanks and CR LF trimmed, sign kept") << " -12.5\r\n" << "-12.5";
    // These blanks take two and three bytes in UTF-8, so the byte version must recognise whole
    // sequences, not single bytes.
    QTest::newRow("Unicode blanks trimmed") << QStringLiteral("\u00a047.5\u2028") << "47.5";
    QTest::newRow("plus sign") << "+8" << "+8";
    QTest::newRow("exponent") << "4.75e1" << "4.75e1";
    QTest::newRow("signed capital exponent") << "-1E-3" << "-1E-3";
    QTest::newRow("leading point") << "-.5" << "-.5";
    QTest::newRow("trailing point") << "5." << "5.";
    QTest::newRow("zero") << "0" << "0";
    QTest::newRow("zero before point kept") << "0.5" << "0.5";
    QTest::newRow("exponent zeros kept") << "1e05" << "1e05";
    // JavaScript takes a leading zero as a sign of an old octal number: 047.5 would be a syntax
    // error, and -010 would be read as -8.
    QTest::newRow("leading zeros dropped") << "047.5" << "47.5";
    QTest::newRow("leading zeros dropped after sign") << "-010" << "-10";
    // One zero has to stay before the point or exponent: 000.5 gives 0.5, and 00e1 gives 0e1.
    QTest::newRow("zeros down to one") << "000.5" << "0.5";
    QTest::newRow("zeros before exponent") << "00e1" << "0e1";
    // An empty result would leave a gap between two commas, so 0 is written.
    QTest::newRow("empty") << "" << "0";
    QTest::newRow("blank") << " \t" << "0";
    QTest::newRow("inf") << "inf" << "0";
    QTest::newRow("nan") << "nan" << "0";
    // JavaScript would read this as 16, though it is no decimal coordinate.
    QTest::newRow("hexadecimal") << "0x10" << "0";
    QTest::newRow("letter before") << "N47.5" << "0";
    QTest::newRow("letter after") << "47.5N" << "0";
    QTest::newRow("two points") << "1.2.3" << "0";
    QTest::newRow("exponent without digits") << "1e" << "0";
    QTest::newRow("exponent sign without digits") << "1e+" << "0";
    QTest::newRow("point alone") << "." << "0";
    QTest::newRow("sign alone") << "-" << "0";
    QTest::newRow("two signs") << "--5" << "0";
    QTest::newRow("inner blank") << "1 2" << "0";
    // Copied as it is, the comma would split the value in two and shift the rest of the entry.
    QTest::newRow("decimal comma") << "47,5" << "0";
    // These are digits to Unicode, and so to QChar::isDigit(), but not to JavaScript.
    QTest::newRow("non-ASCII digits") << QStringLiteral("\u0664\u0667") << "0";
    QTest::newRow("Unicode blank inside") << QStringLiteral("4\u00a05") << "0";
    QTest::newRow("zeros after a Unicode blank") << QStringLiteral("\u3000007 ") << "7";
}

void TestMarkerScript::coordinateTextTable()
{
    QFETCH(QString, text);
    QFETCH(QString, written);
    QCOMPARE(coordinateText(text), written);
    // The writer's own reading of the text's UTF-8 bytes.
    const QByteArray utf8 = text.toUtf8();
    // The one byte more is for the empty text, whose result "0" is longer than itself; no other
    // row's result is longer than its input. writeCoordinateText() returns the end of what it
    // wrote, and the distance from the start gives the length to keep.
    QByteArray bytes(utf8.size() + 1, '\0');
    bytes.resize(writeCoordinateText(bytes.data(), utf8) - bytes.constData());
    QCOMPARE(bytes, written.toUtf8());
}

void TestMarkerScript::writtenInChunksAsBuilt()
{
    // Many groups of up to three members and one very large group, with text
    // outside the Basic Multilingual Plane, so chunks end everywhere.
    for (int group = 0; group < 3000; ++group) {
        // Months run from 1 to 12 and days from 1 to 28, so each date is valid; a null date would
        // drop its text from the label.
        appendGroup(makeRecord(QStringLiteral("/photos/ö%1").arg(group), QStringLiteral("Place 😀 '%1' \\ \u2028").arg(group),
                               "47.5", "19.0\n", QDate(2009, 1 + group % 12, 1 + group % 28),
                               group % 2 ? QStringLiteral("a.jpg") : QString()));
        // Adds from none to three members after the first, so neighbouring entries differ in
        // length.
        for (int member = 0; member < group % 4; ++member)
            addMemberToLastGroup(makeRecord("/photos/m", QStringLiteral("Member %1 <&>").arg(member), "1", "2", QDate(), "b.png"));
    }
    // This single entry holds 5001 members, so a writer that split its output just between groups
    // would exceed the limit on a write checked below.
    appendGroup(makeRecord("/big", "Big", "1", "2", QDate(2010, 2, 2), ""));
    for (int member = 0; member < 5000; ++member)
        addMemberToLastGroup(makeRecord("/big/ü", QStringLiteral("Big member %1 😀").arg(member), "1", "2", QDate(), "c.jpg"));

    const QByteArray built = buildScript().toUtf8();
    RecordingDevice device;
    QVERIFY(device.open(QIODevice::WriteOnly));
    QVERIFY(writeScript(device));
    // The sizes are compared first because a mismatch there prints two numbers; the contents are
    // then checked without printing them.
    QCOMPARE(device.bytes.size(), built.size());
    QVERIFY(device.bytes == built);
    // No single write may exceed 524288 bytes, however large one group is.
    QVERIFY2(device.largestWrite <= 512 * 1024,
             qPrintable(QStringLiteral("largest write %1 bytes of %2").arg(device.largestWrite).arg(built.size())));
    // More than ten writes show that the script goes out in pieces and is not gathered first.
    QVERIFY(device.writes > 10);
}

void TestMarkerScript::failedWriteIsReported()
{
    // The entries are over 200 bytes long, so 2000 of them make more than 400000 bytes and must
    // run into the larger limit below.
    for (int group = 0; group < 2000; ++group)
        appendGroup(makeRecord("/photos/lake", "Lake shore", "47.5", "19.0", QDate(2009, 6, 3), "img1.jpg"));
    // A limit of 0 refuses the very first write; 100000 refuses the write that would pass it. The
    // writer has to return false in both cases.
    for (const qint64 acceptUpTo : {qint64(0), qint64(100000)}) {
        RecordingDevice device;
        device.acceptUpTo = acceptUpTo;
        QVERIFY(device.open(QIODevice::WriteOnly));
        QVERIFY2(!writeScript(device), qPrintable(QStringLiteral("accepting %1 bytes").arg(acceptUpTo)));
    }
}

void TestMarkerScript::readBackByNode_data()
{
    QTest::addColumn<bool>("fileUrlPrefix");
    QTest::newRow("with file:// prefix") << true;
    QTest::newRow("without prefix") << false;
}

void TestMarkerScript::readBackByNode()
{
    QFETCH(bool, fileUrlPrefix);
    // A missing node fails the test instead of skipping it, so the check cannot drop out
    // unnoticed.
    if (!nodeAvailable())
        QFAIL("node is not installed (tools/run-tests installs it)");
    options.fileUrlPrefix = fileUrlPrefix;

    const QString awkward = QStringLiteral("it's \"q\" \\ <b>&amp; %1 %2 a\rb\r\n\u2028\u2029 Fotó 😀");
    const QString folder = QStringLiteral("/t/") + awkward;
    // The folder as the parsed label shows it: HTML and JavaScript escapes are undone by then, but
    // % and the backslash stay encoded as %25 and %5C.
    const QString folderInUrl = QStringLiteral("/t/it's \"q\" %5C <b>&amp; %251 %252 a\rb\r\n\u2028\u2029 Fotó 😀");
    const QString schemeFolder = QStringLiteral("javascript:alert(1)%0A%2F%2F");
    const QString schemeFolderInUrl = QStringLiteral("javascript:alert(1)%250A%252F%252F");
    appendGroup(makeRecord(folder, QStringLiteral("Title ") + awkward, "047.5", "19.0\r\n", QDate(2009, 6, 3),
                           QStringLiteral("p'q&.jpg")));
    addMemberToLastGroup(makeRecord("/t/b", "Camp %1", "+8", "-.5", QDate(), ""));
    appendGroup(makeRecord(schemeFolder, "Scheme", "4.75e1", "-1E-3", QDate(2010, 12, 31), "x.png"));
    // An empty title and two unreadable coordinates must still give a complete entry.
    appendGroup(makeRecord("/t/c", "", "N47.5", "1.2.3", QDate(), ""));

    QTemporaryDir scratch;
    QVERIFY(scratch.isValid());
    const QString scriptPath = scratch.filePath("locs.js");
    QFile file(scriptPath);
    QVERIFY(file.open(QIODevice::WriteOnly));
    QVERIFY(writeScript(file));
    // Closing flushes what QFile still buffers, so that node finds the whole script on disk.
    file.close();

    // Node checks each entry's shape: a title, three numbers and a label.
    const LoadedMarkers loaded = loadMarkers(scriptPath);
    QVERIFY2(loaded.loaded, qPrintable(loaded.error));
    QCOMPARE(loaded.markers.size(), 3);
    // The titles are expected with their CRs intact, since JavaScript turns \r back into a CR; in
    // the labels the HTML parser makes line feeds of them.
    const QList<QString> titles{QStringLiteral("Title ") + awkward, "Scheme", ""};
    // The values come from 047.5, 4.75e1 and N47.5: the leading zero is dropped, the exponent
    // worked out, and the last replaced by 0.
    const QList<double> latitudes{47.5, 47.5, 0};
    // Here 19.0 loses its line end, -1E-3 reads as -0.001, and 1.2.3 becomes 0.
    const QList<double> longitudes{19.0, -0.001, 0};
    for (int at = 0; at < 3; ++at) {
        const LoadedMarker &entry = loaded.markers.at(at);
        QCOMPARE(entry.title, titles.at(at));
        QCOMPARE(entry.latitude, latitudes.at(at));
        QCOMPARE(entry.longitude, longitudes.at(at));
        QCOMPARE(entry.number, 2.0);
    }

    const QString prefix = fileUrlPrefix ? QStringLiteral("file://") : QString();
    const QString schemeHref = (fileUrlPrefix ? prefix : QStringLiteral("./")) + schemeFolderInUrl + "/";
    // One list of members for each entry, in the order the groups were added. Addresses and titles
    // stay unescaped and keep their CRs, as memberBlock() turns those into line feeds.
    const QList<QList<ExpectedMember>> labels{
        {{prefix + folderInUrl + "/", QStringLiteral("Title ") + awkward, "2009 June 03", prefix + folderInUrl + "/",
          prefix + folderInUrl + "/p'q&.jpg"},
         {prefix + "/t/b/", "Camp %1", "", "", ""}},
        {{schemeHref, "Scheme", "2010 December 31", schemeHref, schemeHref + "x.png"}},
        {{prefix + "/t/c/", "", "", "", ""}},
    };
    const NodeResult parsed = checkLabels(scriptPath);
    QVERIFY2(parsed.ran, qPrintable(parsed.errorOutput));
    QCOMPARE(parsed.output.array().size(), 3);
    for (int at = 0; at < 3; ++at) {
        const QJsonObject label = parsed.output.array().at(at).toObject();
        // Markup that a browser would silently repair is reported here, so the error list must be
        // empty.
        QCOMPARE(label.value("errors").toArray(), QJsonArray());
        // QJsonObject sorts its keys, so equal trees give equal bytes, and a failure can print
        // both trees in full.
        const QByteArray nodes = QJsonDocument(label.value("nodes").toArray()).toJson(QJsonDocument::Compact);
        const QByteArray expected = QJsonDocument(expectedLabelNodes(labels.at(at))).toJson(QJsonDocument::Compact);
        QVERIFY2(nodes == expected, "label " + QByteArray::number(at) + "\n got: " + nodes + "\nwant: " + expected);
    }
}

int main(int argc, char **argv)
{
    // English month names: the system locale comes from the environment.
    qputenv("LC_ALL", "C");
    // LC_ALL must be set by now: on Unix the application object takes the locale from the
    // environment when it is built.
    QCoreApplication application(argc, argv);
    TestMarkerScript test;
    // The result is the number of failed tests, so the program's exit code is 0 just when none
    // failed.
    return QTest::qExec(&test, argc, argv);
}

#include "tst_marker_script.moc"
