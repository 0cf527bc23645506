// The station as a Sparkplug B edge node (tals35xi-cli station --sparkplug)
// against a real mosquitto broker. What it publishes is decoded by decoders
// of its own: Debian's Python protobuf with a module protoc made from the
// schema, and Wireshark's tshark reading a capture of the broker's port.

#include "station/sparkplug_payload.h"
#include "tests/cli/cli_fixture.h"
#include "tests/common/mqtt_broker.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <map>
#include <set>

namespace tals::test {
namespace {

// The group and node ids, passed joined as Group/Node to --sparkplug; Decode and TsharkRead check
// that every topic carries them as its group and node levels.
const QString kGroup = QStringLiteral("Plant");
const QString kNode = QStringLiteral("Tank-farm");

// One message as a Sparkplug host reads it.
struct TSpbMessage
{
    // The message-type level of a topic of the form spBv1.0/group/type/node[/device].
    QString Type;   // NBIRTH, DDATA, ...
    // Decode fills this with levels.value(4), which gives an empty string when the topic has only
    // four levels.
    QString Device; // empty for the node's own messages
    QJsonObject Payload;
    // The seq, -1 when the payload has none.
    qint64 Seq() const
    {
        // Both readers store an absent seq as JSON null (TsharkRead builds QJsonValue() for it),
        // and null is what maps to -1 here.
        const QJsonValue v = Payload.value(QStringLiteral("seq"));
        return v.isNull() ? -1 : v.toInteger();
    }
    // Searches the metrics array in order and returns the first metric with that name. When there
    // is none it returns an empty object, so callers' value() is undefined: toInteger(-1) then
    // gives -1, and toInt() gives 0.
    QJsonObject Metric(const QString &name) const
    {
        for (const QJsonValue &m : Payload.value(QStringLiteral("metrics")).toArray())
            if (m.toObject().value(QStringLiteral("name")).toString() == name)
                return m.toObject();
        return QJsonObject();
    }
    // The metric names in payload order; the tests compare them as lists, so both order and count
    // matter.
    QStringList Names() const
    {
        QStringList names;
        for (const QJsonValue &m : Payload.value(QStringLiteral("metrics")).toArray())
            names << m.toObject().value(QStringLiteral("name")).toString();
        return names;
    }
};

// Lets gtest failure messages print a message as its type, its device and its compact JSON
// payload.
std::ostream &operator<<(std::ostream &os, const TSpbMessage &m)
{
    return os << m.Type.toStdString() << ' ' << m.Device.toStdString() << ' '
              << QJsonDocument(m.Payload).toJson(QJsonDocument::Compact).toStdString();
}

// The messages decoded by Python's protobuf (Debian's /usr/bin/python3: a
// Python on PATH may lack Debian's packages).
std::vector<TSpbMessage> Decode(const std::vector<TReceived> &received)
{
    // One line per received message: the topic, a tab, then the payload in base64, so that binary
    // protobuf bytes can never be mistaken for the tab or newline separators.
    QByteArray input;
    for (const TReceived &m : received)
        input += m.Topic.toUtf8() + '\t' + m.Payload.toBase64() + '\n';
    QProcess python;
    // The script gets the folder of the Python modules generated from the schema as its argument
    // and reads the messages on standard input.
    python.start(QStringLiteral("/usr/bin/python3"),
                 {QStringLiteral(TALS_SOURCE_DIR "/tests/station/sparkplug_decode.py"),
                  QStringLiteral(TALS_BINARY_DIR "/proto/python")});
    // These are EXPECTs because the function returns a value; a python that never runs gives no
    // output, and that shows up as the size mismatch checked at the end.
    EXPECT_TRUE(python.waitForStarted(5000)) << "/usr/bin/python3 does not start";
    python.write(input);
    // Closing standard input gives the script end of file, so it can finish and waitForFinished
    // can return.
    python.closeWriteChannel();
    EXPECT_TRUE(python.waitForFinished(60000));
    EXPECT_EQ(python.exitCode(), 0) << python.readAllStandardError().toStdString()
                                    << "(scripts/setup installs python3-protobuf)";
    std::vector<TSpbMessage> messages;
    // The script writes one JSON object per line, one for each input line, in the same order.
    for (const QByteArray &line : python.readAllStandardOutput().split('\n')) {
        if (line.isEmpty())
            continue;
        const QJsonObject o = QJsonDocument::fromJson(line).object();
        // The script reports a payload it cannot decode as an object with an "error" key.
        EXPECT_FALSE(o.contains(QStringLiteral("error"))) << line.toStdString();
        // A topic with fewer than four levels is reported and skipped, so indexes 0 to 3 below are
        // always in range.
        const QStringList levels = o.value(QStringLiteral("topic")).toString().split('/');
        EXPECT_GE(levels.size(), 4) << line.toStdString();
        if (levels.size() < 4)
            continue;
        EXPECT_EQ(levels[0], QStringLiteral("spBv1.0"));
        EXPECT_EQ(levels[1], kGroup);
        EXPECT_EQ(levels[3], kNode);
        messages.push_back({levels[2], levels.value(4), o});
    }
    // Each received message must give exactly one decoded message, so none were dropped or split.
    EXPECT_EQ(messages.size(), received.size());
    return messages;
}

// Checks the node's seq over the messages it published: NBIRTH 0, each other
// message one more modulo 256, NDEATH none. Returns how often it wrapped.
int CheckSeq(const std::vector<TSpbMessage> &messages)
{
    // previous is -1 until an NBIRTH has been seen, and again after each NDEATH, so any non-birth
    // message in that state fails the check below.
    int wraps = 0;
    qint64 previous = -1;
    for (const TSpbMessage &m : messages) {
        // NCMD is sent by the host, not by the node, so it has no place in the node's seq count;
        // TsharkRead's messages include it.
        if (m.Type == QLatin1String("NCMD"))
            continue;
        if (m.Type == QLatin1String("NDEATH")) {
            EXPECT_EQ(m.Seq(), -1) << m;
            previous = -1;
            continue;
        }
        if (m.Type == QLatin1String("NBIRTH")) {
            EXPECT_EQ(m.Seq(), 0) << m;
        } else {
            EXPECT_NE(previous, -1) << "before any NBIRTH: " << m;
            EXPECT_EQ(m.Seq(), (previous + 1) % 256) << m;
            // A wrap is a non-birth message whose seq is 0. For example, after seq 255 the
            // expected value is (255 + 1) % 256 = 0, which counts one wrap; the 0 of an NBIRTH is
            // never counted.
            wraps += m.Seq() == 0;
        }
        previous = m.Seq();
    }
    return wraps;
}

// dumpcap capturing the broker's port on the loopback interface into a file;
// it needs root or the capture capabilities, and says when it cannot.
class TLoopbackCapture
{
public:
    // Returns false with the reason in why, and kills the process, when dumpcap does not start or
    // never reports that it is capturing.
    bool Start(int port, const QString &file, QString &why)
    {
        // With the channels merged, readAll sees dumpcap's banner and its error text on whichever
        // channel dumpcap writes them.
        m_process.setProcessChannelMode(QProcess::MergedChannels);
        // -f sets a capture filter for the broker's TCP port only, and -w writes the packets to
        // the given file.
        m_process.start(QStringLiteral("dumpcap"),
                        {QStringLiteral("-i"), QStringLiteral("lo"), QStringLiteral("-f"),
                         QStringLiteral("tcp port %1").arg(port), QStringLiteral("-w"), file});
        if (!m_process.waitForStarted(5000)) {
            why = QStringLiteral("dumpcap does not start (scripts/setup installs tshark)");
            return false;
        }
        QByteArray said;
        // Waits at most 10 s for the banner. The loop also stops as soon as dumpcap exits, for
        // example without capture rights, and its output then holds the reason.
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < 10000 && !said.contains("Capturing on") &&
               m_process.state() == QProcess::Running) {
            m_process.waitForReadyRead(100);
            said += m_process.readAll();
        }
        // Start returns only once dumpcap says it is capturing, so a broker started afterwards has
        // its first connections in the file.
        if (!said.contains("Capturing on")) {
            why = QStringLiteral("dumpcap cannot capture on lo: ") + QString::fromLocal8Bit(said);
            m_process.kill();
            m_process.waitForFinished(5000);
            return false;
        }
        return true;
    }
    // SIGINT lets dumpcap end and close the capture file properly before tshark reads it; the hard
    // kill is used only when it has not exited within 10 s. The NotRunning check makes a second
    // call, such as the destructor's, do nothing.
    void Stop()
    {
        if (m_process.state() == QProcess::NotRunning)
            return;
        ::kill(pid_t(m_process.processId()), SIGINT);
        if (!m_process.waitForFinished(10000))
            m_process.kill();
        m_process.waitForFinished(2000);
    }
    ~TLoopbackCapture() { Stop(); }

private:
    QProcess m_process;
};

class SparkplugTest : public CliFixture
{
protected:
    // Skips the test when mosquitto is missing. The broker gets its own folder and is only built
    // here: each test starts it itself, and the Wireshark test chooses its port first.
    void SetUp() override
    {
        if (MosquittoProgram().isEmpty())
            GTEST_SKIP() << "mosquitto is not installed (scripts/setup installs it)";
        QDir().mkpath(dir.file(QStringLiteral("broker")));
        broker = std::make_unique<TMosquittoBroker>(dir.file(QStringLiteral("broker")));
    }
    void TearDown() override
    {
        // Kills a station or simulator still running, for example after a failed ASSERT returned
        // early from the test.
        for (QProcess *p : {&station, &sim})
            if (p->state() != QProcess::NotRunning) {
                p->kill();
                p->waitForFinished(5000);
            }
    }

