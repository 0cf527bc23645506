// A process that appends to the archive is killed with SIGKILL; every table
// must stay intact and hold every append that was reported as stored.
//
// The child is this test program itself, run with a filter that selects the
// child case and the archive root in TALS_ARCHIVE_CRASH_ROOT. It writes one
// line "<name> <value>" to standard output after each successful append.

#include "storage/archive.h"
#include "storage/recovery_log.h"

#include "platform/date_time.h"
#include "tests/common/test_support.h"

#include <QCoreApplication>
#include <QDataStream>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <mutex>
#include <set>
#include <thread>

#include <unistd.h>

namespace tals {
namespace {

const char *const RootVariable = "TALS_ARCHIVE_CRASH_ROOT";
const char *const Names[] = {"Distance", "LevelBusy", "TmpOfSensor"};
constexpr int RowsPerDay = 1200;

TDateTime BaseDay()
{
    return EncodeDate(2026, 12, 8);
}

// Value v of thread t lies on day v / RowsPerDay, so the run crosses midnight often.
TDateTime RecordTime(int v)
{
    return BaseDay() + v / RowsPerDay + (v % RowsPerDay + 1) / SecondsPerDay;
}

void Report(std::mutex &lock, const char *name, int value)
{
    const QByteArray line = QByteArray(name) + ' ' + QByteArray::number(value) + '\n';
    std::lock_guard guard(lock);
    // One write per line, unbuffered: what the parent reads was stored.
    [[maybe_unused]] const ssize_t n = ::write(STDOUT_FILENO, line.constData(), line.size());
}

TEST(ArchiveCrashChild, AppendsUntilKilled)
{
    const QByteArray root = qgetenv(RootVariable);
    if (root.isEmpty())
        GTEST_SKIP() << "runs only as the child of ArchiveCrash";
    TArchive archive(QString::fromLocal8Bit(root));
    std::mutex lock;
    // Two threads, as polling and an operator command would append.
    auto appender = [&](int thread) {
        for (int v = thread;; v += 2) {
            const char *name = Names[v % 3];
            if (archive.Append(name, v, RecordTime(v)))
                Report(lock, name, v);
        }
    };
    std::thread second(appender, 1);
    appender(0);
    second.join();
}

QString IntegrityCheck(sqlite3 *db)
{
    sqlite3_stmt *stmt = nullptr;
    QString result = QStringLiteral("cannot run");
    if (sqlite3_prepare_v2(db, "PRAGMA integrity_check", -1, &stmt, nullptr) == SQLITE_OK &&
        sqlite3_step(stmt) == SQLITE_ROW)
        result = QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(stmt, 0)));
    sqlite3_finalize(stmt);
    return result;
}

TEST(ArchiveCrash, KilledWriterLeavesIntactTablesWithEveryReportedRow)
{
    test::ScratchDir root;
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(RootVariable, root.path());
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::SeparateChannels);
    child.setStandardErrorFile(QProcess::nullDevice());
    child.start(QCoreApplication::applicationFilePath(),
                {"--gtest_filter=ArchiveCrashChild.AppendsUntilKilled"});
    ASSERT_TRUE(child.waitForStarted(10000));

    // Let it cross a few day boundaries, then kill it in the middle of its work.
    QByteArray output;
    const int wanted = 4 * RowsPerDay + 333;
    while (output.count('\n') < wanted && child.state() == QProcess::Running) {
        child.waitForReadyRead(1000);
        output += child.readAllStandardOutput();
    }
    ASSERT_EQ(child.state(), QProcess::Running) << "the child ended by itself";
    child.kill(); // SIGKILL
    ASSERT_TRUE(child.waitForFinished(10000));
    output += child.readAllStandardOutput();
    EXPECT_EQ(child.exitStatus(), QProcess::CrashExit);

    // What the child reported, by table file.
    std::map<QString, std::set<int>> reported;
    const QList<QByteArray> lines = output.split('\n');
    for (int i = 0; i + 1 < lines.size(); ++i) { // the last piece may be cut short
        // Lines of the test framework itself are skipped.
        const QList<QByteArray> parts = lines[i].split(' ');
        if (parts.size() != 2 || !std::count(std::begin(Names), std::end(Names), parts[0]))
            continue;
        const int v = parts[1].toInt();
        const QString file = TArchive(root.path()).DayFolder(RecordTime(v)) + '/' +
                             QString::fromLatin1(parts[0]) + ".db";
        reported[file].insert(v);
    }
    ASSERT_GE(reported.size(), 12u);

    // Every table file, reported or not, is intact.
    int files = 0;
    QDirIterator it(root.path(), {"*.db"}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        ++files;
        sqlite3 *db = nullptr;
        ASSERT_EQ(sqlite3_open_v2(QFile::encodeName(path).constData(), &db, SQLITE_OPEN_READWRITE,
                                  nullptr),
                  SQLITE_OK);
        EXPECT_EQ(IntegrityCheck(db), "ok") << path.toStdString();

        std::set<int> stored;
        sqlite3_stmt *stmt = nullptr;
        const QByteArray sql = "SELECT V FROM \"" + QFileInfo(path).baseName().toUtf8() + "\"";
        ASSERT_EQ(sqlite3_prepare_v2(db, sql.constData(), -1, &stmt, nullptr), SQLITE_OK);
        while (sqlite3_step(stmt) == SQLITE_ROW)
            stored.insert(sqlite3_column_int(stmt, 0));
        sqlite3_finalize(stmt);
        sqlite3_close(db);

        int missing = 0;
        for (int v : reported[path])
            missing += stored.count(v) ? 0 : 1;
        EXPECT_EQ(missing, 0) << path.toStdString() << ": " << missing << " of "
                              << reported[path].size() << " reported rows are missing";
        reported.erase(path);
    }
    EXPECT_GE(files, 12);
    EXPECT_TRUE(reported.empty()) << "reported appends to a table that does not exist";
}

