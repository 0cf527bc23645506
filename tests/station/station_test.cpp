// The station runs as its own process (tals35xi-cli station) against the
// simulated transducer, a real mosquitto broker and a libmosquitto subscriber.

#include "platform/codepage.h"
#include "platform/date_time.h"
#include "platform/ini_file.h"
#include "platform/paths.h"
#include "tests/cli/cli_fixture.h"
#include "tests/common/mqtt_broker.h"

#include <QDate>
#include <QDateTime>
#include <QDirIterator>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <csignal>
#include <map>
#include <set>
#include <sys/stat.h>
#include <unistd.h>

namespace tals::test {
namespace {

// The path is fixed when the test is built, since TALS_BINARY_DIR is a string macro that is joined
// to the literal at compile time; the station process and the option-checking runs both start this
// binary.
QString ToolPath()
{
    return QStringLiteral(TALS_BINARY_DIR "/tals35xi-cli");
}

QString SimPath()
{
    // Only the port test starts this simulator as its own process; every other test passes
    // --simulate to the station instead.
    return QStringLiteral(TALS_BINARY_DIR "/tals35xi-sim");
}

// The seq values of the readings of one topic, in arrival order.
std::vector<qint64> Seqs(const std::vector<TReceived> &messages, const QString &topic)
{
    // A payload that is not JSON, or that has no seq key, counts as 0, because
    // QJsonValue::toInteger returns 0 for an undefined value. The result keeps duplicates, so
    // callers can see QoS 1 repeats.
    std::vector<qint64> seqs;
    for (const TReceived &m : messages)
        if (m.Topic == topic)
            seqs.push_back(QJsonDocument::fromJson(m.Payload)
                               .object()
                               .value(QStringLiteral("seq"))
                               .toInteger());
    return seqs;
}

QByteArray LastPayload(const std::vector<TReceived> &messages, const QString &topic)
{
    // Returns an empty array when the topic never arrived, so a comparison with "online" or
    // "offline" simply fails rather than crashing.
    QByteArray last;
    for (const TReceived &m : messages)
        if (m.Topic == topic)
            last = m.Payload;
    return last;
}

// Every table under root passes SQLite's integrity check, every text file
// ends with a whole line; returns the number of rows of the Distance tables.
int CheckArchive(const QString &root)
{
    // Sums COUNT(*) over every file named Distance.db, so the result counts rows across all days
    // and transducers under root; other databases are only checked for integrity.
    int rows = 0;
    // Subdirectories are walked because the archive is split into folders such as
    // DATA/PN1234/yyyy/MM/dd.
    QDirIterator it(root, {QStringLiteral("*.db"), QStringLiteral("*.txt")}, QDir::Files,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        if (path.endsWith(QLatin1String(".txt"))) {
            // A text file passes when it is empty or ends in CRLF, so a line cut off by a crash or
            // a full disk shows up here.
            const QByteArray text = readAll(path);
            EXPECT_TRUE(text.isEmpty() || text.endsWith("\r\n")) << path.toStdString();
            continue;
        }
        // Opening read-only keeps the check from creating a file or changing the database it
        // inspects.
        sqlite3 *db = nullptr;
        EXPECT_EQ(sqlite3_open_v2(QFile::encodeName(path).constData(), &db, SQLITE_OPEN_READONLY,
                                  nullptr),
                  SQLITE_OK);
        sqlite3_stmt *stmt = nullptr;
        sqlite3_prepare_v2(db, "PRAGMA integrity_check", -1, &stmt, nullptr);
        EXPECT_EQ(sqlite3_step(stmt), SQLITE_ROW);
        EXPECT_STREQ(reinterpret_cast<const char *>(sqlite3_column_text(stmt, 0)), "ok")
            << path.toStdString();
        sqlite3_finalize(stmt);
        // Only the table in a file named exactly Distance.db is counted, so a row count can be
        // compared with the number of readings.
        if (QFileInfo(path).fileName() == QLatin1String("Distance.db")) {
            sqlite3_prepare_v2(db, "SELECT COUNT(*) FROM Distance", -1, &stmt, nullptr);
            if (sqlite3_step(stmt) == SQLITE_ROW)
                rows += sqlite3_column_int(stmt, 0);
            sqlite3_finalize(stmt);
        }
        sqlite3_close(db);
    }
    return rows;
}

// A certification authority and a broker certificate for 127.0.0.1 it signed,
// made with openssl in folder; returns false when openssl failed.
bool MakeCertificates(const QString &folder, const QString &caName)
{
    // Every openssl call runs in folder, so the relative key, certificate, request and serial
    // names all land there.
    const QDir d(folder);
    // Each step passes only if openssl exits with 0 within 30 seconds; a step that hangs or fails
    // makes the whole function return false.
    auto run = [&](const QStringList &arguments) {
        QProcess p;
        p.setWorkingDirectory(folder);
        p.start(QStringLiteral("openssl"), arguments);
        return p.waitForFinished(30000) && p.exitCode() == 0;
    };
    writeAll(d.filePath(QStringLiteral("san.ext")), "subjectAltName=IP:127.0.0.1\n");
    // The steps run in order and && stops at the first failure: a self-signed authority, then an
    // unsigned server key and request, then that request signed by the authority with the
    // extension file. -nodes leaves the keys unencrypted, so the broker can load them without a
    // pass phrase.
    return run({"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "2", "-subj",
                "/CN=" + caName, "-keyout", caName + ".key", "-out", caName + ".crt"}) &&
           run({"req", "-newkey", "rsa:2048", "-nodes", "-subj", "/CN=127.0.0.1", "-keyout",
                "server.key", "-out", "server.csr"}) &&
           run({"x509", "-req", "-in", "server.csr", "-CA", caName + ".crt", "-CAkey",
                caName + ".key", "-CAcreateserial", "-days", "2", "-extfile", "san.ext", "-out",
                "server.crt"});
}

// A client certificate and key signed by the authority caName of folder.
bool MakeClientCertificate(const QString &folder, const QString &caName)
{
    // Same runner as in MakeCertificates: openssl in folder, success only on exit code 0 within 30
    // seconds.
    auto run = [&](const QStringList &arguments) {
        QProcess p;
        p.setWorkingDirectory(folder);
        p.start(QStringLiteral("openssl"), arguments);
        return p.waitForFinished(30000) && p.exitCode() == 0;
    };
    // caName.crt and caName.key must already be in folder, so MakeCertificates has to run first
    // with the same caName. The client certificate gets no subject alternative name because only
    // the broker checks it, against the authority.
    return run({"req", "-newkey", "rsa:2048", "-nodes", "-subj", "/CN=station", "-keyout",
                "client.key", "-out", "client.csr"}) &&
           run({"x509", "-req", "-in", "client.csr", "-CA", caName + ".crt", "-CAkey",
                caName + ".key", "-CAcreateserial", "-days", "2", "-out", "client.crt"});
}

// Each test gets a private broker in the fixture's temporary folder and one station process. The
// station's standard error is collected in errSeen by WaitForError, and errSeen persists across
// restarts within a test unless a test clears it.
class StationTest : public CliFixture
{
protected:
    void SetUp() override
    {
        // Without a mosquitto program on the machine the test is skipped rather than failed, so
        // the suite still runs where the broker is missing.
        if (MosquittoProgram().isEmpty())
            GTEST_SKIP() << "mosquitto is not installed (scripts/setup installs it)";
        // The broker's folder is created after the object is made; nothing is started here, and
        // each test starts the broker itself or chooses only a port.
        broker = std::make_unique<TMosquittoBroker>(dir.file(QStringLiteral("broker")));
        QDir().mkpath(dir.file(QStringLiteral("broker")));
    }
    void TearDown() override
    {
        // A test that stops on a failed ASSERT can leave the station running; killing it here
        // keeps it from writing into the next test's folder or holding its port.
        if (station.state() != QProcess::NotRunning) {
            station.kill();
            station.waitForFinished(5000);
        }
    }

