#include "station/station.h"

#include "cli/cli_options.h"
#include "cli/cli_session.h"
#include "cli/value_text.h"
#include "device/answer_parser.h"
#include "device/command_table.h"
#include "device/program_modes.h"
#include "device/reading_table.h"
#include "device/tals352.h"
#include "link/line.h"
#include "link/request_devices.h"
#include "link/tals352_link.h"
#include "platform/date_time.h"
#include "platform/log.h"
#include "platform/paths.h"
#include "sim/sim_transducer.h"
#include "station/mqtt_publisher.h"
#include "station/publish_queue.h"
#include "station/seq_counter.h"
#include "station/sparkplug_node.h"
#include "storage/archive.h"
#include "storage/archive_retention.h"
#include "storage/archive_settings.h"
#include "storage/reading_archive.h"

#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSysInfo>
#include <QTextStream>
#include <QThread>

#include <atomic>
#include <csignal>
#include <deque>
#include <memory>
#include <mutex>
#include <vector>

namespace tals::cli {

namespace {

// The station's own default: 500 MB kept free unless bde.ini says otherwise.
constexpr int kStationMinFreeMB = 500;
constexpr qint64 kIdentifyEveryMs = 5000;
// The signature of an identified transducer is read again this often (and
// after every reopening of the port): a replaced one is noticed.
constexpr qint64 kReidentifyEveryMs = 3600LL * 1000;
// The archive and the queue are committed this often, each table file and
// queue in one transaction; in between the readings wait in memory and in
// the recovery logs, which a killed station replays at its next start.
constexpr qint64 kCommitEveryMs = 60000;

std::atomic<bool> g_stopRequested{false};

extern "C" void RequestStop(int)
{
    g_stopRequested.store(true);
}

// SIGTERM and SIGINT ask the loop to stop; an exchange in progress is not
// interrupted (SA_RESTART). The previous handlers come back at the end.
class TStopSignals
{
public:
    TStopSignals()
    {
        g_stopRequested.store(false);
        struct sigaction action = {};
        action.sa_handler = &RequestStop;
        sigemptyset(&action.sa_mask);
        action.sa_flags = SA_RESTART;
        sigaction(SIGTERM, &action, &m_term);
        sigaction(SIGINT, &action, &m_int);
    }
    ~TStopSignals()
    {
        sigaction(SIGTERM, &m_term, nullptr);
        sigaction(SIGINT, &m_int, nullptr);
    }
    TStopSignals(const TStopSignals &) = delete;
    TStopSignals &operator=(const TStopSignals &) = delete;

private:
    struct sigaction m_term = {};
    struct sigaction m_int = {};
};

// The station's own events (start, stop, port, broker, a replaced transducer)
// are each written, not folded into a repeat count.
void FaultJournal(const QString &line)
{
    AddBlackBoxLine(line, TLog::TRepeats::Write);
}

// What keeps bde.ini's archive from use, in one text; empty when nothing.
QString ArchiveSettingsProblem()
{
    const TArchiveSettings settings = LoadArchiveSettings(StartDir());
    QStringList problems = settings.Problems;
    if (problems.isEmpty())
        if (const QString why = ArchiveRootProblem(settings.dbPath); !why.isEmpty())
            problems << QStringLiteral("INI/bde.ini: dbPath %1 не годится для архива: %2")
                            .arg(settings.dbPath, why);
    return problems.join(QStringLiteral("; "));
}

// The broker's answer to a refused connection.
QString MqttRefusalText(int code)
{
    switch (code) {
    case 1:
        return QStringLiteral("брокер MQTT не поддерживает версию протокола");
    case 2:
        return QStringLiteral("брокер MQTT отклонил идентификатор клиента");
    case 3:
        return QStringLiteral("брокер MQTT недоступен");
    case 4:
        return QStringLiteral("брокер MQTT отклонил имя пользователя или пароль");
    case 5:
        return QStringLiteral(
            "брокер MQTT отказал в доступе: неверные имя пользователя или пароль, "
            "или нет прав");
    default:
        return QStringLiteral("брокер MQTT отклонил подключение, код %1").arg(code);
    }
}

const QString kQueued = QStringLiteral("сообщения ждут в очереди");

// The fault journal's line of a change of the broker connection; meanwhile:
// what becomes of the readings while the broker is away.
QString MqttEventText(const TMqttEvent &event, const TMqttUrl &url, const QString &meanwhile)
{
    switch (event.State) {
    case TMqttState::Connected:
        return QStringLiteral("MQTT: подключение к брокеру %1:%2").arg(url.Host).arg(url.Port);
    case TMqttState::Unreachable:
        return QStringLiteral("MQTT: брокер %1:%2 недоступен (%3), попытки продолжаются, %4")
            .arg(url.Host)
            .arg(url.Port)
            .arg(event.Reason, meanwhile);
    case TMqttState::Refused:
        return QStringLiteral("MQTT: %1 (%2:%3)")
            .arg(MqttRefusalText(event.Code), url.Host)
            .arg(url.Port);
    case TMqttState::Lost:
        return QStringLiteral("MQTT: связь с брокером %1:%2 потеряна, %3")
            .arg(url.Host)
            .arg(url.Port)
            .arg(meanwhile);
    default:
        return QString();
    }
}

QString IsoTime(const QDateTime &local)
{
    return local.toOffsetFromUtc(local.offsetFromUtc()).toString(Qt::ISODateWithMs);
}

QByteArray Compact(const QJsonObject &o)
{
    return QJsonDocument(o).toJson(QJsonDocument::Compact);
}

// One transducer of the line with its own model, archive and broker link.
struct TStationDevice
{
    int Address = 1;
    std::unique_ptr<Ttals352> Model;
    std::unique_ptr<TTals352Link> Link;
    bool Identified = false;
    int Plant = 0;
    qint64 LastIdentifyMs = -kIdentifyEveryMs;
    bool Reidentify = false; // the port came back: read the signature again
    std::unique_ptr<TArchive> Archive;
    std::unique_ptr<TPublishQueue> Queue;
    std::unique_ptr<TSeqCounter> Seq;
    std::unique_ptr<TMqttPublisher> Publisher;
    QString Prefix;
    QByteArray Health; // "online", "no-answer", "port-lost"
    // Readings waiting in memory while the queue cannot be written, oldest first.
    std::deque<QJsonObject> Pending;
    qint64 Missed = 0;        // lost readings the next one to be kept must tell
    qint64 MissedInFault = 0; // readings lost since the queue began to fail
    TQueueFault QueueFault = TQueueFault::None;

