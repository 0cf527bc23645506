/*
 * Publishes messages to an MQTT broker through libmosquitto, and parses the broker address and the
 * credentials file that configure it. Start creates the client and runs two threads: a network
 * thread that connects, retries with a growing pause and drives the library's loop, and, when a
 * publish queue is given, a sender thread that takes batches from the queue and removes each
 * message once the broker acknowledges it. The library's callbacks, both threads and the public
 * calls share state under m_lock and wake one another through m_wake. Stop must follow Start; it
 * drains in-flight messages, publishes the last will itself and then disconnects.
 */
#include "station/mqtt_publisher.h"

#include "platform/codepage.h"
#include "platform/error_text.h"
#include "station/publish_queue.h"

#include <QFile>
#include <QFileInfo>
#include <QUrl>

#include <mosquitto.h>

#include <cerrno>
#include <chrono>

namespace tals {

namespace {

// Messages handed to libmosquitto and not yet acknowledged, at most.
constexpr int kWindow = 500;
// The will payload when the settings give no WillPayload function.
const QByteArray kOffline("offline");

// call_once makes mosquitto_lib_init run once per process, however many publishers start, from
// whatever threads.
void InitLibrary()
{
    static std::once_flag once;
    std::call_once(once, [] { mosquitto_lib_init(); });
}

} // namespace

std::optional<TMqttUrl> ParseMqttUrl(const QString &text, QString *error)
{
    auto fail = [&](const QString &why) -> std::optional<TMqttUrl> {
        if (error)
            *error = QStringLiteral("--mqtt %1: %2").arg(text, why);
        return std::nullopt;
    };
    const QUrl url(text, QUrl::StrictMode);
    if (!url.isValid() || url.host().isEmpty())
        return fail(QStringLiteral("нужен адрес вида mqtt://УЗЕЛ:ПОРТ или mqtts://УЗЕЛ:ПОРТ"));
    TMqttUrl result;
    const QString scheme = url.scheme().toLower();
    if (scheme == QLatin1String("mqtts"))
        result.Tls = true;
    else if (scheme != QLatin1String("mqtt"))
        return fail(QStringLiteral("схема должна быть mqtt:// или mqtts://"));
    if (!url.userInfo().isEmpty())
        return fail(QStringLiteral("имя и пароль не указываются в адресе, только в "
                                   "--mqtt-credentials"));
    if (!url.path().isEmpty() && url.path() != QLatin1String("/"))
        return fail(QStringLiteral("в адресе брокера нет пути"));
    result.Host = url.host();
    // An explicit port 0 passes the parse and is refused by the range check below.
    result.Port = url.port(result.Tls ? 8883 : 1883);
    if (result.Port < 1 || result.Port > 65535)
        return fail(QStringLiteral("порт от 1 до 65535"));
    return result;
}

// Reads key=value lines; blank lines and lines starting with '#' are skipped, and spaces around
// the key and the value are trimmed. A key other than username or password rejects the whole file.
// A later duplicate key overwrites the earlier one. A non-empty username is required; a missing
// password stays empty.
std::optional<TMqttCredentials> ReadMqttCredentials(const QString &path, QString *error)
{
    auto fail = [&](const QString &why) -> std::optional<TMqttCredentials> {
        if (error)
            *error = QStringLiteral("--mqtt-credentials %1: %2").arg(path, why);
        return std::nullopt;
    };
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return fail(QStringLiteral("файл не читается (%1)").arg(file.errorString()));
    TMqttCredentials c;
    bool user = false;
    const QList<QByteArray> lines = file.readAll().split('\n');
    for (QByteArray line : lines) {
        line = line.trimmed();
        if (line.isEmpty() || line.startsWith('#'))
            continue;
        const int eq = line.indexOf('=');
        if (eq < 0)
            return fail(QStringLiteral("строка без \"=\""));
        const QByteArray key = line.left(eq).trimmed();
        // The line splits at its first '=', so a password may contain '=': "password = a=b" gives
        // "a=b".
        const QString value = QString::fromUtf8(line.mid(eq + 1).trimmed());
        if (key == "username") {
            c.User = value;
            user = true;
        } else if (key == "password") {
            c.Password = value;
        } else {
            return fail(QStringLiteral("неизвестный ключ %1").arg(QString::fromUtf8(key)));
        }
    }
    if (!user || c.User.isEmpty())
        return fail(QStringLiteral("нет строки username=ИМЯ"));
    return c;
}

// With a queue, Start also runs the sender thread that publishes the queue's messages.
TMqttPublisher::TMqttPublisher(TMqttSettings settings, TPublishQueue &queue)
    : m_settings(std::move(settings)), m_queue(&queue)
{}

// Without a queue there is no sender thread; only Send and SetRetained publish.
TMqttPublisher::TMqttPublisher(TMqttSettings settings) : m_settings(std::move(settings)) {}

// Stop(0) gives the in-flight messages no time, but it still publishes the will and waits up to
// 500 ms for the socket to close. The client is destroyed only after both threads have been
// joined.
TMqttPublisher::~TMqttPublisher()
{
    Stop(0);
    if (m_mosq)
        mosquitto_destroy(m_mosq);
}

void TMqttPublisher::SetEventHandler(std::function<void(const TMqttEvent &)> handler)
{
    std::lock_guard guard(m_lock);
    m_events = std::move(handler);
}

// The handler is copied under the lock and called outside it, so the handler may call back into
// the publisher, for example SetEventHandler, without deadlocking.
void TMqttPublisher::Report(const TMqttEvent &event)
{
    std::function<void(const TMqttEvent &)> handler;
    {
        std::lock_guard guard(m_lock);
        handler = m_events;
    }
    if (handler)
        handler(event);
}

int TMqttPublisher::InFlight() const
{
    std::lock_guard guard(m_lock);
    return int(m_inFlight.size());
}

bool TMqttPublisher::Start(QString *error)
{
    auto fail = [&](const QString &why) {
        if (error)
            *error = why;
        return false;
    };
    InitLibrary();
    const QByteArray id = m_settings.ClientId.toUtf8();
    // The client uses a clean session and gets this object as its user data, which the static
    // callbacks cast back. An empty ClientId passes nullptr, and libmosquitto then picks a random
    // id.
    m_mosq = mosquitto_new(id.isEmpty() ? nullptr : id.constData(), true, this);
    if (!m_mosq)
        return fail(QStringLiteral("MQTT: клиент не создан"));
    mosquitto_int_option(m_mosq, MOSQ_OPT_PROTOCOL_VERSION, MQTT_PROTOCOL_V311);
    mosquitto_connect_callback_set(m_mosq, &TMqttPublisher::OnConnect);
    mosquitto_disconnect_callback_set(m_mosq, &TMqttPublisher::OnDisconnect);
    mosquitto_publish_callback_set(m_mosq, &TMqttPublisher::OnPublish);
    mosquitto_message_callback_set(m_mosq, &TMqttPublisher::OnMessage);
    mosquitto_max_inflight_messages_set(m_mosq, 0); // our own window bounds them
    mosquitto_reconnect_delay_set(m_mosq, 1, 5, false);
    if (m_settings.Credentials) {
        const QByteArray user = m_settings.Credentials->User.toUtf8();
        const QByteArray password = m_settings.Credentials->Password.toUtf8();
        mosquitto_username_pw_set(m_mosq, user.constData(), password.constData());
    }
    if (m_settings.Url.Tls) {
        const QByteArray ca = QFile::encodeName(m_settings.CaFile);
        // Only a named but unreadable CA file fails here. Without a CA file the certificates under
        // /etc/ssl/certs are used. An empty client certificate or key is passed as nullptr.
        if (!m_settings.CaFile.isEmpty() && !QFileInfo(m_settings.CaFile).isReadable())
            return fail(QStringLiteral("--mqtt-ca %1: файл не читается").arg(m_settings.CaFile));
        const QByteArray cert = QFile::encodeName(m_settings.CertFile);
        const QByteArray key = QFile::encodeName(m_settings.KeyFile);
        const char *certFile = cert.isEmpty() ? nullptr : cert.constData();
        const char *keyFile = key.isEmpty() ? nullptr : key.constData();
        const int rc =
            m_settings.CaFile.isEmpty()
                ? mosquitto_tls_set(m_mosq, nullptr, "/etc/ssl/certs", certFile, keyFile, nullptr)
                : mosquitto_tls_set(m_mosq, ca.constData(), nullptr, certFile, keyFile, nullptr);
        if (rc != MOSQ_ERR_SUCCESS)
            return fail(
                QStringLiteral("MQTT TLS: %1").arg(QString::fromUtf8(mosquitto_strerror(rc))));
    }
    m_state = TMqttState::Connecting;
    {
        std::lock_guard guard(m_lock);
        // Clearing m_stopping lets a stopped publisher start again without its new sender thread
        // exiting at once.
        m_stopping = false;
    }
    // Our threads publish while the network thread runs the loop.
    mosquitto_threaded_set(m_mosq, true);
    m_networkStop = false;
    m_network = std::thread([this] { NetworkLoop(); });
    if (m_queue)
        m_sender = std::thread([this] { SendLoop(); });
    return true;
}

namespace {

// Why a connection could not be made, in Russian.
QString ConnectFailure(int rc, int error)
{
    switch (rc) {
    case MOSQ_ERR_EAI:
        return QStringLiteral("имя узла не найдено");
    case MOSQ_ERR_ERRNO:
        return SystemErrorText(error);
    case MOSQ_ERR_TLS:
        return QStringLiteral("ошибка TLS (сертификат брокера не подтверждён?)");
    default:
        return QString::fromUtf8(mosquitto_strerror(rc));
    }
}

} // namespace

// Waits up to ms milliseconds, but returns as soon as Stop sets m_networkStop. It returns false
// then, so the caller quits instead of sleeping out its retry delay.
bool TMqttPublisher::Pause(int ms)
{
    std::unique_lock lock(m_lock);
    m_wake.wait_for(lock, std::chrono::milliseconds(ms), [this] { return m_networkStop.load(); });
    return !m_networkStop;
}

// Retry delay: 1000 ms, doubling to 2000, 4000 and 8000, then held at 8000. It resets to 1000 only
// after a successful loop pass while Connected. An unreachable broker is reported once, until
// OnConnect clears the flag.
void TMqttPublisher::NetworkLoop()
{
    const QByteArray host = m_settings.Url.Host.toUtf8();
    bool socketUp = false;
    int delayMs = 1000;
    while (!m_networkStop) {
        if (!socketUp) {
            m_state = TMqttState::Connecting;
            // The will is set again before each attempt because WillPayload may give a different
            // payload each time.
            SetWill();
            // Clearing errno first makes the value read after a failed connect belong to this
            // call.
            errno = 0;
            const int rc = mosquitto_connect(m_mosq, host.constData(), m_settings.Url.Port,
                                             m_settings.KeepAliveSeconds);
            const int error = errno;
            if (rc != MOSQ_ERR_SUCCESS) {
                m_state = TMqttState::Unreachable;
                bool report = false;
                {
                    std::lock_guard guard(m_lock);
                    report = !m_unreachableReported;
                    m_unreachableReported = true;
                }
                if (report)
                    Report({TMqttState::Unreachable, rc, ConnectFailure(rc, error)});
                // Tried again soon, then less often, never more than 8 s apart,
                // so a broker that comes is reached within seconds.
                if (!Pause(delayMs))
                    break;
                delayMs = std::min(delayMs * 2, 8000);
                continue;
            }
            socketUp = true;
        }
        // The 100 ms timeout bounds how long the loop takes to notice the stop flags.
        const int rc = mosquitto_loop(m_mosq, 100, 1);
        if (rc == MOSQ_ERR_SUCCESS) {
            if (m_state == TMqttState::Connected)
                delayMs = 1000;
            continue;
        }
        // The connection is gone (refused, lost or our own disconnect).
        socketUp = false;
        // After Stop's own disconnect (m_disconnecting) no reconnection is tried.
        if (m_disconnecting || !Pause(delayMs))
            break;
        delayMs = std::min(delayMs * 2, 8000);
    }
}

// Order matters. First it waits for in-flight messages (only when connected with a will topic) and
// publishes the will, because a clean disconnection suppresses it. Then it joins the sender, so
// nothing is published after the disconnect. Then it disconnects, waits up to 500 ms for the
// socket to close, and ends the network thread.
void TMqttPublisher::Stop(int timeoutMs)
{
    if (!m_mosq || m_state == TMqttState::Stopped)
        return;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    if (m_state == TMqttState::Connected && !m_settings.WillTopic.isEmpty()) {
        // The messages in flight first, then the state.
        std::unique_lock lock(m_lock);
        m_wake.wait_until(lock, deadline,
                          [this] { return m_inFlight.empty() && (!m_dirty || !m_queue); });
        const QByteArray will = m_will;
        lock.unlock();
        // A clean disconnection drops the last will: it is published here.
        int mid = 0;
        const QByteArray topic = m_settings.WillTopic.toUtf8();
        mosquitto_publish(m_mosq, &mid, topic.constData(), int(will.size()), will.constData(), 1,
                          m_settings.WillRetained);
        // Give the offline state its round trip.
        while (std::chrono::steady_clock::now() < deadline && mosquitto_want_write(m_mosq))
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        std::this_thread::sleep_for(std::chrono::milliseconds(timeoutMs > 0 ? 50 : 0));
    }
    {
        std::lock_guard guard(m_lock);
        m_stopping = true;
    }
    m_wake.notify_all();
    if (m_sender.joinable())
        m_sender.join();
    // The network thread sends the disconnection and ends; a connection that
    // does not close in time is dropped.
    m_disconnecting = true;
    mosquitto_disconnect(m_mosq);
    const auto closeBy = std::chrono::steady_clock::now() + std::chrono::milliseconds(500);
    while (mosquitto_socket(m_mosq) != -1 && std::chrono::steady_clock::now() < closeBy)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    {
        std::lock_guard guard(m_lock);
        m_networkStop = true;
    }
    m_wake.notify_all();
    if (m_network.joinable())
        m_network.join();
    m_state = TMqttState::Stopped;
}

// The topic is remembered, replacing any earlier payload for it, so OnConnect republishes it after
// every reconnection. It is published right away only while connected.
void TMqttPublisher::SetRetained(const QString &topic, const QByteArray &payload)
{
    {
        std::lock_guard guard(m_lock);
        bool found = false;
        for (auto &[t, p] : m_retained)
            if (t == topic) {
                p = payload;
                found = true;
            }
        if (!found)
            m_retained.emplace_back(topic, payload);
    }
    if (m_state == TMqttState::Connected) {
        const QByteArray t = topic.toUtf8();
        mosquitto_publish(m_mosq, nullptr, t.constData(), int(payload.size()), payload.constData(),
                          1, true);
    }
}

// Called from OnConnect on the network thread. It copies the list under the lock and publishes
// outside it.
void TMqttPublisher::PublishRetained()
{
    std::vector<std::pair<QString, QByteArray>> retained;
    {
        std::lock_guard guard(m_lock);
        retained = m_retained;
    }
    for (const auto &[topic, payload] : retained) {
        const QByteArray t = topic.toUtf8();
        mosquitto_publish(m_mosq, nullptr, t.constData(), int(payload.size()), payload.constData(),
                          1, true);
    }
}

void TMqttPublisher::SetWill()
{
    if (m_settings.WillTopic.isEmpty())
        return;
    // m_will keeps the payload set for this connection, so Stop publishes the same bytes as the
    // broker would.
    const QByteArray will = m_settings.WillPayload ? m_settings.WillPayload() : kOffline;
    const QByteArray topic = m_settings.WillTopic.toUtf8();
    mosquitto_will_set(m_mosq, topic.constData(), int(will.size()), will.constData(), 1,
                       m_settings.WillRetained);
    std::lock_guard guard(m_lock);
    m_will = will;
}

// Not recorded in m_inFlight, so OnPublish ignores its acknowledgement. Returns false when not
// connected or when the library refuses the message.
bool TMqttPublisher::Send(const QString &topic, const QByteArray &payload, int qos)
{
    if (m_state != TMqttState::Connected)
        return false;
    const QByteArray t = topic.toUtf8();
    return mosquitto_publish(m_mosq, nullptr, t.constData(), int(payload.size()),
                             payload.constData(), qos, false) == MOSQ_ERR_SUCCESS;
}

// Filters are subscribed in OnConnect, so a filter added while connected takes effect at the next
// connection. There is one handler: each call replaces it for all filters.
void TMqttPublisher::Subscribe(const QString &filter,
                               std::function<void(const QString &, const QByteArray &)> handler)
{
    std::lock_guard guard(m_lock);
    m_filters.push_back(filter.toUtf8());
    m_messages = std::move(handler);
}

// Runs on the network thread. The handler is copied under the lock and called outside it.
void TMqttPublisher::OnMessage(mosquitto *, void *self, const mosquitto_message *message)
{
    auto *p = static_cast<TMqttPublisher *>(self);
    std::function<void(const QString &, const QByteArray &)> handler;
    {
        std::lock_guard guard(p->m_lock);
        handler = p->m_messages;
    }
    if (handler)
        handler(QString::fromUtf8(message->topic),
                QByteArray(static_cast<const char *>(message->payload), message->payloadlen));
}

// Tells SendLoop that the queue may hold new messages.
void TMqttPublisher::Notify()
{
    {
        std::lock_guard guard(m_lock);
        m_dirty = true;
    }
    m_wake.notify_all();
}

// A nonzero rc is the broker's refusal; it is reported once, until a connection succeeds. On
// success both report flags are cleared, and m_dirty makes SendLoop look at the queue again. The
// state becomes Connected before the retained messages are republished, and notify_all wakes a
// SendLoop waiting for it.
void TMqttPublisher::OnConnect(mosquitto *, void *self, int rc)
{
    auto *p = static_cast<TMqttPublisher *>(self);
    if (rc != 0) {
        bool report = false;
        {
            std::lock_guard guard(p->m_lock);
            report = !p->m_refusalReported;
            p->m_refusalReported = true;
        }
        p->m_state = TMqttState::Refused;
        if (report)
            p->Report({TMqttState::Refused, rc, QString()});
        return;
    }
    {
        std::lock_guard guard(p->m_lock);
        p->m_refusalReported = false;
        p->m_unreachableReported = false;
        p->m_dirty = true;
    }
    std::vector<QByteArray> filters;
    {
        std::lock_guard guard(p->m_lock);
        filters = p->m_filters;
    }
    for (const QByteArray &filter : filters)
        mosquitto_subscribe(p->m_mosq, nullptr, filter.constData(), 1);
    p->m_state = TMqttState::Connected;
    p->PublishRetained();
    p->Report({TMqttState::Connected, 0, QString()});
    p->m_wake.notify_all();
}

// A refusal keeps the Refused state, so the disconnection that follows is not reported. rc 0 means
// our own disconnect. Only the unexpected loss of an established connection is reported.
void TMqttPublisher::OnDisconnect(mosquitto *, void *self, int rc)
{
    auto *p = static_cast<TMqttPublisher *>(self);
    if (p->m_state == TMqttState::Refused)
        return;
    const bool wasConnected = p->m_state == TMqttState::Connected;
    p->m_state = TMqttState::Lost;
    if (rc != 0 && wasConnected) {
        {
            // Failed attempts that follow add nothing to this line.
            std::lock_guard guard(p->m_lock);
            p->m_unreachableReported = true;
        }
        p->Report({TMqttState::Lost, rc, QString()});
    }
}

// A QoS 1 acknowledgement. The queue id mapped to mid moves to m_acked, and SendLoop removes it
// from the queue.
void TMqttPublisher::OnPublish(mosquitto *, void *self, int mid)
{
    auto *p = static_cast<TMqttPublisher *>(self);
    {
        std::lock_guard guard(p->m_lock);
        const auto it = p->m_inFlight.find(mid);
        if (it == p->m_inFlight.end())
            return; // a retained message
        p->m_acked.push_back(it->second);
        p->m_inFlight.erase(it);
    }
    p->m_wake.notify_all();
}

// Holds the lock except during queue calls. m_sentUpTo is the id of the last message handed to the
// library, and each batch asks the queue for at most room messages after it. Example: with 480 in
// flight, room is 20.
void TMqttPublisher::SendLoop()
{
    std::unique_lock lock(m_lock);
    while (!m_stopping) {
        // The 500 ms timeout rechecks the conditions even without a notification.
        m_wake.wait_for(lock, std::chrono::milliseconds(500), [this] {
            return m_stopping || !m_acked.empty() ||
                   (m_dirty && m_state == TMqttState::Connected &&
                    int(m_inFlight.size()) < kWindow);
        });
        if (!m_acked.empty()) {
            std::vector<qint64> acked;
            acked.swap(m_acked);
            lock.unlock();
            m_queue->Remove(acked);
            lock.lock();
            // Stop may be waiting for the queue to empty.
            m_wake.notify_all(); // Stop may wait for the queue to empty
        }
        if (m_stopping || m_state != TMqttState::Connected || !m_dirty ||
            int(m_inFlight.size()) >= kWindow)
            continue;
        const int room = kWindow - int(m_inFlight.size());
        const qint64 after = m_sentUpTo;
        lock.unlock();
        const std::vector<TQueuedMessage> batch = m_queue->Next(after, room);
        lock.lock();
        if (batch.empty()) {
            // An empty batch clears m_dirty until Notify or a new connection sets it again. The
            // notification lets Stop see that the queue has drained.
            m_dirty = false;
            m_wake.notify_all();
            continue;
        }
        // The lock is kept while handing over, so an acknowledgement finds its id.
        for (const TQueuedMessage &m : batch) {
            int mid = 0;
            const QByteArray topic = m.Topic.toUtf8();
            if (mosquitto_publish(m_mosq, &mid, topic.constData(), int(m.Payload.size()),
                                  m.Payload.constData(), 1, false) != MOSQ_ERR_SUCCESS)
                break; // not connected any more: the rest waits in the queue
            // m_sentUpTo advances only for messages the library accepted, so after a break the
            // next batch resumes from the first message not handed over.
            m_inFlight[mid] = m.Id;
            m_sentUpTo = m.Id;
        }
    }
}

} // namespace tals
