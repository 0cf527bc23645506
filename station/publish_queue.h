#pragma once

// The on-disk queue of messages for the plant's broker: messages wait here in
// order until the broker has acknowledged them, so an outage or a restart of
// the station loses none. The queue is bounded in bytes: when a new message
// would pass the bound, the oldest ones are dropped first (a journal line says
// how many). With each message the file keeps the sequence number it carries,
// per device, so the count goes on exactly after a restart.
//
// A file that cannot be opened or read is moved aside as
// "<file>.damaged-<yyyyMMdd-HHmmss>" and a new one started; what can still be
// read from the damaged file is carried over. Every failure closes what it
// opened. Thread-safe.

#include <QByteArray>
#include <QString>

#include <functional>
#include <mutex>
#include <vector>

struct sqlite3;

namespace tals {

struct TQueuedMessage
{
    qint64 Id = 0; // ascending in the order of pushing
    QString Topic;
    QByteArray Payload;
};

// Why a push failed.
enum class TQueueFault { None, Full, Damaged, Other };

class TPublishQueue
{
public:
    // limitBytes: the bound of the payloads kept (at least one message is kept).
    TPublishQueue(const QString &path, qint64 limitBytes);
    ~TPublishQueue();
    TPublishQueue(const TPublishQueue &) = delete;
    TPublishQueue &operator=(const TPublishQueue &) = delete;

    // Opens or creates the file, replacing a damaged one; false with the
    // reason when not even a new file can be made.
    bool Open(QString *error = nullptr);
    const QString &Path() const { return m_path; }
    // Where the last damaged file went (empty when none) and how many of its
    // messages were carried over.
    const QString &MovedAside() const { return m_movedAside; }
    qint64 Salvaged() const { return m_salvaged; }

    // Where the lines about dropped messages go (none unless set).
    void SetJournal(std::function<void(const QString &)> journal);

    // Pushes the message carrying the sequence number seq of key, both in one
    // transaction. A file found damaged is replaced (see Open) and the push
    // tried once more; Fault() tells why a push failed.
    bool Push(const QString &key, qint64 seq, const QString &topic, const QByteArray &payload);
    TQueueFault Fault() const;
    // The last sequence number stored for key (0 when none).
    qint64 LastSeq(const QString &key) const;

    // Up to max messages after the id afterId, oldest first.
    std::vector<TQueuedMessage> Next(qint64 afterId, int max) const;
    // Removes the messages (the acknowledged ones); unknown ids are ignored.
    void Remove(const std::vector<qint64> &ids);

    qint64 Count() const;
    qint64 Bytes() const;

private:
    bool Exec(const char *sql) const;
    // Opens m_path as it is; the reason when it cannot be used (closed then).
    QString OpenFile();
    void CloseFile();
    // Moves the file aside, starts a new one and carries over what is readable.
    bool Replace(QString *error);
    void Salvage(const QString &from);
    bool Insert(const QByteArray &key, qint64 seq, const QByteArray &topic,
                const QByteArray &payload);
    void DropOldest(qint64 bytesToFree);

    QString m_path;
    qint64 m_limit;
    sqlite3 *m_db = nullptr;
    mutable std::mutex m_lock;
    qint64 m_bytes = 0;
    qint64 m_count = 0;
    qint64 m_lastId = 0; // the highest id ever given, kept when the file is replaced
    TQueueFault m_fault = TQueueFault::None;
    QString m_movedAside;
    qint64 m_salvaged = 0;
    std::function<void(const QString &)> m_journal;
};

} // namespace tals