    QString Topic(const char *leaf) const
    {
        return QStringLiteral("%1/%2/%3").arg(Prefix).arg(Plant).arg(QLatin1String(leaf));
    }
};

class TStation
{
public:
    TStation(const TCliOptions &options, QTextStream &out, QTextStream &err)
        : m_options(options), m_out(out), m_err(err)
    {}
    ~TStation() { Shutdown(); }
    TStation(const TStation &) = delete;
    TStation &operator=(const TStation &) = delete;

    int Run();

private:
    bool Prepare(QString &error);
    // The broker settings of a client whose identifier ends in suffix.
    TMqttSettings MqttSettings(const QString &suffix) const;
    // The Sparkplug B edge node of --sparkplug, in place of the devices' own links.
    void StartSparkplug();
    // Reads the signature; the plant number, -1 when the transducer did not answer.
    int ReadPlant(TStationDevice &device);
    bool Identify(TStationDevice &device);
    // Starts the archive, queue and broker link of the plant number found.
    void Attach(TStationDevice &device, int plant);
    // Ends the device's stream ("offline") and closes what it opened.
    void Detach(TStationDevice &device);
    void SetHealth(TStationDevice &device, const QByteArray &health);
    void QueueFailed(TStationDevice &device);
    // Hands the reading to the queue, after the ones waiting in memory; a
    // reading that cannot be queued waits in memory, the oldest beyond the
    // bound are lost (their count travels with the next one).
    void Enqueue(TStationDevice &device, QJsonObject reading);
    bool Push(TStationDevice &device, const QJsonObject &reading);
    TStationDevice *DeviceAt(quint8 address);
    // The subscribers of the published polls: the device's archive and its broker.
    void Archive(const TPolledValue &value);
    void Publish(const TPolledValue &value);
    // Commits what the archives and queues hold, when it is due.
    void Commit();
    void Say(const QString &line);
    // Standard error and the fault journal, from any thread.
    void Warn(const QString &line);
    void Shutdown();

