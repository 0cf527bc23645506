// The trend windows' own helpers: the range of dates and the multi-trend's
// collection of readings.

#include "ui/trend/mg_collection.h"
#include "ui/trend/range_dt.h"

#include <gtest/gtest.h>

namespace tals {
namespace {

const TDateTime kDay = EncodeDate(2026, 12, 8);

TEST(RangeDT, EmptyDatesAndTimesTakeYesterdayTodayAndOneSecond)
{
    const TDateTime now = kDay + 14.5 / 24;
    TRangeDT range([now] { return now; });
    EXPECT_DOUBLE_EQ(range.Start(), now - 1);
    EXPECT_DOUBLE_EQ(range.Stop(), now);

    const TDateTime second = 1.0 / SecondsPerDay;
    range.SetStart(0);
    EXPECT_NEAR(range.Start(), kDay - 1 + second, 1e-9);
    range.SetStop(0);
    EXPECT_NEAR(range.Stop(), kDay + second, 1e-9);

    // A date without time of day gets 00:00:01; a full value is kept.
    range.SetStart(kDay - 3);
    EXPECT_NEAR(range.Start(), kDay - 3 + second, 1e-9);
    range.SetStop(kDay + 0.25);
    EXPECT_NEAR(range.Stop(), kDay + 0.25, 1e-9);

    // A reversed pair leaves the range as it was.
    range.SetRange(kDay + 1, kDay);
    EXPECT_NEAR(range.Start(), kDay - 3 + second, 1e-9);
    range.SetRange(kDay - 2 + 0.5, kDay - 1 + 0.5);
    EXPECT_NEAR(range.Start(), kDay - 2 + 0.5, 1e-9);
    EXPECT_NEAR(range.Stop(), kDay - 1 + 0.5, 1e-9);
}

TEST(MGCollection, ItemsFollowTheirSourcesWithTagsAndDetachWhenFreed)
{
    TIODouble level, distance;
    level.Description().Title = QStringLiteral("Уровень");
    level.Description().SetRange(0, 20000);
    TMGCollection items;
    items.Add(QStringLiteral("LevelBusy"), 0xFF0000, level);
    items.Add(QStringLiteral("Distance"), 0x0000FF, distance);
    ASSERT_EQ(items.Count(), 2);
    EXPECT_EQ(items.Item(1).Holder().Tag, 1);
    EXPECT_EQ(items.Item(0).Holder().Description().Title, QStringLiteral("Уровень"));
    EXPECT_EQ(items.Item(0).Holder().Description().Max(), 20000);
    EXPECT_TRUE(items.Item(0).Visible);

    int set = 0;
    items.Item(0).Holder().OnOutputSet = [&set](TIOData *) { ++set; };
    level.SetValue(TVariant(1234.5), kDay);
    EXPECT_EQ(set, 1);
    EXPECT_DOUBLE_EQ(items.Item(0).Holder().Output().ToDouble(), 1234.5);
    EXPECT_DOUBLE_EQ(items.Item(0).Holder().TimeStamp(), kDay);

    items.Clear();
    EXPECT_TRUE(level.Followers().empty());
    level.SetValue(TVariant(1.0)); // no follower left to reach
}

} // namespace
} // namespace tals
