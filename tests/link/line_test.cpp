// The line as one object: started from one options value with every path in
// it, its exchange journal's day, and the polls it publishes once to each
// subscriber.

#include "device/command_table.h"
#include "link/tals352_link.h"
#include "platform/log.h"
#include "platform/paths.h"
#include "platform/text_file.h"

#include "tests/link/line_fixture.h"

#include <QDateTime>
#include <QDir>
#include <QThread>

#include <gtest/gtest.h>

#include <mutex>
#include <vector>

using namespace tals;

namespace {

class LineTest : public test::LineFixture
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(sim.Start());
        sim.SetDistance(5000);
        model.SetErrorMax(1);
        // The folders of the options, not the process's start folder.
        SetStartDir(elsewhere.path());
        QDir().mkpath(dir.file("INI"));
        test::writeAll(dir.file("INI/ComPort.ini"),
                       "[Transmitter]\r\nPort=/dev/ttyUSB_tals_missing\r\nReadInterval=20\r\n");
    }
    void TearDown() override { line.Stop(); }
    // On the simulated transducer, in place of ComPort.ini's port.
    TLineOptions Options()
    {
        TLineOptions options = LineFixture::Options(device);
        options.Port = sim.PortPath();
        return options;
    }
    static QStringList Files(const QString &folder)
    {
        return QDir(folder).entryList({QStringLiteral("rd*.txt")}, QDir::Files, QDir::Name);
    }

    test::ScratchDir elsewhere;
    TTals352Link device{model};
};

// ComPort.ini and Timer.ini come from the options' start folder and the
// exchange journal goes to their journal folder, whatever the working
// directory and the process's start folder are; the options' port replaces
// ComPort.ini's, which keeps its own.
TEST_F(LineTest, StartTakesEveryPathFromItsOptions)
{
    test::writeAll(dir.file("INI/Timer.ini"), "[ctReqDevices]\r\nEnabled=1\r\nInterval=700\r\n");
    const QString journals = dir.file("journals");
    TLineOptions options = Options();
    options.JournalDir = journals;
    options.TimerPolls = false;
    const QString workingDir = QDir::currentPath();

    const TPortOpenResult opened = line.Start(options);
    ASSERT_TRUE(opened) << opened.Message().toStdString();
    EXPECT_EQ(line.Transmitter()->Port(), sim.PortPath());
    EXPECT_EQ(line.Transmitter()->IniFileName(), dir.file("INI/ComPort.ini"));
    EXPECT_EQ(link.PollTimer()->interval(), 700);
    EXPECT_FALSE(link.PollTimer()->isActive()); // the caller polls
    EXPECT_EQ(link.ExecuteCommand(cmd::ReadReadings).Result, 0);

    EXPECT_EQ(Files(journals).size(), 1);
    EXPECT_TRUE(Files(dir.path()).isEmpty());
    EXPECT_TRUE(Files(elsewhere.path()).isEmpty());
    EXPECT_TRUE(Files(workingDir).isEmpty());
    EXPECT_EQ(QDir::currentPath(), workingDir);
    EXPECT_TRUE(test::readAll(dir.file("INI/ComPort.ini")).contains("/dev/ttyUSB_tals_missing"));
}

// A line that waits for its port counts one that does not open as lost: the
// fault journal says so once, and polling opens it when it is there.
TEST_F(LineTest, AnUnattendedLineWaitsForItsPort)
{
    TLineOptions options = Options();
    options.Port = dir.file("ttyTALS");
    options.FaultJournal = dir.file("BlackBox.txt");
    options.WaitForPort = true;
    EXPECT_FALSE(line.Start(options));
    EXPECT_TRUE(line.PortWatch().Lost());
    EXPECT_EQ(link.ExecuteCommand(cmd::ReadReadings, true).Fault, TLinkFault::PortLost);

    sim.Stop();
    sim.SetLinkPath(dir.file("ttyTALS"));
    ASSERT_TRUE(sim.Start());
    QThread::msleep(1100); // a polling caller tries a lost port once a second
    EXPECT_EQ(link.ExecuteCommand(cmd::ReadReadings, true).Result, 0);
    EXPECT_FALSE(line.PortWatch().Lost());
    const QStringList journal = ReadTextLines(dir.file("BlackBox.txt"));
    ASSERT_EQ(journal.size(), 2);
    EXPECT_TRUE(journal[0].contains(PortLostText() + QStringLiteral(": ") + dir.file("ttyTALS")));
    EXPECT_TRUE(journal[1].endsWith(PortRecoveredJournalText(dir.file("ttyTALS"))));
}

