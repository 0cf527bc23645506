#include "platform/log.h"

#include "platform/codepage.h"
#include "platform/text_file.h"

#include "tests/common/test_support.h"

#include <QFileInfo>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace tals {
namespace {

TEST(Log, AppendsStampedLinesAndCreatesFolders)
{
    test::ScratchDir dir;
    TLog log;
    EXPECT_EQ(log.FileName(), QStringLiteral("log.txt"));
    log.SetFileName(QString());
    EXPECT_EQ(log.FileName(), QStringLiteral("log.txt"));
    const QString path = dir.file(QStringLiteral("DATA/2026/03/05/BlackBox.txt"));
    log.SetFileName(path);
    log.Add(QStringLiteral(" 1 Нет эхо-сигнала"));
    log.WriteLine(QStringLiteral("second"));

    const QByteArray bytes = test::readAll(path);
    EXPECT_TRUE(bytes.endsWith("second\r\n"));
    EXPECT_TRUE(bytes.contains(ToCp1251(QStringLiteral(" 1 Нет эхо-сигнала\r\n"))));
    const QStringList lines = ReadTextLines(path);
    ASSERT_EQ(lines.size(), 2);
    const QRegularExpression stamp(
        QStringLiteral("^\\d\\d\\.\\d\\d\\.\\d{4} \\d\\d:\\d\\d:\\d\\d,\\d{3} "));
    EXPECT_TRUE(stamp.match(lines[0]).hasMatch()) << lines[0].toStdString();
    EXPECT_TRUE(lines[0].endsWith(QStringLiteral("  1 Нет эхо-сигнала")));

    TLog copy;
    copy.Assign(log);
    EXPECT_EQ(copy.FileName(), path);
}

TEST(Log, WriteErrorsAreSwallowed)
{
    test::ScratchDir dir;
    test::writeAll(dir.file(QStringLiteral("file")), "x");
    TLog log(dir.file(QStringLiteral("file/log.txt")));
    log.Add(QStringLiteral("lost"));
    EXPECT_EQ(test::readAll(dir.file(QStringLiteral("file"))), QByteArray("x"));
}

TEST(Log, ThreadsWriteWholeLines)
{
    test::ScratchDir dir;
    TLog log(dir.file(QStringLiteral("rd.txt")));
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&log, t] {
            for (int i = 0; i < 50; ++i)
                log.Add(QStringLiteral("thread %1 line %2 ").arg(t).arg(i) + QString(200, 'x'));
        });
    }
    for (std::thread &t : threads)
        t.join();
    const QStringList lines = ReadTextLines(dir.file(QStringLiteral("rd.txt")));
    ASSERT_EQ(lines.size(), 200);
    for (const QString &line : lines)
        EXPECT_TRUE(line.endsWith(QString(200, 'x'))) << line.toStdString();
}

} // namespace
} // namespace tals

