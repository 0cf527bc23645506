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
#include <memory>
#include <vector>

namespace tals::cli {

namespace {

// The station's own default: 500 MB kept free unless bde.ini says otherwise.
constexpr int kStationMinFreeMB = 500;
constexpr qint64 kIdentifyEveryMs = 5000;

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

void FaultJournal(const QString &line)
{
    AddBlackBoxLine(line);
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

// The fault journal's line of a change of the broker connection.
QString MqttEventText(const TMqttEvent &event, const TMqttUrl &url)
{
    switch (event.State) {
    case TMqttState::Connected:
        return QStringLiteral("MQTT: подключение к брокеру %1:%2").arg(url.Host).arg(url.Port);
    case TMqttState::Refused:
        return QStringLiteral("MQTT: %1 (%2:%3)")
            .arg(MqttRefusalText(event.Code), url.Host)
            .arg(url.Port);
    case TMqttState::Lost:
        return QStringLiteral("MQTT: связь с брокером %1:%2 потеряна, сообщения ждут в очереди")
            .arg(url.Host)
            .arg(url.Port);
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
    std::unique_ptr<TArchive> Archive;
    std::unique_ptr<TPublishQueue> Queue;
    std::unique_ptr<TMqttPublisher> Publisher;

    QString Topic(const char *leaf) const
    {
        return QStringLiteral("tals35xi/%1/%2").arg(Plant).arg(QLatin1String(leaf));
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
    bool Identify(TStationDevice &device);
    TStationDevice *DeviceAt(quint8 address);
    // The subscribers of the published polls: the device's archive and its broker.
    void Archive(const TPolledValue &value);
    void Publish(const TPolledValue &value);
    void Say(const QString &line);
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
    QString m_port;
    QString m_stateDir;
    QElapsedTimer m_clock;
    bool m_shutDown = false;
};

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
    m_line = std::make_unique<TLine>();
    // Each poll is archived and published as it is made, on this thread.
    QObject::connect(
        m_line.get(), &TLine::Polled, m_line.get(),
        [this](const TPolledValue &value) { Archive(value); }, Qt::DirectConnection);
    QObject::connect(
        m_line.get(), &TLine::Polled, m_line.get(),
        [this](const TPolledValue &value) { Publish(value); }, Qt::DirectConnection);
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

bool TStation::Identify(TStationDevice &device)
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
    if (!ok || plant < 0)
        return false;

    device.Plant = plant;
    device.Identified = true;
    const QString root = m_devices.size() == 1 ? m_archiveSettings.dbPath
                                               : JoinPath(m_archiveSettings.dbPath,
                                                          QStringLiteral("PN%1").arg(plant));
    device.Archive = std::make_unique<TArchive>(root);
    const TRetentionPolicy policy = RetentionPolicyOf(m_archiveSettings, 0, kStationMinFreeMB);
    SetJournalBounds(JournalBoundsOf(policy));
    if (policy.Active())
        device.Archive->SetRetention(std::make_unique<TArchiveRetention>(root, policy));
    Say(QStringLiteral("Прибор PN%1, адрес %2: архив %3").arg(plant).arg(device.Address).arg(root));

    if (m_url) {
        const QString queuePath =
            QDir(m_stateDir).filePath(QStringLiteral("mqtt/PN%1.queue").arg(plant));
        device.Queue =
            std::make_unique<TPublishQueue>(queuePath, qint64(m_options.MqttQueueMB) * 1024 * 1024);
        QString why;
        if (!device.Queue->Open(&why)) {
            m_err << "tals35xi-cli: " << why << '\n';
            m_err.flush();
            FaultJournal(why);
            device.Queue.reset();
            return true; // archiving goes on without the broker
        }
        device.Queue->SetJournal(&FaultJournal);
        TMqttSettings settings;
        settings.Url = *m_url;
        settings.CaFile = m_options.MqttCa;
        settings.Credentials = m_credentials;
        settings.ClientId =
            QStringLiteral("tals35xi-%1-PN%2").arg(QSysInfo::machineHostName()).arg(plant);
        settings.WillTopic = device.Topic("state");
        device.Publisher = std::make_unique<TMqttPublisher>(settings, *device.Queue);
        device.Publisher->SetEventHandler([this, plant](const TMqttEvent &event) {
            const QString line =
                QStringLiteral("PN%1 %2").arg(plant).arg(MqttEventText(event, *m_url));
            FaultJournal(line);
            if (event.State == TMqttState::Refused)
                m_err << "tals35xi-cli: " << line << '\n', m_err.flush();
        });
        QJsonObject identity;
        identity[QStringLiteral("SystemAddress")] = device.Address;
        const TTals35xISignature &signature = device.Model->Signature();
        for (const auto &field : TTals35xISignature::Fields())
            identity[QLatin1String(field.Name)] = (signature.*field.Member).trimmed();
        device.Publisher->SetRetained(device.Topic("identity"), Compact(identity));
        device.Publisher->SetRetained(device.Topic("state"), QByteArrayLiteral("online"));
        if (!device.Publisher->Start(&why)) {
            m_err << "tals35xi-cli: " << why << '\n';
            m_err.flush();
            FaultJournal(why);
        }
    }
    return true;
}

void TStation::Archive(const TPolledValue &value)
{
    if (TStationDevice *device = DeviceAt(value.Address); device && device->Archive)
        AppendReadings(*device->Archive, value.Readings);
}

void TStation::Publish(const TPolledValue &value)
{
    TStationDevice *device = DeviceAt(value.Address);
    // A poll that could not reach the lost port has nothing to tell.
    if (!device || !device->Publisher || !value.Outcome ||
        value.Outcome->Fault == TLinkFault::PortLost)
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
    if (status != 0)
        o[QStringLiteral("status_text")] = result == -1 && device->Model->ErrorCode() == 0
                                               ? QStringLiteral("нет ответа от прибора")
                                               : device->Model->ErrorText();
    device->Queue->PushNumbered(QString::number(device->Plant), device->Topic("readings"),
                                [&o](qint64 seq) {
                                    QJsonObject numbered = o;
                                    numbered[QStringLiteral("seq")] = seq;
                                    return Compact(numbered);
                                });
    device->Publisher->Notify();
}

void TStation::Shutdown()
{
    if (m_shutDown)
        return;
    m_shutDown = true;
    for (auto &d : m_devices)
        if (d->Publisher)
            d->Publisher->Stop();
    if (m_line)
        m_line->Stop();
    for (auto &d : m_devices) {
        d->Publisher.reset();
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
    Say(QStringLiteral("Станция: порт %1, адреса %2, период %3 мс%4")
            .arg(m_port, addresses.join(QLatin1Char(',')))
            .arg(period)
            .arg(m_url ? QStringLiteral(", MQTT %1:%2").arg(m_url->Host).arg(m_url->Port)
                       : QString()));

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
            }
            // The meter measures the current output of the first transducer.
            TPollSet readings;
            readings.set(cmd::ReadReadings);
            scheduler.Poll(d->Link.get(), readings, m_options.Meter && !meterAsked);
            meterAsked = true;
        }
    }
    Say(QStringLiteral("Станция остановлена"));
    Shutdown();
    FlushJournalRepeats();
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
    return problems;
}

int Station(const TCliOptions &options, QTextStream &out, QTextStream &err)
{
    TStation station(options, out, err);
    return station.Run();
}

} // namespace tals::cli