// The journal's day is its clock's: the first exchange after midnight opens
// the new day's file, which starts below the size limit again.
TEST_F(LineTest, TheExchangeJournalBeginsANewFileAtMidnight)
{
    const QDateTime evening(QDate(2026, 3, 12), QTime(23, 59, 59, 900));
    TDateTime now = FromQDateTime(evening);
    TLineOptions options = Options();
    options.Clock = [&now] { return now; };
    ASSERT_TRUE(line.Start(options));
    line.Journal().SetLimit(300);
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(link.ExecuteCommand(cmd::ReadReadings).Result, 0);
    const QStringList first = ReadTextLines(dir.file("rd260312.txt"));
    ASSERT_FALSE(first.isEmpty());
    EXPECT_TRUE(first.last().endsWith(TExchangeJournal::FullText()));

    now = FromQDateTime(evening.addMSecs(200)); // 00:00:00.100 of the next day
    EXPECT_EQ(line.Journal().FileName(), dir.file("rd260313.txt"));
    EXPECT_EQ(link.ExecuteCommand(cmd::ReadReadings).Result, 0);
    const QStringList second = ReadTextLines(dir.file("rd260313.txt"));
    ASSERT_EQ(second.size(), 1);
    EXPECT_TRUE(second[0].contains("] -> [01 04 1E")) << second[0].toStdString();
    EXPECT_EQ(ReadTextLines(dir.file("rd260312.txt")), first);
}

// With KeepDays the first exchange of a day removes the day files older than
// that, and says so once at the head of the new file.
TEST_F(LineTest, TheExchangeJournalKeepsItsDays)
{
    TJournalBounds bounds;
    bounds.KeepDays = 2;
    SetJournalBounds(bounds);
    for (const char *name : {"rd260301.txt", "rd260309.txt", "rd260310.txt", "rd260311.txt",
                             "rd991231.txt", "notes.txt"})
        test::writeAll(dir.file(QString::fromLatin1(name)), "x\r\n");
    TDateTime now = FromQDateTime(QDateTime(QDate(2026, 3, 12), QTime(10, 0)));
    TLineOptions options = Options();
    options.Clock = [&now] { return now; };
    ASSERT_TRUE(line.Start(options));
    EXPECT_EQ(link.ExecuteCommand(cmd::ReadReadings).Result, 0);
    EXPECT_EQ(link.ExecuteCommand(cmd::ReadReadings).Result, 0);
    SetJournalBounds(TJournalBounds());
    EXPECT_EQ(QDir(dir.path()).entryList({QStringLiteral("*.txt")}, QDir::Files, QDir::Name),
              (QStringList{"notes.txt", "rd260310.txt", "rd260311.txt", "rd260312.txt",
                           "rd991231.txt"})); // 2099: not old
    const QStringList lines = ReadTextLines(dir.file("rd260312.txt"));
    ASSERT_EQ(lines.size(), 3);
    EXPECT_TRUE(lines[0].endsWith(QStringLiteral("Удалены журналы обмена старше 2 дн.: 2")))
        << lines[0].toStdString();
}

