/*
 * Runs the command-line tool's archive command against an archive the fixture writes with
 * TArchive, and checks its text, CSV and JSON output against the rows themselves or TArchive's own
 * query. The fixture's constructor writes two days of Distance readings and closes the archive
 * before any test runs the tool. The tests cover raw rows of a range, hourly statistics, refused
 * arguments, damaged day tables and finding the archive through bde.ini or --archive.
 */
#include "storage/archive.h"
#include "storage/archive_table.h"
#include "tests/cli/cli_fixture.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <cmath>
#include <functional>

namespace tals::test {
namespace {

const TDateTime kDay = EncodeDate(2026, 11, 2);

// Two days of readings every 30 s in the archive under DATA of the start
// directory, as the program would have written them.
class CliArchiveTest : public CliFixture
{
protected:
    CliArchiveTest() : archive(dir.file(QStringLiteral("DATA")))
    {
        // One row every 30 s for 172800 s gives 5760 rows, 2880 per day and 120 per hour; the
        // values vary, so min, max and mean differ from hour to hour.
        for (int s = 0; s < 2 * 86400; s += 30)
            rows.push_back({kDay + s / SecondsPerDay, 500 + std::fmod(s * 0.37, 97.0)});
        for (const TArchiveRow &r : rows)
            archive.ArchiveAppendTable(QStringLiteral("Distance"), QString(), r.DT, r.V);
        // Closed before any test runs the tool on the same files.
        archive.Close();
    }

