// The on-disk queue of the broker's messages and the sequence numbers: a
// damaged file never silences the station and the numbers never go back.

#include "station/publish_queue.h"
#include "station/seq_counter.h"
#include "tests/common/test_support.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <map>
#include <set>

#include <unistd.h>

namespace tals::test {
namespace {

// A queue file holding count messages numbered 1..count.
void MakeQueue(const QString &path, int count)
{
    TPublishQueue queue(path, 1 << 20);
    ASSERT_TRUE(queue.Open());
    for (int seq = 1; seq <= count; ++seq)
        ASSERT_TRUE(queue.Push(QStringLiteral("1234"), seq, QStringLiteral("t/1234/readings"),
                               "{\"seq\":" + QByteArray::number(seq) + "}"));
}

void Patch(const QString &path, qint64 offset, const QByteArray &bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    ASSERT_TRUE(f.seek(offset));
    ASSERT_EQ(f.write(bytes), bytes.size());
}

int OpenDescriptors()
{
    return int(QDir(QStringLiteral("/proc/self/fd"))
                   .entryList(QDir::NoDotAndDotDot | QDir::AllEntries)
                   .size());
}

TEST(PublishQueueTest, DamagedFileIsMovedAsideAndWhatIsReadableCarriedOver)
{
    const struct
    {
        const char *Name;
        std::function<void(const QString &)> Damage;
        qint64 Salvaged; // -1: whatever could be read
    } cases[] = {
        {"not a database", [](const QString &path) { writeAll(path, QByteArray(5000, 'x')); }, 0},
        // The free-page count of the header lies: the pages are sound.
        {"wrong free-page count",
         [](const QString &path) {
             MakeQueue(path, 40);
             Patch(path, 36, QByteArray("\x00\x00\x03\xe8", 4));
         },
         40},
        {"pages overwritten",
         [](const QString &path) {
             MakeQueue(path, 400);
             Patch(path, 3 * 4096, QByteArray(2 * 4096, '\xa5'));
         },
         -1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Name);
        ScratchDir dir;
        const QString path = dir.file(QStringLiteral("PN1234.queue"));
        c.Damage(path);
        TPublishQueue queue(path, 1 << 20);
        QString error;
        ASSERT_TRUE(queue.Open(&error)) << error.toStdString();
        ASSERT_FALSE(queue.MovedAside().isEmpty());
        EXPECT_TRUE(queue.MovedAside().startsWith(path + QStringLiteral(".damaged-")));
        EXPECT_TRUE(QFileInfo::exists(queue.MovedAside()));
        if (c.Salvaged >= 0) {
            EXPECT_EQ(queue.Salvaged(), c.Salvaged);
        }
        EXPECT_EQ(queue.Count(), queue.Salvaged());
        // The new file takes messages, after the carried-over ones.
        ASSERT_TRUE(queue.Push(QStringLiteral("1234"), 1000, QStringLiteral("t/1234/readings"),
                               "{\"seq\":1000}"));
        const std::vector<TQueuedMessage> all = queue.Next(0, 100000);
        ASSERT_EQ(qint64(all.size()), queue.Salvaged() + 1);
        EXPECT_EQ(all.back().Payload, "{\"seq\":1000}");
        for (std::size_t i = 1; i < all.size(); ++i)
            EXPECT_LT(all[i - 1].Id, all[i].Id);
        if (c.Salvaged > 0) {
            EXPECT_EQ(all.front().Payload, "{\"seq\":1}");
            EXPECT_EQ(queue.LastSeq(QStringLiteral("1234")), 1000);
        }
    }
}

TEST(PublishQueueTest, HeldMessagesComeBackFromTheLogByteForByte)
{
    // The log keeps a payload's recurring texts short; what it gives back to
    // a station started after a kill must be the message that was pushed.
    ScratchDir dir;
    const QString path = dir.file(QStringLiteral("PN1234.queue"));
    const QByteArrayList payloads = {
        R"({"distance":4984.1455,"free_space":4984.1455,"level":25015.854,"quality":"good",)"
        R"("seq":1,"status":0,"temperature":23.5,"time":"2026-12-14T03:32:34.338+03:00",)"
        R"("units":{"distance":"mm","free_space":"mm","level":"mm","temperature":"°C"}})",
        R"({"current":4.02,"distance":null,"free_space":null,"historical":true,"level":null,)"
        R"("missed":3,"quality":"device-fault","quality_code":16,"seq":2,"status":-16,)"
        R"("status_text":"Ошибка \"связи\"","temperature":null,"time":"2026-12-14T03:32:35)"
        R"(.338+03:00","units":{"current":"mA","distance":"mm","free_space":"mm","level":"mm",)"
        R"("temperature":"°C"}})",
        QByteArrayLiteral("not json \x01\x0b with control bytes,\"seq\":"),
        QByteArray(),
    };
    {
        TPublishQueue queue(path, 1 << 20);
        queue.HoldMessages();
        ASSERT_TRUE(queue.Open());
        for (int i = 0; i < payloads.size(); ++i)
            ASSERT_TRUE(queue.Push(QStringLiteral("1234"), i + 1,
                                   QStringLiteral("tals35xi/1234/readings"), payloads[i]));
        // Killed here: only the log is left.
        ASSERT_TRUE(QFile::copy(path + QStringLiteral(".log"), dir.file(QStringLiteral("kept"))));
    }
    for (const QString &file : QDir(dir.path()).entryList({QStringLiteral("PN1234.queue*")}))
        ASSERT_TRUE(QFile::remove(dir.file(file)));
    ASSERT_TRUE(QFile::rename(dir.file(QStringLiteral("kept")), path + QStringLiteral(".log")));

    TPublishQueue queue(path, 1 << 20);
    queue.HoldMessages();
    ASSERT_TRUE(queue.Open());
    const std::vector<TQueuedMessage> next = queue.Next(0, 100);
    ASSERT_EQ(next.size(), std::size_t(payloads.size()));
    for (int i = 0; i < payloads.size(); ++i) {
        EXPECT_EQ(next[i].Payload, payloads[i]) << i;
        EXPECT_EQ(next[i].Topic, QStringLiteral("tals35xi/1234/readings"));
    }
    EXPECT_EQ(queue.LastSeq(QStringLiteral("1234")), payloads.size());
}

TEST(PublishQueueTest, ReplacedFileGoesOnAboveTheIdsAlreadyHandedOut)
{
    // The publisher asks for messages after the last id it sent: a new file
    // must not start its ids below it, or its messages would never go out.
    ScratchDir dir;
    const QString path = dir.file(QStringLiteral("PN1234.queue"));
    TPublishQueue queue(path, 1 << 20);
    ASSERT_TRUE(queue.Open());
    for (int seq = 1; seq <= 30; ++seq)
        ASSERT_TRUE(queue.Push(QStringLiteral("1234"), seq, QStringLiteral("t"), "m"));
    const qint64 sent = queue.Next(0, 1000).back().Id;
    queue.Remove({sent});
    // Opened again (the log checkpointed into the file), then the file is damaged.
    ASSERT_TRUE(queue.Open());
    Patch(path, 0, QByteArray(100, '\0'));
    ASSERT_TRUE(queue.Open());
    ASSERT_FALSE(queue.MovedAside().isEmpty());
    ASSERT_TRUE(queue.Push(QStringLiteral("1234"), 31, QStringLiteral("t"), "new"));
    const std::vector<TQueuedMessage> next = queue.Next(sent, 1000);
    ASSERT_FALSE(next.empty());
    EXPECT_EQ(next.back().Payload, "new");
}

TEST(PublishQueueTest, RepeatedFailingOpensLeaveNoDescriptorBehind)
{
    ScratchDir dir;
    const QString path = dir.file(QStringLiteral("PN1234.queue"));
    const int before = OpenDescriptors();
    for (int i = 0; i < 40; ++i) {
        writeAll(path, QByteArray(3000, char(i)));
        TPublishQueue queue(path, 1 << 20);
        EXPECT_TRUE(queue.Open());
        QFile::remove(queue.MovedAside());
    }
    EXPECT_EQ(OpenDescriptors(), before);
}

// The batched queue as the station uses it: messages held in memory, most
// acknowledged before the commit every 100 pushes, some after it. The child
// is this test program, run with a filter; it says "P <seq>" once a push is
// done and "R <seq>" once an acknowledgement is.
const char *const QueueVariable = "TALS_QUEUE_CRASH_PATH";

void Say(const char *what, qint64 seq)
{
    const QByteArray line = QByteArray(what) + ' ' + QByteArray::number(seq) + '\n';
    [[maybe_unused]] const ssize_t n = ::write(STDOUT_FILENO, line.constData(), line.size());
}

TEST(PublishQueueCrashChild, PushesAndAcknowledgesUntilKilled)
{
    const QByteArray path = qgetenv(QueueVariable);
    if (path.isEmpty())
        GTEST_SKIP() << "runs only as the child of PublishQueueCrash";
    TPublishQueue queue(QString::fromLocal8Bit(path), 64 << 20);
    queue.HoldMessages();
    ASSERT_TRUE(queue.Open());
    std::map<qint64, qint64> ids; // seq -> id
    qint64 lastId = 0;
    for (qint64 seq = 1;; ++seq) {
        if (!queue.Push(QStringLiteral("1234"), seq, QStringLiteral("t/1234/readings"),
                        QByteArray::number(seq)))
            continue;
        lastId = queue.Next(lastId, 1).front().Id;
        ids[seq] = lastId;
        Say("P", seq);
        // Two of three are acknowledged a few pushes later, some after a commit.
        if (seq > 7 && seq % 3 != 0) {
            queue.Remove({ids[seq - 7]});
            Say("R", seq - 7);
        }
        if (seq % 100 == 0)
            queue.Flush();
    }
}

TEST(PublishQueueCrash, KilledStationLosesNoQueuedMessageAndSendsNoAcknowledgedOneAgain)
{
    ScratchDir dir;
    const QString path = dir.file(QStringLiteral("mqtt/PN1234.queue"));
    QProcessEnvironment env;
    env.insert(QueueVariable, path);
    const QByteArray output = test::KillChildAfterLines(
        QStringLiteral("PublishQueueCrashChild.PushesAndAcknowledgesUntilKilled"), env, 1800);
    ASSERT_FALSE(output.isEmpty());
    std::set<qint64> pushed, removed;
    const QList<QByteArray> lines = output.split('\n');
    for (int i = 0; i + 1 < lines.size(); ++i) {
        const QList<QByteArray> parts = lines[i].split(' ');
        if (parts.size() == 2 && parts[0] == "P")
            pushed.insert(parts[1].toLongLong());
        else if (parts.size() == 2 && parts[0] == "R")
            removed.insert(parts[1].toLongLong());
    }
    ASSERT_GE(pushed.size(), 1000u);

    TPublishQueue queue(path, 64 << 20);
    queue.HoldMessages();
    ASSERT_TRUE(queue.Open());
    std::set<qint64> queued;
    for (const TQueuedMessage &m : queue.Next(0, 1000000))
        EXPECT_TRUE(queued.insert(m.Payload.toLongLong()).second) << "twice: " << m.Payload.data();
    for (qint64 seq : pushed) {
        if (!removed.count(seq)) {
            EXPECT_TRUE(queued.count(seq)) << "lost: " << seq;
        }
    }
    for (qint64 seq : removed)
        EXPECT_FALSE(queued.count(seq)) << "acknowledged, yet queued again: " << seq;
    // The numbering goes on after the last push, acknowledged or not.
    EXPECT_GE(queue.LastSeq(QStringLiteral("1234")), *pushed.rbegin());
}

TEST(SeqCounterTest, NumbersNeverGoBackWhateverBecomesOfTheQueue)
{
    const struct
    {
        const char *Name;
        bool CleanStop; // Close() before the restart
        bool QueueKept; // the queue still knows the last number
        bool StateKept; // the state file is still there
        qint64 AtLeast; // the first number after the restart
        qint64 AtMost;
    } cases[] = {
        {"clean stop, queue kept", true, true, true, 58, 58},
        {"clean stop, queue lost", true, false, true, 58, 58},
        {"crash, queue kept", false, true, true, 58, 58},
        // The bound reserved ahead: a hole the subscriber sees, never a repeat.
        {"crash, queue lost", false, false, true, 58, 58 + TSeqCounter::kBlock},
        {"everything lost", false, false, false, 1, 1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Name);
        ScratchDir dir;
        const QString path = dir.file(QStringLiteral("PN1234.seq"));
        {
            TSeqCounter counter(path);
            counter.Open(0);
            for (qint64 expected = 1; expected <= 57; ++expected)
                ASSERT_EQ(counter.Take(), expected);
            if (c.CleanStop)
                counter.Close();
        }
        if (!c.StateKept)
            QFile::remove(path);
        TSeqCounter counter(path);
        counter.Open(c.QueueKept ? 57 : 0);
        const qint64 next = counter.Take();
        EXPECT_GE(next, c.AtLeast);
        EXPECT_LE(next, c.AtMost);
        // Past a block the bound moves on with the numbers.
        qint64 last = next;
        for (int i = 0; i < 2500; ++i)
            last = counter.Take();
        EXPECT_EQ(last, next + 2500);
        TSeqCounter afterCrash(path);
        afterCrash.Open(0);
        EXPECT_GT(afterCrash.Take(), last);
    }
}

} // namespace
} // namespace tals::test