    // Every station gets the fixture folder as its start and program folder, the broker's URL and
    // the group/node id; each test appends its own options.
    void StartStation(const QStringList &arguments)
    {
        // The station's standard error is forwarded to the test's output, while its standard
        // output stays readable through the QProcess.
        station.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        station.start(QStringLiteral(TALS_BINARY_DIR "/tals35xi-cli"),
                      QStringList{QStringLiteral("station"), QStringLiteral("--start-dir"),
                                  dir.path(), QStringLiteral("--program-dir"), dir.path(),
                                  QStringLiteral("--mqtt"), broker->Url(),
                                  QStringLiteral("--sparkplug"), kGroup + '/' + kNode} +
                          arguments);
        ASSERT_TRUE(station.waitForStarted(5000));
    }
    // Two simulated transducers (addresses 1 and 2, plant numbers 1234 and
    // 1235) on a pseudo-terminal, taking commands on standard input.
    void StartSim()
    {
        // The simulator's --link path is the same path that NodeLife passes to the station as
        // --port.
        sim.start(QStringLiteral(TALS_BINARY_DIR "/tals35xi-sim"),
                  {QStringLiteral("--link"), dir.file(QStringLiteral("ttyTALS")),
                   QStringLiteral("--devices"), QStringLiteral("2")});
        ASSERT_TRUE(sim.waitForStarted(5000));
        // The simulator's first output is read and discarded, so that SimCommand's next read holds
        // only the reply to its command.
        ASSERT_TRUE(sim.waitForReadyRead(5000));
        sim.readAllStandardOutput();
    }
    void SimCommand(const QByteArray &command)
    {
        // One command per line; the reply is expected to be exactly "ok", read in a single wait of
        // at most 5 s.
        sim.write(command + '\n');
        ASSERT_TRUE(sim.waitForReadyRead(5000));
        EXPECT_EQ(sim.readAllStandardOutput().trimmed(), "ok") << command.toStdString();
    }
    // What a host sends to have the node's births again.
    void AskRebirth()
    {
        // mosquitto_pub with -s reads the message from standard input and publishes it once with
        // QoS 1 on the node's NCMD topic.
        QProcess pub;
        pub.start(QStringLiteral("mosquitto_pub"),
                  {QStringLiteral("-h"), QStringLiteral("127.0.0.1"), QStringLiteral("-p"),
                   QString::number(broker->Port()), QStringLiteral("-q"), QStringLiteral("1"),
                   QStringLiteral("-t"), QStringLiteral("spBv1.0/%1/NCMD/%2").arg(kGroup, kNode),
                   QStringLiteral("-s")});
        ASSERT_TRUE(pub.waitForStarted(5000));
        // The payload carries the current time, no seq, and a single Boolean metric Node
        // Control/Rebirth set to true.
        pub.write(EncodeSparkplugPayload(QDateTime::currentMSecsSinceEpoch(), std::nullopt,
                                         {{QStringLiteral("Node Control/Rebirth"),
                                           TSparkplugType::Boolean, true, QString(), 0}}));
        // -s reads until end of file, so closing standard input is what lets mosquitto_pub send
        // the message and exit.
        pub.closeWriteChannel();
        ASSERT_TRUE(pub.waitForFinished(10000));
        EXPECT_EQ(pub.exitCode(), 0) << pub.readAllStandardError().toStdString();
    }