// Below the journals' free-space floor the oldest day files go first, as the
// archive frees its oldest days, until there is room; today's file stays and
// the removal is said once.
TEST_F(LineTest, TheExchangeJournalGivesUpItsOldestDaysWhenTheDiskIsLow)
{
    const QStringList old{"rd260301.txt", "rd260305.txt", "rd260310.txt", "rd260311.txt"};
    for (const QString &name : old)
        test::writeAll(dir.file(name), "x\r\n");
    // Each old file still there takes 20 MB of a 100 MB disk; the floor is 64 MB.
    SetJournalFreeSpace([this, old](const QString &) {
        qint64 free = 100LL << 20;
        for (const QString &name : old)
            if (QFileInfo::exists(dir.file(name)))
                free -= 20LL << 20;
        return free;
    });
    TDateTime now = FromQDateTime(QDateTime(QDate(2026, 3, 12), QTime(10, 0)));
    TLineOptions options = Options();
    options.Clock = [&now] { return now; };
    ASSERT_TRUE(line.Start(options));
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(link.ExecuteCommand(cmd::ReadReadings).Result, 0);
    SetJournalFreeSpace({});
    EXPECT_EQ(QDir(dir.path()).entryList({QStringLiteral("rd*.txt")}, QDir::Files, QDir::Name),
              (QStringList{"rd260311.txt", "rd260312.txt"}));
    const QStringList lines = ReadTextLines(dir.file("rd260312.txt"));
    ASSERT_EQ(lines.size(), 4);
    EXPECT_TRUE(lines[0].endsWith(TExchangeJournal::RemovedForSpaceText(3)))
        << lines[0].toStdString();
}

// Records the values it is given and the threads it is given them on.
class TSubscriber : public QObject
{
public:
    void Take(const TPolledValue &value)
    {
        std::lock_guard lock(mutex);
        values.push_back(value);
        threads.push_back(QThread::currentThread());
    }
    std::vector<TPolledValue> Values()
    {
        std::lock_guard lock(mutex);
        return values;
    }
    std::mutex mutex;
    std::vector<TPolledValue> values;
    std::vector<QThread *> threads;
};

// Every finished poll, the worker's steps and the operator's read alike, is
// one value that each subscriber gets exactly once: a subscriber of the
// user-interface thread there, a direct one on the polling thread.
TEST_F(LineTest, EachPollReachesEverySubscriberOnce)
{
    ASSERT_TRUE(line.Start(Options()));
    TSubscriber windows;
    TSubscriber archive;
    QObject::connect(&line, &TLine::Polled, &windows,
                     [&windows](const TPolledValue &value) { windows.Take(value); });
    QObject::connect(
        &line, &TLine::Polled, &archive,
        [&archive](const TPolledValue &value) { archive.Take(value); }, Qt::DirectConnection);
    ASSERT_EQ(link.ExecuteCommand(cmd::ReadSignature1).Result, 0); // the plant number

    link.SetDeviceEnabled(0, true);
    link.SetDeviceEnabled(1, true);
    link.SetPolled(cmd::ReadReadings, true);
    const TDateTime before = Now();
    for (int step = 1; step <= 4; ++step) {
        link.Worker()->Resume();
        ASSERT_TRUE(WaitForSteps(step));
    }
    EXPECT_EQ(link.ExecuteCommand(cmd::ReadReadings).Result, 0);
    link.PublishReadings(cmd::ReadReadings);
    link.PublishReadings(cmd::ReadReadings); // once only
    QCoreApplication::processEvents();

    const std::vector<TPolledValue> got = windows.Values();
    ASSERT_EQ(got.size(), 5u);
    EXPECT_EQ(archive.Values().size(), 5u);
    for (QThread *thread : windows.threads)
        EXPECT_EQ(thread, QCoreApplication::instance()->thread());
    for (std::size_t i = 0; i < 4; ++i)
        EXPECT_NE(archive.threads[i], QCoreApplication::instance()->thread()) << i;
    // The steps alternate, beginning with the meter.
    for (std::size_t i = 0; i < got.size(); ++i) {
        SCOPED_TRACE(i);
        const TPolledValue &v = got[i];
        EXPECT_EQ(v.Address, 1);
        EXPECT_EQ(v.PlantNumber, sim.PlantNumber());
        EXPECT_GE(v.Time, before);
        const bool meter = i == 0 || i == 2;
        EXPECT_EQ(v.MeterOutcome.has_value(), meter);
        EXPECT_EQ(v.Outcome.has_value(), !meter);
        if (meter) {
            EXPECT_TRUE(v.MeterOutcome->Ok());
            EXPECT_TRUE(v.Readings.Value(TReading::CurrentOutput).has_value());
        } else {
            EXPECT_TRUE(v.Outcome->Ok());
            EXPECT_EQ(v.Readings.Value(TReading::Distance), 5000.0);
        }
    }
}

} // namespace
