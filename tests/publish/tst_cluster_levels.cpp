// The clustering of every zoom with the groups that nothing can reach passed
// through untouched, against the clustering of every item at every zoom:
// the levels must be the same, item for item, members included, on layouts
// where many groups pass (an even spread, lone places between cities) and
// where few can (repeated points, a ring of places around one, whose
// cluster comes to stand on it), on one thread and on several.

#include "publish/cluster_levels.h"
#include "publish/lone_groups.h"

#include <QTest>

#include <algorithm>
#include <cmath>
#include <map>
#include <random>
#include <tuple>
#include <vector>

namespace {

enum class Layout { EvenSpread, CitiesAndLonePlaces, RepeatedPoints, Rings };

constexpr int closestZoom = 19;

std::vector<ClusterItem> groupsOf(Layout layout)
{
    std::mt19937_64 random(20261225);
    const auto uniform = [&](double low, double high) { return std::uniform_real_distribution<double>(low, high)(random); };
    std::vector<MapPosition> positions;
    switch (layout) {
    case Layout::EvenSpread:
        for (int group = 0; group < 60000; ++group)
            positions.push_back({uniform(0, 1), uniform(0.2, 0.8)});
        break;
    case Layout::CitiesAndLonePlaces:
        for (int city = 0; city < 30; ++city) {
            const MapPosition centre{uniform(0.1, 0.9), uniform(0.2, 0.8)};
            std::normal_distribution<double> near(0, std::ldexp(1.0, -int(uniform(8, 16))));
            for (int group = 0; group < 1500; ++group)
                positions.push_back({centre.x + near(random), centre.y + near(random)});
        }
        for (int group = 0; group < 5000; ++group)
            positions.push_back({uniform(0, 1), uniform(0, 1)});
        break;
    case Layout::RepeatedPoints:
        for (int group = 0; group < 20000; ++group) {
            const MapPosition position{uniform(0.4, 0.41), uniform(0.4, 0.41)};
            for (int copy = 0; copy < 2 + group % 3; ++copy)
                positions.push_back(position);
        }
        break;
    case Layout::Rings:
        // A place with eight around it, a little further than the radius of
        // some zoom: the eight may cluster, their centre on the place.
        for (int ring = 0; ring < 3000; ++ring) {
            const MapPosition centre{uniform(0.05, 0.95), uniform(0.2, 0.8)};
            const double distance = 60.0 / 256 * std::ldexp(1.0, -int(uniform(4, 18))) * uniform(1, 3);
            positions.push_back(centre);
            for (int around = 0; around < 8; ++around) {
                const double angle = around * M_PI / 4 + uniform(-0.05, 0.05);
                positions.push_back({centre.x + distance * std::cos(angle), centre.y + distance * std::sin(angle)});
            }
        }
        break;
    }
    std::vector<ClusterItem> groups;
    for (std::size_t group = 0; group < positions.size(); ++group) {
        const MapPosition position{std::clamp(positions[group].x, 0.0, 1.0), std::clamp(positions[group].y, 0.0, 1.0)};
        // Every third group number left out, as groups off the map are.
        groups.push_back({position, 1, std::uint32_t(group + group / 2), 0});
    }
    return groups;
}

using ItemFields = std::tuple<double, double, std::uint32_t, int, std::vector<std::uint32_t>>;

// Each level's items by their lowest group, with their members at the closest zoom.
std::vector<std::map<std::uint32_t, ItemFields>> levelsOf(const std::vector<ClusterItem> &groups, ClusterPlan plan,
                                                          unsigned threads)
{
    std::vector<std::map<std::uint32_t, ItemFields>> levels;
    clusterEveryZoom(groups, {closestZoom, 60, threads, plan}, [&](ClusterLevel level) {
        std::map<std::uint32_t, ItemFields> items;
        for (std::size_t item = 0; item < level.items.size(); ++item) {
            const ClusterItem &one = level.items[item];
            std::vector<std::uint32_t> members;
            if (!level.memberEnds.empty()) {
                const std::uint32_t begin = item == 0 ? 0 : level.memberEnds[item - 1];
                members.assign(level.members.begin() + begin, level.members.begin() + level.memberEnds[item]);
            }
            const bool unique = items.emplace(one.firstGroup, ItemFields{one.position.x, one.position.y, one.count,
                                                                          int(one.partingZoom), members})
                                    .second;
            if (!unique)
                qFatal("two items of zoom %d hold group %u first", level.zoom, one.firstGroup);
        }
        levels.push_back(std::move(items));
    });
    return levels;
}

}

class TestClusterLevels : public QObject {
    Q_OBJECT

private slots:
    void passingIsolatedGroupsChangesNothing_data();
    void passingIsolatedGroupsChangesNothing();
    void fewGroupsKeepTheirItemsUpward_data();
    void fewGroupsKeepTheirItemsUpward();
};

void TestClusterLevels::passingIsolatedGroupsChangesNothing_data()
{
    QTest::addColumn<Layout>("layout");
    QTest::addColumn<unsigned>("threads");
    // Whether most groups pass some zoom, or none does.
    QTest::addColumn<bool>("manyPass");
    QTest::newRow("even spread") << Layout::EvenSpread << 1u << true;
    QTest::newRow("even spread, threads") << Layout::EvenSpread << 8u << true;
    QTest::newRow("cities and lone places, threads") << Layout::CitiesAndLonePlaces << 8u << true;
    QTest::newRow("repeated points") << Layout::RepeatedPoints << 4u << false;
    QTest::newRow("rings") << Layout::Rings << 4u << true;
}

