// The strict script reader that the fuzzers and the large-file tests trust
// must accept what the writer writes and reject every way a script or label
// can go wrong.

#include "script/marker_script.h"
#include "support/script_checker.h"

#include <QBuffer>
#include <QTest>

namespace {

// Put together with nothing between them, these two make the smallest script the checker must
// accept, an empty array.
const QString opening = QStringLiteral("var mymarkers = [\n");
const QString closing = QStringLiteral("];\n");
// The label carries plain double quotes because entry() wraps it in single quotes. Its second cell
// is empty: a member without a picture is valid.
const QString member = QStringLiteral(
    "<div class=\"maplabel\"><table class=\"ltable\"><tr><td><a href=\"file:///p/\"><h2>T</h2>2009 June 03</a></td><td>"
    "</td></tr></table></div>");

// Nothing is escaped here, so a row passes script text exactly as it should stand, broken or not.
// The latitude goes in unquoted, which lets a row try a malformed number. The comma after the
// entry stays even before the closing bracket, and the checker must accept it.
QString entry(const QString &title, const QString &latitude, const QString &label)
{
    return QStringLiteral("['") + title + QStringLiteral("',") + latitude + QStringLiteral(",19,2,'") + label
           + QStringLiteral("'],\n");
}

}

// Qt Test pairs each slot with the one of the same name ending in _data and runs it once per row,
// so the two must be renamed together.
class TestScriptChecker : public QObject {
    Q_OBJECT
private slots:
    void rejectsBrokenScripts_data();
    void rejectsBrokenScripts();
    void acceptsWhatTheWriterWrites();
    void decodesLinkAddresses_data();
    void decodesLinkAddresses();
    void linkAddressesWithASchemeAreUnsafe_data();
    void linkAddressesWithASchemeAreUnsafe();
};

// Just the verdict is compared, not the reason, so a broken row should differ from an accepted one
// by a single defect.
void TestScriptChecker::rejectsBrokenScripts_data()
{
    QTest::addColumn<QString>("script");
    QTest::addColumn<bool>("valid");

    QTest::newRow("empty map") << opening + closing << true;
    QTest::newRow("one entry") << opening + entry("T", "47.5", member) + closing << true;
    QTest::newRow("escaped title") << opening + entry("Fisherman\\'s \\\\ \\u2028", "-0.5e3", member) + closing << true;
    QTest::newRow("raw apostrophe") << opening + entry("Fisherman's", "47.5", member) + closing << false;
    QTest::newRow("raw line feed") << opening + entry("a\nb", "47.5", member) + closing << false;
    QTest::newRow("raw U+2028") << opening + entry(QStringLiteral("a\u2028b"), "47.5", member) + closing << false;
    // The script holds \101, which JavaScript's old octal form would read as the letter A.
    QTest::newRow("octal escape") << opening + entry("\\101", "47.5", member) + closing << false;
    QTest::newRow("leading zero number") << opening + entry("T", "047.5", member) + closing << false;
    QTest::newRow("no number") << opening + entry("T", "N47.5", member) + closing << false;
    // replace() edits in place, so each row works on its own copy of the constant.
    QTest::newRow("extra element in label")
        << opening + entry("T", "1", QString(member).replace("<h2>T</h2>", "<h2><b>T</b></h2>")) + closing << false;
    QTest::newRow("extra attribute in label")
        << opening + entry("T", "1", QString(member).replace("<a href", "<a onclick=\\\"x\\\" href")) + closing << false;
    // Once the script string is decoded, the quote ends the href early and the rest becomes an
    // onclick attribute.
    QTest::newRow("raw quote in href")
        << opening + entry("T", "1", QString(member).replace("file:///p/", "x\\\" onclick=\\\"y")) + closing << false;
    QTest::newRow("unknown entity") << opening + entry("T", "1", QString(member).replace("T</h2>", "&nbsp;</h2>")) + closing
                                    << false;
    QTest::newRow("empty label") << opening + entry("T", "1", "") + closing << false;
    QTest::newRow("text after the array") << opening + closing + "alert(1);\n" << false;
    QTest::newRow("missing closing") << opening + entry("T", "1", member) << false;
}

void TestScriptChecker::rejectsBrokenScripts()
{
    QFETCH(QString, script);
    QFETCH(bool, valid);
    const CheckedScript checked = checkMarkerScript(script);
    QVERIFY2(checked.valid == valid, qPrintable(checked.error));
}