    void StartStation(const QStringList &arguments)
    {
        // Standard error is kept apart from standard output, so WaitForError and
        // readAllStandardError read only the station's messages.
        station.setProcessChannelMode(QProcess::SeparateChannels);
        // --start-dir and --program-dir both point at the fixture's folder, so the archive (DATA),
        // the INI files and the journal end up under dir and die with it.
        station.start(ToolPath(),
                      QStringList{QStringLiteral("station"), QStringLiteral("--start-dir"),
                                  dir.path(), QStringLiteral("--program-dir"), dir.path()} +
                          arguments);
        // ASSERT in a void helper ends only this helper; the calling test goes on unless it checks
        // for a fatal failure itself.
        ASSERT_TRUE(station.waitForStarted(5000));
    }
    // SIGTERM and the exit status.
    int StopStation()
    {
        ::kill(pid_t(station.processId()), SIGTERM);
        // The station gets 15 seconds to commit its archive and say goodbye to the broker; a
        // station that hangs on SIGTERM fails here, and its exit code is then not meaningful.
        EXPECT_TRUE(station.waitForFinished(15000));
        return station.exitCode();
    }
    // Waits until standard error has said text; everything it said so far.
    QString WaitForError(const QString &text, int timeoutMs)
    {
        // The loop reads in 100 ms slices until the text appears or timeoutMs passes. With
        // timeoutMs 0 it never runs, so a call with 0 just collects whatever is waiting and
        // returns it all.
        QElapsedTimer t;
        t.start();
        // The search runs over everything gathered since errSeen was last cleared, so text said
        // before this call also counts.
        while (t.elapsed() < timeoutMs && !QString::fromUtf8(errSeen).contains(text)) {
            station.waitForReadyRead(100);
            errSeen += station.readAllStandardError();
        }
        // One last read after the loop catches output that came in the final slice.
        errSeen += station.readAllStandardError();
        return QString::fromUtf8(errSeen);
    }
    QString Journal() const
    {
        QString all;
        // Every BlackBox.txt under the folder is joined, whatever its depth, so lines written on
        // different days or into different folders are all counted.
        QDirIterator it(dir.path(), {QStringLiteral("BlackBox.txt")}, QDir::Files,
                        QDirIterator::Subdirectories);
        while (it.hasNext())
            all += FromCp1251(readAll(it.next()));
        return all;
    }

