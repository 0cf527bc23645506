#pragma once

// The station as one Sparkplug B edge node: one connection to the broker for
// all its transducers, each a device of the node. On every connection the
// node subscribes to its NCMD topic and publishes NBIRTH (seq 0, "bdSeq",
// "Node Control/Rebirth") and a DBIRTH for each device that answers; then
// DDATA per reading, DDEATH when a device stops answering and DBIRTH when it
// answers again. seq runs 0..255 over all the node's messages. The last will
// is NDEATH with the bdSeq of the connection, which grows by one per
// connection (kept in a file across restarts); a clean stop publishes it too.
// NCMD "Node Control/Rebirth" = true makes the node publish its births again.
// While the broker is away readings are not kept: the host sees the node
// dead and gets the births with the newest values when it comes back.

#include "station/mqtt_publisher.h"
#include "station/sparkplug_payload.h"

#include <functional>
#include <map>
#include <memory>
#include <mutex>

namespace tals {

struct TSparkplugSettings
{
    TMqttSettings Mqtt; // the broker, TLS and client id; the will is the node's
    QString Group;
    QString Node;
    QString BdSeqFile; // the bdSeq of the last connection
};

class TSparkplugNode
{
public:
    explicit TSparkplugNode(TSparkplugSettings settings);
    ~TSparkplugNode();
    TSparkplugNode(const TSparkplugNode &) = delete;
    TSparkplugNode &operator=(const TSparkplugNode &) = delete;

    // Told of each change of the connection, on the network thread.
    void SetEventHandler(std::function<void(const TMqttEvent &)> handler);
    bool Start(QString *error = nullptr);
    // Publishes NDEATH and disconnects.
    void Stop();

    // A reading of the device: DBIRTH when the host has not seen the device
    // (or its set of metrics changed), DDATA otherwise.
    void DeviceData(const QString &device, std::vector<TSparkplugMetric> metrics);
    // The device stopped answering or is gone: DDEATH when it was born.
    void DeviceDead(const QString &device);

private:
    struct TDevice
    {
        std::vector<TSparkplugMetric> Metrics; // the newest reading
        bool Alive = false;
        bool Born = false; // the host has its DBIRTH on this connection
    };

    QString Topic(const char *type, const QString &device = QString()) const;
    QByteArray Will();
    void Connection(const TMqttEvent &event);
    // NBIRTH and the DBIRTH of every device that answers (lock held).
    void Births();
    // Publishes with the next seq (lock held).
    void Publish(const char *type, const QString &device,
                 const std::vector<TSparkplugMetric> &metrics);

    TSparkplugSettings m_settings;
    std::unique_ptr<TMqttPublisher> m_publisher;
    std::function<void(const TMqttEvent &)> m_events;

    std::mutex m_lock;     // guards the members below
    bool m_online = false; // connected and NBIRTH published
    int m_seq = 0;
    int m_bdSeq = 0;     // of the current connection
    int m_nextBdSeq = 0; // of the next one
    int m_willBdSeq = 0; // in the will of the connection being made
    std::map<QString, TDevice> m_devices;
};

} // namespace tals
