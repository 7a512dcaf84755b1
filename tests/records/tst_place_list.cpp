// The run's places kept in the blocks they were read in: place numbers
// across block boundaries, and places that never move once added.

#include "records/place_list.h"

#include <QStringList>
#include <QTest>

#include <memory>
#include <vector>

namespace {

LocationRecord numbered(std::size_t number)
{
    return {QStringLiteral("/photos"), QString::number(number), QStringLiteral("1"), QStringLiteral("2"), QDate(),
            QString()};
}

// Applies steps such as "3 0 2/8 p5": a block of three places, an empty
// block, a block of two with room for eight, five places one by one. Each
// place's title is the number it should have; `addresses` gets where each
// place must stay: in its block's own storage, or where push_back put it.
void apply(const QString &steps, PlaceList &list, std::vector<const StoredPlace *> &addresses)
{
    for (const QString &step : steps.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        if (step.startsWith(QLatin1Char('p'))) {
            for (int count = step.mid(1).toInt(); count > 0; --count) {
                list.push_back(numbered(list.size()));
                addresses.push_back(&list[list.size() - 1]);
            }
            continue;
        }
        const QStringList sizes = step.split(QLatin1Char('/'));
        PlaceList::Block block;
        block.reserve(sizes.size() > 1 ? sizes[1].toUInt() : 0, 0);
        for (int count = sizes[0].toInt(); count > 0; --count)
            block.appendRecord(numbered(list.size() + block.size()));
        block.seal();
        for (const StoredPlace &place : block)
            addresses.push_back(&place);
        list.appendBlock(std::move(block));
    }
}

QStringList titlesByNumber(const PlaceList &list)
{
    QStringList titles;
    for (std::size_t number = 0; number < list.size(); ++number)
        titles.append(QString::fromUtf8(list[number].title()));
    return titles;
}

QStringList titlesInOrder(const PlaceList &list)
{
    QStringList titles;
    for (const StoredPlace &place : list)
        titles.append(QString::fromUtf8(place.title()));
    return titles;
}

}

class TestPlaceList : public QObject {
    Q_OBJECT
private slots:
    void numbersAcrossBlocks_data();
    void numbersAcrossBlocks();
    void copyHoldsItsOwnPlaces();
};

void TestPlaceList::numbersAcrossBlocks_data()
{
    QTest::addColumn<QString>("steps");
    QTest::addColumn<int>("places");
    QTest::newRow("nothing") << "" << 0;
    QTest::newRow("only empty blocks") << "0 0" << 0;
    QTest::newRow("blocks of several places") << "3 1 4" << 8;
    QTest::newRow("empty blocks first, between and last") << "0 2 0 0 1 0" << 3;
    QTest::newRow("single-place blocks") << "1 1 1 1" << 4;
    QTest::newRow("one by one, past several of their own blocks") << "p100" << 100;
    QTest::newRow("one by one after a full block") << "3 p2 2" << 7;
    QTest::newRow("one by one into a block's spare room and past it") << "2/8 p10 1 p1" << 14;
    QTest::newRow("blocks after places one by one") << "p3 0 2 p1 5/5" << 11;
}

void TestPlaceList::numbersAcrossBlocks()
{
    QFETCH(QString, steps);
    QFETCH(int, places);
    PlaceList list;
    std::vector<const StoredPlace *> addresses;
    apply(steps, list, addresses);

    QCOMPARE(list.size(), std::size_t(places));
    QCOMPARE(list.empty(), places == 0);
    QStringList expected;
    for (int number = 0; number < places; ++number)
        expected.append(QString::number(number));
    QCOMPARE(titlesByNumber(list), expected);
    QCOMPARE(titlesInOrder(list), expected);
    for (std::size_t number = 0; number < list.size(); ++number)
        QVERIFY2(&list[number] == addresses[number], qPrintable(QStringLiteral("place %1 moved").arg(number)));
    // Each place names the block that holds it, among the non-empty ones.
    std::size_t counted = 0;
    for (std::size_t block = 0; block < list.blockCount(); ++block) {
        QVERIFY(!list.block(block).empty());
        for (const StoredPlace &place : list.block(block)) {
            QCOMPARE(place.blockNumber(), std::uint32_t(block));
            QVERIFY(&place == &list[counted++]);
        }
    }
    QCOMPARE(counted, list.size());

    // A moved list keeps its places where they stood.
    const PlaceList moved = std::move(list);
    for (std::size_t number = 0; number < moved.size(); ++number)
        QVERIFY(&moved[number] == addresses[number]);
}

// A copy's places are its own, their texts shared: they must outlive the
// list they were copied from (AddressSanitizer sees it where they do not).
void TestPlaceList::copyHoldsItsOwnPlaces()
{
    const QStringList all{"0", "1", "2", "3", "4", "5"};
    auto list = std::make_unique<PlaceList>();
    std::vector<const StoredPlace *> addresses;
    apply(QStringLiteral("2 0 p3 1"), *list, addresses);
    const PlaceList copy = *list;
    for (std::size_t number = 0; number < copy.size(); ++number)
        QVERIFY(&copy[number] != addresses[number]);

    PlaceList assigned;
    assigned.push_back(numbered(7));
    assigned = *list;
    list.reset();
    QCOMPARE(titlesByNumber(copy), all);
    QCOMPARE(titlesInOrder(assigned), all);
    QCOMPARE(copy[3].record(), numbered(3));
}

QTEST_GUILESS_MAIN(TestPlaceList)
#include "tst_place_list.moc"