void TestScriptChecker::acceptsWhatTheWriterWrites()
{
    // Each title holds characters with a meaning in JavaScript, HTML or, for %1, QString::arg(),
    // and must come back unchanged.
    const QStringList titles{"Fisherman's <hut> & \"co\"", "back\\slash", "line\r\nbreak", QStringLiteral("sep\u2028\u2029"),
                             "Camp %1"};
    PlaceList places;
    // The blank before the latitude and the line feed after the longitude must not reach the
    // script: 47.5 is expected below.
    for (const QString &title : titles)
        places.push_back({QStringLiteral("/photos/a'b\"<c>"), title, QStringLiteral(" 47.5"), QStringLiteral("19.0\n"),
                          QDate(2009, 6, 3), QStringLiteral("x&y.jpg")});
    QBuffer written;
    QVERIFY(written.open(QIODevice::WriteOnly));
    QVERIFY(writeMarkerScript(written, singlePlaceGroups(std::move(places)), {}));
    const CheckedScript checked = checkMarkerScript(QString::fromUtf8(written.data()));
    QVERIFY2(checked.valid, qPrintable(checked.error));
    // A failed QCOMPARE returns from the test, so the size checks here and in the loop keep the
    // indexing in range.
    QCOMPARE(checked.entries.size(), titles.size());
    for (qsizetype index = 0; index < titles.size(); ++index) {
        const CheckedEntry &entry = checked.entries[index];
        QCOMPARE(entry.title, titles[index]);
        QCOMPARE(entry.latitude, QStringLiteral("47.5"));
        QCOMPARE(entry.members.size(), 1);
        QCOMPARE(entry.members[0].title, titles[index]);
        QCOMPARE(entry.members[0].href, QStringLiteral("file:///photos/a'b\"<c>/"));
        QCOMPARE(entry.members[0].pictureSource, QStringLiteral("file:///photos/a'b\"<c>/x&y.jpg"));
    }
}

void TestScriptChecker::decodesLinkAddresses_data()
{
    QTest::addColumn<QString>("address");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<QString>("path");

    QTest::newRow("plain") << "file:///p/a b/" << true << "file:///p/a b/";
    // %25, %23, %3F and %5c become %, #, ? and a backslash; the lower-case digit counts too.
    QTest::newRow("the four escapes") << "x%25%23%3F%5c/" << true << "x%#?\\/";
    // Two escaped bytes form one character, so bytes must be gathered before UTF-8 is decoded.
    QTest::newRow("escaped UTF-8") << "%C3%B3 ó" << true << QStringLiteral("ó ó");
    QTest::newRow("raw #") << "a#b/" << false << "";
    QTest::newRow("raw ?") << "a?b/" << false << "";
    QTest::newRow("raw backslash") << "a\\b/" << false << "";
    QTest::newRow("% before no digits") << "100% fun/" << false << "";
    // A lenient number parser would take +1 as a value, so both characters must be checked as hex
    // digits.
    QTest::newRow("% before a sign") << "%+1/" << false << "";
    QTest::newRow("% at the end") << "a%2" << false << "";
}

void TestScriptChecker::decodesLinkAddresses()
{
    QFETCH(QString, address);
    QFETCH(bool, valid);
    QFETCH(QString, path);
    QString decoded;
    QCOMPARE(decodeLinkAddress(address, decoded), valid);
    // A rejected address has no expected path; its rows leave that column empty.
    if (valid)
        QCOMPARE(decoded, path);
}

// A scheme as a browser reads it: blanks at the ends and tabs or line
// breaks anywhere are dropped first.
void TestScriptChecker::linkAddressesWithASchemeAreUnsafe_data()
{
    QTest::addColumn<QString>("address");
    QTest::addColumn<bool>("safe");

    QTest::newRow("file URL") << QStringLiteral("file:///photos/a/") << true;
    // The slash comes before the colon, so no scheme can be read here.
    QTest::newRow("relative path") << QStringLiteral("photos/a:b/") << true;
    QTest::newRow("colon first") << QStringLiteral(":x") << true;
    QTest::newRow("digit first") << QStringLiteral("1a:x") << true;
    QTest::newRow("only blanks") << QStringLiteral(" \t ") << true;
    QTest::newRow("scheme") << QStringLiteral("javascript:alert(1)") << false;
    QTest::newRow("scheme after blanks") << QStringLiteral(" \x01javascript:x") << false;
    // With the tab, line feed and carriage return dropped, this reads javascript:x; the \r stands
    // between "scr" and "ipt".
    QTest::newRow("scheme with a tab and line breaks inside") << QStringLiteral("ja\tva\nscr\ript:x") << false;
    QTest::newRow("file URL with a tab inside") << QStringLiteral("fi\tle://x") << true;
}

void TestScriptChecker::linkAddressesWithASchemeAreUnsafe()
{
    QFETCH(QString, address);
    QFETCH(bool, safe);
    QCOMPARE(isSafeLinkAddress(address), safe);
}

// No application object is created, so tests added here can't rely on an event loop.
QTEST_APPLESS_MAIN(TestScriptChecker)
#include "tst_script_checker.moc"