// The batched writer: rows held in memory and in the recovery log, committed
// every 250 appends, as the station does once a minute.
const char *const LogVariable = "TALS_ARCHIVE_CRASH_LOG";

TEST(ArchiveCrashChild, HoldsRowsUntilKilled)
{
    const QByteArray root = qgetenv(RootVariable);
    const QByteArray log = qgetenv(LogVariable);
    if (root.isEmpty() || log.isEmpty())
        GTEST_SKIP() << "runs only as the child of ArchiveCrash";
    TArchive archive(QString::fromLocal8Bit(root));
    archive.HoldRows(QString::fromLocal8Bit(log));
    std::mutex lock;
    for (int v = 0;; ++v) {
        const char *name = Names[v % 3];
        if (archive.Append(name, v, RecordTime(v)))
            Report(lock, name, v);
        if (v % 250 == 249)
            archive.Flush();
    }
}

// The rows of every table file under root: file -> value -> how many rows hold it.
std::map<QString, std::map<int, int>> StoredRows(const QString &root)
{
    std::map<QString, std::map<int, int>> rows;
    QDirIterator it(root, {"*.db"}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        sqlite3 *db = nullptr;
        sqlite3_open_v2(QFile::encodeName(path).constData(), &db, SQLITE_OPEN_READWRITE, nullptr);
        EXPECT_EQ(IntegrityCheck(db), "ok") << path.toStdString();
        sqlite3_stmt *stmt = nullptr;
        const QByteArray sql = "SELECT V FROM \"" + QFileInfo(path).baseName().toUtf8() + "\"";
        sqlite3_prepare_v2(db, sql.constData(), -1, &stmt, nullptr);
        std::map<int, int> &file = rows[path];
        while (sqlite3_step(stmt) == SQLITE_ROW)
            ++file[sqlite3_column_int(stmt, 0)];
        sqlite3_finalize(stmt);
        sqlite3_close(db);
    }
    return rows;
}

// The values of every text file under root: file -> value -> how many lines hold it.
std::map<QString, std::map<int, int>> StoredLines(const QString &root)
{
    std::map<QString, std::map<int, int>> lines;
    QDirIterator it(root, {"*.txt"}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
        std::map<int, int> &values = lines[path];
        for (const QByteArray &line : file.readAll().split('\n')) {
            if (line.isEmpty())
                continue;
            EXPECT_TRUE(line.endsWith('\r')) << path.toStdString() << ": " << line.data();
            ++values[int(std::lround(line.mid(line.lastIndexOf(' ') + 1).trimmed().toDouble()))];
        }
    }
    return lines;
}

QString TextPathOf(const QString &tablePath)
{
    return tablePath.left(tablePath.size() - 3) + QStringLiteral(".txt");
}