    // The whole life of a node, as the subscriber received it: births, data
    // until seq has wrapped, transducer 1235 silent (DDEATH) and back (DBIRTH),
    // a rebirth asked on NCMD, then the station killed (NDEATH, the last will).
    std::vector<TReceived> NodeLife()
    {
        // The subscription is made before the simulator and the station start, so the first NBIRTH
        // is not missed.
        TMqttSubscriber sub(broker->Port(), QStringLiteral("spBv1.0/#"), QStringLiteral("t-host"));
        EXPECT_TRUE(sub.WaitSubscribed());
        StartSim();
        // The station polls both addresses every 100 ms and keeps its state in its own folder.
        StartStation({QStringLiteral("--port"), dir.file(QStringLiteral("ttyTALS")),
                      QStringLiteral("--address"), QStringLiteral("1,2"),
                      QStringLiteral("--period"), QStringLiteral("100"),
                      QStringLiteral("--state-dir"), dir.file(QStringLiteral("state"))});
        // Messages of a type whose topic ends in tail.
        auto count = [&](const char *type, const QString &tail) {
            int n = 0;
            for (const TReceived &m : sub.messages())
                n += m.Topic.contains(QLatin1Char('/') + QLatin1String(type) + '/') &&
                     m.Topic.endsWith(tail);
            return n;
        };
        // The trailing slash keeps this prefix to DDATA topics that have a device level.
        const QString dataTopic = QStringLiteral("spBv1.0/%1/DDATA/%2/").arg(kGroup, kNode);
        // About 20 messages a second: seq passes 255 after some 13 s.
        EXPECT_TRUE(sub.WaitFor(
            [&] {
                int data = 0;
                for (const TReceived &m : sub.messages())
                    data += m.Topic.startsWith(dataTopic);
                return data >= 300;
            },
            60000));
        // @2 aims the fault at the second address, plant number 1235, which the waits below watch.
        SimCommand("fault silence 0 30 @2");
        EXPECT_TRUE(
            sub.WaitFor([&] { return count("DDEATH", QStringLiteral("/1235")) == 1; }, 20000));
        EXPECT_TRUE(
            sub.WaitFor([&] { return count("DBIRTH", QStringLiteral("/1235")) == 2; }, 30000));
        AskRebirth();
        // The rebirth gives a second NBIRTH and a third DBIRTH of 1235.
        EXPECT_TRUE(sub.WaitFor(
            [&] {
                return count("NBIRTH", kNode) == 2 && count("DBIRTH", QStringLiteral("/1235")) == 3;
            },
            10000));
        // Leaves time for messages still in flight to arrive before the station dies.
        QThread::msleep(500);
        station.kill(); // SIGKILL: the broker sends the last will
        station.waitForFinished(5000);
        EXPECT_TRUE(sub.WaitFor([&] { return count("NDEATH", kNode) == 1; }, 30000));
        return sub.Messages();
    }

