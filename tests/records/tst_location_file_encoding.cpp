// Location files are read in the locale's own 8-bit encoding, not as UTF-8.

#include "records/location_file_reader.h"
#include "support/test_tree.h"

#include <QTest>

#include <langinfo.h>

#include <clocale>
#include <cstring>

class TestLocationFileEncoding : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void latin1File();
};

void TestLocationFileEncoding::initTestCase()
{
    // Set before anything decodes: the program settles its encoding once.
    if (std::setlocale(LC_ALL, "de_DE.ISO-8859-1") == nullptr)
        QSKIP("the locale de_DE.ISO-8859-1 is not installed (tools/install-locales makes it)");
    QCOMPARE(QByteArray(nl_langinfo(CODESET)), QByteArray("ISO-8859-1"));
}

void TestLocationFileEncoding::latin1File()
{
    TestTree folder;
    // 0xA4 is the currency sign in Latin-1 (the euro sign in Latin-9).
    QVERIFY(folder.writeFile("location.info", "Fot\xf3k \xa4;2009.06.03;47.5,19.0;k\xe9p.jpg\n"));

    const LocationFileReading reading = readLocationFile(folder.filePath("location.info"), QStringLiteral("/x"), QString());
    QCOMPARE(reading.places.size(), size_t(1));
    QCOMPARE(reading.places.front().record().title, QStringLiteral(u"Fot\u00f3k \u00a4"));
    QCOMPARE(reading.places.front().record().image, QStringLiteral(u"k\u00e9p.jpg"));
}

QTEST_GUILESS_MAIN(TestLocationFileEncoding)
#include "tst_location_file_encoding.moc"