TEST(ArchiveCrash, KilledBatchedWriterLosesNoReportedRowOnceItsLogIsReplayed)
{
    test::ScratchDir root;
    const QString log = root.file("held/rows.log");
    QProcessEnvironment env;
    env.insert(RootVariable, root.path());
    env.insert(LogVariable, log);
    // SIGKILL: the rows held since the last commit are only in the log.
    const QByteArray output = test::KillChildAfterLines(
        QStringLiteral("ArchiveCrashChild.HoldsRowsUntilKilled"), env, 3 * RowsPerDay + 111);
    ASSERT_FALSE(output.isEmpty());

    std::map<QString, std::set<int>> reported;
    const QList<QByteArray> lines = output.split('\n');
    for (int i = 0; i + 1 < lines.size(); ++i) {
        const QList<QByteArray> parts = lines[i].split(' ');
        if (parts.size() != 2 || !std::count(std::begin(Names), std::end(Names), parts[0]))
            continue;
        const int v = parts[1].toInt();
        reported[TArchive(root.path()).DayFolder(RecordTime(v)) + '/' +
                 QString::fromLatin1(parts[0]) + ".db"]
            .insert(v);
    }
    ASSERT_GE(reported.size(), 9u);

    // The next writer replays the log before anything else; twice, as a
    // restart killed again before its first commit would.
    for (int start = 0; start < 2; ++start) {
        TArchive archive(root.path());
        archive.HoldRows(log);
        EXPECT_EQ(archive.HeldRows(), 0);
    }
    const std::map<QString, std::map<int, int>> stored = StoredRows(root.path());
    for (const auto &[file, values] : reported) {
        const auto it = stored.find(file);
        ASSERT_NE(it, stored.end()) << file.toStdString();
        int missing = 0;
        for (int v : values)
            missing += it->second.count(v) ? 0 : 1;
        EXPECT_EQ(missing, 0) << file.toStdString() << ": " << missing << " of " << values.size()
                              << " reported rows are missing";
    }
    for (const auto &[file, values] : stored)
        for (const auto &[v, rows] : values)
            EXPECT_EQ(rows, 1) << file.toStdString() << ": value " << v << " stored " << rows
                               << " times";
    // Each reported row has its text line, once.
    const std::map<QString, std::map<int, int>> text = StoredLines(root.path());
    for (const auto &[file, values] : reported) {
        const auto it = text.find(TextPathOf(file));
        ASSERT_NE(it, text.end()) << file.toStdString();
        for (int v : values)
            EXPECT_EQ(it->second.count(v) ? it->second.at(v) : 0, 1)
                << TextPathOf(file).toStdString() << ": value " << v;
    }
    for (const auto &[file, values] : text)
        for (const auto &[v, count] : values)
            EXPECT_EQ(count, 1) << file.toStdString() << ": value " << v << " written " << count
                                << " times";
}

// Killed after its held rows and text lines were written but before its log
// was emptied: the replay stores neither again.
TEST(ArchiveCrash, AReplayAfterAFinishedFlushWritesNothingTwice)
{
    test::ScratchDir root;
    const QString log = root.file("held/rows.log");
    const QString kept = root.file("kept.log");
    {
        TArchive archive(root.path());
        archive.HoldRows(log);
        for (int v = 0; v < 10; ++v)
            ASSERT_TRUE(archive.Append(Names[v % 3], v, RecordTime(v)));
        ASSERT_TRUE(QFile::copy(log, kept));
        archive.Flush();
    }
    ASSERT_TRUE(QFile::remove(log));
    ASSERT_TRUE(QFile::rename(kept, log));
    {
        TArchive archive(root.path());
        archive.HoldRows(log);
    }
    int rows = 0, lines = 0;
    for (const auto &[file, values] : StoredRows(root.path()))
        for (const auto &[v, count] : values) {
            EXPECT_EQ(count, 1) << file.toStdString() << ": value " << v;
            rows += count;
        }
    for (const auto &[file, values] : StoredLines(root.path()))
        for (const auto &[v, count] : values) {
            EXPECT_EQ(count, 1) << file.toStdString() << ": value " << v;
            lines += count;
        }
    EXPECT_EQ(rows, 10);
    EXPECT_EQ(lines, 10);
}

// A station upgraded while rows were held replays the log the earlier
// version wrote (each name as a QString); that version wrote the text lines
// at once, so the replay writes none.
TEST(ArchiveCrash, ALogOfTheEarlierRecordLayoutIsReplayedToo)
{
    test::ScratchDir root;
    const QString log = root.file("held/rows.log");
    QDir().mkpath(root.file("held"));
    {
        TRecoveryLog writer(log);
        for (int v = 0; v < 3; ++v) {
            QByteArray record;
            QDataStream out(&record, QIODevice::WriteOnly);
            out << QString::fromLatin1(Names[v]) << RecordTime(v) << double(v);
            ASSERT_EQ(writer.Append(record), 0);
        }
    }
    TArchive archive(root.path());
    archive.HoldRows(log);
    EXPECT_EQ(archive.HeldRows(), 0);
    const QString day = archive.DayFolder(RecordTime(0));
    const std::map<QString, std::map<int, int>> stored = StoredRows(root.path());
    EXPECT_EQ(stored.at(day + "/Distance.db"), (std::map<int, int>{{0, 1}}));
    EXPECT_EQ(stored.at(day + "/LevelBusy.db"), (std::map<int, int>{{1, 1}}));
    EXPECT_EQ(stored.at(day + "/TmpOfSensor.db"), (std::map<int, int>{{2, 1}}));
    EXPECT_TRUE(StoredLines(root.path()).empty());
}

} // namespace
} // namespace tals