    // Held by pointer so that a test can replace it with a broker in another folder, as the
    // full-disk test does once per case.
    std::unique_ptr<TMosquittoBroker> broker;
    QProcess station;
    // Raw bytes of standard error, decoded only when searched, so a UTF-8 character split across
    // two reads is still whole when decoded.
    QByteArray errSeen;
};

// The readings of one topic as JSON objects, in arrival order.
std::vector<QJsonObject> Readings(const std::vector<TReceived> &messages, const QString &topic)
{
    // A payload that is not JSON yields an empty object, whose missing keys then fail the caller's
    // checks.
    std::vector<QJsonObject> readings;
    for (const TReceived &m : messages)
        if (m.Topic == topic)
            readings.push_back(QJsonDocument::fromJson(m.Payload).object());
    return readings;
}

TEST_F(StationTest, PublishesEachTransducerAtThePeriodAndStopsCleanly)
{
    // The broker's own output is printed on failure, so a broker that will not start explains why.
    ASSERT_TRUE(broker->Start()) << broker->Output().toStdString();
    // The # wildcard takes every subtopic of tals35xi, so readings, state and identity messages of
    // both transducers arrive at this one subscriber.
    TMqttSubscriber sub(broker->Port(), QStringLiteral("tals35xi/#"), QStringLiteral("t-readings"));
    ASSERT_TRUE(sub.WaitSubscribed());
    // Two simulated transducers at addresses 1 and 2, with --meter on and a 200 ms poll period;
    // the station publishes to the broker started above.
    StartStation({QStringLiteral("--simulate"), QStringLiteral("--address"), QStringLiteral("1,2"),
                  QStringLiteral("--meter"), QStringLiteral("--period"), QStringLiteral("200"),
                  QStringLiteral("--mqtt"), broker->Url()});
    // The simulated transducers have the plant numbers 1234 and 1235.
    const QString first = QStringLiteral("tals35xi/1234/readings");
    const QString second = QStringLiteral("tals35xi/1235/readings");
    // At least 12 readings per topic are waited for, which also gives at least 11 gaps, so the
    // median below always has an element to index.
    ASSERT_TRUE(sub.WaitFor(
        [&] {
            return Seqs(sub.messages(), first).size() >= 12 &&
                   Seqs(sub.messages(), second).size() >= 12;
        },
        20000))
        << station.readAllStandardError().toStdString();
    // One snapshot is used for every check below, so messages that arrive later cannot change the
    // result halfway through.
    const std::vector<TReceived> got = sub.Messages();

    // Only the last state message counts, so an earlier "offline" from another run would not make
    // this fail.
    EXPECT_EQ(LastPayload(got, QStringLiteral("tals35xi/1234/state")), "online");
    const QJsonObject identity =
        QJsonDocument::fromJson(LastPayload(got, QStringLiteral("tals35xi/1235/identity")))
            .object();
    // PlantNumber arrives as a string and SystemAddress as a number; 1235 at address 2 ties the
    // second plant number to the second --address value.
    EXPECT_EQ(identity.value(QStringLiteral("PlantNumber")).toString().toInt(), 1235);
    EXPECT_EQ(identity.value(QStringLiteral("SystemAddress")).toInt(), 2);

    // Consecutive seq from 1, at the poll period.
    for (const QString &topic : {first, second}) {
        // Seq must equal its index plus one, so the stream starts at 1 and has neither a hole nor
        // a repeat in this run.
        const std::vector<qint64> seqs = Seqs(got, topic);
        for (std::size_t i = 0; i < seqs.size(); ++i)
            EXPECT_EQ(seqs[i], qint64(i + 1)) << topic.toStdString();
    }
    // Arrival times and the last reading are taken for the first transducer only; reading ends up
    // as the newest message of that topic.
    std::vector<qint64> arrivals;
    QJsonObject reading;
    for (const TReceived &m : got)
        if (m.Topic == first) {
            arrivals.push_back(m.ArrivalMs);
            reading = QJsonDocument::fromJson(m.Payload).object();
        }
    // With 12 arrivals there are 11 gaps; once sorted, index 11 / 2 = 5 picks the sixth smallest,
    // so one slow or bunched delivery cannot move the result outside 150 to 300 ms around the 200
    // ms period.
    std::vector<qint64> gaps;
    for (std::size_t i = 1; i < arrivals.size(); ++i)
        gaps.push_back(arrivals[i] - arrivals[i - 1]);
    std::sort(gaps.begin(), gaps.end());
    const qint64 median = gaps[gaps.size() / 2];
    EXPECT_GE(median, 150);
    EXPECT_LE(median, 300);

    // The message: time with its offset, the readings, the meter's current for the first.
    const QDateTime time =
        QDateTime::fromString(reading.value(QStringLiteral("time")).toString(), Qt::ISODateWithMs);
    ASSERT_TRUE(time.isValid()) << reading.value(QStringLiteral("time")).toString().toStdString();
    EXPECT_TRUE(
        reading.value(QStringLiteral("time")).toString().contains(QStringLiteral("+03:00")));
    // The time must lie within 10 seconds of the test's own clock in either direction, which rules
    // out a zone or day mix-up.
    EXPECT_LT(std::abs(time.msecsTo(QDateTime::currentDateTime())), 10000);
    for (const char *key : {"distance", "level", "free_space", "temperature", "current"})
        EXPECT_TRUE(reading.value(QLatin1String(key)).isDouble()) << key;
    // The default -5 makes a missing status fail, because a missing key would otherwise read as 0
    // and pass.
    EXPECT_EQ(reading.value(QStringLiteral("status")).toInt(-5), 0);
    EXPECT_EQ(reading.value(QStringLiteral("quality")).toString(), QStringLiteral("good"));
    EXPECT_FALSE(reading.contains(QStringLiteral("historical")));
    const QJsonObject units = reading.value(QStringLiteral("units")).toObject();
    for (const char *key : {"distance", "level", "free_space"})
        EXPECT_EQ(units.value(QLatin1String(key)).toString(), QStringLiteral("mm")) << key;
    EXPECT_EQ(units.value(QStringLiteral("temperature")).toString(), QStringLiteral("°C"));
    EXPECT_EQ(units.value(QStringLiteral("current")).toString(), QStringLiteral("mA"));
    // The second transducer's last reading must not carry current, so the meter's value is only
    // published for the first.
    EXPECT_FALSE(QJsonDocument::fromJson(LastPayload(got, second))
                     .object()
                     .contains(QStringLiteral("current")));

    // SIGTERM: exit 0, "offline", archives whole; each transducer its own root.
    EXPECT_EQ(StopStation(), 0) << station.readAllStandardError().toStdString();
    // The offline state is awaited for up to 5 seconds after the stop, because it reaches the
    // subscriber through the broker after the station has exited.
    EXPECT_TRUE(sub.WaitFor(
        [&] {
            return LastPayload(sub.messages(), QStringLiteral("tals35xi/1234/state")) == "offline";
        },
        5000));
    // At least 12 rows per plant number, which matches the readings waited for above; each plant
    // has its own DATA/PN folder.
    EXPECT_GE(CheckArchive(dir.file(QStringLiteral("DATA/PN1234"))), 12);
    EXPECT_GE(CheckArchive(dir.file(QStringLiteral("DATA/PN1235"))), 12);
    // The current output archive is only looked for under PN1234 and under today's date, in the
    // yyyy/MM/dd layout.
    EXPECT_TRUE(
        QFileInfo::exists(dir.file(QStringLiteral("DATA/PN1234/") +
                                   QDate::currentDate().toString(QStringLiteral("yyyy/MM/dd")) +
                                   QStringLiteral("/CurrentOutput.db"))));
}

TEST_F(StationTest, BrokerOutageLosesNothingAndSeqGoesOnAfterRestart)
{
    ASSERT_TRUE(broker->Start());
    // The + wildcard matches one level, so only readings topics arrive here, not state or
    // identity.
    TMqttSubscriber sub(broker->Port(), QStringLiteral("tals35xi/+/readings"),
                        QStringLiteral("t-outage"));
    ASSERT_TRUE(sub.WaitSubscribed());
    const QStringList arguments = {QStringLiteral("--simulate"), QStringLiteral("--period"),
                                   QStringLiteral("200"), QStringLiteral("--mqtt"), broker->Url()};
    StartStation(arguments);
    const QString topic = QStringLiteral("tals35xi/1234/readings");
    ASSERT_TRUE(sub.WaitFor([&] { return Seqs(sub.messages(), topic).size() >= 5; }, 15000));

    // The broker is down for 5 seconds; at a 200 ms period that is about 25 readings that cannot
    // be published.
    broker->Stop();
    QThread::msleep(5000);
    ASSERT_TRUE(broker->Start());
    // About 25 readings were queued on disk meanwhile; they come, then new ones.
    const qint64 before = Seqs(sub.Messages(), topic).back();
    // before + 40 covers the roughly 25 queued readings plus about 15 new ones; the 30-second
    // limit leaves room for the station's reconnect.
    ASSERT_TRUE(
        sub.WaitFor([&] { return Seqs(sub.messages(), topic).back() >= before + 40; }, 30000))
        << "last seq " << Seqs(sub.Messages(), topic).back();

    // A restart of the station goes on counting.
    EXPECT_EQ(StopStation(), 0);
    // Taken after the clean stop, so it is the last number the first station published.
    const qint64 last = Seqs(sub.Messages(), topic).back();
    StartStation(arguments);
    // The second station's first readings must come after last, which the ordering loop below
    // checks.
    ASSERT_TRUE(sub.WaitFor([&] { return Seqs(sub.messages(), topic).back() >= last + 3; }, 15000));
    EXPECT_EQ(StopStation(), 0);

    // In order, none missing; QoS 1 repeats are recognised by seq.
    qint64 expected = 1;
    // A seq below expected is a repeat and is skipped; any other seq must be exactly expected. For
    // example 1, 2, 3, 2, 3, 4 passes, but 1, 2, 4 fails at 4.
    for (qint64 seq : Seqs(sub.Messages(), topic)) {
        if (seq < expected)
            continue; // a repeat
        EXPECT_EQ(seq, expected);
        expected = seq + 1;
    }
    EXPECT_TRUE(Journal().contains(QStringLiteral("MQTT: связь с брокером")))
        << Journal().toStdString();
    // The readings of the outage came from the queue, marked as such.
    bool historical = false;
    // At least one reading must carry historical true; any one is enough, because the queue's
    // replay may be mixed with live readings.
    for (const QJsonObject &r : Readings(sub.Messages(), topic))
        historical = historical || r.value(QStringLiteral("historical")).toBool();
    EXPECT_TRUE(historical);
}

TEST_F(StationTest, StartedBeforeItsBrokerPublishesWhenTheBrokerComes)
{
    // Only a port is chosen, so the station's URL points at a broker that is not yet listening.
    broker->ChoosePort();
    StartStation({QStringLiteral("--simulate"), QStringLiteral("--period"), QStringLiteral("200"),
                  QStringLiteral("--mqtt"), broker->Url()});
    // Said once on standard error and in the journal; the station goes on.
    EXPECT_TRUE(
        WaitForError(QStringLiteral("недоступен"), 15000).contains(QStringLiteral("недоступен")));
    // Two more seconds of a missing broker must neither end the process nor, as the journal count
    // below shows, repeat the message.
    QThread::msleep(2000);
    ASSERT_EQ(station.state(), QProcess::Running);
    // The subscriber connects only after the broker starts; readings the station queued earlier
    // are then checked by count alone.
    ASSERT_TRUE(broker->Start());
    TMqttSubscriber sub(broker->Port(), QStringLiteral("tals35xi/+/readings"),
                        QStringLiteral("t-late-broker"));
    ASSERT_TRUE(sub.WaitSubscribed());
    const QString topic = QStringLiteral("tals35xi/1234/readings");
    // Ten readings of PN1234 within 20 seconds shows that the station connected on its own once
    // the broker came up.
    EXPECT_TRUE(sub.WaitFor([&] { return Seqs(sub.messages(), topic).size() >= 10; }, 20000))
        << WaitForError(QString(), 0).toStdString();
    EXPECT_TRUE(WaitForError(QStringLiteral("подключение к брокеру"), 5000)
                    .contains(QStringLiteral("подключение к брокеру")));
    EXPECT_EQ(StopStation(), 0);
    const QString journal = Journal();
    EXPECT_TRUE(journal.contains(QStringLiteral("недоступен"))) << journal.toStdString();
    EXPECT_TRUE(journal.contains(QStringLiteral("подключение к брокеру"))) << journal.toStdString();
    // Exactly one unreachable line in the journal, however many attempts failed while the broker
    // was away.
    EXPECT_EQ(journal.count(QStringLiteral("недоступен")), 1) << journal.toStdString();
}

TEST_F(StationTest, LostOrDamagedQueueNeitherSilencesTheStationNorTurnsSeqBack)
{
    ASSERT_TRUE(broker->Start());
    TMqttSubscriber sub(broker->Port(), QStringLiteral("tals35xi/+/readings"),
                        QStringLiteral("t-queue-lost"));
    ASSERT_TRUE(sub.WaitSubscribed());
    const QString topic = QStringLiteral("tals35xi/1234/readings");
    // Each case removes the queue file after a clean stop: "lost" leaves no file, and "damaged"
    // puts 20000 bytes of 'z' in its place.
    const struct
    {
        const char *Name;
        QByteArray Replacement; // null: the file is deleted
    } cases[] = {{"lost", QByteArray()}, {"damaged", QByteArray(20000, 'z')}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Name);
        // Each case has its own state folder, so the first case's queue and counter cannot leak
        // into the second.
        const QString state = dir.file(QStringLiteral("state-") + QLatin1String(c.Name));
        const QStringList arguments = {QStringLiteral("--simulate"),
                                       QStringLiteral("--period"),
                                       QStringLiteral("200"),
                                       QStringLiteral("--mqtt"),
                                       broker->Url(),
                                       QStringLiteral("--state-dir"),
                                       state};
        // The count of readings already received, so this case's waits look only at new messages.
        const std::size_t before = Seqs(sub.Messages(), topic).size();
        StartStation(arguments);
        ASSERT_TRUE(
            sub.WaitFor([&] { return Seqs(sub.messages(), topic).size() >= before + 5; }, 15000));
        ASSERT_EQ(StopStation(), 0);
        const qint64 last = Seqs(sub.Messages(), topic).back();
        // The queue file and its -wal and -shm companions are all removed, so nothing of the old
        // queue is left beside the replacement.
        const QString queue = state + QStringLiteral("/mqtt/PN1234.queue");
        for (const char *suffix : {"", "-wal", "-shm"})
            QFile::remove(queue + QLatin1String(suffix));
        // A null QByteArray marks the lost case; an empty but non-null one would still write a
        // file.
        if (!c.Replacement.isNull())
            writeAll(queue, c.Replacement);

        // The index of the first message of the restarted station in the list of all readings.
        const std::size_t stopped = Seqs(sub.Messages(), topic).size();
        // Cleared so that the later checks for the damaged message see only the restarted
        // station's standard error.
        errSeen.clear();
        StartStation(arguments);
        ASSERT_TRUE(
            sub.WaitFor([&] { return Seqs(sub.messages(), topic).size() >= stopped + 3; }, 15000))
            << WaitForError(QString(), 0).toStdString();
        ASSERT_EQ(StopStation(), 0);
        const std::vector<qint64> seqs = Seqs(sub.Messages(), topic);
        // A clean stop wrote the last number: the count goes straight on.
        EXPECT_EQ(seqs[stopped], last + 1);
        // Every later reading must follow its predecessor by exactly one, so this run has no hole
        // and no repeat.
        for (std::size_t i = stopped + 1; i < seqs.size(); ++i)
            EXPECT_EQ(seqs[i], seqs[i - 1] + 1);
        if (!c.Replacement.isNull()) {
            EXPECT_TRUE(WaitForError(QString(), 0).contains(QStringLiteral("повреждена")))
                << errSeen.toStdString();
            // Exactly one file named PN1234.queue.damaged-* must be left in the mqtt folder, so
            // the damaged file is kept aside once rather than deleted or kept several times.
            EXPECT_EQ(QDir(state + QStringLiteral("/mqtt"))
                          .entryList({QStringLiteral("PN1234.queue.damaged-*")})
                          .size(),
                      1);
            EXPECT_TRUE(Journal().contains(QStringLiteral("повреждена")));
        }
    }
}

// A tmpfs mounted for the test (root only), unmounted at the end.
class TSmallDisk
{
public:
    // The folder is created first so that mount has a target; on failure the folder stays and
    // nothing is mounted.
    TSmallDisk(const QString &folder, const char *size) : m_folder(folder)
    {
        QDir().mkpath(folder);
        m_mounted = ::geteuid() == 0 &&
                    QProcess::execute(QStringLiteral("mount"),
                                      {QStringLiteral("-t"), QStringLiteral("tmpfs"),
                                       QStringLiteral("-o"), QStringLiteral("size=") + size,
                                       QStringLiteral("tmpfs"), folder}) == 0;
    }
    // umount -l detaches the mount lazily, so the unmount goes through even if a file in it is
    // still open.
    ~TSmallDisk()
    {
        if (m_mounted)
            QProcess::execute(QStringLiteral("umount"), {QStringLiteral("-l"), m_folder});
    }
    // Tests must check this before Fill, because on an unmounted folder Fill would write to the
    // real disk.
    bool Mounted() const { return m_mounted; }
    // Fills the disk up with the file filler.
    void Fill()
    {
        // Writes 64 KiB blocks, each flushed, until a write comes up short or a flush fails, then
        // single bytes until the same happens, so the last partly used block is taken too.
        QFile f(m_folder + QStringLiteral("/filler"));
        // If the file cannot be opened the disk is left as it is, and the test's expectations then
        // fail.
        if (!f.open(QIODevice::WriteOnly))
            return;
        const QByteArray block(64 * 1024, 'f');
        while (f.write(block) == block.size() && f.flush()) {
        }
        // The last partial pages too.
        while (f.write("f", 1) == 1 && f.flush()) {
        }
    }
    // Removing the filler frees the space at once, because on tmpfs the file's pages are the disk.
    void Free() { QFile::remove(m_folder + QStringLiteral("/filler")); }

private:
    QString m_folder;
    bool m_mounted = false;
};

TEST_F(StationTest, FullDiskKeepsTheNewestReadingsInMemoryAndAnnouncesEveryGap)
{
    // "3" lets only three readings wait in memory, so a long full disk loses some; "10000" holds
    // every reading of the test's few seconds.
    const struct
    {
        const char *Name;
        const char *Memory; // --mqtt-memory
        bool Lost;          // readings are lost while the disk is full
    } cases[] = {{"all kept in memory", "10000", false}, {"memory overflows", "3", true}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Name);
        // The state folder is named after the memory size, so each case gets its own tmpfs mount
        // point.
        const QString state = dir.file(QStringLiteral("state-") + QLatin1String(c.Memory));
        TSmallDisk disk(state, "1m");
        // GTEST_SKIP inside the loop skips the whole test, so neither case runs without root.
        if (!disk.Mounted())
            GTEST_SKIP() << "a small tmpfs needs root";
        // The mqtt folder is made before Fill, because afterwards the full disk might not allow a
        // new directory.
        QDir().mkpath(state + QStringLiteral("/mqtt"));
        disk.Fill();
        // A new broker outside the tmpfs, at the sibling state-broker folder, replaces the
        // fixture's one, so the full disk does not affect the broker's own files.
        broker = std::make_unique<TMosquittoBroker>(state + QStringLiteral("-broker"));
        QDir().mkpath(state + QStringLiteral("-broker"));
        ASSERT_TRUE(broker->Start());
        TMqttSubscriber sub(broker->Port(), QStringLiteral("tals35xi/+/readings"),
                            QStringLiteral("t-disk-full"));
        ASSERT_TRUE(sub.WaitSubscribed());
        errSeen.clear();
        // The journal persists across cases, so its count of the full-disk line before this case
        // is the baseline for the "said once" check.
        const int saidBefore = Journal().count(QStringLiteral("диск заполнен"));
        StartStation({QStringLiteral("--simulate"), QStringLiteral("--period"),
                      QStringLiteral("200"), QStringLiteral("--mqtt"), broker->Url(),
                      QStringLiteral("--state-dir"), state, QStringLiteral("--mqtt-memory"),
                      QLatin1String(c.Memory)});
        // The station must notice the full disk within 15 seconds of its start.
        EXPECT_TRUE(WaitForError(QStringLiteral("диск заполнен"), 15000)
                        .contains(QStringLiteral("диск заполнен")));
        QThread::msleep(2000);
        // After 2 more seconds nothing must be published while the disk is full.
        EXPECT_TRUE(Seqs(sub.Messages(), QStringLiteral("tals35xi/1234/readings")).empty());
        // Freeing the disk lets the station write again; readings waiting in memory are then
        // expected to arrive as historical.
        disk.Free();
        const QString topic = QStringLiteral("tals35xi/1234/readings");
        ASSERT_TRUE(sub.WaitFor([&] { return Seqs(sub.messages(), topic).size() >= 15; }, 20000))
            << WaitForError(QString(), 0).toStdString();
        const QString err = WaitForError(QStringLiteral("снова записывается"), 5000);
        EXPECT_TRUE(err.contains(QStringLiteral("снова записывается"))) << err.toStdString();
        EXPECT_EQ(StopStation(), 0);

        // Every number is either delivered or counted by the next message's missed.
        const std::vector<QJsonObject> readings = Readings(sub.Messages(), topic);
        // Each reading must have seq = expected + missed. For example expected 7 and missed 4
        // require seq 11, and the next expected is 12; lost adds up all the missed values.
        qint64 expected = 1;
        qint64 lost = 0;
        bool historical = false;
        for (const QJsonObject &r : readings) {
            const qint64 missed = r.value(QStringLiteral("missed")).toInteger();
            lost += missed;
            EXPECT_EQ(r.value(QStringLiteral("seq")).toInteger(), expected + missed);
            expected = r.value(QStringLiteral("seq")).toInteger() + 1;
            historical = historical || r.value(QStringLiteral("historical")).toBool();
        }
        EXPECT_TRUE(historical);
        // The overflow case must lose at least 5 readings, and standard error must report exactly
        // the same total that the missed fields add up to.
        if (c.Lost) {
            EXPECT_GE(lost, 5);
            EXPECT_TRUE(err.contains(QStringLiteral("потеряно показаний: %1").arg(lost)))
                << err.toStdString();
        } else {
            EXPECT_EQ(lost, 0);
            EXPECT_TRUE(err.contains(QStringLiteral("потеряно показаний: 0"))) << err.toStdString();
        }
        // Said once, however long the disk stayed full.
        EXPECT_EQ(Journal().count(QStringLiteral("диск заполнен")), saidBefore + 1)
            << Journal().toStdString();
        // The broker is stopped here so the next case can start its own; the tmpfs is unmounted
        // when disk goes out of scope at the end of the iteration.
        broker->Stop();
    }
}