void TestClusterLevels::passingIsolatedGroupsChangesNothing()
{
    QFETCH(Layout, layout);
    QFETCH(unsigned, threads);
    QFETCH(bool, manyPass);
    const std::vector<ClusterItem> groups = groupsOf(layout);

    // Groups pass some zooms untouched, or the comparison would prove little.
    const std::vector<std::uint8_t> isolated = isolatedZooms(groups, closestZoom, threads);
    const auto passing = std::count_if(isolated.begin(), isolated.end(), [](std::uint8_t zoom) { return zoom <= closestZoom; });
    if (manyPass)
        QVERIFY2(passing > qsizetype(groups.size() / 2), qPrintable(QString::number(passing)));
    else
        QCOMPARE(passing, 0);

    const auto passed = levelsOf(groups, ClusterPlan::PassIsolated, threads);
    const auto every = levelsOf(groups, ClusterPlan::EveryItem, threads);
    QCOMPARE(passed.size(), std::size_t(closestZoom + 1));
    QCOMPARE(every.size(), passed.size());
    std::size_t clustersSeen = 0;
    for (std::size_t level = 0; level < passed.size(); ++level) {
        QCOMPARE(passed[level].size(), every[level].size());
        QVERIFY2(passed[level] == every[level], qPrintable(QStringLiteral("zoom %1").arg(closestZoom - int(level))));
        for (const auto &[first, fields] : passed[level])
            clustersSeen += std::get<2>(fields) > 1;
    }
    QVERIFY(clustersSeen > 0);
}

void TestClusterLevels::fewGroupsKeepTheirItemsUpward_data()
{
    QTest::addColumn<std::vector<MapPosition>>("positions");
    QTest::newRow("no group") << std::vector<MapPosition>{};
    QTest::newRow("one group") << std::vector<MapPosition>{{0.3, 0.6}};
    QTest::newRow("two at one point") << std::vector<MapPosition>{{0.7, 0.4}, {0.7, 0.4}};
    QTest::newRow("two far apart") << std::vector<MapPosition>{{0.1, 0.5}, {0.9, 0.5}};
    QTest::newRow("three near") << std::vector<MapPosition>{{0.5, 0.5}, {0.5 + 1e-6, 0.5}, {0.5, 0.5 + 3e-6}};
}

// A level holds one item or none at most zooms of a small site: each must
// be the level below's item as it was, every item of the level below taken
// into one of the level's, and the counts must add up at every zoom.
void TestClusterLevels::fewGroupsKeepTheirItemsUpward()
{
    QFETCH(std::vector<MapPosition>, positions);
    std::vector<ClusterItem> groups;
    for (std::size_t group = 0; group < positions.size(); ++group)
        groups.push_back({positions[group], 1, std::uint32_t(2 * group), std::uint8_t(closestZoom + 1)});
    std::vector<ClusterItem> below = groups;
    int zoom = closestZoom;
    clusterEveryZoom(groups, {closestZoom, 60, 1, ClusterPlan::EveryItem}, [&](ClusterLevel level) {
        QCOMPARE(level.zoom, zoom);
        QCOMPARE(level.takenInto.size(), below.size());
        std::vector<std::uint32_t> counts(level.items.size());
        for (std::size_t item = 0; item < below.size(); ++item) {
            QVERIFY(level.takenInto[item] < level.items.size());
            counts[level.takenInto[item]] += below[item].count;
        }
        for (std::size_t item = 0; item < level.items.size(); ++item)
            QCOMPARE(level.items[item].count, counts[item]);
        if (below.size() == 1) {
            QCOMPARE(level.items.size(), std::size_t(1));
            const ClusterItem &kept = level.items.front();
            QCOMPARE(kept.position.x, below.front().position.x);
            QCOMPARE(kept.position.y, below.front().position.y);
            QCOMPARE(kept.count, below.front().count);
            QCOMPARE(kept.firstGroup, below.front().firstGroup);
            QCOMPARE(kept.partingZoom, below.front().partingZoom);
        }
        if (zoom == closestZoom) {
            QCOMPARE(level.memberEnds.size(), level.items.size());
            QCOMPARE(level.members.size(), groups.size());
            for (std::size_t item = 0; item < level.items.size(); ++item) {
                const std::uint32_t begin = item == 0 ? 0 : level.memberEnds[item - 1];
                QCOMPARE(level.members[begin], level.items[item].firstGroup);
                QCOMPARE(level.memberEnds[item] - begin, level.items[item].count);
            }
        }
        below.assign(level.items.begin(), level.items.end());
        --zoom;
    });
    QCOMPARE(zoom, -1);
    QCOMPARE(levelsOf(groups, ClusterPlan::PassIsolated, 1), levelsOf(groups, ClusterPlan::EveryItem, 1));
}

QTEST_APPLESS_MAIN(TestClusterLevels)
#include "tst_cluster_levels.moc"