    TArchive archive;
    std::vector<TArchiveRow> rows;
};

TEST_F(CliArchiveTest, RawRowsOfARangeAreTheArchivesRows)
{
    // The lower-case name has to find the Distance table for status 0. From 23:00 to 01:00 at 30 s
    // steps, both ends included, there are 241 rows.
    const TCliResult r = Run({"archive", "--name", "distance", "--from", "2026-11-02 23:00:00",
                              "--to", "2026-11-03 01:00:00"});
    ASSERT_EQ(r.Status, 0) << r;
    const QStringList lines = r.Out.split('\n', Qt::SkipEmptyParts);
    ASSERT_FALSE(lines.isEmpty());
    EXPECT_EQ(lines[0], QStringLiteral("time,value"));
    std::vector<TArchiveRow> expected;
    // The expected rows come from ArchiveQuery over each of the two days with the same bounds.
    for (const TDateTime day : {kDay, kDay + 1})
        for (const TArchiveRow &row : archive.ArchiveQuery(QStringLiteral("Distance"), day,
                                                           kDay + 23.0 / 24, kDay + 1 + 1.0 / 24))
            expected.push_back(row);
    ASSERT_EQ(lines.size(), qsizetype(expected.size()) + 1);
    for (std::size_t i = 0; i < expected.size(); ++i) {
        const QStringList fields = lines[qsizetype(i) + 1].split(',');
        ASSERT_EQ(fields.size(), 2);
        // Values are compared exactly, so the printed text has to read back as the same double.
        EXPECT_EQ(fields[1].toDouble(), expected[i].V) << i;
    }
    // Both range ends are inclusive: the first and last rows fall exactly on them.
    EXPECT_EQ(lines[1].left(19), QStringLiteral("2026-11-02 23:00:00"));
    EXPECT_EQ(lines.last().left(19), QStringLiteral("2026-11-03 01:00:00"));
}

TEST_F(CliArchiveTest, StepsGiveMinimumMaximumMeanAndCountOfEachStep)
{
    const TCliResult r = Run({"archive", "--name", "Distance", "--from", "2026-11-02 00:00:00",
                              "--to", "2026-11-03 23:59:59", "--step", "3600", "--json"});
    ASSERT_EQ(r.Status, 0) << r;
    const QStringList lines = r.Out.split('\n', Qt::SkipEmptyParts);
    // A step of 3600 s over two days gives 48 JSON lines, one per hour.
    ASSERT_EQ(lines.size(), 48);
    qint64 total = 0;
    for (int h = 0; h < 48; ++h) {
        const QJsonObject o = QJsonDocument::fromJson(lines[h].toUtf8()).object();
        // The readings of that hour, from the rows themselves.
        double min = 1e300, max = -1e300, sum = 0;
        int count = 0;
        for (const TArchiveRow &row : rows)
            if (row.DT >= kDay + h / 24.0 - 1e-9 && row.DT < kDay + (h + 1) / 24.0 - 1e-9) {
                min = std::min(min, row.V);
                max = std::max(max, row.V);
                sum += row.V;
                ++count;
            }
        SCOPED_TRACE(h);
        EXPECT_EQ(o.value("count").toInt(), count);
        EXPECT_EQ(o.value("min").toDouble(), min);
        EXPECT_EQ(o.value("max").toDouble(), max);
        EXPECT_NEAR(o.value("mean").toDouble(), sum / count, 1e-9);
        total += o.value("count").toInt();
    }
    // The counts add up to every fixture row, so no row is lost or counted twice between steps.
    EXPECT_EQ(total, qint64(rows.size()));
    // The second step is stamped 01:00:00, the start of its hour.
    EXPECT_EQ(QJsonDocument::fromJson(lines[1].toUtf8()).object().value("time").toString(),
              QStringLiteral("2026-11-02 01:00:00"));
}

TEST_F(CliArchiveTest, BadNameOrRangeEndsWithStatusTwoAndAnEmptyRangeWithNoRows)
{
    struct Case
    {
        const char *what;
        QStringList arguments;
        int status;
    };
    // Each case is refused with status 2, nothing on standard output and a message on standard
    // error.
    const Case cases[] = {
        {"not archived",
         {"--name", "Hmax", "--from", "2026-11-02 00:00:00", "--to", "2026-11-02 01:00:00"},
         2},
        {"reversed",
         {"--name", "Distance", "--from", "2026-11-03 00:00:00", "--to", "2026-11-02 01:00:00"},
         2},
        {"not a date", {"--name", "Distance", "--from", "вчера", "--to", "2026-11-02 01:00:00"}, 2},
        {"no range", {"--name", "Distance"}, 2},
        {"csv and json",
         {"--name", "Distance", "--from", "2026-11-02 00:00:00", "--to", "2026-11-02 01:00:00",
          "--csv", "--json"},
         2},
        {"step 0",
         {"--name", "Distance", "--from", "2026-11-02 00:00:00", "--to", "2026-11-02 01:00:00",
          "--step", "0"},
         2},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const TCliResult r = Run(QStringList{"archive"} + c.arguments);
        EXPECT_EQ(r.Status, c.status) << r;
        EXPECT_TRUE(r.Out.isEmpty()) << r;
        EXPECT_FALSE(r.Err.isEmpty());
    }

    // Unlike Hmax, LevelFree is accepted as a name though the fixture wrote none of its rows, so
    // the run prints only the CSV header with status 0.
    const TCliResult empty = Run({"archive", "--name", "LevelFree", "--from", "2026-11-02 00:00:00",
                                  "--to", "2026-11-02 01:00:00", "--csv"});
    EXPECT_EQ(empty.Status, 0) << empty;
    EXPECT_EQ(empty.Out, QStringLiteral("time,value\n"));
}

// A day whose table cannot be read is named with the reason and the run ends
// with status 1; the other days are printed as ever. A missing day is empty.
TEST_F(CliArchiveTest, ADamagedDayIsNamedAndTheOthersArePrinted)
{
    const QString table = archive.TablePath(QStringLiteral("Distance"), kDay + 1);
    const QByteArray whole = readAll(table);
    // More than 4096 bytes, so halving the file cuts inside its data rather than emptying it.
    ASSERT_GT(whole.size(), 4096);
    struct Case
    {
        const char *what;
        std::function<void()> damage;
        QString reason;
    } cases[] = {
        {"half truncated", [&] { writeAll(table, whole.left(whole.size() / 2)); },
         QStringLiteral("файл таблицы повреждён")},
        {"garbage", [&] { writeAll(table, QByteArray(5000, '\x5A')); },
         QStringLiteral("файл не является таблицей архива")},
        {"another schema",
         [&] {
             QFile::remove(table);
             ASSERT_TRUE(TArchiveTable::Open(table, QStringLiteral("Other"), true));
         },
         QStringLiteral("в файле нет таблицы Distance со столбцами V и DT")},
        {"a folder in its place",
         [&] {
             QFile::remove(table);
             ASSERT_TRUE(QDir().mkpath(table));
         },
         QStringLiteral("на месте таблицы архива папка")},
    };
    // From 23:59:00 the first day gives its 23:59:00 and 23:59:30 rows; the range ends at
    // 04.11.2026 00:00:00, a day the fixture never wrote.
    const QStringList range = {"archive",
                               "--name",
                               "Distance",
                               "--from",
                               "2026-11-02 23:59:00",
                               "--to",
                               "2026-11-04 00:00:00"};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Removes what the previous case left, folder or file, so each damage starts with no
        // table.
        QDir(table).removeRecursively();
        QFile::remove(table);
        c.damage();
        const TCliResult r = Run(range);
        EXPECT_EQ(r.Status, 1) << r;
        // Only the damaged day is named on standard error, with the case's reason.
        EXPECT_EQ(r.Err, QStringLiteral("tals35xi-cli: День 03.11.2026 повреждён (Distance): ") +
                             c.reason + QLatin1Char('\n'))
            << r;
        // The minute before midnight of the day before is still printed.
        EXPECT_EQ(r.Out.count('\n'), 1 + 2) << r;
    }
    // Gone altogether, the day is an empty one.
    QDir(table).removeRecursively();
    const TCliResult r = Run(range);
    EXPECT_EQ(r.Status, 0) << r;
    EXPECT_TRUE(r.Err.isEmpty()) << r;
}

TEST_F(CliArchiveTest, TheArchiveIsFoundThroughBdeIniOrTheOption)
{
    // The archive moved: bde.ini names it, --archive overrides it.
    ASSERT_TRUE(QDir().rename(dir.file(QStringLiteral("DATA")), dir.file(QStringLiteral("moved"))));
    const QStringList range = {"archive",
                               "--name",
                               "Distance",
                               "--from",
                               "2026-11-02 00:00:00",
                               "--to",
                               "2026-11-02 00:10:00"};
    EXPECT_EQ(Run(range).Out.count('\n'), 1) << "only the header: nothing under DATA";
    writeAll(dir.file(QStringLiteral("INI/bde.ini")),
             "[BDE]\r\ndbAlias=Vardex\r\ndbPath=" + QFile::encodeName(dir.file("moved")) + "\r\n");
    // The 22 lines are the header and the 21 rows from 00:00:00 to 00:10:00 at 30 s.
    EXPECT_EQ(Run(range).Out.count('\n'), 22);
    // A bde.ini naming a path that does not exist is overridden by --archive on the command line.
    writeAll(dir.file(QStringLiteral("INI/bde.ini")), "[BDE]\r\ndbPath=/nowhere\r\n");
    EXPECT_EQ(Run(range + QStringList{"--archive", dir.file("moved")}).Out.count('\n'), 22);
}

} // namespace
} // namespace tals::test