TEST_F(StationTest, LastWillSaysOfflineWhenTheStationIsKilled)
{
    ASSERT_TRUE(broker->Start());
    // Only state topics are subscribed, so the last-payload check sees nothing else.
    TMqttSubscriber sub(broker->Port(), QStringLiteral("tals35xi/+/state"),
                        QStringLiteral("t-will"));
    ASSERT_TRUE(sub.WaitSubscribed());
    StartStation({QStringLiteral("--simulate"), QStringLiteral("--period"), QStringLiteral("200"),
                  QStringLiteral("--mqtt"), broker->Url()});
    const QString state = QStringLiteral("tals35xi/1234/state");
    // The station must have announced itself online before it is killed, or the offline state
    // could come from somewhere else.
    ASSERT_TRUE(sub.WaitFor([&] { return LastPayload(sub.messages(), state) == "online"; }, 15000));
    station.kill(); // SIGKILL: no goodbye
    station.waitForFinished(5000);
    // The station cannot send anything after SIGKILL, so the offline state within 5 seconds has to
    // come from the broker on the station's behalf.
    EXPECT_TRUE(sub.WaitFor([&] { return LastPayload(sub.messages(), state) == "offline"; }, 5000));
}

// The time stamps of the rows of every Distance table under root, ascending.
std::vector<TDateTime> DistanceTimes(const QString &root)
{
    // Every Distance.db under root is read, and the rows of all days are joined in one list.
    std::vector<TDateTime> times;
    QDirIterator it(root, {QStringLiteral("Distance.db")}, QDir::Files,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        sqlite3 *db = nullptr;
        // Return codes are not checked; a file that fails to open or prepare just adds no times.
        sqlite3_open_v2(QFile::encodeName(it.next()).constData(), &db, SQLITE_OPEN_READONLY,
                        nullptr);
        sqlite3_stmt *stmt = nullptr;
        sqlite3_prepare_v2(db, "SELECT DT FROM Distance", -1, &stmt, nullptr);
        while (sqlite3_step(stmt) == SQLITE_ROW)
            times.push_back(sqlite3_column_double(stmt, 0));
        sqlite3_finalize(stmt);
        sqlite3_close(db);
    }
    // Sorting is needed both for the binary search with lower_bound and for adjacent_find to find
    // equal times, which are then neighbours.
    std::sort(times.begin(), times.end());
    return times;
}

