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

#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

struct sqlite3;

namespace tals {

class TRecoveryLog;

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

    // Batched writing, set before Open: pushed messages are held in memory
    // and committed to the file by Flush in one transaction; a message the
    // broker acknowledges before then never reaches the file. Each push and
    // acknowledgement is first written to the recovery log "<file>.log", so a
    // killed process loses nothing: Open takes the messages a log left.
    void HoldMessages();
    // Commits the held messages and empties the log (batched writing).
    void Flush();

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
    // Batched writing: holds a message (false when its log line failed), takes
    // the messages a log left, commits the held ones; under m_lock.
    bool Hold(const QByteArray &key, qint64 seq, const QByteArray &topic,
              const QByteArray &payload);
    void Replay();
    // numbers: the last sequence numbers go to the file even with no message held.
    void FlushHeld(bool numbers = false);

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

    struct THeldMessage
    {
        qint64 Id = 0;
        QByteArray Key;
        qint64 Seq = 0;
        QByteArray Topic;
        QByteArray Payload;
    };
    std::unique_ptr<TRecoveryLog> m_log;      // set when batched
    std::deque<THeldMessage> m_held;          // ascending ids, all above the file's
    std::map<QByteArray, qint64> m_pushedSeq; // the last number pushed per key since the commit
};

} // namespace tals
