// How arguments become settings and a scan path.

#include "driver/command_line.h"

#include <QTest>

#include <clocale>
#include <vector>

namespace {

// Hands the arguments to the reader in the shape main gets them: a program name first, then each
// argument as UTF-8 bytes. {"-r", "tree"} thus arrives with a count of 3.
CommandLine readArguments(const QStringList &arguments)
{
    // Static, so that the bytes behind the pointers outlive the return. The next call clears them,
    // so a result that still refers to them has to be checked before that.
    static std::vector<QByteArray> storage;
    storage.clear();
    storage.push_back("geofold");
    for (const QString &argument : arguments)
        storage.push_back(argument.toUtf8());
    // No null pointer ends this list, unlike the argv of main, so the reader must go by the count.
    std::vector<const char *> argv;
    for (const QByteArray &bytes : storage)
        argv.push_back(bytes.constData());
    return readCommandLine(int(argv.size()), argv.data());
}

}

class TestCommandLine : public QObject {
    Q_OBJECT
private slots:
    void settings_data();
    void settings();
    void meldDistance_data();
    void meldDistance();
    void meldDistanceIgnoresUserNumericLocale();
};

void TestCommandLine::settings_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("action");
    QTest::addColumn<QByteArray>("scanPath");
    QTest::addColumn<bool>("quiet");
    QTest::addColumn<bool>("absoluteLinks");
    QTest::addColumn<bool>("fileUrlPrefix");

    const int run = int(CommandAction::Run);
    // Only an empty list counts as too few. The rows with a lone "." or "-q" still ask for a run,
    // and leave the empty path for the caller to refuse.
    QTest::newRow("no argument") << QStringList{} << int(CommandAction::TooFewParameters) << QByteArray() << false << true << true;
    QTest::newRow("lone dot is no path") << QStringList{"."} << run << QByteArray() << false << true << true;
    QTest::newRow("dot slash is a path") << QStringList{"./"} << run << QByteArray("./") << false << true << true;
    // The one-character "x" is passed over as the lone dot is, so the second argument becomes the
    // path.
    QTest::newRow("first path wins") << QStringList{"x", "first", "second"} << run << QByteArray("first") << false << true << true;
    QTest::newRow("-q alone") << QStringList{"-q"} << run << QByteArray() << true << true << true;
    QTest::newRow("-r and -w") << QStringList{"-r", "tree", "-w"} << run << QByteArray("tree") << false << false << false;
    QTest::newRow("options are case-sensitive") << QStringList{"-Q", "-R", "-W", "tree"} << run << QByteArray("tree") << false << true << true;
    QTest::newRow("options do not combine") << QStringList{"-qr", "tree"} << run << QByteArray("tree") << false << true << true;
    QTest::newRow("unknown dash argument is no path") << QStringList{"--tree"} << run << QByteArray() << false << true << true;
    // Reading ends at -v: the path before it is kept, while the -q after it leaves quiet false.
    QTest::newRow("-v stops at once") << QStringList{"tree", "-v", "-q"} << int(CommandAction::PrintVersion) << QByteArray("tree") << false << true << true;
    QTest::newRow("-h stops at once") << QStringList{"-h", "tree", "-v"} << int(CommandAction::PrintHelp) << QByteArray() << false << true << true;
}

void TestCommandLine::settings()
{
    QFETCH(QStringList, arguments);
    QFETCH(int, action);
    QFETCH(QByteArray, scanPath);
    QFETCH(bool, quiet);
    QFETCH(bool, absoluteLinks);
    QFETCH(bool, fileUrlPrefix);

    const CommandLine commandLine = readArguments(arguments);
    QCOMPARE(int(commandLine.action), action);
    QCOMPARE(commandLine.scanPath, scanPath);
    QCOMPARE(commandLine.settings.quiet, quiet);
    QCOMPARE(commandLine.settings.absoluteLinks, absoluteLinks);
    QCOMPARE(commandLine.settings.fileUrlPrefix, fileUrlPrefix);
    // No row passes a distance, so the default must hold in each.
    QCOMPARE(commandLine.settings.meldDistanceKm, 2.0);
}

void TestCommandLine::meldDistance_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<double>("distanceKm");

    QTest::newRow("default") << QStringList{"tree"} << 2.0;
    QTest::newRow("last one wins") << QStringList{"-d=0.5", "tree", "-d=3"} << 3.0;
    QTest::newRow("-d alone") << QStringList{"-d"} << 2.0;
    QTest::newRow("-d= empty") << QStringList{"-d="} << 2.0;
    QTest::newRow("-d=abc") << QStringList{"-d=abc"} << 2.0;
    QTest::newRow("-dfoo") << QStringList{"-dfoo"} << 2.0;
    QTest::newRow("trailing text ignored") << QStringList{"-d=1.5km"} << 1.5;
    // The 2 is read and ",5" dropped like other trailing text; a reader that followed a comma
    // locale would give 2.5.
    QTest::newRow("comma is no decimal separator") << QStringList{"-d=2,5"} << 2.0;
    QTest::newRow("negative") << QStringList{"-d=-1"} << -1.0;
    QTest::newRow("zero") << QStringList{"-d=0"} << 0.0;
    QTest::newRow("blank after equals") << QStringList{"-d= 4"} << 4.0;
    QTest::newRow("exponent") << QStringList{"-d=1e1"} << 10.0;
    // The number is read in single precision: 0.1f widens to about 0.1000000015, too far from 0.1
    // for the fuzzy comparison of QCOMPARE.
    QTest::newRow("single precision widened") << QStringList{"-d=0.1"} << double(0.1f);
    QTest::newRow("-D is no distance") << QStringList{"-D=3"} << 2.0;
}

void TestCommandLine::meldDistance()
{
    QFETCH(QStringList, arguments);
    QFETCH(double, distanceKm);
    QCOMPARE(readArguments(arguments).settings.meldDistanceKm, distanceKm);
}

void TestCommandLine::meldDistanceIgnoresUserNumericLocale()
{
    // A null return leaves the locale as it was, so the skip has nothing to restore.
    if (!std::setlocale(LC_ALL, "de_DE.UTF-8"))
        QSKIP("the de_DE.UTF-8 locale is not installed (locale-gen de_DE.UTF-8)");
    const double withPoint = readArguments({"-d=1.5"}).settings.meldDistanceKm;
    const double withComma = readArguments({"-d=2,5"}).settings.meldDistanceKm;
    // Restored before the comparisons: a failed QCOMPARE returns at once and would leave the
    // German locale to whatever runs next.
    std::setlocale(LC_ALL, "C");
    QCOMPARE(withPoint, 1.5);
    QCOMPARE(withComma, 2.0);
}

// Without an application object nothing adopts the user's locale at the start, so the other tests
// run in the "C" locale.
QTEST_APPLESS_MAIN(TestCommandLine)
#include "tst_command_line.moc"
