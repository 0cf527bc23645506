#pragma once

// One connection to the plant's MQTT broker through libmosquitto: the
// messages of an on-disk queue go out in order with QoS 1 and leave the queue
// only when the broker has acknowledged them; retained messages (state,
// identity) are sent again on every connection; the last will marks the
// device "offline" when the station dies. A network thread of our own runs
// libmosquitto's loop and connects, from the start and after every outage,
// with a growing delay (1 s up to 30 s), so a broker that comes later or a
// name that cannot be resolved yet is reached as soon as it can be; a sender
// thread hands queued messages over while connected.

#include <QByteArray>
#include <QString>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

struct mosquitto;
struct mosquitto_message;

namespace tals {

class TPublishQueue;

// "mqtt://HOST[:PORT]" (1883) or "mqtts://HOST[:PORT]" (8883).
struct TMqttUrl
{
    bool Tls = false;
    QString Host;
    int Port = 1883;
};
std::optional<TMqttUrl> ParseMqttUrl(const QString &text, QString *error = nullptr);

// The user name and password of a credentials file: lines "username=NAME"
// and "password=SECRET" (blank lines and lines starting with "#" ignored).
struct TMqttCredentials
{
    QString User;
    QString Password;
};
std::optional<TMqttCredentials> ReadMqttCredentials(const QString &path, QString *error = nullptr);

struct TMqttSettings
{
    TMqttUrl Url;
    QString CaFile;   // TLS: the certificate authority file (empty: the system's)
    QString CertFile; // TLS: the client's certificate and key (empty: none)
    QString KeyFile;
    std::optional<TMqttCredentials> Credentials;
    QString ClientId;
    QString WillTopic; // the last will, sent by the broker when the connection dies
    // The last will's payload, asked before every connection (unset:
    // "offline"); Stop publishes the one of the connection it ends.
    std::function<QByteArray()> WillPayload;
    bool WillRetained = true;
    int KeepAliveSeconds = 10;
};

enum class TMqttState { Connecting, Connected, Unreachable, Refused, Lost, Stopped };

// A change of the connection: connected, unreachable (with the reason; once
// until the next connection), refused (with the broker's CONNACK code; once
// until the next connection) or lost while connected.
struct TMqttEvent
{
    TMqttState State = TMqttState::Stopped;
    int Code = 0;   // Refused: the broker's return code
    QString Reason; // Unreachable: why the connection could not be made
};

class TMqttPublisher
{
public:
    TMqttPublisher(TMqttSettings settings, TPublishQueue &queue);
    // Without a queue: only what Send hands over while connected.
    explicit TMqttPublisher(TMqttSettings settings);
    ~TMqttPublisher();
    TMqttPublisher(const TMqttPublisher &) = delete;
    TMqttPublisher &operator=(const TMqttPublisher &) = delete;

    // Told of each change of the connection, on the network thread.
    void SetEventHandler(std::function<void(const TMqttEvent &)> handler);

    // Starts connecting in the background; false with the reason when the
    // settings cannot be used (a CA file that cannot be read, say).
    bool Start(QString *error = nullptr);
    // Publishes "offline" to the will topic, waits up to timeoutMs for the
    // queue's messages in flight, and disconnects.
    void Stop(int timeoutMs = 2000);

    // A retained message, sent now when connected and on every reconnection.
    void SetRetained(const QString &topic, const QByteArray &payload);
    // New messages are in the queue.
    void Notify();
    // Publishes now, not retained; false when not connected.
    bool Send(const QString &topic, const QByteArray &payload, int qos);
    // Subscribes to filter on every connection, before the connection is
    // reported; handler gets each message on the network thread. Before Start.
    void Subscribe(const QString &filter,
                   std::function<void(const QString &, const QByteArray &)> handler);

    TMqttState State() const { return m_state.load(); }
    // Messages handed to the broker and not yet acknowledged.
    int InFlight() const;

private:
    static void OnConnect(mosquitto *, void *self, int rc);
    static void OnDisconnect(mosquitto *, void *self, int rc);
    static void OnPublish(mosquitto *, void *self, int mid);
    static void OnMessage(mosquitto *, void *self, const mosquitto_message *message);
    void NetworkLoop();
    void SendLoop();
    // Waits up to ms unless stopping; false when stopping.
    bool Pause(int ms);
    void Report(const TMqttEvent &event);
    void PublishRetained();
    // Sets the last will of the next connection.
    void SetWill();

    TMqttSettings m_settings;
    TPublishQueue *m_queue = nullptr;
    std::vector<QByteArray> m_filters;
    std::function<void(const QString &, const QByteArray &)> m_messages;
    QByteArray m_will; // the last will of the current connection
    mosquitto *m_mosq = nullptr;
    std::atomic<TMqttState> m_state{TMqttState::Stopped};

    mutable std::mutex m_lock; // guards the members below
    std::condition_variable m_wake;
    bool m_stopping = false;
    bool m_dirty = true;              // the queue may hold messages not handed over
    qint64 m_sentUpTo = 0;            // the last queue id handed to the broker
    std::map<int, qint64> m_inFlight; // message id -> queue id
    std::vector<qint64> m_acked;      // to be removed from the queue
    std::vector<std::pair<QString, QByteArray>> m_retained;
    std::function<void(const TMqttEvent &)> m_events;
    bool m_refusalReported = false;
    bool m_unreachableReported = false;
    std::atomic<bool> m_networkStop{false};
    std::atomic<bool> m_disconnecting{false};

    std::thread m_network;
    std::thread m_sender;
};

} // namespace tals