TEST_F(StationTest, KilledStationLosesNoPublishedReadingAndItsSeqGoesOnWithoutAHole)
{
    // The station is killed twice and then stopped cleanly once, all on the same DATA folder and
    // queue.
    ASSERT_TRUE(broker->Start());
    TMqttSubscriber sub(broker->Port(), QStringLiteral("tals35xi/+/readings"),
                        QStringLiteral("t-killed"));
    ASSERT_TRUE(sub.WaitSubscribed());
    const QStringList arguments = {QStringLiteral("--simulate"), QStringLiteral("--period"),
                                   QStringLiteral("200"), QStringLiteral("--mqtt"), broker->Url()};
    const QString topic = QStringLiteral("tals35xi/1234/readings");
    // Killed twice, the second time just after its start.
    for (int wanted : {15, 3}) {
        const std::size_t before = Seqs(sub.Messages(), topic).size();
        StartStation(arguments);
        ASSERT_TRUE(sub.WaitFor(
            [&] { return Seqs(sub.messages(), topic).size() >= before + wanted; }, 20000));
        // SIGKILL leaves no chance to run shutdown code, so whatever the archive and the seq
        // counter hold was already written during the run.
        station.kill(); // SIGKILL: nothing is committed on the way out
        ASSERT_TRUE(station.waitForFinished(5000));
    }
    const std::size_t killed = Seqs(sub.Messages(), topic).size();
    // The third run is stopped cleanly, so its archive is complete when read below.
    StartStation(arguments);
    ASSERT_TRUE(
        sub.WaitFor([&] { return Seqs(sub.messages(), topic).size() >= killed + 5; }, 20000));
    EXPECT_EQ(StopStation(), 0);

    // Every published reading is in the archive (the message's time is
    // rounded to the millisecond, the row's is not), and no row is there twice.
    const std::vector<TDateTime> archived = DistanceTimes(dir.file(QStringLiteral("DATA")));
    // Each published reading needs an archived row within 1.5 ms of its time: lower_bound finds
    // the first row not earlier than t minus 1.5 ms, and the check then demands that it is not
    // later than t plus 1.5 ms.
    for (const QJsonObject &r : Readings(sub.Messages(), topic)) {
        const TDateTime t = FromQDateTime(
            QDateTime::fromString(r.value(QStringLiteral("time")).toString(), Qt::ISODateWithMs));
        // 1.5 / MSecsPerDay converts 1.5 ms into the day fraction that TDateTime values use, so
        // the margin covers the millisecond rounding of the message's time.
        const auto near = std::lower_bound(archived.begin(), archived.end(), t - 1.5 / MSecsPerDay);
        EXPECT_TRUE(near != archived.end() && *near <= t + 1.5 / MSecsPerDay)
            << "reading of " << r.value(QStringLiteral("time")).toString().toStdString();
    }
    // Two equal neighbours in the sorted list would be one reading written twice, for example once
    // before a kill and once again after a restart.
    EXPECT_EQ(std::adjacent_find(archived.begin(), archived.end()), archived.end());
    // seq from 1 without a hole; QoS 1 repeats are recognised by seq.
    qint64 expected = 1;
    // As in the outage test, repeats below expected are skipped, and every new seq must be exactly
    // one more than the last.
    for (qint64 seq : Seqs(sub.Messages(), topic)) {
        if (seq < expected)
            continue;
        EXPECT_EQ(seq, expected);
        expected = seq + 1;
    }
    // Both sides count only Distance rows; CheckArchive also runs the integrity check on every
    // file and the whole-line check on every text file.
    EXPECT_EQ(CheckArchive(dir.file(QStringLiteral("DATA"))), int(archived.size()));
}

TEST_F(StationTest, RefusedCredentialsAreReportedAndArchivingGoesOn)
{
    // The broker accepts only the user plant with the password right; the file below gives wrong
    // on purpose.
    broker->RequirePassword(QStringLiteral("plant"), QStringLiteral("right"));
    ASSERT_TRUE(broker->Start());
    // The credentials file is in key=value lines, one key per line.
    writeAll(dir.file(QStringLiteral("cred")), "username=plant\npassword=wrong\n");
    StartStation({QStringLiteral("--simulate"), QStringLiteral("--period"), QStringLiteral("200"),
                  QStringLiteral("--mqtt"), broker->Url(), QStringLiteral("--mqtt-credentials"),
                  dir.file(QStringLiteral("cred"))});
    QByteArray err;
    QElapsedTimer t;
    t.start();
    // Standard error is read in 200 ms slices until it mentions MQTT or 15 seconds pass; errSeen
    // is not used, so this test's text stays apart from WaitForError.
    while (t.elapsed() < 15000 && !err.contains("MQTT")) {
        station.waitForReadyRead(200);
        err += station.readAllStandardError();
    }
    // mosquitto answers "not authorised" (5) rather than "bad user name or password" (4).
    EXPECT_TRUE(QString::fromUtf8(err).contains(QStringLiteral("имя пользователя или пароль")))
        << err.toStdString();
    // After 1.5 s more at a 200 ms period, at least 5 readings should be archived despite the
    // refused login.
    QThread::msleep(1500);
    EXPECT_EQ(StopStation(), 0);
    EXPECT_GE(CheckArchive(dir.file(QStringLiteral("DATA"))), 5);
}

