// Groups formed on one thread while another reads the finished ones: every
// look holds at least the members asked for, only whole groups, and is the
// start of what the groups are at the end, however the formed groups fall
// into batches.

#include "records/growing_groups.h"

#include <QTest>

#include <chrono>
#include <thread>
#include <vector>

namespace {

// Groups of 1 to 2,400 members, so that batches end inside large groups
// and hold many small ones; member numbers count down, so that no group's
// members or ends could be made up from its place in the list.
struct Expected {
    std::vector<PlaceNumber> members;
    std::vector<PlaceNumber> groupEnds;
};

Expected expectedGroups(std::size_t groupCount)
{
    Expected expected;
    PlaceNumber next = 0;
    for (std::size_t group = 0; group < groupCount; ++group) {
        const std::size_t size = group % 97 == 50 ? 2400 : 1 + group % 5;
        for (std::size_t member = 0; member < size; ++member)
            expected.members.push_back(next++);
        expected.groupEnds.push_back(next);
    }
    for (PlaceNumber &member : expected.members)
        member = next - 1 - member;
    return expected;
}

// Pauses now and then, so that the reader catches up and has to wait.
void formGroups(const Expected &expected, GrowingGroups &growing)
{
    PlaceNumber begin = 0;
    for (const PlaceNumber end : expected.groupEnds) {
        if (end % 61 == 0)
            std::this_thread::sleep_for(std::chrono::microseconds(20));
        const std::span<PlaceNumber> room = growing.openGroup(end - begin);
        std::copy(expected.members.begin() + begin, expected.members.begin() + end, room.begin());
        growing.closeGroup();
        begin = end;
    }
    growing.finish();
}

}

class TestGrowingGroups : public QObject {
    Q_OBJECT
private slots:
    void looksWhileGrowingAreStartsOfTheEnd_data();
    void looksWhileGrowingAreStartsOfTheEnd();
    void tooManyMembersAreRefused();
};

void TestGrowingGroups::looksWhileGrowingAreStartsOfTheEnd_data()
{
    QTest::addColumn<int>("groupCount");
    QTest::newRow("none") << 0;
    QTest::newRow("one") << 1;
    QTest::newRow("fewer members than a batch") << 40;
    QTest::newRow("many batches") << 20000;
}

void TestGrowingGroups::looksWhileGrowingAreStartsOfTheEnd()
{
    QFETCH(int, groupCount);
    const Expected expected = expectedGroups(std::size_t(groupCount));
    const PlaceList places;
    GrowingGroups growing(places, expected.members.size(), expected.groupEnds.size(), 2);
    QCOMPARE(growing.memberCount(), expected.members.size());
    std::thread former([&] { formGroups(expected, growing); });
    bool allLooksRight = true;
    for (std::size_t count = 0; count <= expected.members.size() && allLooksRight; count += 1 + count % 1500) {
        const GroupsView look = growing.finishedThrough(count);
        const std::size_t groups = look.groupCount();
        allLooksRight = look.members.size() >= count && groups <= expected.groupEnds.size()
                        && look.members.size() == (groups == 0 ? 0 : expected.groupEnds[groups - 1])
                        && std::equal(look.groupEnds.begin(), look.groupEnds.end(), expected.groupEnds.begin())
                        && std::equal(look.members.begin(), look.members.end(), expected.members.begin());
    }
    former.join();
    QVERIFY2(allLooksRight, "a look while the groups grew was not whole groups from the start");
    const GroupsView end = growing.finishedThrough(expected.members.size());
    QVERIFY(std::ranges::equal(end.members, expected.members));
    QVERIFY(std::ranges::equal(end.groupEnds, expected.groupEnds));
}

// The room is made once; a group beyond it is refused, not written past it.
void TestGrowingGroups::tooManyMembersAreRefused()
{
    const PlaceList places;
    GrowingGroups growing(places, 3, 2, 1);
    growing.openGroup(2);
    growing.closeGroup();
    QVERIFY_THROWS_EXCEPTION(std::length_error, growing.openGroup(2));
    growing.openGroup(1);
    growing.closeGroup();
    QVERIFY_THROWS_EXCEPTION(std::length_error, growing.openGroup(0));
    growing.finish();
    QCOMPARE(growing.finishedThrough(3).groupCount(), std::size_t(2));
}

QTEST_APPLESS_MAIN(TestGrowingGroups)
#include "tst_growing_groups.moc"
