// The camera's clock of a picture as the metadata stage reads it for the
// tracks: Exif.Photo.DateTimeOriginal to the millisecond with its
// sub-seconds, and the zone of Exif.Photo.OffsetTimeOriginal, in JPEGs and
// in a HEIC tagged by the exiv2 command.

#include "picture_maker.h"
#include "pictures/picture_metadata.h"

#include <QDateTime>
#include <QTemporaryDir>
#include <QTest>

#include <optional>

// QTest columns hold their values as QVariant, which needs these types declared, outside any
// namespace and before their first use.
Q_DECLARE_METATYPE(std::optional<qint64>)
Q_DECLARE_METATYPE(std::optional<int>)

namespace {

// Takes the camera's digits as if they were UTC, so that the zone of the machine running the test
// cannot shift the expected value. The date is fixed, so the rows must tag 1 May 2024 as well.
qint64 clockMs(int hour, int minute, int second, int milliseconds = 0)
{
    return QDateTime(QDate(2024, 5, 1), QTime(hour, minute, second, milliseconds), Qt::UTC).toMSecsSinceEpoch();
}

// A null argument leaves its tag out of the picture altogether, which is not the same as writing
// an empty one.
QStringList tags(const char *original, const char *subSeconds = nullptr, const char *zone = nullptr)
{
    QStringList commands;
    if (original != nullptr)
        commands << QStringLiteral("set Exif.Photo.DateTimeOriginal ") + QLatin1String(original);
    if (subSeconds != nullptr)
        commands << QStringLiteral("set Exif.Photo.SubSecTimeOriginal ") + QLatin1String(subSeconds);
    if (zone != nullptr)
        commands << QStringLiteral("set Exif.Photo.OffsetTimeOriginal ") + QLatin1String(zone);
    return commands;
}

}

class TestPictureClock : public QObject {
    Q_OBJECT
private slots:
    // A skip here skips the data rows too, so they need no check for the tools.
    void initTestCase();
    void readsClock_data();
    void readsClock();

private:
    // Shared by all rows and deleted with the test object; each row writes a file of its own in
    // it.
    QTemporaryDir folder;
};

void TestPictureClock::initTestCase()
{
    const QString missing = missingPictureTool();
    if (!missing.isEmpty())
        QSKIP(qPrintable(missing + QStringLiteral(" is not installed (tools/run-tests installs it)")));
}

void TestPictureClock::readsClock_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QStringList>("commands");
    QTest::addColumn<std::optional<qint64>>("clock");
    QTest::addColumn<std::optional<int>>("zone");
    // No zone is not the same as a zone of zero seconds, which would mean UTC.
    const std::optional<int> none;
    QTest::newRow("whole seconds") << "a.jpg" << tags("2024:05:01 10:05:20")
                                   << std::optional<qint64>(clockMs(10, 5, 20)) << none;
    // The digits are a decimal fraction: "5" is 0.5 s, so 500 ms and not 5.
    QTest::newRow("a digit of sub-seconds is tenths")
        << "a.jpg" << tags("2024:05:01 10:05:20", "5") << std::optional<qint64>(clockMs(10, 5, 20, 500)) << none;
    // 0.123987 s gives 123 ms; rounding would give 124.
    QTest::newRow("beyond milliseconds cut off")
        << "a.jpg" << tags("2024:05:01 10:05:20", "123987") << std::optional<qint64>(clockMs(10, 5, 20, 123)) << none;
    // The leading zero counts and the blanks do not: 0.07 s is 70 ms.
    QTest::newRow("sub-seconds padded with blanks")
        << "a.jpg" << tags("2024:05:01 23:59:59", "07  ") << std::optional<qint64>(clockMs(23, 59, 59, 70)) << none;
    QTest::newRow("dashes in the date") << "a.jpg" << tags("2024-05-01 10:05:20")
                                        << std::optional<qint64>(clockMs(10, 5, 20)) << none;
    // The zone is reported beside the clock and not applied to it: the clock stays 10:05:20, and
    // the offset is 18000 + 2700 = 20700 seconds.
    QTest::newRow("zone east") << "a.jpg" << tags("2024:05:01 10:05:20", nullptr, "+05:45")
                               << std::optional<qint64>(clockMs(10, 5, 20)) << std::optional<int>(5 * 3600 + 45 * 60);
    QTest::newRow("zone west") << "a.jpg" << tags("2024:05:01 10:05:20", nullptr, "-03:00")
                               << std::optional<qint64>(clockMs(10, 5, 20)) << std::optional<int>(-3 * 3600);
    // A zone that cannot be read is dropped alone; the clock is still expected.
    QTest::newRow("zone of one hour digit") << "a.jpg" << tags("2024:05:01 10:05:20", nullptr, "+5:45")
                                            << std::optional<qint64>(clockMs(10, 5, 20)) << none;
    QTest::newRow("zone beyond 14 hours") << "a.jpg" << tags("2024:05:01 10:05:20", nullptr, "+15:00")
                                          << std::optional<qint64>(clockMs(10, 5, 20)) << none;
    // Without a time there is no clock, and the zone goes with it although +02:00 is well formed.
    QTest::newRow("a date without its time") << "a.jpg" << tags("2024:05:01", "5", "+02:00")
                                             << std::optional<qint64>() << none;
    // Hour 24 is refused, not carried over to midnight of the next day.
    QTest::newRow("no hour 24") << "a.jpg" << tags("2024:05:01 24:00:00") << std::optional<qint64>() << none;
    // Exif.Image.DateTime must not stand in for the missing original time.
    QTest::newRow("only the date of the file")
        << "a.jpg" << QStringList{"set Exif.Image.DateTime 2024:05:01 10:05:20"} << std::optional<qint64>() << none;
    // The extension makes makeTaggedPicture tag a JPEG and convert it, so this row also depends on
    // the tags surviving the conversion.
    QTest::newRow("in a HEIC") << "a.heic" << tags("2024:05:01 10:05:20", "25", "+02:00")
                               << std::optional<qint64>(clockMs(10, 5, 20, 250)) << std::optional<int>(7200);
}

void TestPictureClock::readsClock()
{
    QFETCH(QString, file);
    QFETCH(QStringList, commands);
    // The row name keeps the files apart, as in whole_secondsa.jpg. A new row therefore needs a
    // unique name without a slash.
    const QString path = folder.filePath(QString::fromLatin1(QTest::currentDataTag()).replace(' ', '_') + file);
    QString error;
    QVERIFY2(makeTaggedPicture(path, commands, error), qPrintable(error));
    const PictureMetadata read = readPictureMetadata(path);
    QFETCH(std::optional<qint64>, clock);
    QFETCH(std::optional<int>, zone);
    // Comparing the optionals themselves keeps a missing value apart from a zero one.
    QCOMPARE(read.originalClockMs, clock);
    QCOMPARE(read.originalZoneSeconds, zone);
}

QTEST_GUILESS_MAIN(TestPictureClock)
#include "tst_picture_clock.moc"
