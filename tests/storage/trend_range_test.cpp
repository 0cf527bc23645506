/*
 * Tests the reader that splits a time range into per-day archive queries, and the CSV export of
 * trend series. In the first test RecordingQuery plays the archive, logging each day query and
 * answering from its rows, and ReadAll drains a reader until it reports done. The second test
 * drives the same reader over a real archive in a scratch folder. The CSV tests check row merging,
 * encoding and number text, both in memory and on disk.
 */
#include "storage/archive.h"
#include "storage/archive_range.h"
#include "storage/trend_csv.h"

#include "tests/common/test_support.h"

#include <QFile>
#include <QStringList>

#include <gtest/gtest.h>

#include <mutex>

namespace tals {
namespace {

// A query that records its calls and answers from a fixed set of rows.
struct RecordingQuery
{
    // One invocation of the query, with the arguments exactly as the reader passed them.
    struct Call
    {
        QString name;
        TDateTime day, from, to;
    };
    // Filled in call order; the first test indexes it by day.
    std::vector<Call> calls;
    // Rows the query answers from; empty in the first test, so every answer there is empty.
    std::vector<TArchiveRow> rows;
    // Guards calls so that concurrent invocations of the returned function append one at a time.
    std::mutex lock;

    // The returned function captures this object, so the object must outlive every reader built
    // with it.
    TArchiveDayQuery Function()
    {
        return [this](const QString &name, TDateTime day, TDateTime from, TDateTime to) {
            std::lock_guard guard(lock);
            calls.push_back({name, day, from, to});
            // Keeps only rows on the asked calendar day and inside from..to inclusive, so a range
            // across midnight is split by day and not by its bounds.
            std::vector<TArchiveRow> result;
            for (const TArchiveRow &r : rows)
                if (DateOf(r.DT) == DateOf(day) && r.DT >= from && r.DT <= to)
                    result.push_back(r);
            return result;
        };
    }
};

// Polls until the reader is done; a WaitTake that times out after 50 just loops again, and each
// taken day is moved into the result in the order taken.
std::vector<TArchiveRangeReader::TDay> ReadAll(TArchiveRangeReader &reader)
{
    std::vector<TArchiveRangeReader::TDay> days;
    TArchiveRangeReader::TDay day;
    while (!reader.Done()) {
        if (reader.WaitTake(day, 50))
            days.push_back(std::move(day));
    }
    return days;
}

// A fixed midnight; the times below are fractions of a day added to it.
const TDateTime kDay = EncodeDate(2026, 12, 8);

TEST(ArchiveRange, OneQueryPerCalendarDayWithTheRangeBounds)
{
    struct Case
    {
        const char *what;
        TDateTime start, stop;
        int days;
    };
    // Worked counts: 23:00 to 01:00 touches two calendar days, 12:00 to 02:24 two days later
    // touches three, and a stop before the start yields no query at all.
    const Case cases[] = {
        {"23:00 to 01:00 of the next day", kDay + 23.0 / 24, kDay + 1 + 1.0 / 24, 2},
        {"inside one day", kDay + 1.0 / 24, kDay + 5.0 / 24, 1},
        {"three calendar days", kDay + 0.5, kDay + 2.1, 3},
        {"reversed", kDay + 2, kDay, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        RecordingQuery query;
        TArchiveRangeReader reader(query.Function());
        reader.Start({QStringLiteral("LevelBusy")}, c.start, c.stop);
        const auto days = ReadAll(reader);
        // Every day gets exactly one query and one delivered item.
        ASSERT_EQ(int(query.calls.size()), c.days);
        ASSERT_EQ(int(days.size()), c.days);
        for (int e = 0; e < c.days; ++e) {
            EXPECT_EQ(DateOf(query.calls[e].day), DateOf(c.start) + e);
            // The bounds are passed unclipped: each day's query gets the whole range, and only the
            // day argument picks the calendar date.
            EXPECT_EQ(query.calls[e].from, c.start);
            EXPECT_EQ(query.calls[e].to, c.stop);
            // index counts the days of the item from 0, and count is the total for the range.
            EXPECT_EQ(days[e].index, e);
            EXPECT_EQ(days[e].count, c.days);
        }
    }
}

TEST(ArchiveRange, ItemsComeInTurnAndTheRealArchiveGivesTheRowsOfTheRange)
{
    test::ScratchDir dir;
    // A real archive in an empty scratch folder, so only the rows appended here exist.
    TArchive archive(dir.path());
    // 22:00 .. 02:00 across midnight, one row every 30 minutes, for two names.
    for (int i = 0; i <= 8; ++i) {
        // i / 48.0 is half an hour in days: i = 0..8 covers 22:00 to 02:00, and LevelFree gets
        // only the even steps.
        const TDateTime t = kDay + 22.0 / 24 + i / 48.0;
        ASSERT_TRUE(archive.Append(QStringLiteral("Distance"), 1000 + i, t));
        if (i % 2 == 0) {
            ASSERT_TRUE(archive.Append(QStringLiteral("LevelFree"), 500 + i, t));
        }
    }
    // ArchiveDayQuery adapts the archive to the per-day query the reader takes.
    TArchiveRangeReader reader(ArchiveDayQuery(archive));
    // 22:45 .. 01:15 of the next day.
    const TDateTime start = kDay + 22.75 / 24, stop = kDay + 1 + 1.25 / 24;
    reader.Start(
        {QStringLiteral("Distance"), QStringLiteral("LevelFree"), QStringLiteral("Missing")}, start,
        stop);
    const auto days = ReadAll(reader);
    // Three names over two calendar days give six items, the missing name included.
    ASSERT_EQ(days.size(), 6u);
    std::vector<double> distance, free;
    for (const auto &d : days) {
        // The 1e-9 slack absorbs rounding of the day fractions; items 1 and 2 both feed free,
        // which holds only because item 2 has no rows.
        for (const TArchiveRow &r : d.rows) {
            EXPECT_GE(r.DT, start - 1e-9);
            EXPECT_LE(r.DT, stop + 1e-9);
            (d.item == 0 ? distance : free).push_back(r.V);
        }
        if (d.item == 2) {
            EXPECT_TRUE(d.rows.empty());
        }
    }
    // 22:45..01:15 takes steps 2..6, that is 23:00 to 01:00, so Distance 1002..1006 and LevelFree
    // only the even ones 502, 504, 506.
    EXPECT_EQ(distance, (std::vector<double>{1002, 1003, 1004, 1005, 1006}));
    EXPECT_EQ(free, (std::vector<double>{502, 504, 506}));
    // Items come in turn: both days of one name before the next name.
    EXPECT_EQ(days[0].item, 0);
    EXPECT_EQ(days[2].item, 1);
    EXPECT_EQ(days[4].item, 2);
}

TEST(TrendCsv, RowsAlignedOnTimeWithEmptyCellsUtf8WithBom)
{
    const TDateTime t0 = kDay + 10.0 / 24;
    // One second as a day fraction.
    const TDateTime s = 1.0 / SecondsPerDay;
    std::vector<TCsvSeries> series(2);
    series[0].title = QStringLiteral("Уровень, мм");
    series[0].rows = {{t0, 2500.5}, {t0 + s, 2501}, {t0 + 3 * s, -0.25}};
    series[1].title = QStringLiteral("Расстояние");
    // 0.5 / MSecsPerDay * 250 is 125 ms, so this row falls at 10:00:02.125, a time only the second
    // series has.
    series[1].rows = {{t0 + s, 100}, {t0 + 2 * s + 0.5 / MSecsPerDay * 250, 7e-5}};

    // Rows of all series are merged on time in ascending order, with an empty cell where a series
    // has no value at that time.
    const QByteArray bytes = TrendCsv(series);
    ASSERT_TRUE(bytes.startsWith("\xEF\xBB\xBF"));
    // Drops the three-byte UTF-8 BOM; every line ends in CRLF, so splitting leaves a final empty
    // string.
    const QStringList lines = QString::fromUtf8(bytes.mid(3)).split(QStringLiteral("\r\n"));
    // The header starts with the time column, and a title that contains the separator is quoted.
    const QStringList expected = {
        QStringLiteral("Время,\"Уровень, мм\",Расстояние"),
        QStringLiteral("2026-12-08T10:00:00,2500.5,"),
        QStringLiteral("2026-12-08T10:00:01,2501,100"),
        QStringLiteral("2026-12-08T10:00:02.125,,7e-05"),
        QStringLiteral("2026-12-08T10:00:03,-0.25,"),
        QString(),
    };
    EXPECT_EQ(lines, expected);

    test::ScratchDir dir;
    const QString path = dir.file(QStringLiteral("trend.csv"));
    // The file must hold the very bytes TrendCsv returns.
    ASSERT_TRUE(WriteTrendCsv(path, series));
    EXPECT_EQ(test::readAll(path), bytes);
    // A folder that does not exist makes the write return false.
    EXPECT_FALSE(WriteTrendCsv(dir.file(QStringLiteral("no/such/folder/x.csv")), series));
}

// A reading archived as a single is written as that single, not with the
// digits its widening to a double adds; other values in their shortest form
// that reads back exactly, in both CSV formats.
TEST(TrendCsv, NumbersInTheirShortestExactForm)
{
    struct Case
    {
        double value;
        const char *iso;
        const char *russian;
    };
    // Floats widened to double print with the float's digits, true doubles with their own shortest
    // digits, and large values in exponent form.
    const Case cases[] = {
        {double(23543.623f), "23543.623", "23543,623"},
        {double(24999.906f), "24999.906", "24999,906"},
        {double(0.1f), "0.1", "0,1"},
        {0.1, "0.1", "0,1"}, // a double that is no single keeps its own digits
        {30000, "30000", "30000"},
        {-12.5, "-12.5", "-12,5"},
        {1.0 / 3, "0.3333333333333333", "0,3333333333333333"},
        {1e20, "1e+20", "1e+20"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.iso);
        // The bare number text matches the Iso form.
        EXPECT_EQ(ShortestNumberText(c.value), QLatin1String(c.iso));
        std::vector<TCsvSeries> series(1);
        series[0].title = QStringLiteral("Расстояние");
        series[0].rows = {{kDay, c.value}};
        // Iso uses '.' for decimals and ',' between cells; Russian uses ',' for decimals and ';'
        // between cells.
        for (const auto &[format, text] :
             {std::pair{TCsvFormat::Iso, c.iso}, std::pair{TCsvFormat::Russian, c.russian}}) {
            const QStringList lines =
                QString::fromUtf8(TrendCsv(series, format).mid(3)).split(QStringLiteral("\r\n"));
            ASSERT_GE(lines.size(), 2);
            // section from index 1 takes everything after the first separator, that is the value
            // cell after the time.
            EXPECT_EQ(lines[1].section(
                          format == TCsvFormat::Iso ? QLatin1Char(',') : QLatin1Char(';'), 1),
                      QLatin1String(text));
        }
    }
}

} // namespace
} // namespace tals
