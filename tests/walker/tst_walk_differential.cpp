// The one-read walk against the walk built from QDir listings, on generated
// trees of mixed-case and odd names, hidden entries, links to files and
// folders (ancestors among them), dangling links, pipes and names that are
// no UTF-8: the console lines and the records must be the same.

#include "reference_walk.h"
#include "walk_records.h"

#include "support/geofold_process.h"
#include "support/test_tree.h"

#include <QRandomGenerator>
#include <QSet>
#include <QTest>

#include <clocale>

namespace {

// Pieces that differ only in case, and the last two, put different sort orders to the test: by
// UTF-8 bytes 0xf0 comes after 0xef, but by UTF-16 units the surrogate 0xd83d comes before 0xff21.
const QStringList namePieces{"a", "A", "b", "B", "z", "Z", "_", "1", " ", "-", ";", ",", "%1",
                             QString::fromUtf8("\xc3\xa4"), QString::fromUtf8("\xc3\x84"), QString::fromUtf8("\xc3\xa9"),
                             QString::fromUtf8("\xf0\x9f\x98\x80"), QString::fromUtf8("\xef\xbc\xa1")};
const QStringList endings{".jpg", ".JPG", ".Jpeg", ".png", ".PnG", ".jPg", ".gif", ".txt", ""};
const QStringList locationNames{"location.info", "LOCATION.INFO", "Location.Info", "location.INFO",
                                ".location.info", "location.info.bak", "my-location.info"};
// The %1 gives way to a running number, so a title tells which line it came from. Full lines are
// mixed with ones that have missing or surplus fields.
const QByteArrayList placeLines{"Place %1;2009.06.03;47.5,19.0\n", "Place %1;2009-06-04;47.6,19.1;own.jpg\r\n",
                                "Place %1; 2009.06.03;47.5\n", "Place %1;;;\n", "too short\n",
                                "Place %1;1999.12.31;-12.5,+8;  \n", "Place %1;x;1,2,3;p.png;q"};

// Files and folders are made first, recursively, and `folders` collects each folder on the way.
// Links and pipes then pick their place from that list. All draws come from one seeded generator,
// so adding or moving a draw changes the trees of the existing seeds.
class TreeGenerator {
public:
    TreeGenerator(TestTree &tree, quint32 seed) : tree(tree), random(seed) {}

    void generate()
    {
        // The empty string stands for the root, so the list that links and pipes pick from is
        // never empty.
        folders.append(QString());
        addFolderContents(QString(), 0);
        // The limit is drawn once, in the initialiser; in the condition it would be drawn anew on
        // each turn. bounded(6) gives 0 to 5 links.
        for (int i = 0, links = bounded(6); i < links; ++i)
            addLink();
        for (int i = 0, pipes = bounded(3); i < pipes; ++i)
            addPipe();
        addNamesThatAreNoUtf8();
    }

private:
    int bounded(int limit) { return int(random.bounded(limit)); }
    bool chance(int percent) { return bounded(100) < percent; }
    template <typename List>
    auto pick(const List &list) { return list.at(bounded(int(list.size()))); }

    // Appends random pieces until the name is free in its folder, so a second "location.info" may
    // become "location.infoa". The comparison is case-sensitive: "LOCATION.INFO" may stand beside
    // it.
    QString freshName(const QString &folder, const QString &wanted)
    {
        QString name = wanted;
        while (name.isEmpty() || used.contains(folder + '/' + name))
            name += pick(namePieces);
        used.insert(folder + '/' + name);
        return name;
    }

    QString randomName(const QString &folder)
    {
        QString name = chance(10) ? QStringLiteral(".") : QString();
        // At least one piece follows the optional dot, so the name can't be "." or "..".
        for (int i = 0, pieces = 1 + bounded(3); i < pieces; ++i)
            name += pick(namePieces);
        return freshName(folder, name + pick(endings));
    }

    QString joined(const QString &folder, const QString &name) const
    {
        return folder.isEmpty() ? name : folder + '/' + name;
    }

    void addFolderContents(const QString &folder, int depth)
    {
        for (int i = 0, files = bounded(7); i < files; ++i)
            tree.writeFile(joined(folder, randomName(folder)), "picture or not");
        for (int i = 0, lists = chance(60) ? 1 + bounded(2) : 0; i < lists; ++i) {
            QByteArray content;
            for (int line = 0, count = 1 + bounded(4); line < count; ++line)
                content += QByteArray(pick(placeLines)).replace("%1", QByteArray::number(++placeCount));
            tree.writeFile(joined(folder, freshName(folder, pick(locationNames))), content);
        }
        // The root has depth 0, so folders nest at most four levels below it; the deepest still
        // get files and lists.
        if (depth >= 4)
            return;
        for (int i = 0, subfolders = bounded(4); i < subfolders; ++i) {
            const QString sub = joined(folder, randomName(folder));
            tree.makeFolder(sub);
            folders.append(sub);
            addFolderContents(sub, depth + 1);
        }
    }