    // Held through a pointer so that SetUp can skip before building it.
    std::unique_ptr<TMosquittoBroker> broker;
    QProcess station;
    QProcess sim;
};

TEST_F(SparkplugTest, HostSeesBirthsDataWithWrappingSeqDeathsAndRebirth)
{
    // The first check is on the start of the broker, because NodeLife assumes that a broker is
    // already running.
    ASSERT_TRUE(broker->Start()) << broker->Output().toStdString();
    const std::vector<TReceived> received = NodeLife();
    const std::vector<TSpbMessage> messages = Decode(received);
    // At least the 300 DDATA messages that NodeLife waited for.
    ASSERT_GE(messages.size(), 300u);
    // Every message must reach the subscriber as it is published, none as a retained one.
    for (const TReceived &r : received)
        EXPECT_FALSE(r.Retained) << r.Topic.toStdString();

    // NBIRTH first: bdSeq and the rebirth control, then every message in seq order.
    const TSpbMessage &birth = messages.front();
    ASSERT_EQ(birth.Type, QStringLiteral("NBIRTH")) << birth;
    const QJsonObject bdSeq = birth.Metric(QStringLiteral("bdSeq"));
    EXPECT_EQ(bdSeq.value(QStringLiteral("datatype")).toInt(), 4); // Int64
    // toInteger(-1) turns a missing bdSeq into -1, which fails the next check.
    const qint64 birthBdSeq = bdSeq.value(QStringLiteral("value")).toInteger(-1);
    EXPECT_GE(birthBdSeq, 0);
    const QJsonObject rebirth = birth.Metric(QStringLiteral("Node Control/Rebirth"));
    EXPECT_EQ(rebirth.value(QStringLiteral("datatype")).toInt(), 11); // Boolean
    EXPECT_EQ(rebirth.value(QStringLiteral("value")), QJsonValue(false));
    // CheckSeq also holds NBIRTH at seq 0 and NDEATH at no seq over the whole life.
    EXPECT_GE(CheckSeq(messages), 1) << "seq never wrapped past 255";

    // Every device is born with each metric's name, data type and unit; its
    // data carry the same set, at the reading's time (ms, UTC).
    const std::map<QString, std::pair<int, QString>> expected = {
        {QStringLiteral("distance"), {9, QStringLiteral("mm")}},
        {QStringLiteral("level"), {9, QStringLiteral("mm")}},
        {QStringLiteral("free_space"), {9, QStringLiteral("mm")}},
        {QStringLiteral("temperature"), {9, QStringLiteral("°C")}},
        {QStringLiteral("status"), {3, QString()}},
        {QStringLiteral("quality"), {12, QString()}},
        {QStringLiteral("quality_code"), {7, QString()}},
        {QStringLiteral("status_text"), {12, QString()}}};
    // Readings are compared with the time after the decoding and must lie within 2 minutes of it.
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    // born holds, per device, the names of its latest DBIRTH; alive holds the devices born since
    // their last DDEATH or the last NBIRTH.
    std::map<QString, QStringList> born;
    std::set<QString> alive;
    int data = 0;
    for (const TSpbMessage &m : messages) {
        if (m.Type == QLatin1String("DBIRTH")) {
            // Exactly the eight expected metrics, no more.
            EXPECT_EQ(m.Names().size(), int(expected.size())) << m;
            for (const auto &[name, type] : expected) {
                const QJsonObject metric = m.Metric(name);
                EXPECT_EQ(metric.value(QStringLiteral("datatype")).toInt(), type.first)
                    << name.toStdString() << ' ' << m;
                EXPECT_EQ(metric.value(QStringLiteral("unit")).toString(), type.second)
                    << name.toStdString();
            }
            born[m.Device] = m.Names();
            alive.insert(m.Device);
        } else if (m.Type == QLatin1String("DDATA")) {
            EXPECT_TRUE(alive.count(m.Device)) << "data of a device not born: " << m;
            // A DDATA has to carry the same names, in the same order, as its device's birth.
            EXPECT_EQ(m.Names(), born[m.Device]) << m;
            const QJsonObject level = m.Metric(QStringLiteral("level"));
            EXPECT_TRUE(level.value(QStringLiteral("value")).isDouble()) << m;
            EXPECT_EQ(m.Metric(QStringLiteral("quality")).value(QStringLiteral("value")),
                      QJsonValue(QStringLiteral("good")));
            EXPECT_TRUE(
                m.Metric(QStringLiteral("status_text")).value(QStringLiteral("is_null")).toBool());
            // The reading's timestamp must be near now and not later than the payload's own
            // timestamp.
            const qint64 at = level.value(QStringLiteral("timestamp")).toInteger();
            EXPECT_LT(std::abs(now - at), 120000) << m;
            EXPECT_LE(at, m.Payload.value(QStringLiteral("timestamp")).toInteger());
            ++data;
        } else if (m.Type == QLatin1String("DDEATH")) {
            // Only 1235 is silenced, and its death carries no metrics.
            EXPECT_EQ(m.Device, QStringLiteral("1235"));
            EXPECT_TRUE(m.Names().isEmpty());
            alive.erase(m.Device);
        } else if (m.Type == QLatin1String("NBIRTH")) {
            // Births again on the same connection: the same bdSeq.
            EXPECT_EQ(m.Metric(QStringLiteral("bdSeq")).value(QStringLiteral("value")).toInteger(),
                      birthBdSeq);
            // After a node birth every device must be born again before it may send data.
            alive.clear();
        }
    }
    EXPECT_GE(data, 300);
    EXPECT_EQ(born.size(), 2u);

    // The rebirth: NBIRTH, then the DBIRTH of both transducers.
    std::vector<QString> afterRebirth;
    // The copy skips the first NBIRTH, so seen turns true only at the rebirth's NBIRTH. Exactly
    // 1234 then 1235 must follow it, and no other DBIRTH.
    bool seen = false;
    for (const TSpbMessage &m : std::vector<TSpbMessage>(messages.begin() + 1, messages.end())) {
        seen = seen || m.Type == QLatin1String("NBIRTH");
        if (seen && m.Type == QLatin1String("DBIRTH"))
            afterRebirth.push_back(m.Device);
    }
    EXPECT_EQ(afterRebirth, (std::vector<QString>{QStringLiteral("1234"), QStringLiteral("1235")}));

    // Killed: the NDEATH will carries the bdSeq of the birth.
    const TSpbMessage &death = messages.back();
    ASSERT_EQ(death.Type, QStringLiteral("NDEATH")) << death;
    EXPECT_EQ(death.Metric(QStringLiteral("bdSeq")).value(QStringLiteral("value")).toInteger(),
              birthBdSeq);
}

TEST_F(SparkplugTest, BdSeqGrowsPerConnectionAndEachDeathCarriesItsBirthsNumber)
{
    ASSERT_TRUE(broker->Start()) << broker->Output().toStdString();
    // + matches one level, so only node topics (spBv1.0/group/type/node) arrive and the device
    // messages are left out.
    TMqttSubscriber sub(broker->Port(), QStringLiteral("spBv1.0/+/+/") + kNode,
                        QStringLiteral("t-bdseq"));
    ASSERT_TRUE(sub.WaitSubscribed());
    // --simulate needs no simulator process.
    const QStringList arguments = {QStringLiteral("--simulate"), QStringLiteral("--period"),
                                   QStringLiteral("200"), QStringLiteral("--state-dir"),
                                   dir.file(QStringLiteral("state"))};
    auto count = [&](const char *type) {
        int n = 0;
        for (const TReceived &m : sub.messages())
            n += m.Topic.contains(QLatin1Char('/') + QLatin1String(type) + '/');
        return n;
    };
    // A clean stop, a restart, a broker that went away and came back, a kill.
    StartStation(arguments);
    ASSERT_TRUE(sub.WaitFor([&] { return count("NBIRTH") == 1; }, 15000));
    ::kill(pid_t(station.processId()), SIGTERM);
    ASSERT_TRUE(station.waitForFinished(15000));
    EXPECT_EQ(station.exitCode(), 0);
    // The restart is a new connection, so its NBIRTH carries the next bdSeq.
    StartStation(arguments);
    ASSERT_TRUE(sub.WaitFor([&] { return count("NBIRTH") == 2; }, 15000));
    // With the broker away for 1.5 s the station loses its connection and, once the broker is
    // back, is born a third time.
    broker->Stop();
    QThread::msleep(1500);
    ASSERT_TRUE(broker->Start());
    ASSERT_TRUE(sub.WaitFor([&] { return count("NBIRTH") == 3; }, 30000));
    // SIGKILL leaves the NDEATH to the broker's last will.
    station.kill();
    station.waitForFinished(5000);
    ASSERT_TRUE(sub.WaitFor([&] { return count("NDEATH") >= 2; }, 30000));
    // Leaves time for a late or repeated will to arrive.
    QThread::msleep(500);

    std::vector<qint64> births, deaths;
    for (const TSpbMessage &m : Decode(sub.Messages())) {
        const qint64 bdSeq =
            m.Metric(QStringLiteral("bdSeq")).value(QStringLiteral("value")).toInteger(-1);
        if (m.Type == QLatin1String("NBIRTH"))
            births.push_back(bdSeq);
        else if (m.Type == QLatin1String("NDEATH"))
            deaths.push_back(bdSeq);
    }
    ASSERT_EQ(births.size(), 3u);
    // One more per connection modulo 256; for example, 255 is followed by 0.
    EXPECT_EQ(births[1], (births[0] + 1) % 256);
    EXPECT_EQ(births[2], (births[1] + 1) % 256);
    // The clean stop's NDEATH and the kill's last will; the connection the
    // broker dropped at its own stop may have its will too (QoS 1: repeats).
    deaths.erase(std::unique(deaths.begin(), deaths.end()), deaths.end());
    if (deaths.size() == 3)
        EXPECT_EQ(deaths[1], births[1]);
    else
        EXPECT_EQ(deaths.size(), 2u);
    EXPECT_EQ(deaths.front(), births[0]);
    EXPECT_EQ(deaths.back(), births[2]);
}

// One value or several (tshark's --no-duplicate-keys makes repeats an array).
QJsonArray Each(const QJsonValue &v)
{
    // An undefined value gives an empty array, an array is returned as it is, and any other value
    // is wrapped in an array of one.
    return v.isArray() ? v.toArray() : v.isUndefined() ? QJsonArray() : QJsonArray{v};
}

// The Sparkplug messages of a capture as tshark reads them: the topic by
// Wireshark's own Sparkplug B dissector, the payload by its protobuf
// dissector given the schema. Only what the broker sent to its clients.
std::vector<TSpbMessage> TsharkRead(const QString &capture, int port)
{
    // -d decodes the broker's port as MQTT; the two -o options point the protobuf dissector at the
    // schema folder and expose its fields as named fields. -Y keeps Sparkplug packets sent from
    // the broker's port, so each delivery to a client is read once. -J keeps only the sparkplugb
    // layer of the JSON output.
    QProcess tshark;
    tshark.start(QStringLiteral("tshark"),
                 {QStringLiteral("-r"), capture, QStringLiteral("-d"),
                  QStringLiteral("tcp.port==%1,mqtt").arg(port), QStringLiteral("-o"),
                  QStringLiteral("uat:protobuf_search_paths:\"%1\",\"TRUE\"")
                      .arg(QStringLiteral(TALS_SOURCE_DIR "/station")),
                  QStringLiteral("-o"), QStringLiteral("protobuf.pbf_as_hf:TRUE"),
                  QStringLiteral("-Y"), QStringLiteral("sparkplugb && tcp.srcport==%1").arg(port),
                  QStringLiteral("-T"), QStringLiteral("json"),
                  QStringLiteral("--no-duplicate-keys"), QStringLiteral("-J"),
                  QStringLiteral("sparkplugb")});
    EXPECT_TRUE(tshark.waitForStarted(5000));
    EXPECT_TRUE(tshark.waitForFinished(120000));
    EXPECT_EQ(tshark.exitCode(), 0) << tshark.readAllStandardError().toStdString();
    // The prefix that tshark puts in front of the Payload fields' names.
    const QString pb = QStringLiteral("pbf.com.cirruslink.sparkplug.protobuf.Payload.");
    std::vector<TSpbMessage> messages;
    for (const QJsonValue &packet :
         QJsonDocument::fromJson(tshark.readAllStandardOutput()).array()) {
        const QJsonObject layers =
            packet[QStringLiteral("_source")][QStringLiteral("layers")].toObject();
        // One TCP packet can hold several MQTT publishes, and each of them gives its own
        // sparkplugb layer.
        for (const QJsonValue &spb : Each(layers.value(QStringLiteral("sparkplugb")))) {
            const QJsonObject topic = spb[QStringLiteral("Topic Namespace")].toObject();
            const QJsonObject payload = spb[QStringLiteral("protobuf")].toObject();
            EXPECT_EQ(topic.value(QStringLiteral("sparkplugb.groupid")).toString(), kGroup);
            EXPECT_EQ(topic.value(QStringLiteral("sparkplugb.edgenodeid")).toString(), kNode);
            QJsonArray metrics;
            // Only name and long_value are kept; a metric without a long_value gets 0, since the
            // empty string converts to 0.
            for (const QJsonValue &m : Each(payload.value(pb + QStringLiteral("metrics_tree"))))
                metrics.append(QJsonObject{
                    {QStringLiteral("name"), m[pb + QStringLiteral("Metric.name")]},
                    {QStringLiteral("value"),
                     m[pb + QStringLiteral("Metric.long_value")].toString().toLongLong()}});
            // An absent seq becomes JSON null, so Seq() gives -1 as it does for Decode's messages.
            const QJsonValue seq = payload.value(pb + QStringLiteral("seq"));
            messages.push_back(
                {topic.value(QStringLiteral("sparkplugb.messagetype")).toString(),
                 topic.value(QStringLiteral("sparkplugb.deviceid")).toString(),
                 QJsonObject{{QStringLiteral("seq"),
                              seq.isUndefined() ? QJsonValue() : seq.toString().toLongLong()},
                             {QStringLiteral("metrics"), metrics}}});
        }
    }
    return messages;
}

// A capture of the broker's port, read by Wireshark, shows the same life.
TEST_F(SparkplugTest, WiresharkReadsTheNodesLifeFromACapture)
{
    // The port is chosen before the capture starts, so that dumpcap's filter can use it before the
    // broker runs.
    broker->ChoosePort();
    const QString capture = dir.file(QStringLiteral("broker.pcapng"));
    TLoopbackCapture dumpcap;
    QString why;
    if (!dumpcap.Start(broker->Port(), capture, why))
        GTEST_SKIP() << "no capture on the loopback interface, the Wireshark part is skipped: "
                     << why.toStdString();
    ASSERT_TRUE(broker->Start()) << broker->Output().toStdString();
    const std::vector<TReceived> received = NodeLife();
    // Leaves time for the last packets, the will among them, to reach the capture before it stops.
    QThread::msleep(500);
    dumpcap.Stop();

    const std::vector<TSpbMessage> messages = TsharkRead(capture, broker->Port());
    std::map<QString, int> types;
    for (const TSpbMessage &m : messages)
        ++types[m.Type + QLatin1Char(' ') + m.Device];
    // All the host received, and the host's NCMD sent on to the station.
    EXPECT_EQ(types[QStringLiteral("NCMD ")], 2);
    EXPECT_EQ(messages.size(), received.size() + 1);
    EXPECT_EQ(types[QStringLiteral("NBIRTH ")], 2);
    EXPECT_EQ(types[QStringLiteral("DBIRTH 1234")], 2);
    EXPECT_EQ(types[QStringLiteral("DBIRTH 1235")], 3);
    EXPECT_EQ(types[QStringLiteral("DDEATH 1235")], 1);
    EXPECT_EQ(types[QStringLiteral("NDEATH ")], 1);
    EXPECT_GE(types[QStringLiteral("DDATA 1234")] + types[QStringLiteral("DDATA 1235")], 300);
    // seq 0..255 in order, past 255 to 0; the death's bdSeq is the birth's.
    EXPECT_GE(CheckSeq(messages), 1);
    ASSERT_EQ(messages.front().Type, QStringLiteral("NBIRTH"));
    ASSERT_EQ(messages.back().Type, QStringLiteral("NDEATH"));
    const QJsonObject birth = messages.front().Metric(QStringLiteral("bdSeq"));
    ASSERT_FALSE(birth.isEmpty());
    // Both objects hold only a name and a value, so comparing the whole objects compares the bdSeq
    // values.
    EXPECT_EQ(messages.back().Metric(QStringLiteral("bdSeq")), birth);
}

} // namespace
} // namespace tals::test