TEST_F(StationTest, PublishesOverTlsToABrokerItsCaVouchesFor)
{
    const QString certs = dir.file(QStringLiteral("certs"));
    QDir().mkpath(certs);
    // The broker's certificate is signed by plant-ca, and the station is given that same authority
    // below.
    ASSERT_TRUE(MakeCertificates(certs, QStringLiteral("plant-ca")));
    // The broker listens with TLS; the subscriber still uses broker->Port, and the station uses
    // broker->TlsUrl.
    broker->EnableTls(certs + QStringLiteral("/server.crt"), certs + QStringLiteral("/server.key"));
    ASSERT_TRUE(broker->Start()) << broker->Output().toStdString();
    TMqttSubscriber sub(broker->Port(), QStringLiteral("tals35xi/+/readings"),
                        QStringLiteral("t-tls"));
    ASSERT_TRUE(sub.WaitSubscribed());
    const QString topic = QStringLiteral("tals35xi/1234/readings");
    StartStation({QStringLiteral("--simulate"), QStringLiteral("--period"), QStringLiteral("200"),
                  QStringLiteral("--mqtt"), broker->TlsUrl(), QStringLiteral("--mqtt-ca"),
                  certs + QStringLiteral("/plant-ca.crt")});
    // Standard error is printed on failure, so a handshake or certificate error shows in the test
    // output.
    EXPECT_TRUE(sub.WaitFor([&] { return Seqs(sub.messages(), topic).size() >= 3; }, 15000))
        << station.readAllStandardError().toStdString();
    EXPECT_EQ(StopStation(), 0);

    // A broker whose certificate another authority signed is not trusted:
    // nothing is published, and the readings are still archived.
    const QString other = dir.file(QStringLiteral("other"));
    QDir().mkpath(other);
    // A second authority, other-ca, whose certificate the station trusts in the second run; the
    // broker still shows its plant-ca certificate.
    ASSERT_TRUE(MakeCertificates(other, QStringLiteral("other-ca")));
    // Both baselines are taken before the second run, so the checks below count only that run.
    const std::size_t published = Seqs(sub.Messages(), topic).size();
    const int archived = CheckArchive(dir.file(QStringLiteral("DATA")));
    StartStation({QStringLiteral("--simulate"), QStringLiteral("--period"), QStringLiteral("200"),
                  QStringLiteral("--mqtt"), broker->TlsUrl(), QStringLiteral("--mqtt-ca"),
                  other + QStringLiteral("/other-ca.crt")});
    // 2.5 seconds at 200 ms is about 12 readings; at least 5 of them must reach the archive while
    // none reach the broker.
    QThread::msleep(2500);
    EXPECT_EQ(StopStation(), 0);
    EXPECT_EQ(Seqs(sub.Messages(), topic).size(), published);
    EXPECT_GE(CheckArchive(dir.file(QStringLiteral("DATA"))), archived + 5);
}

TEST_F(StationTest, BrokerThatAsksForAClientCertificateTakesTheStationsOwn)
{
    const QString certs = dir.file(QStringLiteral("certs"));
    QDir().mkpath(certs);
    ASSERT_TRUE(MakeCertificates(certs, QStringLiteral("plant-ca")));
    ASSERT_TRUE(MakeClientCertificate(certs, QStringLiteral("plant-ca")));
    const QString ca = certs + QStringLiteral("/plant-ca.crt");
    // The third argument makes the broker check client certificates against plant-ca.
    broker->EnableTls(certs + QStringLiteral("/server.crt"), certs + QStringLiteral("/server.key"),
                      ca);
    ASSERT_TRUE(broker->Start()) << broker->Output().toStdString();
    // --mqtt-prefix plant/line1 takes the place of tals35xi in the topic, so the subscriber
    // listens under that prefix.
    TMqttSubscriber sub(broker->Port(), QStringLiteral("plant/line1/+/readings"),
                        QStringLiteral("t-client-cert"));
    ASSERT_TRUE(sub.WaitSubscribed());
    const QString topic = QStringLiteral("plant/line1/1234/readings");
    const QStringList common = {QStringLiteral("--simulate"),
                                QStringLiteral("--period"),
                                QStringLiteral("200"),
                                QStringLiteral("--mqtt"),
                                broker->TlsUrl(),
                                QStringLiteral("--mqtt-ca"),
                                ca,
                                QStringLiteral("--mqtt-prefix"),
                                QStringLiteral("plant/line1")};
    // Without a certificate the broker does not let the station in.
    StartStation(common);
    QThread::msleep(2500);
    EXPECT_EQ(StopStation(), 0);
    EXPECT_TRUE(Seqs(sub.Messages(), topic).empty());
    // The same options plus the client certificate and key that plant-ca signed.
    StartStation(common +
                 QStringList{QStringLiteral("--mqtt-cert"), certs + QStringLiteral("/client.crt"),
                             QStringLiteral("--mqtt-key"), certs + QStringLiteral("/client.key")});
    EXPECT_TRUE(sub.WaitFor([&] { return Seqs(sub.messages(), topic).size() >= 3; }, 15000))
        << WaitForError(QString(), 0).toStdString();
    EXPECT_EQ(StopStation(), 0);
}

