// The measuring station against the simulated transducer and a local
// mosquitto broker:
//   station_publish_p50_ms / station_publish_p99_ms: from the answer's arrival
//     (the reading's time stamp) to its message at a subscriber, at a 200 ms
//     poll, over 30 s;
//   station_catchup_per_s: how fast a queue of 10,000 readings left by an
//     outage drains to the broker once it is reachable;
//   station_bytes_written_per_reading: what the station process makes the
//     kernel write (write_bytes of /proc/<pid>/io: the archive, the queue, the
//     journals) per published reading, three transducers at a 200 ms poll:
//     station_bytes_window_per_reading over 120 s (two commits of the held
//     readings, away from the window's ends) after a warm-up that lasts until
//     every transducer's day tables are made, plus
//     station_bytes_checkpoint_per_reading, what the clean stop writes (the
//     last commit and the copying of each day file's write-ahead log into it,
//     which a long run does every few hundred commits) over every reading of
//     the run: an upper bound of a long run's figure.
// The figures end as `key: value` lines.

#include "station/mqtt_publisher.h"
#include "station/publish_queue.h"
#include "tests/common/mqtt_broker.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <set>
#include <sys/resource.h>

using namespace tals;
using namespace tals::test;

namespace {

double Percentile(std::vector<double> values, double p)
{
    if (values.empty())
        return -1;
    std::sort(values.begin(), values.end());
    const std::size_t i =
        std::min(values.size() - 1, std::size_t(p * double(values.size() - 1) + 0.5));
    return values[i];
}

bool PublishLatency(const QTemporaryDir &dir, const TMosquittoBroker &broker, double &p50,
                    double &p99, int &count)
{
    TMqttSubscriber sub(broker.Port(), QStringLiteral("tals35xi/+/readings"),
                        QStringLiteral("bench-latency"));
    if (!sub.WaitSubscribed())
        return false;
    QProcess station;
    station.start(QCoreApplication::applicationDirPath() + QStringLiteral("/../tals35xi-cli"),
                  {QStringLiteral("station"), QStringLiteral("--simulate"),
                   QStringLiteral("--period"), QStringLiteral("200"), QStringLiteral("--mqtt"),
                   broker.Url(), QStringLiteral("--start-dir"), dir.path(),
                   QStringLiteral("--program-dir"), dir.path()});
    if (!station.waitForStarted(5000))
        return false;
    sub.WaitFor([&] { return sub.messages().size() >= 150; }, 60000);
    ::kill(pid_t(station.processId()), SIGTERM);
    station.waitForFinished(10000);

    std::vector<double> latencies;
    for (const TReceived &m : sub.Messages()) {
        const QDateTime t = QDateTime::fromString(
            QJsonDocument::fromJson(m.Payload).object().value(QStringLiteral("time")).toString(),
            Qt::ISODateWithMs);
        if (t.isValid())
            latencies.push_back(double(m.ArrivalMs - t.toMSecsSinceEpoch()));
    }
    // The first readings wait for the connection to the broker.
    if (latencies.size() > 10)
        latencies.erase(latencies.begin(), latencies.begin() + 5);
    count = int(latencies.size());
    p50 = Percentile(latencies, 0.50);
    p99 = Percentile(latencies, 0.99);
    return count > 0;
}

// write_bytes of the process, -1 when it cannot be read.
qint64 WrittenBytes(qint64 pid)
{
    QFile io(QStringLiteral("/proc/%1/io").arg(pid));
    if (!io.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : io.readAll().split('\n'))
        if (line.startsWith("write_bytes:"))
            return line.mid(12).trimmed().toLongLong();
    return -1;
}

// What the reaped children have written, in bytes (getrusage counts 512-byte blocks).
qint64 ChildrenWrittenBytes()
{
    rusage usage{};
    return getrusage(RUSAGE_CHILDREN, &usage) == 0 ? qint64(usage.ru_oublock) * 512 : -1;
}

struct TBytesPerReading
{
    double Window = -1;     // over the measured window
    double Checkpoint = -1; // the clean stop's share, over every reading of the run
};

TBytesPerReading BytesPerReading(const QTemporaryDir &dir, const TMosquittoBroker &broker)
{
    TBytesPerReading result;
    TMqttSubscriber sub(broker.Port(), QStringLiteral("tals35xi/+/readings"),
                        QStringLiteral("bench-bytes"));
    if (!sub.WaitSubscribed())
        return result;
    const QString work = dir.filePath(QStringLiteral("bytes"));
    QDir().mkpath(work);
    const qint64 reaped = ChildrenWrittenBytes();
    QProcess station;
    station.start(QCoreApplication::applicationDirPath() + QStringLiteral("/../tals35xi-cli"),
                  {QStringLiteral("station"), QStringLiteral("--simulate"),
                   QStringLiteral("--address"), QStringLiteral("1,2,3"), QStringLiteral("--period"),
                   QStringLiteral("200"), QStringLiteral("--mqtt"), broker.Url(),
                   QStringLiteral("--start-dir"), work, QStringLiteral("--program-dir"), work});
    if (!station.waitForStarted(5000))
        return result;
    // The warm-up: every transducer identified, archives and queues made
    // (a new day's files are made once a day, not per reading).
    sub.WaitFor([&] { return sub.messages().size() >= 45; }, 60000);
    QElapsedTimer warmUp;
    warmUp.start();
    auto tables = [&] {
        int found = 0;
        QDirIterator it(work, {QStringLiteral("Distance.db")}, QDir::Files,
                        QDirIterator::Subdirectories);
        for (; it.hasNext(); it.next())
            ++found;
        return found;
    };
    while (tables() < 3 && warmUp.elapsed() < 120000)
        QThread::msleep(100);
    QThread::sleep(30);
    const qint64 pid = station.processId();
    const qint64 before = WrittenBytes(pid);
    const std::size_t first = sub.Messages().size();
    QThread::sleep(120);
    const qint64 after = WrittenBytes(pid);
    const std::size_t readings = sub.Messages().size() - first;
    // The clean stop commits what is held and closes the day files, which
    // copies their write-ahead logs into them: the copying a long run does
    // every few hundred commits, here for every reading of the run at once.
    const qint64 running = WrittenBytes(pid);
    const std::size_t total = sub.Messages().size();
    ::kill(pid_t(pid), SIGTERM);
    station.waitForFinished(10000);
    const qint64 whole = ChildrenWrittenBytes() - reaped;
    if (before < 0 || after < 0 || readings == 0)
        return result;
    result.Window = double(after - before) / double(readings);
    if (reaped >= 0 && running >= 0 && whole >= running && total > 0)
        result.Checkpoint = double(whole - running) / double(total);
    return result;
}

double CatchUp(const QTemporaryDir &dir, const TMosquittoBroker &broker, int total)
{
    TPublishQueue queue(dir.filePath(QStringLiteral("catchup.queue")), 512LL * 1024 * 1024);
    if (!queue.Open())
        return -1;
    const QByteArray sample =
        R"({"time":"2026-12-11T10:00:00.000+03:00","distance":1234.5,"level":8765.5,)"
        R"("free_space":1234.5,"temperature":21,"status":0)";
    for (int seq = 1; seq <= total; ++seq)
        queue.Push(QStringLiteral("bench"), seq, QStringLiteral("tals35xi/9999/readings"),
                   sample + ",\"seq\":" + QByteArray::number(seq) + "}");
    TMqttSubscriber sub(broker.Port(), QStringLiteral("tals35xi/9999/readings"),
                        QStringLiteral("bench-catchup"));
    if (!sub.WaitSubscribed())
        return -1;
    TMqttSettings settings;
    settings.Url = *ParseMqttUrl(broker.Url());
    settings.ClientId = QStringLiteral("bench-catchup-station");
    TMqttPublisher publisher(settings, queue);
    QElapsedTimer timer;
    timer.start();
    publisher.Start();
    if (!sub.WaitFor([&] { return int(sub.messages().size()) >= total; }, 120000))
        return -1;
    const double seconds = double(timer.nsecsElapsed()) / 1e9;
    publisher.Stop();
    return double(total) / seconds;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (MosquittoProgram().isEmpty()) {
        std::fprintf(stderr, "bench_station: mosquitto is not installed\n");
        return 1;
    }
    QTemporaryDir dir;
    QDir().mkpath(dir.filePath(QStringLiteral("broker")));
    TMosquittoBroker broker(dir.filePath(QStringLiteral("broker")));
    if (!broker.Start()) {
        std::fprintf(stderr, "bench_station: the broker did not start\n");
        return 1;
    }
    double p50 = -1, p99 = -1;
    int count = 0;
    if (!PublishLatency(dir, broker, p50, p99, count))
        std::fprintf(stderr, "bench_station: no readings reached the subscriber\n");
    const double rate = CatchUp(dir, broker, 10000);
    const TBytesPerReading bytes = BytesPerReading(dir, broker);
    std::printf("station_publish_messages: %d\n", count);
    std::printf("station_publish_p50_ms: %.1f\n", p50);
    std::printf("station_publish_p99_ms: %.1f\n", p99);
    std::printf("station_catchup_per_s: %.0f\n", rate);
    // The figure of a long run: the window and the share of the copying.
    const double perReading =
        bytes.Window >= 0 && bytes.Checkpoint >= 0 ? bytes.Window + bytes.Checkpoint : -1;
    std::printf("station_bytes_written_per_reading: %.0f\n", perReading);
    std::printf("station_bytes_window_per_reading: %.0f\n", bytes.Window);
    std::printf("station_bytes_checkpoint_per_reading: %.0f\n", bytes.Checkpoint);
    return p50 >= 0 && rate > 0 ? 0 : 1;
}
