/*
 * Runs one Sparkplug B edge node over a single TMqttPublisher. The constructor sets the NDEATH
 * will and the NCMD subscription, and Connection answers each connection event by publishing
 * births or marking every device unborn. DeviceData and DeviceDead publish per device under m_lock
 * through Publish, which numbers every message with the shared seq. A device's newest metrics stay
 * in m_devices while offline, so Births can send them on the next connection.
 */
#include "station/sparkplug_node.h"

#include <QDateTime>
#include <QFile>
#include <QSaveFile>

namespace tals {

namespace {

const QString kBdSeq = QStringLiteral("bdSeq");

qint64 NowMs()
{
    return QDateTime::currentMSecsSinceEpoch();
}

// The bdSeq a file keeps, -1 when it keeps none.
int ReadBdSeq(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return -1;
    bool ok = false;
    const int value = file.readAll().trimmed().toInt(&ok);
    return ok && value >= 0 && value <= 255 ? value : -1;
}

void WriteBdSeq(const QString &path, int value)
{
    QSaveFile file(path);
    if (file.open(QIODevice::WriteOnly)) {
        file.write(QByteArray::number(value) + '\n');
        file.commit();
    }
}

} // namespace

TSparkplugNode::TSparkplugNode(TSparkplugSettings settings) : m_settings(std::move(settings))
{
    // ReadBdSeq gives -1 when the file keeps none, so the first bdSeq is 0; a stored 255 wraps to
    // 0.
    m_nextBdSeq = (ReadBdSeq(m_settings.BdSeqFile) + 1) % 256;
    TMqttSettings mqtt = m_settings.Mqtt;
    mqtt.WillTopic = Topic("NDEATH");
    // The will payload comes from Will, which records the bdSeq it carries so that Connection can
    // adopt it once connected.
    mqtt.WillPayload = [this] { return Will(); };
    mqtt.WillRetained = false;
    m_publisher = std::make_unique<TMqttPublisher>(mqtt);
    m_publisher->SetEventHandler([this](const TMqttEvent &event) { Connection(event); });
    m_publisher->Subscribe(Topic("NCMD"), [this](const QString &, const QByteArray &payload) {
        // Commands other than a rebirth request are ignored, and a rebirth is published only while
        // the node is online.
        if (!IsSparkplugRebirth(payload))
            return;
        std::lock_guard guard(m_lock);
        if (m_online)
            Births();
    });
}

TSparkplugNode::~TSparkplugNode()
{
    Stop();
}

void TSparkplugNode::SetEventHandler(std::function<void(const TMqttEvent &)> handler)
{
    m_events = std::move(handler);
}

bool TSparkplugNode::Start(QString *error)
{
    return m_publisher->Start(error);
}

void TSparkplugNode::Stop()
{
    m_publisher->Stop();
    std::lock_guard guard(m_lock);
    m_online = false;
}

QString TSparkplugNode::Topic(const char *type, const QString &device) const
{
    // E.g. group Plant, node S1, type DDATA and device 42 give spBv1.0/Plant/DDATA/S1/42; node
    // messages have no device part.
    QString topic = QStringLiteral("spBv1.0/%1/%2/%3")
                        .arg(m_settings.Group, QLatin1String(type), m_settings.Node);
    if (!device.isEmpty())
        topic += QLatin1Char('/') + device;
    return topic;
}

QByteArray TSparkplugNode::Will()
{
    std::lock_guard guard(m_lock);
    m_willBdSeq = m_nextBdSeq;
    return EncodeSparkplugPayload(NowMs(), std::nullopt,
                                  {{kBdSeq, TSparkplugType::Int64, m_willBdSeq, QString(), 0}});
}

void TSparkplugNode::Connection(const TMqttEvent &event)
{
    {
        std::lock_guard guard(m_lock);
        if (event.State == TMqttState::Connected) {
            // The connection's bdSeq is spent: the next one takes the following number.
            m_bdSeq = m_willBdSeq;
            m_nextBdSeq = (m_bdSeq + 1) % 256;
            WriteBdSeq(m_settings.BdSeqFile, m_bdSeq);
            Births();
        } else {
            // Any other state takes the node offline and clears every Born, so the next Births
            // decides anew which devices get a DBIRTH.
            m_online = false;
            for (auto &[name, device] : m_devices)
                device.Born = false;
        }
    }
    // The handler is called after the lock is released.
    if (m_events)
        m_events(event);
}

void TSparkplugNode::Births()
{
    // NBIRTH always goes out with seq 0; every later message counts up from it.
    m_seq = 0;
    m_online = true;
    Publish(
        "NBIRTH", QString(),
        {{kBdSeq, TSparkplugType::Int64, m_bdSeq, QString(), 0},
         {QStringLiteral("Node Control/Rebirth"), TSparkplugType::Boolean, false, QString(), 0}});
    for (auto &[name, device] : m_devices) {
        device.Born = device.Alive && !device.Metrics.empty();
        if (device.Born)
            Publish("DBIRTH", name, device.Metrics);
    }
}

void TSparkplugNode::Publish(const char *type, const QString &device,
                             const std::vector<TSparkplugMetric> &metrics)
{
    m_publisher->Send(Topic(type, device), EncodeSparkplugPayload(NowMs(), m_seq, metrics), 0);
    m_seq = (m_seq + 1) % 256;
}

void TSparkplugNode::DeviceData(const QString &name, std::vector<TSparkplugMetric> metrics)
{
    std::lock_guard guard(m_lock);
    TDevice &device = m_devices[name];
    // A host knows only the metrics of the birth: another set is born again.
    const bool sameSet =
        std::equal(metrics.begin(), metrics.end(), device.Metrics.begin(), device.Metrics.end(),
                   [](const TSparkplugMetric &a, const TSparkplugMetric &b) {
                       return a.Name == b.Name && a.Type == b.Type;
                   });
    device.Metrics = std::move(metrics);
    device.Alive = true;
    // Offline, only the newest metrics are kept; Births sends them on the next connection.
    if (!m_online)
        return;
    if (device.Born && sameSet) {
        Publish("DDATA", name, device.Metrics);
    } else {
        Publish("DBIRTH", name, device.Metrics);
        device.Born = true;
    }
}

void TSparkplugNode::DeviceDead(const QString &name)
{
    std::lock_guard guard(m_lock);
    TDevice &device = m_devices[name];
    device.Alive = false;
    if (m_online && device.Born)
        Publish("DDEATH", name, {});
    // Cleared even when no DDEATH went out, so the next reading while online is born again.
    device.Born = false;
}

} // namespace tals