    const TCliOptions &m_options;
    QTextStream &m_out;
    QTextStream &m_err;
    TProgramModes m_modes;
    std::unique_ptr<TSimTransducer> m_simulator;
    std::vector<std::unique_ptr<TStationDevice>> m_devices;
    std::unique_ptr<TLine> m_line;
    TArchiveSettings m_archiveSettings;
    std::optional<TMqttUrl> m_url;
    std::optional<TMqttCredentials> m_credentials;
    std::unique_ptr<TSparkplugNode> m_sparkplug;
    QString m_port;
    QString m_stateDir;
    QElapsedTimer m_clock;
    qint64 m_committedMs = 0;
    bool m_shutDown = false;
    std::mutex m_errLock;
};

void TStation::Warn(const QString &line)
{
    FaultJournal(line);
    std::lock_guard guard(m_errLock);
    m_err << "tals35xi-cli: " << line << '\n';
    m_err.flush();
}

void TStation::Say(const QString &line)
{
    m_out << line << '\n';
    m_out.flush();
}

bool TStation::Prepare(QString &error)
{
    m_port = m_options.Port;
    if (m_options.Simulate) {
        m_simulator = StartSimulatedLine(m_options.Addresses, error);
        if (!m_simulator)
            return false;
        m_port = m_simulator->PortPath();
    }
    if (m_options.Mqtt.size()) {
        m_url = ParseMqttUrl(m_options.Mqtt);
        if (!m_options.MqttCredentials.isEmpty())
            m_credentials = ReadMqttCredentials(m_options.MqttCredentials);
    }

    for (int address : m_options.Addresses) {
        auto d = std::make_unique<TStationDevice>();
        d->Address = address;
        d->Model = std::make_unique<Ttals352>(m_modes);
        d->Model->SetErrorMax(1);
        d->Model->SetSystemAddress(quint8(address));
        d->Link = std::make_unique<TTals352Link>(*d->Model);
        m_devices.push_back(std::move(d));
    }
    m_archiveSettings = LoadArchiveSettings(StartDir());

    // ComPort.ini and Timer.ini from the start directory; the exchange
    // journal in the state folder. An unattended station waits for its port
    // instead of giving up: the line tries it again as a lost one.
    m_stateDir = m_options.StateDir.isEmpty() ? StartDir() : m_options.StateDir;
    if (!ForceDirectories(m_stateDir)) {
        error = QStringLiteral("--state-dir %1: папка не создаётся").arg(m_stateDir);
        return false;
    }
    TLineOptions options = CliLineOptions(m_options, m_port);
    for (const auto &d : m_devices)
        options.Devices << d->Link.get();
    options.Meter = m_options.Meter;
    options.JournalDir = m_stateDir;
    options.WaitForPort = true;
    if (m_url && !m_options.Sparkplug.isEmpty())
        StartSparkplug();
    m_line = std::make_unique<TLine>();
    // Each poll is archived and published as it is made, on this thread.
    QObject::connect(
        m_line.get(), &TLine::Polled, m_line.get(),
        [this](const TPolledValue &value) { Archive(value); }, Qt::DirectConnection);
    QObject::connect(
        m_line.get(), &TLine::Polled, m_line.get(),
        [this](const TPolledValue &value) { Publish(value); }, Qt::DirectConnection);
    // The exchange journal only when asked: several lines a second otherwise.
    if (!m_options.ExchangeJournal)
        m_line->Journal().SetRadix(0);
    const TPortOpenResult opened = m_line->Start(options);
    if (opened.SettingsFailed) {
        error = QStringLiteral("Порт %1: %2").arg(m_port, opened.Reason);
        return false;
    }
    if (!opened) {
        m_err << "tals35xi-cli: " << PortOpenFailureText(opened) << '\n';
        m_err.flush();
    }
    return true;
}

TStationDevice *TStation::DeviceAt(quint8 address)
{
    for (const auto &d : m_devices)
        if (d->Address == address)
            return d.get();
    return nullptr;
}

int TStation::ReadPlant(TStationDevice &device)
{
    device.LastIdentifyMs = m_clock.elapsed();
    TRequestDevices &scheduler = m_line->Scheduler();
    scheduler.SetDevice(device.Link.get());
    int plant = -1;
    device.Model->OnReadSignature = [&plant](Ttals352 *, quint8, int, quint16 number, quint8,
                                             quint8) { plant = number; };
    // As polling commands: a lost port is tried again at most once a second.
    bool ok = true;
    for (quint8 code : {cmd::ReadSignature1, cmd::ReadSignature2, cmd::ReadSignature3})
        ok = ok && (scheduler.ExecuteCommand(code, true).Ok() ||
                    scheduler.ExecuteCommand(code, true).Ok());
    device.Model->OnReadSignature = nullptr;
    return ok ? plant : -1;
}

bool TStation::Identify(TStationDevice &device)
{
    const int plant = ReadPlant(device);
    if (plant < 0)
        return false;
    if (device.Identified && plant == device.Plant)
        return true;
    if (device.Identified) {
        Warn(QStringLiteral("Адрес %1: прибор PN%2 заменён прибором PN%3")
                 .arg(device.Address)
                 .arg(device.Plant)
                 .arg(plant));
        Detach(device);
    }
    Attach(device, plant);
    return true;
}

void TStation::Detach(TStationDevice &device)
{
    // Stop publishes "offline" on the old state topic after the queued readings.
    if (device.Publisher)
        device.Publisher->Stop();
    device.Publisher.reset();
    if (m_sparkplug)
        m_sparkplug->DeviceDead(QString::number(device.Plant));
    if (device.Seq)
        device.Seq->Close();
    device.Seq.reset();
    device.Queue.reset();
    if (device.Archive)
        device.Archive->Close();
    device.Archive.reset();
    device.Identified = false;
}

void TStation::Attach(TStationDevice &device, int plant)
{
    device.Plant = plant;
    device.Identified = true;
    device.Prefix =
        m_options.MqttPrefix.isEmpty() ? QStringLiteral("tals35xi") : m_options.MqttPrefix;
    device.Health = "online";
    device.Missed = device.MissedInFault = 0;
    device.Pending.clear();
    device.QueueFault = TQueueFault::None;
    const QString root = m_devices.size() == 1 ? m_archiveSettings.dbPath
                                               : JoinPath(m_archiveSettings.dbPath,
                                                          QStringLiteral("PN%1").arg(plant));
    device.Archive = std::make_unique<TArchive>(root);
    device.Archive->HoldRows(
        QDir(m_stateDir).filePath(QStringLiteral("archive/PN%1.log").arg(plant)));
    const TRetentionPolicy policy = RetentionPolicyOf(m_archiveSettings, 0, kStationMinFreeMB);
    SetJournalBounds(JournalBoundsOf(policy));
    if (policy.Active())
        device.Archive->SetRetention(std::make_unique<TArchiveRetention>(root, policy));
    Say(QStringLiteral("Прибор PN%1, адрес %2: архив %3").arg(plant).arg(device.Address).arg(root));

    if (!m_url || m_sparkplug)
        return;
    const QString base = QDir(m_stateDir).filePath(QStringLiteral("mqtt/PN%1").arg(plant));
    device.Queue = std::make_unique<TPublishQueue>(base + QStringLiteral(".queue"),
                                                   qint64(m_options.MqttQueueMB) * 1024 * 1024);
    device.Queue->HoldMessages();
    QString why;
    // A queue that cannot be opened now is tried again at every reading; the
    // broker link starts regardless, so the station is never silenced by it.
    if (!device.Queue->Open(&why)) {
        // A full disk is told by the first reading that cannot be queued.
        if (device.Queue->Fault() != TQueueFault::Full)
            Warn(why);
    } else if (!device.Queue->MovedAside().isEmpty())
        Warn(QStringLiteral("Очередь MQTT %1 повреждена, перенесена в %2; начата новая, "
                            "перенесено сообщений: %3")
                 .arg(device.Queue->Path(), device.Queue->MovedAside())
                 .arg(device.Queue->Salvaged()));
    device.Queue->SetJournal(&FaultJournal);
    device.Seq = std::make_unique<TSeqCounter>(base + QStringLiteral(".seq"));
    device.Seq->Open(device.Queue->LastSeq(QString::number(plant)));

    TMqttSettings settings = MqttSettings(QStringLiteral("-PN%1").arg(plant));
    settings.WillTopic = device.Topic("state");
    device.Publisher = std::make_unique<TMqttPublisher>(settings, *device.Queue);
    device.Publisher->SetEventHandler([this, plant](const TMqttEvent &event) {
        Warn(QStringLiteral("PN%1 %2").arg(plant).arg(MqttEventText(event, *m_url, kQueued)));
    });
    QJsonObject identity;
    identity[QStringLiteral("SystemAddress")] = device.Address;
    const TTals35xISignature &signature = device.Model->Signature();
    for (const auto &field : TTals35xISignature::Fields())
        identity[QLatin1String(field.Name)] = (signature.*field.Member).trimmed();
    device.Publisher->SetRetained(device.Topic("identity"), Compact(identity));
    device.Publisher->SetRetained(device.Topic("state"), device.Health);
    if (!device.Publisher->Start(&why))
        Warn(why);
}

TMqttSettings TStation::MqttSettings(const QString &suffix) const
{
    TMqttSettings settings;
    settings.Url = *m_url;
    settings.CaFile = m_options.MqttCa;
    settings.CertFile = m_options.MqttCert;
    settings.KeyFile = m_options.MqttKey;
    settings.Credentials = m_credentials;
    settings.ClientId = (m_options.MqttClientId.isEmpty()
                             ? QStringLiteral("tals35xi-") + QSysInfo::machineHostName()
                             : m_options.MqttClientId) +
                        suffix;
    return settings;
}

void TStation::StartSparkplug()
{
    const QStringList ids = m_options.Sparkplug.split(QLatin1Char('/'));
    TSparkplugSettings settings;
    settings.Group = ids.value(0);
    settings.Node = ids.value(1);
    settings.Mqtt = MqttSettings(QLatin1Char('-') + settings.Node);
    const QString folder = QDir(m_stateDir).filePath(QStringLiteral("mqtt"));
    QDir().mkpath(folder);
    settings.BdSeqFile = QDir(folder).filePath(
        QStringLiteral("sparkplug-%1-%2.bdseq").arg(settings.Group, settings.Node));
    m_sparkplug = std::make_unique<TSparkplugNode>(settings);
    m_sparkplug->SetEventHandler([this, node = m_options.Sparkplug](const TMqttEvent &event) {
        Warn(QStringLiteral("Sparkplug %1 %2")
                 .arg(node, MqttEventText(event, *m_url,
                                          QStringLiteral("показания не копятся: после "
                                                         "подключения узел рождается заново "
                                                         "с новейшими"))));
    });
    QString why;
    if (!m_sparkplug->Start(&why))
        Warn(why);
}

void TStation::SetHealth(TStationDevice &device, const QByteArray &health)
{
    if (device.Health == health)
        return;
    device.Health = health;
    if (device.Publisher)
        device.Publisher->SetRetained(device.Topic("state"), health);
}

void TStation::QueueFailed(TStationDevice &device)
{
    const TQueueFault fault = device.Queue ? device.Queue->Fault() : TQueueFault::Other;
    if (device.QueueFault != TQueueFault::None)
        return; // said once until the queue takes messages again
    device.QueueFault = fault;
    Warn(QStringLiteral("PN%1: %2; до %3 новейших показаний ждут в памяти, более старые "
                        "теряются (их seq пропускаются, число потерянных - в поле missed)")
             .arg(device.Plant)
             .arg(fault == TQueueFault::Full
                      ? QStringLiteral("диск заполнен, очередь MQTT не записывается")
                      : QStringLiteral("очередь MQTT не записывается"))
             .arg(m_options.MqttMemory));
}

bool TStation::Push(TStationDevice &device, const QJsonObject &reading)
{
    const QString aside = device.Queue->MovedAside();
    const bool queued = device.Queue->Push(QString::number(device.Plant),
                                           reading.value(QStringLiteral("seq")).toInteger(),
                                           device.Topic("readings"), Compact(reading));
    if (device.Queue->MovedAside() != aside)
        Warn(QStringLiteral("Очередь MQTT %1 повреждена, перенесена в %2; начата новая, "
                            "перенесено сообщений: %3")
                 .arg(device.Queue->Path(), device.Queue->MovedAside())
                 .arg(device.Queue->Salvaged()));
    return queued;
}

void TStation::Enqueue(TStationDevice &device, QJsonObject reading)
{
    // The readings lost just before this one (their seq numbers are skipped).
    if (device.Missed > 0)
        reading[QStringLiteral("missed")] = device.Missed;
    device.Missed = 0;
    while (!device.Pending.empty() && Push(device, device.Pending.front()))
        device.Pending.pop_front();
    if (device.Pending.empty() && Push(device, reading)) {
        if (device.QueueFault != TQueueFault::None) {
            Warn(QStringLiteral("PN%1: очередь MQTT снова записывается, потеряно показаний: %2")
                     .arg(device.Plant)
                     .arg(device.MissedInFault));
            device.QueueFault = TQueueFault::None;
            device.MissedInFault = 0;
        }
        device.Publisher->Notify();
        return;
    }
    QueueFailed(device);
    // Sent later than it was made.
    reading[QStringLiteral("historical")] = true;
    device.Pending.push_back(std::move(reading));
    while (qint64(device.Pending.size()) > m_options.MqttMemory) {
        const qint64 lost = device.Pending.front().value(QStringLiteral("missed")).toInteger() + 1;
        device.Pending.pop_front();
        device.MissedInFault += 1;
        if (device.Pending.empty()) {
            device.Missed += lost;
        } else {
            QJsonObject &next = device.Pending.front();
            next[QStringLiteral("missed")] =
                next.value(QStringLiteral("missed")).toInteger() + lost;
        }
    }
}

void TStation::Archive(const TPolledValue &value)
{
    if (TStationDevice *device = DeviceAt(value.Address); device && device->Archive)
        AppendReadings(*device->Archive, value.Readings);
}

// What the readings of a poll are worth, for a subscriber's program.
QString Quality(const TExchangeOutcome &outcome)
{
    switch (outcome.Status) {
    case TExchangeStatus::Ok:
        return QStringLiteral("good");
    case TExchangeStatus::NoAnswer:
        return QStringLiteral("no-answer");
    case TExchangeStatus::Refused:
    case TExchangeStatus::DeviceStatus:
        return QStringLiteral("device-fault");
    default:
        return QStringLiteral("invalid");
    }
}

void TStation::Publish(const TPolledValue &value)
{
    TStationDevice *device = DeviceAt(value.Address);
    if (!device || !device->Identified || !value.Outcome)
        return;
    const bool portLost = value.Outcome->Fault == TLinkFault::PortLost;
    SetHealth(*device, portLost                     ? QByteArrayLiteral("port-lost")
                       : !value.Outcome->Answered() ? QByteArrayLiteral("no-answer")
                                                    : QByteArrayLiteral("online"));
    // A Sparkplug host sees a transducer that does not answer as a dead device.
    if (m_sparkplug && device->Health != "online") {
        m_sparkplug->DeviceDead(QString::number(device->Plant));
        return;
    }
    // A poll that could not reach the lost port has nothing to tell.
    if ((!device->Publisher && !m_sparkplug) || portLost)
        return;
    const int result = value.Outcome->Result;
    const TReadings &readings = value.Readings;
    QJsonObject o;
    o[QStringLiteral("time")] = IsoTime(ToQDateTime(value.Time));
    const struct
    {
        const char *Key;
        TReading Id;
    } fields[] = {{"distance", TReading::Distance},
                  {"level", TReading::LevelBusy},
                  {"free_space", TReading::LevelFree},
                  {"temperature", TReading::TmpOfSensor}};
    for (const auto &f : fields) {
        const std::optional<double> &v = readings.Value(f.Id);
        o[QLatin1String(f.Key)] =
            result == 0 && v ? QJsonValue(SingleText(*v).toDouble()) : QJsonValue();
    }
    if (value.MeterOutcome) {
        const std::optional<double> &current = readings.Value(TReading::CurrentOutput);
        o[QStringLiteral("current")] = value.MeterOutcome->Ok() && current
                                           ? QJsonValue(SingleText(*current).toDouble())
                                           : QJsonValue();
    }
    const int status = result == 0 ? 0 : result == -1 ? -1 : device->Model->ErrorCode();
    o[QStringLiteral("status")] = status;
    o[QStringLiteral("quality")] = Quality(*value.Outcome);
    if (value.Outcome->Status == TExchangeStatus::DeviceStatus)
        o[QStringLiteral("quality_code")] = value.Outcome->StatusWord;
    else if (value.Outcome->Status == TExchangeStatus::Refused)
        o[QStringLiteral("quality_code")] = value.Outcome->Exception;
    if (status != 0)
        o[QStringLiteral("status_text")] = result == -1 && device->Model->ErrorCode() == 0
                                               ? QStringLiteral("нет ответа от прибора")
                                               : device->Model->ErrorText();
    QJsonObject units{{QStringLiteral("distance"), QStringLiteral("mm")},
                      {QStringLiteral("level"), QStringLiteral("mm")},
                      {QStringLiteral("free_space"), QStringLiteral("mm")},
                      {QStringLiteral("temperature"), QStringLiteral("°C")}};
    if (value.MeterOutcome)
        units[QStringLiteral("current")] = QStringLiteral("mA");
    o[QStringLiteral("units")] = units;
    if (m_sparkplug) {
        m_sparkplug->DeviceData(QString::number(device->Plant), SparkplugReadingMetrics(o));
        return;
    }
    // Sent from the queue after the outage, not as it happens.
    if (device->Publisher->State() != TMqttState::Connected)
        o[QStringLiteral("historical")] = true;
    o[QStringLiteral("seq")] = device->Seq->Take();
    Enqueue(*device, std::move(o));
}

void TStation::Commit()
{
    if (m_clock.elapsed() - m_committedMs < kCommitEveryMs)
        return;
    m_committedMs = m_clock.elapsed();
    WriteHeldJournalLines();
    for (auto &d : m_devices) {
        if (d->Archive)
            d->Archive->Flush();
        if (d->Queue)
            d->Queue->Flush();
    }
}

void TStation::Shutdown()
{
    if (m_shutDown)
        return;
    m_shutDown = true;
    if (m_sparkplug)
        m_sparkplug->Stop();
    for (auto &d : m_devices)
        if (d->Publisher)
            d->Publisher->Stop();
    if (m_line)
        m_line->Stop();
    for (auto &d : m_devices) {
        d->Publisher.reset();
        if (d->Seq)
            d->Seq->Close();
        d->Queue.reset();
        if (d->Archive)
            d->Archive->Close();
    }
    m_line.reset();
    if (m_simulator)
        m_simulator->Stop();
}

int TStation::Run()
{
    TStopSignals stopSignals;
    m_clock.start();
    // An archive it cannot use is refused before anything starts.
    if (const QString problem = ArchiveSettingsProblem(); !problem.isEmpty()) {
        m_err << "tals35xi-cli: " << problem << '\n';
        return kExitUsage;
    }
    QString error;
    if (!Prepare(error)) {
        m_err << "tals35xi-cli: " << error << '\n';
        return kExitDeviceFailure;
    }
    TRequestDevices &scheduler = m_line->Scheduler();
    int period = m_options.Period;
    if (!m_options.PeriodGiven && scheduler.PollTimer())
        period = std::clamp(scheduler.PollTimer()->interval(), 100, 60000);
    QStringList addresses;
    for (int a : m_options.Addresses)
        addresses << QString::number(a);
    const QString started =
        QStringLiteral("Станция: порт %1, адреса %2, период %3 мс%4")
            .arg(m_port, addresses.join(QLatin1Char(',')))
            .arg(period)
            .arg(m_url ? QStringLiteral(", MQTT %1:%2").arg(m_url->Host).arg(m_url->Port)
                       : QString());
    // A journal the disk cannot take keeps its lines in memory; said once each way.
    SetJournalHoldHandler([this](const TJournalHold &hold) {
        std::lock_guard guard(m_errLock);
        if (hold.Holding)
            m_err << "tals35xi-cli: "
                  << QStringLiteral("журнал %1 не записывается (диск заполнен или мало места): "
                                    "до %2 новейших строк ждут в памяти")
                         .arg(hold.Path)
                         .arg(kJournalHeldLines)
                  << '\n';
        else
            m_err << "tals35xi-cli: "
                  << QStringLiteral("журнал %1 снова записывается: записано отложенных строк: "
                                    "%2, потеряно: %3")
                         .arg(hold.Path)
                         .arg(hold.Written)
                         .arg(hold.Lost)
                  << '\n';
        m_err.flush();
    });
    Say(started);
    FaultJournal(QStringLiteral("Станция запущена. ") + started);
    // A port that came back may have another transducer behind it.
    QObject::connect(
        m_line.get(), &TLine::PortChanged, m_line.get(),
        [this](const TPortEvent &event) {
            if (!event.Lost)
                for (auto &d : m_devices)
                    d->Reidentify = true;
        },
        Qt::DirectConnection);

    qint64 start = m_clock.elapsed();
    for (qint64 cycle = 0; !g_stopRequested.load(); ++cycle) {
        if (m_options.Count > 0 && cycle >= m_options.Count)
            break;
        // Cycles keep their period whatever the exchanges took; after a long
        // stall the schedule starts again instead of catching up in a burst.
        qint64 due = start + cycle * period;
        if (m_clock.elapsed() - due > period) {
            start = m_clock.elapsed() - cycle * period;
            due = start + cycle * period;
        }
        while (!g_stopRequested.load() && m_clock.elapsed() < due)
            QThread::msleep(std::min<qint64>(20, due - m_clock.elapsed()));
        if (g_stopRequested.load())
            break;
        bool meterAsked = false;
        for (auto &d : m_devices) {
            if (g_stopRequested.load())
                break;
            if (!d->Identified) {
                if (m_clock.elapsed() - d->LastIdentifyMs < kIdentifyEveryMs)
                    continue;
                if (!Identify(*d))
                    continue;
            } else if (d->Reidentify ||
                       m_clock.elapsed() - d->LastIdentifyMs >= kReidentifyEveryMs) {
                // A transducer that does not answer now keeps its identity.
                d->Reidentify = false;
                Identify(*d);
                if (!d->Identified)
                    continue;
            }
            // The meter measures the current output of the first transducer.
            TPollSet readings;
            readings.set(cmd::ReadReadings);
            scheduler.Poll(d->Link.get(), readings, m_options.Meter && !meterAsked);
            meterAsked = true;
        }
        Commit();
    }
    Say(QStringLiteral("Станция остановлена"));
    Shutdown();
    FlushJournalRepeats();
    FaultJournal(QStringLiteral("Станция остановлена"));
    SetJournalHoldHandler({});
    return kExitOk;
}

} // namespace

QStringList CheckStationOptions(const TCliOptions &options)
{
    QStringList problems;
    if (options.Mqtt.isEmpty())
        return problems;
    QString why;
    const std::optional<TMqttUrl> url = ParseMqttUrl(options.Mqtt, &why);
    if (!url)
        problems << why;
    if (!options.MqttCredentials.isEmpty() && !ReadMqttCredentials(options.MqttCredentials, &why))
        problems << why;
    if (!options.MqttCa.isEmpty() && !QFileInfo(options.MqttCa).isReadable())
        problems << QStringLiteral("--mqtt-ca %1: файл не читается").arg(options.MqttCa);
    if (url && !url->Tls && !options.MqttCa.isEmpty())
        problems << QStringLiteral("--mqtt-ca нужен только с mqtts://");
    for (const QString &file : {options.MqttCert, options.MqttKey})
        if (!file.isEmpty() && !QFileInfo(file).isReadable())
            problems << QStringLiteral("%1 %2: файл не читается")
                            .arg(file == options.MqttCert ? QStringLiteral("--mqtt-cert")
                                                          : QStringLiteral("--mqtt-key"),
                                 file);
    if (url && !url->Tls && !options.MqttCert.isEmpty())
        problems << QStringLiteral("--mqtt-cert нужен только с mqtts://");
    return problems;
}

int Station(const TCliOptions &options, QTextStream &out, QTextStream &err)
{
    TStation station(options, out, err);
    return station.Run();
}

} // namespace tals::cli
