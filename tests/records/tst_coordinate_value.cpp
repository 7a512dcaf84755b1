// coordinateValue against QString::toDouble, its definition: the same
// double to the last bit for every text, plain decimals (its fast path) and
// everything else, except that a text Qt flags as not converted is 0.

#include "records/coordinate_number.h"

#include <QTest>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>

namespace {

double qtValue(const QString &text)
{
    bool converted = false;
    const double value = text.toDouble(&converted);
    return converted ? value : 0.0;
}

// Compares bits, as == would take -0.0 for 0.0 and let a lost sign pass. NaN needs its own case:
// it equals nothing under ==, and two NaNs may differ in their bits.
bool sameDouble(double a, double b)
{
    return (std::isnan(a) && std::isnan(b)) || std::memcmp(&a, &b, sizeof a) == 0;
}

// Seventeen significant digits tell any two finite doubles apart, so a mismatch in the last bit
// still shows in the message. The sign is spelt out for values whose digits look alike, such as
// the two zeros.
QString describe(double value)
{
    return QString::number(value, 'g', 17) + (std::signbit(value) ? QStringLiteral(" (sign set)") : QString());
}

}

class TestCoordinateValue : public QObject {
    Q_OBJECT
private slots:
    void texts_data();
    void texts();
    void generatedDecimalsMatchQt();
};

void TestCoordinateValue::texts_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<double>("expected");

    const double infinity = std::numeric_limits<double>::infinity();
    QTest::newRow("plain decimal") << "47.5" << 47.5;
    QTest::newRow("negative") << "-19.25" << -19.25;
    QTest::newRow("integer") << "19" << 19.0;
    QTest::newRow("leading zeros") << "0007.50" << 7.5;
    QTest::newRow("negative zero keeps its sign") << "-0.000" << -0.0;
    // The digits are those of the double nearest to 0.1, written far past what a double can hold,
    // so cutting them short without care could land on a neighbour.
    QTest::newRow("many digits, correctly rounded") << "0.1000000000000000055511151231257827" << 0.1;
    // This is 2^53 + 1. Doubles are 2 apart here, so it lies midway between ...992 and ...994, and
    // the tie goes to the even significand, ...992. In the next row ...995 lies midway between
    // ...994 and ...996 and goes up.
    QTest::newRow("halfway, rounded to even below") << "9007199254740993" << 9007199254740992.0;
    QTest::newRow("halfway, rounded to even above") << "9007199254740995.0" << 9007199254740996.0;
    QTest::newRow("plus sign") << "+8" << 8.0;
    QTest::newRow("exponent") << "4.75e1" << 47.5;
    QTest::newRow("blanks and line ends around") << " \t47.5\r\n" << 47.5;
    QTest::newRow("line feed of the line") << "-19.0\n" << -19.0;
    QTest::newRow("blank inside") << "47. 5" << 0.0;
    QTest::newRow("blanks only") << " \r\n" << 0.0;
    // In UTF-8 these blanks take two and three bytes, so the byte version has to know them as
    // sequences.
    QTest::newRow("no-break space and em space around") << QChar(0xa0) + QStringLiteral("47.5") + QChar(0x2003) << 47.5;
    QTest::newRow("vertical tab and form feed around") << "\v47.5\f" << 47.5;
    QTest::newRow("nan") << "nan" << std::numeric_limits<double>::quiet_NaN();
    QTest::newRow("inf") << "inf" << infinity;
    QTest::newRow("-inf") << "-inf" << -infinity;
    QTest::newRow("too large for a double counts as 0") << "1e309" << 0.0;
    QTest::newRow("too large, negative") << "-1e400" << 0.0;
    QTest::newRow("too small for a double") << "1e-400" << 0.0;
    // Below the smallest normal double, about 2.2e-308, but still held with fewer bits, unlike
    // 1e-400 above, which comes out as 0.
    QTest::newRow("subnormal") << "1e-320" << 1e-320;
    QTest::newRow("empty") << "" << 0.0;
    QTest::newRow("point alone") << "." << 0.0;
    QTest::newRow("trailing point") << "5." << 5.0;
    QTest::newRow("leading point") << ".5" << 0.5;
    QTest::newRow("minus alone") << "-" << 0.0;
    QTest::newRow("decimal comma") << "1,5" << 0.0;
    QTest::newRow("two points") << "1.5.5" << 0.0;
    QTest::newRow("letter in front") << "N47.5" << 0.0;
    QTest::newRow("hexadecimal") << "0x10" << 0.0;
    QTest::newRow("Arabic-Indic digit") << QString(QChar(0x0663)) << 0.0;
    QTest::newRow("longer than the fast path")
        << "123456789012345678901234567890.123456789012345" << 123456789012345678901234567890.123456789012345;
}

void TestCoordinateValue::texts()
{
    QFETCH(QString, text);
    QFETCH(double, expected);
    // Each text goes through both entry points, UTF-16 here and UTF-8 below, against the same
    // expected bits.
    const double actual = coordinateValue(text);
    QVERIFY2(sameDouble(actual, expected), qPrintable(describe(actual) + QStringLiteral(" != ") + describe(expected)));
    const double fromUtf8 = utf8CoordinateValue(text.toUtf8());
    QVERIFY2(sameDouble(fromUtf8, expected), qPrintable(QStringLiteral("UTF-8: ") + describe(fromUtf8)));
    // The table itself follows Qt, with the 0 for unconverted text.
    QVERIFY(sameDouble(qtValue(text), expected));
}

// Decimals of every length the fast path takes, with and without blanks
// around them, most with more digits than a double holds, so that only
// correct rounding matches.
void TestCoordinateValue::generatedDecimalsMatchQt()
{
    // The fixed seed gives the same texts on each run, so a failure can be repeated.
    std::mt19937_64 random(7);
    const auto digits = [&](int count) {
        QString text;
        for (int index = 0; index < count; ++index)
            text += QChar(u'0' + int(random() % 10));
        return text;
    };
    for (int round = 0; round < 200000; ++round) {
        // Three of the eight entries are empty, so about one text in seven (9 of 64) has no blank
        // on either side.
        static const char *const blanks[] = {"", "", "", "\n", "\r\n", " ", "\t", " \n"};
        QString text = QString::fromLatin1(blanks[random() % 8]);
        text += random() % 2 ? QStringLiteral("-") : QString();
        // One to 19 digits before the point and, in three texts of four, 1 to 20 after it. The
        // first digit may be 0, so leading zeros occur too.
        text += digits(1 + int(random() % 19));
        if (random() % 4 != 0)
            text += QLatin1Char('.') + digits(1 + int(random() % 20));
        text += QString::fromLatin1(blanks[random() % 8]);
        const double actual = coordinateValue(text);
        const double expected = qtValue(text);
        if (!sameDouble(actual, expected) || !sameDouble(utf8CoordinateValue(text.toUtf8()), expected))
            QFAIL(qPrintable(text + QStringLiteral(": ") + describe(actual) + QStringLiteral(" != ") + describe(expected)));
    }
}

QTEST_APPLESS_MAIN(TestCoordinateValue)
#include "tst_coordinate_value.moc"