TEST_F(StationTest, LostPortIsOpenedAgainAndAReplacedTransducerIsPublishedUnderItsOwnNumber)
{
    ASSERT_TRUE(broker->Start());
    // The # wildcard takes state and identity topics too, which the lambdas below read.
    TMqttSubscriber sub(broker->Port(), QStringLiteral("tals35xi/#"), QStringLiteral("t-port"));
    ASSERT_TRUE(sub.WaitSubscribed());
    const QString link = dir.file(QStringLiteral("ttyTALS"));
    QProcess sim;
    // The simulator serves a link at the given path with the given plant number; the station opens
    // that path as its port.
    auto startSim = [&](const char *plant) {
        sim.start(SimPath(), {QStringLiteral("--link"), link, QStringLiteral("--plant"),
                              QLatin1String(plant)});
        ASSERT_TRUE(sim.waitForStarted(5000));
        // The simulator's first output is awaited, so the station is not started before the link
        // exists.
        ASSERT_TRUE(sim.waitForReadyRead(5000));
    };
    auto stopSim = [&] {
        // terminate sends SIGTERM, and the simulator's exit makes the link disappear.
        sim.terminate(); // the adapter is unplugged: the port goes away
        ASSERT_TRUE(sim.waitForFinished(5000));
    };
    // The state messages of a plant number, in arrival order.
    auto states = [&](const char *plant) {
        // sub.Messages is read afresh on each call, so states sees everything received so far.
        std::vector<QByteArray> values;
        for (const TReceived &m : sub.Messages())
            if (m.Topic == QStringLiteral("tals35xi/%1/state").arg(QLatin1String(plant)))
                values.push_back(m.Payload);
        return values;
    };
    auto lastState = [&](const char *plant) {
        const std::vector<QByteArray> values = states(plant);
        return values.empty() ? QByteArray() : values.back();
    };
    // Polls every 20 ms for at most 500 rounds, about 10 seconds, then checks once more, so a
    // condition that turns true in the last round still passes.
    auto waitFor = [](const std::function<bool()> &condition) {
        for (int i = 0; i < 500 && !condition(); ++i)
            QThread::msleep(20);
        return condition();
    };
    startSim("1234");
    // --port with the simulator's link replaces --simulate, so the station talks to a separate
    // process.
    StartStation({QStringLiteral("--port"), link, QStringLiteral("--period"), QStringLiteral("200"),
                  QStringLiteral("--mqtt"), broker->Url()});
    const QString readings1234 = QStringLiteral("tals35xi/1234/readings");
    ASSERT_TRUE(sub.WaitFor([&] { return Seqs(sub.messages(), readings1234).size() >= 3; }, 15000));
    EXPECT_EQ(lastState("1234"), "online");

    // The port goes: the state says so while it is away, and the archive waits.
    stopSim();
    // Without the port the station must publish port-lost for PN1234, and then online once the
    // same transducer returns.
    EXPECT_TRUE(waitFor([&] { return lastState("1234") == "port-lost"; }));
    startSim("1234");
    EXPECT_TRUE(waitFor([&] { return lastState("1234") == "online"; }));
    // Readings published so far; five more must follow once the port is back.
    const std::size_t published = Seqs(sub.Messages(), readings1234).size();
    ASSERT_TRUE(sub.WaitFor(
        [&] { return Seqs(sub.messages(), readings1234).size() >= published + 5; }, 15000));

    // Another transducer at the same address: the old stream ends, the new one starts at 1.
    stopSim();
    startSim("9999");
    const QString readings9999 = QStringLiteral("tals35xi/9999/readings");
    ASSERT_TRUE(sub.WaitFor([&] { return Seqs(sub.messages(), readings9999).size() >= 3; }, 20000))
        << WaitForError(QString(), 0).toStdString();
    // The new plant number's stream starts at seq 1.
    EXPECT_EQ(Seqs(sub.Messages(), readings9999).front(), 1);
    // The old plant number goes offline and the new one online, each on its own state topic.
    EXPECT_EQ(lastState("1234"), "offline");
    EXPECT_EQ(lastState("9999"), "online");
    const QJsonObject identity =
        QJsonDocument::fromJson(
            LastPayload(sub.Messages(), QStringLiteral("tals35xi/9999/identity")))
            .object();
    EXPECT_EQ(identity.value(QStringLiteral("PlantNumber")).toString().toInt(), 9999);
    // The old stream has ended, so its archive is committed: every answered
    // reading, those after the port came back too.
    std::set<qint64> answered;
    // Only readings with a numeric distance count as answered; their seq values form a set, so a
    // repeated message counts once.
    for (const QJsonObject &r : Readings(sub.Messages(), readings1234))
        if (r.value(QStringLiteral("distance")).isDouble())
            answered.insert(r.value(QStringLiteral("seq")).toInteger());
    EXPECT_GE(CheckArchive(dir.file(QStringLiteral("DATA"))), int(answered.size()));
    // No new PN1234 reading may arrive within a second, so the old stream has stopped for good.
    const std::size_t old = Seqs(sub.Messages(), readings1234).size();
    QThread::msleep(1000);
    EXPECT_EQ(Seqs(sub.Messages(), readings1234).size(), old);

    EXPECT_EQ(StopStation(), 0) << station.readAllStandardError().toStdString();
    stopSim();
    // The station's clean stop sets the new plant number's state to offline too.
    EXPECT_EQ(lastState("9999"), "offline");
    // One line per loss and per recovery, the start, the replacement and the stop.
    const QString journal = Journal();
    // Two losses, from the two stopSim calls while the station ran, and two recoveries, from the
    // two startSim calls after them; the last stopSim comes after the station has stopped, so it
    // adds no line.
    EXPECT_EQ(journal.count(QStringLiteral("Порт потерян: ") + link), 2) << journal.toStdString();
    EXPECT_EQ(journal.count(QStringLiteral("Порт восстановлен: ") + link), 2)
        << journal.toStdString();
    EXPECT_EQ(journal.count(QStringLiteral("прибор PN1234 заменён прибором PN9999")), 1)
        << journal.toStdString();
    EXPECT_EQ(journal.count(QStringLiteral("Станция запущена")), 1) << journal.toStdString();
    EXPECT_EQ(journal.count(QStringLiteral("Станция остановлена")), 1) << journal.toStdString();
}

TEST_F(StationTest, RetentionDeletesTheOldestDaysAndRecordingGoesOn)
{
    // A bound no disk meets: every old day goes, oldest first; today's stays.
    const QString root = dir.file(QStringLiteral("DATA"));
    // The INI file is written before the station starts, so its settings are in place at startup.
    TIniFile ini(dir.file(QStringLiteral("INI/bde.ini")));
    ini.WriteString(QStringLiteral("BDE"), QStringLiteral("dbPath"), root);
    // KeepDays 0 and a MinFreeMB of 2000000000 together leave no old day that may stay.
    ini.WriteInteger(QStringLiteral("BDE"), QStringLiteral("KeepDays"), 0);
    ini.WriteInteger(QStringLiteral("BDE"), QStringLiteral("MinFreeMB"), 2000000000);
    ASSERT_TRUE(ini.UpdateFile());
    const QDate today = QDate::currentDate();
    // Three old days, 40, 3 and 2 days back, each with a CRLF-ended text file, so CheckArchive
    // would accept them if they stayed.
    for (int days : {40, 3, 2}) {
        const QString folder = root + today.addDays(-days).toString(QStringLiteral("/yyyy/MM/dd"));
        QDir().mkpath(folder);
        writeAll(folder + QStringLiteral("/Distance.txt"), "x\r\n");
    }
    // --count 10 makes the station stop by itself after 10 readings, so the test waits for its
    // exit rather than sending SIGTERM.
    StartStation({QStringLiteral("--simulate"), QStringLiteral("--period"), QStringLiteral("200"),
                  QStringLiteral("--count"), QStringLiteral("10")});
    ASSERT_TRUE(station.waitForFinished(20000));
    EXPECT_EQ(station.exitCode(), 0) << station.readAllStandardError().toStdString();
    for (int days : {40, 3, 2})
        EXPECT_FALSE(
            QFileInfo::exists(root + today.addDays(-days).toString(QStringLiteral("/yyyy/MM/dd"))));
    // Exactly 10 rows remain, all of them today's; the old days only held text files and no
    // Distance.db.
    EXPECT_EQ(CheckArchive(root), 10);
    const QString journal = Journal();
    // Each deleted day is named in the journal by its yyyy/MM/dd; the 40-day-old one must come
    // first, so the oldest is removed before the newer ones.
    const int oldest = journal.indexOf(today.addDays(-40).toString(QStringLiteral("yyyy/MM/dd")));
    const int newer = journal.indexOf(today.addDays(-3).toString(QStringLiteral("yyyy/MM/dd")));
    EXPECT_GE(oldest, 0) << journal.toStdString();
    EXPECT_LT(oldest, newer);
}