    void addLink()
    {
        const QString folder = pick(folders);
        // Drawn before the target, so a link with a location file's name may lead to a folder or
        // to nothing.
        const QString name = chance(30) ? freshName(folder, pick(locationNames)) : randomName(folder);
        QString target;
        switch (bounded(4)) {
        case 0: // any folder, an ancestor of this one too
            target = tree.filePath(pick(folders));
            break;
        case 1: // relative to the link: its folder's parent, or the root itself
            target = folder.isEmpty() ? QStringLiteral(".") : QStringLiteral("..");
            break;
        case 2:
            // No generated name starts with "missing", so this link always dangles.
            target = QStringLiteral("missing") + pick(endings);
            break;
        default: {
            // The made-up folder "~files" keeps these names unique across the whole tree. Other
            // generated names don't begin with "f", so they can't clash.
            const QString file = joined(pick(folders), freshName(QStringLiteral("~files"), QStringLiteral("f")));
            tree.writeFile(file, "Linked;2009.06.05;1,2\n");
            target = tree.filePath(file);
        }
        }
        tree.makeLink(joined(folder, name), target);
    }

    void addPipe()
    {
        const QString folder = pick(folders);
        // Opening a pipe for reading blocks until a writer comes, so a walk that opened one named
        // location.info would hang.
        const QString name = chance(50) ? freshName(folder, "pipe" + pick(endings)) : freshName(folder, "location.info");
        tree.makeFifo(joined(folder, name));
        // A link to it, seen as a file and a folder by Qt 6.
        if (chance(70))
            tree.makeLink(joined(folder, randomName(folder)), name);
    }

    // Names are built as bytes because a QString can't carry them: 0xff never occurs in UTF-8, and
    // 0x28 can't follow 0xc3. The names are fixed and bypass `used`, so this may run only once per
    // tree.
    void addNamesThatAreNoUtf8()
    {
        const QString folder = pick(folders);
        const QByteArray prefix = folder.isEmpty() ? QByteArray() : folder.toUtf8() + '/';
        tree.writeFile(prefix + "\xff\xfe/location.info", "Not listed;2009.06.03;1,2\n");
        tree.writeFile(prefix + "\xc3\x28.jpg", QByteArray());
    }

    TestTree &tree;
    QRandomGenerator random;
    QStringList folders;
    QSet<QString> used;
    int placeCount = 0;
};

}

class TestWalkDifferential : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void sameAsQDirListings_data();
    void sameAsQDirListings();
};

void TestWalkDifferential::initTestCase()
{
    // The reference reads location files in this process: the same encoding as the tool's.
    if (std::setlocale(LC_ALL, "C.UTF-8") == nullptr)
        std::setlocale(LC_ALL, "C");
}

void TestWalkDifferential::sameAsQDirListings_data()
{
    QTest::addColumn<quint32>("seed");
    QTest::addColumn<bool>("absoluteLinks");
    // Odd seeds run with absolute links, even ones with -r.
    for (quint32 seed = 1; seed <= 40; ++seed)
        QTest::addRow("seed %u", seed) << seed << (seed % 2 == 1);
}

void TestWalkDifferential::sameAsQDirListings()
{
    QFETCH(quint32, seed);
    QFETCH(bool, absoluteLinks);

    TestTree tree;
    TreeGenerator(tree, seed).generate();
    QVERIFY(tree.isValid());
    const QString root = tree.filePath(QString());

    const ReferenceWalk expected = referenceWalk(root, absoluteLinks);
    QStringList arguments{root};
    if (!absoluteLinks)
        arguments.prepend(QStringLiteral("-r"));
    const WalkRecords walked = walkRecords(arguments, tree.path(), testEnvironment());
    QVERIFY(walked.finished);
    QStringList lines = QString::fromUtf8(walked.lines).split(QLatin1Char('\n'));
    // The last line ends in a newline, so the split leaves an empty string at the end. Empty
    // output also gives one, and then no lines remain.
    QCOMPARE(lines.takeLast(), QString());
    QCOMPARE(lines, expected.lines);
    QCOMPARE(walked.records, expected.records);
}

QTEST_GUILESS_MAIN(TestWalkDifferential)
#include "tst_walk_differential.moc"