namespace tals {
namespace {

// The journals' bounds are process-wide: each test leaves the defaults.
class JournalBoundsTest : public ::testing::Test
{
protected:
    ~JournalBoundsTest() override
    {
        SetJournalFreeSpace({});
        SetJournalHoldHandler({});
        SetJournalBounds(TJournalBounds());
    }
    QStringList Texts(const QString &path)
    {
        QStringList texts;
        for (const QString &line : ReadTextLines(path))
            texts << line.mid(24); // after the stamp and its blank
        return texts;
    }
    test::ScratchDir dir;
};

// A counting journal writes a text once and then only how often it came
// again; texts that alternate are counted each on its own.
TEST_F(JournalBoundsTest, RepeatedTextsAreWrittenOnceWithTheirCount)
{
    const QString path = dir.file(QStringLiteral("2026/05/01/BlackBox.txt"));
    TLog log(path, TLog::TRepeats::Count);
    for (int i = 0; i < 121; ++i) {
        log.Add(QStringLiteral("Архив: нет прав доступа (Distance)"));
        log.Add(QStringLiteral("Архив: нет прав доступа (LevelFree)"));
    }
    log.Add(QStringLiteral("порт потерян"));
    EXPECT_EQ(Texts(path), (QStringList{"Архив: нет прав доступа (Distance)",
                                        "Архив: нет прав доступа (LevelFree)", "порт потерян"}));
    FlushJournalRepeats();
    EXPECT_EQ(Texts(path).mid(3),
              (QStringList{"Архив: нет прав доступа (Distance) (повторено 120 раз)",
                           "Архив: нет прав доступа (LevelFree) (повторено 120 раз)"}));
    FlushJournalRepeats(); // nothing pending: nothing written
    EXPECT_EQ(Texts(path).size(), 5);

    // A journal that does not count writes every line.
    const QString plain = dir.file(QStringLiteral("rd260501.txt"));
    for (int i = 0; i < 3; ++i)
        TLog(plain).Add(QStringLiteral("[01 04] -> []"));
    EXPECT_EQ(Texts(plain).size(), 3);
}

// A day's file stops at its size bound, saying so once; a text too long for a
// line is cut, so one line cannot pass the bound by much either.
TEST_F(JournalBoundsTest, AFileStopsAtItsBoundAndLongTextsAreCut)
{
    TJournalBounds bounds;
    bounds.DayLimitBytes = 4096;
    SetJournalBounds(bounds);
    const QString path = dir.file(QStringLiteral("BlackBox.txt"));
    TLog log(path);
    log.Add(QString(10 * 1024 * 1024, QLatin1Char('x')));
    EXPECT_LT(QFileInfo(path).size(), kJournalMaxText + 100);
    for (int i = 0; i < 1000; ++i)
        log.Add(QStringLiteral("строка %1").arg(i));
    const QStringList texts = Texts(path);
    EXPECT_LT(QFileInfo(path).size(), 4096 + 200);
    EXPECT_EQ(texts.count(JournalFullText(4096)), 1);
    EXPECT_EQ(texts.last(), JournalFullText(4096));
    EXPECT_TRUE(texts.first().endsWith(QStringLiteral("… (обрезано)")));
}

// Below the free-space floor one line says so and the newest lines wait in
// memory; with space again they are written with their own time stamps and a
// line that counts them. Whoever listens is told once each way.
TEST_F(JournalBoundsTest, ALowDiskHoldsTheNewestLinesUntilThereIsSpace)
{
    qint64 free = 1024;
    SetJournalFreeSpace([&free](const QString &) { return free; });
    std::vector<TJournalHold> told;
    SetJournalHoldHandler([&told](const TJournalHold &hold) { told.push_back(hold); });
    const QString path = dir.file(QStringLiteral("BlackBox.txt"));
    TLog log(path);
    for (int i = 0; i < kJournalHeldLines + 100; ++i)
        log.Add(QStringLiteral("строка %1").arg(i));
    EXPECT_EQ(Texts(path), QStringList{JournalLowSpaceText()});
    ASSERT_EQ(told.size(), 1u);
    EXPECT_TRUE(told[0].Holding);
    EXPECT_EQ(told[0].Path, path);

    free = 1LL << 40;
    WriteHeldJournalLines(); // no new line is needed to write them
    QStringList texts = Texts(path);
    ASSERT_EQ(texts.size(), kJournalHeldLines + 2);
    EXPECT_EQ(texts[1], QStringLiteral("строка 100"));
    EXPECT_EQ(texts[kJournalHeldLines], QStringLiteral("строка %1").arg(kJournalHeldLines + 99));
    EXPECT_EQ(texts.last(), JournalResumedText(kJournalHeldLines, 100));
    ASSERT_EQ(told.size(), 2u);
    EXPECT_FALSE(told[1].Holding);
    EXPECT_EQ(told[1].Written, kJournalHeldLines);
    EXPECT_EQ(told[1].Lost, 100);
    log.Add(QStringLiteral("снова есть место"));
    texts = Texts(path);
    EXPECT_EQ(texts.last(), QStringLiteral("снова есть место"));
    EXPECT_EQ(told.size(), 2u);
}

// Lines a failing write could not store wait, in order, for the next write
// that can; the journal holds no torn line meanwhile.
TEST_F(JournalBoundsTest, LinesAFullFileCannotTakeAreWrittenWhenItCan)
{
    std::vector<TJournalHold> told;
    SetJournalHoldHandler([&told](const TJournalHold &hold) { told.push_back(hold); });
    const QString path = dir.file(QStringLiteral("BlackBox.txt"));
    TLog log(path, TLog::TRepeats::Count);
    log.Add(QStringLiteral("первая"));
    {
        test::FileSizeLimit limit(rlim_t(QFileInfo(path).size() + 10));
        for (int i = 0; i < 5; ++i)
            log.Add(QStringLiteral("строка %1").arg(i));
        EXPECT_EQ(Texts(path), QStringList{"первая"});
        EXPECT_TRUE(test::readAll(path).endsWith("\r\n"));
    }
    ASSERT_EQ(told.size(), 1u);
    log.Add(QStringLiteral("после"));
    EXPECT_EQ(Texts(path), (QStringList{"первая", "строка 0", "строка 1", "строка 2", "строка 3",
                                        "строка 4", JournalResumedText(5, 0), "после"}));
    ASSERT_EQ(told.size(), 2u);
    EXPECT_EQ(told[1].Written, 5);
}

} // namespace
} // namespace tals