// The station started as its systemd unit starts it, without systemd: the
// unit's ExecStart with the demo instance's station.conf and INI folder, in
// its working folder, under its UMask. It must run from a configuration it
// cannot write (ProtectSystem=strict makes /etc read-only) and leave the files
// it makes unreadable to others.
TEST_F(StationTest, StartsFromTheUnitsCommandLineAndWritesOnlyItsStateFolder)
{
    ASSERT_TRUE(broker->Start());
    TMqttSubscriber sub(broker->Port(), QStringLiteral("tals35xi/+/readings"),
                        QStringLiteral("t-unit"));
    ASSERT_TRUE(sub.WaitSubscribed());
    // The demo configuration files are copied from the sources into a fake etc folder, with the
    // state path replaced by the test's folder.
    const QString source = QStringLiteral(TALS_SOURCE_DIR "/resources");
    const QString etc = dir.file(QStringLiteral("etc/tals35xi/demo"));
    const QString state = dir.file(QStringLiteral("var/lib/tals35xi/demo"));
    QDir().mkpath(state);
    for (const char *file : {"station.conf", "INI/bde.ini", "INI/Timer.ini", "INI/ComPort.ini"}) {
        QDir().mkpath(QFileInfo(etc + '/' + QLatin1String(file)).absolutePath());
        QByteArray text = readAll(source + QStringLiteral("/station/demo/") + QLatin1String(file));
        text.replace("/var/lib/tals35xi/demo", QFile::encodeName(state));
        writeAll(etc + '/' + QLatin1String(file), text);
    }

    // The unit's settings, as systemd reads them.
    std::map<QString, QString> unit;
    // Each key=value line of the service file is kept, trimmed after the =; lines starting with #
    // and lines without a key are skipped, and a later line for the same key wins.
    for (const QString &line :
         QString::fromUtf8(readAll(source + QStringLiteral("/systemd/tals35xi-station@.service")))
             .split(QLatin1Char('\n')))
        if (const int eq = line.indexOf(QLatin1Char('=')); eq > 0 && !line.startsWith('#'))
            unit[line.left(eq)] = line.mid(eq + 1).trimmed();
    QString options;
    // STATION_OPTIONS= is 16 characters, so mid(16) is its value, with quotes removed.
    for (const QString &line :
         QString::fromUtf8(readAll(etc + QStringLiteral("/station.conf"))).split(QLatin1Char('\n')))
        if (line.startsWith(QStringLiteral("STATION_OPTIONS=")))
            options = line.mid(16).remove(QLatin1Char('"'));
    // The port in the demo options is replaced by the test broker's URL.
    options.replace(QStringLiteral("mqtt://127.0.0.1:1883"), broker->Url());
    // The unit's %i paths and $STATION_OPTIONS are replaced the way systemd would fill them for
    // the demo instance.
    auto expand = [&](QString text) {
        return text.replace(QStringLiteral("/etc/tals35xi/%i"), etc)
            .replace(QStringLiteral("/var/lib/tals35xi/%i"), state)
            .replace(QStringLiteral("$STATION_OPTIONS"), options);
    };
    // ExecStart is split on single spaces; the first word is checked to be the installed program
    // and is then replaced by ToolPath.
    QStringList command = expand(unit[QStringLiteral("ExecStart")]).split(QLatin1Char(' '));
    ASSERT_EQ(command.takeFirst(), QStringLiteral("/usr/bin/tals35xi-cli"));
    ASSERT_EQ(expand(unit[QStringLiteral("WorkingDirectory")]), state);
    bool umaskOk = false;
    // UMask is read as octal, so a value such as 0077 means 077 and clears every group and other
    // bit.
    const mode_t umask = mode_t(unit[QStringLiteral("UMask")].toUInt(&umaskOk, 8));
    ASSERT_TRUE(umaskOk);

    // Each entry is recorded as path, size and modification time in milliseconds, and the list is
    // sorted, so two snapshots compare equal only if nothing was added, removed or changed.
    auto snapshot = [](const QString &root) {
        QStringList files;
        QDirIterator it(root, QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot,
                        QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QFileInfo info(it.next());
            files << info.filePath() + QLatin1Char(' ') + QString::number(info.size()) +
                         QLatin1Char(' ') +
                         QString::number(info.lastModified().toMSecsSinceEpoch());
        }
        files.sort();
        return files;
    };
    const QStringList configuration = snapshot(etc);
    QProcess process;
    process.setWorkingDirectory(state);
    // The modifier runs in the child after fork and before exec, so the umask applies to the
    // station alone and not to the test process.
    process.setChildProcessModifier([umask] { ::umask(umask); });
    // --period and --count 8 are added after the unit's arguments, so the station stops by itself
    // after 8 readings.
    process.start(ToolPath(),
                  command + QStringList{QStringLiteral("--period"), QStringLiteral("200"),
                                        QStringLiteral("--count"), QStringLiteral("8")});
    ASSERT_TRUE(process.waitForFinished(30000));
    EXPECT_EQ(process.exitCode(), 0) << process.readAllStandardError().toStdString();
    // The messages are waited for after the exit, because delivery to the subscriber can lag
    // behind the station's end.
    EXPECT_TRUE(sub.WaitFor([&] { return sub.messages().size() >= 5; }, 10000));

    // The configuration folder must be unchanged, including modification times, so the station
    // writes nowhere but its state folder.
    EXPECT_EQ(snapshot(etc), configuration);
    EXPECT_GE(CheckArchive(state + QStringLiteral("/DATA")), 8);
    QDirIterator it(state, QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    int made = 0;
    while (it.hasNext()) {
        const QFileInfo info(it.next());
        ++made;
        // No read, write or execute bit for others on any file or folder the station made under
        // its state folder.
        EXPECT_EQ(info.permissions() & (QFile::ReadOther | QFile::WriteOther | QFile::ExeOther),
                  QFile::Permissions())
            << info.filePath().toStdString();
    }
    // More than 5 entries makes sure the permission loop above actually checked something.
    EXPECT_GT(made, 5);
}

// Bad input: exit 2 with a Russian message, nothing sent, no journal written.
class StationInputTest : public CliFixture
{
};

// Each case runs the station with --simulate plus the given options and must fail with status 2
// and a message containing the expected fragment.
TEST_F(StationInputTest, BadOptionsExitTwoBeforeAnything)
{
    const struct
    {
        QStringList Arguments;
        const char *Message;
    } cases[] = {
        {{QStringLiteral("--bogus")}, "bogus"},
        {{QStringLiteral("--mqtt"), QStringLiteral("http://127.0.0.1:1883")}, "схема"},
        {{QStringLiteral("--mqtt"), QStringLiteral("mqtt://")}, "нужен адрес"},
        {{QStringLiteral("--mqtt"), QStringLiteral("mqtt://127.0.0.1:1883"),
          QStringLiteral("--mqtt-credentials"), QStringLiteral("/nonexistent/cred")},
         "файл не читается"},
        {{QStringLiteral("--mqtt-credentials"), QStringLiteral("/etc/hostname")},
         "только с --mqtt"},
        {{QStringLiteral("--address"), QStringLiteral("1,x")}, "через запятую"},
        {{QStringLiteral("--period"), QStringLiteral("50")}, "от 100 до 60000"},
        {{QStringLiteral("--mqtt"), QStringLiteral("mqtts://127.0.0.1:8883"),
          QStringLiteral("--mqtt-cert"), QStringLiteral("/etc/hostname")},
         "указываются вместе"},
        {{QStringLiteral("--mqtt"), QStringLiteral("mqtts://127.0.0.1:8883"),
          QStringLiteral("--mqtt-cert"), QStringLiteral("/nonexistent/c.crt"),
          QStringLiteral("--mqtt-key"), QStringLiteral("/etc/hostname")},
         "--mqtt-cert /nonexistent/c.crt: файл не читается"},
        {{QStringLiteral("--mqtt"), QStringLiteral("mqtt://127.0.0.1:1883"),
          QStringLiteral("--mqtt-cert"), QStringLiteral("/etc/hostname"),
          QStringLiteral("--mqtt-key"), QStringLiteral("/etc/hostname")},
         "только с mqtts://"},
        {{QStringLiteral("--mqtt"), QStringLiteral("mqtt://127.0.0.1:1883"),
          QStringLiteral("--mqtt-prefix"), QStringLiteral("plant/#")},
         "--mqtt-prefix"},
        {{QStringLiteral("--mqtt"), QStringLiteral("mqtt://127.0.0.1:1883"),
          QStringLiteral("--mqtt-prefix"), QStringLiteral("plant/")},
         "--mqtt-prefix"},
        {{QStringLiteral("--sparkplug"), QStringLiteral("Plant/Node")}, "только с --mqtt"},
        {{QStringLiteral("--mqtt"), QStringLiteral("mqtt://127.0.0.1:1883"),
          QStringLiteral("--sparkplug"), QStringLiteral("Plant")},
         "ГРУППА/УЗЕЛ"},
        {{QStringLiteral("--mqtt"), QStringLiteral("mqtt://127.0.0.1:1883"),
          QStringLiteral("--sparkplug"), QStringLiteral("Plant/+")},
         "ГРУППА/УЗЕЛ"},
        {{QStringLiteral("--mqtt"), QStringLiteral("mqtt://127.0.0.1:1883"),
          QStringLiteral("--sparkplug"), QStringLiteral("Plant/Node/1")},
         "ГРУППА/УЗЕЛ"},
    };
    for (const auto &c : cases) {
        // Run starts the station through the fixture and waits for it to end; no broker is
        // started, so a case that got past its checks would fail the status check.
        const TCliResult r =
            Run(QStringList{QStringLiteral("station"), QStringLiteral("--simulate")} + c.Arguments);
        EXPECT_EQ(r.Status, 2) << r;
        EXPECT_TRUE(r.Err.contains(QString::fromUtf8(c.Message))) << r;
    }
    // entryList is not recursive, so only journal files named rd*.txt at the top of the folder are
    // looked for.
    EXPECT_TRUE(QDir(dir.path()).entryList({QStringLiteral("rd*.txt")}).isEmpty());
}

} // namespace
} // namespace tals::test
