/*
 * Keeps outgoing MQTT messages, with the last sequence number pushed for each key, in a SQLite
 * file, and optionally first in memory and an append-only recovery log until FlushHeld commits
 * them to that file. Open checks the file, moves a damaged one aside and salvages the rows it can
 * still read. Push adds messages and keeps a byte bound by dropping the oldest ones. Next hands
 * messages out in id order, the file's first and then the held ones, and Remove deletes the
 * acknowledged ones. The locking methods take m_lock; helpers such as Insert, Hold, DropOldest,
 * FlushHeld and Replay take no lock and run under their caller's.
 */
#include "station/publish_queue.h"

#include "platform/paths.h"
#include "storage/recovery_log.h"

#include <QDataStream>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>

#include <sqlite3.h>

#include <algorithm>
#include <cerrno>
#include <optional>

namespace tals {

namespace {

// A prepared statement freed at the end of its scope.
class TStatement
{
public:
    // With a null db, or SQL that fails to prepare, m_stmt stays null and the object tests false;
    // callers check that before trusting a step.
    TStatement(sqlite3 *db, const char *sql)
    {
        if (db)
            sqlite3_prepare_v2(db, sql, -1, &m_stmt, nullptr);
    }
    // Finalising a null statement is a no-op in SQLite, so a failed prepare needs no special case.
    ~TStatement() { sqlite3_finalize(m_stmt); }
    // Copying is deleted so each statement is finalised exactly once.
    TStatement(const TStatement &) = delete;
    TStatement &operator=(const TStatement &) = delete;
    sqlite3_stmt *get() const { return m_stmt; }
    explicit operator bool() const { return m_stmt != nullptr; }

private:
    sqlite3_stmt *m_stmt = nullptr;
};

// The log of held messages keeps a payload's recurring JSON texts (the
// station's keys and units) as single control bytes, which JSON text never
// holds raw: a reading's record is about half as long. Each byte stands for
// the text at its index less one; the list is only ever added to.
const QByteArrayList &PackedTexts()
{
    // The order matters to Packed, which replaces in list order: the whole units object comes
    // before the pieces it contains, such as ,"free_space":, because replacing a piece first would
    // leave the whole text unmatched. A new text must go at the end so bytes already in a log keep
    // their meaning.
    static const QByteArrayList texts = {
        R"("distance":"mm","free_space":"mm","level":"mm","temperature":"°C"})",
        R"({"distance":)",
        R"(,"free_space":)",
        R"(,"level":)",
        R"(,"quality":"good")",
        R"(,"seq":)",
        R"(,"status":0)",
        R"(,"temperature":)",
        R"(,"time":")",
        R"(,"units":{)",
        R"("current":"mA",)",
        R"({"current":)",
        R"(,"distance":)",
        R"(,"historical":true)",
        R"(,"missed":)",
        R"(,"quality":")",
        R"(,"quality_code":)",
        R"(,"status":)",
        R"(,"status_text":")",
    };
    return texts;
}

// The byte of text i: 1 to 31 less tab, line feed and carriage return.
char PackedByte(qsizetype i)
{
    // Worked values: i = 0 gives 1 and i = 7 gives 8; i = 8 gives 9 (tab), bumped to 10 (line
    // feed), then to 11; i = 10 gives 11, then 12, 13 and finally 14. The skipped bytes are tested
    // in ascending order so each bump can pass the next one, and 28 texts at most fit below 0x20.
    char byte = char(i + 1);
    for (char skipped : {'\t', '\n', '\r'})
        if (byte >= skipped)
            ++byte;
    return byte;
}

// The payload with its recurring texts packed; nothing when it holds a
// control byte already (it is then logged as it is).
std::optional<QByteArray> Packed(const QByteArray &payload)
{
    // A raw control byte would be read back as a packed text, so such a payload is not packed;
    // valid JSON escapes control characters, so this only happens for other payloads.
    if (std::any_of(payload.begin(), payload.end(), [](char c) { return uchar(c) < 0x20; }))
        return std::nullopt;
    QByteArray packed = payload;
    const QByteArrayList &texts = PackedTexts();
    for (qsizetype i = 0; i < texts.size(); ++i)
        packed.replace(texts[i], QByteArray(1, PackedByte(i)));
    return packed;
}

// Reverses Packed: each control byte is looked up among the text bytes and expanded; any other
// byte is copied. The reserve of twice the size is only an estimate.
QByteArray Unpacked(const QByteArray &packed)
{
    const QByteArrayList &texts = PackedTexts();
    QByteArray payload;
    payload.reserve(packed.size() * 2);
    for (char c : packed) {
        // Printable bytes start the search past the end, so they skip the lookup.
        qsizetype i = uchar(c) < 0x20 ? 0 : texts.size();
        while (i < texts.size() && PackedByte(i) != c)
            ++i;
        if (i < texts.size())
            payload += texts[i];
        else
            payload += c;
    }
    return payload;
}

// The text is fetched before its byte count, the order SQLite needs so the count measures the
// UTF-8 form.
QString Text(sqlite3_stmt *stmt, int column)
{
    return QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(stmt, column)),
                             sqlite3_column_bytes(stmt, column));
}

} // namespace

// Nothing is opened here; Open, or failing that the first Push, opens the file.
TPublishQueue::TPublishQueue(const QString &path, qint64 limitBytes)
    : m_path(path), m_limit(limitBytes)
{}

TPublishQueue::~TPublishQueue()
{
    {
        std::lock_guard guard(m_lock);
        // true also writes the numbers of acknowledged messages still only in memory, so they
        // reach the file before it closes.
        FlushHeld(true);
    }
    CloseFile();
}

// Only success is returned; callers read the reason afterwards with sqlite3_errmsg or
// sqlite3_errcode.
bool TPublishQueue::Exec(const char *sql) const
{
    return sqlite3_exec(m_db, sql, nullptr, nullptr, nullptr) == SQLITE_OK;
}

void TPublishQueue::CloseFile()
{
    // Every statement is finalised by its scope, so the connection closes.
    if (m_db)
        sqlite3_close(m_db);
    m_db = nullptr;
}

QString TPublishQueue::OpenFile()
{
    if (sqlite3_open_v2(QFile::encodeName(m_path).constData(), &m_db,
                        SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX,
                        nullptr) != SQLITE_OK) {
        // sqlite3_open_v2 can hand back a handle even when it fails, and the message is read from
        // it before it is closed; a null handle means no memory could be allocated.
        const QString why =
            m_db ? QString::fromUtf8(sqlite3_errmsg(m_db)) : QStringLiteral("нет памяти");
        CloseFile();
        return why;
    }
    // Another connection holding a lock makes statements wait up to 2 s instead of failing with
    // SQLITE_BUSY at once.
    sqlite3_busy_timeout(m_db, 2000);
    QString why;
    {
        // A file that is not a database or whose pages are damaged.
        TStatement check(m_db, "PRAGMA quick_check");
        // quick_check returns the single row "ok" when the file is sound; otherwise the first row
        // describes the damage and becomes the reason.
        if (!check || sqlite3_step(check.get()) != SQLITE_ROW)
            why = QString::fromUtf8(sqlite3_errmsg(m_db));
        else if (Text(check.get(), 0) != QLatin1String("ok"))
            why = Text(check.get(), 0);
    }
    // WAL with NORMAL sync: a crash of the program loses nothing committed.
    if (why.isEmpty() &&
        (!Exec("PRAGMA journal_mode=WAL") || !Exec("PRAGMA synchronous=NORMAL") ||
         !Exec("CREATE TABLE IF NOT EXISTS queue(id INTEGER PRIMARY KEY AUTOINCREMENT, "
               "topic TEXT NOT NULL, payload BLOB NOT NULL)") ||
         !Exec("CREATE TABLE IF NOT EXISTS seq(key TEXT PRIMARY KEY, value INTEGER NOT NULL)")))
        why = QString::fromUtf8(sqlite3_errmsg(m_db));
    if (why.isEmpty()) {
        TStatement count(m_db, "SELECT COUNT(*), COALESCE(SUM(LENGTH(payload)), 0) FROM queue");
        if (!count || sqlite3_step(count.get()) != SQLITE_ROW) {
            why = QString::fromUtf8(sqlite3_errmsg(m_db));
        } else {
            // Count and size are cached so Count, Bytes and the byte bound need no query.
            m_count = sqlite3_column_int64(count.get(), 0);
            m_bytes = sqlite3_column_int64(count.get(), 1);
        }
    }
    if (why.isEmpty()) {
        // A new file goes on above the ids the publisher has seen.
        TStatement last(m_db,
                        "SELECT COALESCE(MAX(seq), 0) FROM sqlite_sequence WHERE name = 'queue'");
        if (last && sqlite3_step(last.get()) == SQLITE_ROW)
            m_lastId = std::max(m_lastId, sqlite3_column_int64(last.get(), 0));
        TStatement keep(m_db, "INSERT INTO sqlite_sequence(name, seq) SELECT 'queue', ? WHERE NOT "
                              "EXISTS (SELECT 1 FROM sqlite_sequence WHERE name = 'queue')");
        sqlite3_bind_int64(keep.get(), 1, m_lastId);
        // A file that has never held a message has nothing to seed.
        if (m_lastId > 0 && keep)
            sqlite3_step(keep.get());
    }
    if (!why.isEmpty()) {
        // The code is read before CloseFile discards the connection; Full lets Open tell a full
        // disk from damage.
        const int code = sqlite3_errcode(m_db);
        m_fault = code == SQLITE_FULL ? TQueueFault::Full : TQueueFault::Other;
        CloseFile();
    }
    return why;
}

// Resets the fault, the name of any file moved aside and the salvage count, then opens the file. A
// missing file or full disk is only reported, and any other failure counts as damage and goes to
// Replace. Replay runs either way, so a recovery log's messages return to memory even when the
// file stays closed. Open replays only when HoldMessages has already been called.
bool TPublishQueue::Open(QString *error)
{
    std::lock_guard guard(m_lock);
    CloseFile();
    m_fault = TQueueFault::None;
    m_movedAside.clear();
    m_salvaged = 0;
    // The parent directory is created first so SQLite can create the file in it.
    ForceDirectories(QFileInfo(m_path).absolutePath());
    const QString why = OpenFile();
    bool opened = why.isEmpty();
    if (!opened) {
        // A full disk damages nothing: the file is tried again at the next push.
        if (!QFileInfo::exists(m_path) || m_fault == TQueueFault::Full) {
            if (error)
                *error = QStringLiteral("Очередь MQTT %1: %2").arg(m_path, why);
        } else {
            opened = Replace(error);
        }
    }
    Replay();
    return opened;
}

// Renames the damaged file with a timestamp; when that name exists, -2, -3 and so on are added.
// Then it opens a fresh file and copies into it what can still be read. m_lastId survives, so the
// fresh file's ids go on above the old ones.
bool TPublishQueue::Replace(QString *error)
{
    CloseFile();
    const QString base = m_path + QStringLiteral(".damaged-") +
                         QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    QString aside = base;
    for (int n = 2; QFileInfo::exists(aside); ++n)
        aside = base + QStringLiteral("-%1").arg(n);
    if (!QFile::rename(m_path, aside)) {
        if (error)
            *error =
                QStringLiteral("Очередь MQTT %1: повреждена и не переименовывается").arg(m_path);
        // The file could not be moved, so m_db stays null and Push will try again.
        return false;
    }
    // The write-ahead log goes with its file: it may hold the newest messages.
    for (const char *suffix : {"-wal", "-shm"})
        if (QFileInfo::exists(m_path + QLatin1String(suffix)))
            QFile::rename(m_path + QLatin1String(suffix), aside + QLatin1String(suffix));
    m_movedAside = aside;
    // Salvage adds back the rows it copies.
    m_count = m_bytes = 0;
    if (const QString why = OpenFile(); !why.isEmpty()) {
        if (error)
            *error = QStringLiteral("Очередь MQTT %1: %2").arg(m_path, why);
        return false;
    }
    Salvage(aside);
    return true;
}

void TPublishQueue::Salvage(const QString &from)
{
    // The old file is opened read-only. Its seq rows are merged one by one, each in its own
    // commit, taking the larger number; its messages are then copied in a single transaction and
    // get new ids above m_lastId.
    m_salvaged = 0;
    sqlite3 *old = nullptr;
    if (sqlite3_open_v2(QFile::encodeName(from).constData(), &old, SQLITE_OPEN_READONLY, nullptr) ==
        SQLITE_OK) {
        {
            TStatement seqs(old, "SELECT key, value FROM seq");
            while (seqs && sqlite3_step(seqs.get()) == SQLITE_ROW) {
                const QByteArray key = Text(seqs.get(), 0).toUtf8();
                // The statement is prepared again for each row, so a failed step cannot leave it
                // unreset.
                TStatement keep(m_db, "INSERT INTO seq(key, value) VALUES(?, ?) ON CONFLICT(key) "
                                      "DO UPDATE SET value = MAX(value, excluded.value)");
                sqlite3_bind_text(keep.get(), 1, key.constData(), int(key.size()),
                                  SQLITE_TRANSIENT);
                sqlite3_bind_int64(keep.get(), 2, sqlite3_column_int64(seqs.get(), 1));
                sqlite3_step(keep.get());
            }
        }
        // Message by message in order until the first one that cannot be read.
        Exec("BEGIN IMMEDIATE");
        {
            TStatement rows(old, "SELECT topic, payload FROM queue ORDER BY id");
            TStatement insert(m_db, "INSERT INTO queue(topic, payload) VALUES(?, ?)");
            // The loop ends at the first row the damaged file cannot return or the fresh file
            // cannot take; the rows before it are kept.
            while (rows && insert && sqlite3_step(rows.get()) == SQLITE_ROW) {
                const int size = sqlite3_column_bytes(rows.get(), 1);
                sqlite3_bind_text(
                    insert.get(), 1,
                    reinterpret_cast<const char *>(sqlite3_column_text(rows.get(), 0)),
                    sqlite3_column_bytes(rows.get(), 0), SQLITE_TRANSIENT);
                sqlite3_bind_blob(insert.get(), 2, sqlite3_column_blob(rows.get(), 1), size,
                                  SQLITE_TRANSIENT);
                if (sqlite3_step(insert.get()) != SQLITE_DONE)
                    break;
                sqlite3_reset(insert.get());
                ++m_salvaged;
                ++m_count;
                m_bytes += size;
            }
        }
        // Counts are only trusted when the copy commits; a rollback leaves the fresh file empty,
        // matching the zeros Replace set.
        if (!Exec("COMMIT")) {
            Exec("ROLLBACK");
            m_count = m_bytes = m_salvaged = 0;
        }
    }
    // Closes the old handle whether or not it opened; closing a null handle does nothing.
    sqlite3_close(old);
}

void TPublishQueue::SetJournal(std::function<void(const QString &)> journal)
{
    std::lock_guard guard(m_lock);
    m_journal = std::move(journal);
}

// Numbers in memory come from held messages or from a replayed log and are not in the file's seq
// table yet, so they take precedence. Without a file or a row for the key the result is 0.
qint64 TPublishQueue::LastSeq(const QString &key) const
{
    std::lock_guard guard(m_lock);
    const QByteArray k = key.toUtf8();
    // Numbers pushed since the last commit, acknowledged or not.
    const auto pushed = m_pushedSeq.find(k);
    if (pushed != m_pushedSeq.end())
        return pushed->second;
    TStatement select(m_db, "SELECT value FROM seq WHERE key = ?");
    if (!select)
        return 0;
    sqlite3_bind_text(select.get(), 1, k.constData(), int(k.size()), SQLITE_TRANSIENT);
    return sqlite3_step(select.get()) == SQLITE_ROW ? sqlite3_column_int64(select.get(), 0) : 0;
}

// The number and the message go in one transaction, so neither is stored without the other.
// Precondition: no held messages, because their ids are not in the file.
bool TPublishQueue::Insert(const QByteArray &key, qint64 seq, const QByteArray &topic,
                           const QByteArray &payload)
{
    if (!m_db || !Exec("BEGIN IMMEDIATE"))
        return false;
    bool ok = false;
    {
        TStatement update(m_db, "INSERT OR REPLACE INTO seq(key, value) VALUES(?, ?)");
        sqlite3_bind_text(update.get(), 1, key.constData(), int(key.size()), SQLITE_TRANSIENT);
        sqlite3_bind_int64(update.get(), 2, seq);
        TStatement insert(m_db, "INSERT INTO queue(topic, payload) VALUES(?, ?)");
        sqlite3_bind_text(insert.get(), 1, topic.constData(), int(topic.size()), SQLITE_TRANSIENT);
        sqlite3_bind_blob(insert.get(), 2, payload.constData(), int(payload.size()),
                          SQLITE_TRANSIENT);
        ok = update && insert && sqlite3_step(update.get()) == SQLITE_DONE &&
             sqlite3_step(insert.get()) == SQLITE_DONE;
    }
    if (ok && Exec("COMMIT")) {
        m_lastId = sqlite3_last_insert_rowid(m_db);
        return true;
    }
    // The reason is kept: the rollback would reset it.
    const int code = sqlite3_errcode(m_db);
    Exec("ROLLBACK");
    // Damaged makes Push replace the file and try once more.
    m_fault = code == SQLITE_FULL                               ? TQueueFault::Full
              : code == SQLITE_CORRUPT || code == SQLITE_NOTADB ? TQueueFault::Damaged
                                                                : TQueueFault::Other;
    return false;
}

// With a recovery log the message is held in memory and logged; otherwise it goes straight to the
// file. m_fault is cleared first so Fault describes this push only.
bool TPublishQueue::Push(const QString &key, qint64 seq, const QString &topic,
                         const QByteArray &payload)
{
    std::lock_guard guard(m_lock);
    const QByteArray k = key.toUtf8();
    const QByteArray t = topic.toUtf8();
    m_fault = TQueueFault::None;
    if (m_log)
        return Hold(k, seq, t, payload);
    // A file that could not be opened before is tried again first.
    if (!m_db && !OpenFile().isEmpty())
        return false;
    bool ok = Insert(k, seq, t, payload);
    if (!ok && m_fault == TQueueFault::Damaged && Replace(nullptr))
        ok = Insert(k, seq, t, payload);
    if (!ok)
        return false;
    m_fault = TQueueFault::None;
    ++m_count;
    m_bytes += payload.size();
    // m_count > 1 keeps a single message that exceeds the bound on its own. Example: a 10 MB bound
    // and 10.5 MB queued frees 0.5 MB + 1 MB = 1.5 MB.
    if (m_bytes > m_limit && m_count > 1)
        // A tenth of the bound at a time, so a full queue writes few lines.
        DropOldest(m_bytes - m_limit + m_limit / 10);
    return true;
}

TQueueFault TPublishQueue::Fault() const
{
    std::lock_guard guard(m_lock);
    return m_fault;
}

// Walks the file oldest first, adding up payload sizes until bytesToFree is reached, then deletes
// everything up to the last id picked in one statement. Example: 1.5 MB to free in 400 KB messages
// picks four (1.6 MB). Only the file is seen, so Hold flushes its held messages before calling
// this.
void TPublishQueue::DropOldest(qint64 bytesToFree)
{
    std::vector<qint64> ids;
    qint64 freed = 0;
    {
        TStatement select(m_db, "SELECT id, LENGTH(payload) FROM queue ORDER BY id");
        // The newest message always stays.
        while (freed < bytesToFree && qint64(ids.size()) < m_count - 1 &&
               sqlite3_step(select.get()) == SQLITE_ROW) {
            ids.push_back(sqlite3_column_int64(select.get(), 0));
            freed += sqlite3_column_int64(select.get(), 1);
        }
    }
    if (ids.empty())
        return;
    TStatement remove(m_db, "DELETE FROM queue WHERE id <= ?");
    sqlite3_bind_int64(remove.get(), 1, ids.back());
    if (sqlite3_step(remove.get()) != SQLITE_DONE)
        return;
    m_count -= qint64(ids.size());
    m_bytes -= freed;
    if (m_journal)
        m_journal(
            QStringLiteral("Очередь MQTT заполнена (%1 МБ): отброшено старейших сообщений: %2")
                .arg(double(m_limit) / (1024 * 1024), 0, 'f', 1)
                .arg(ids.size()));
}

// Returns at most max messages with ids above afterId, in id order. With no file open, only held
// messages come back. Held ids are always above the file's, since Hold numbers from m_lastId and
// FlushHeld keeps those ids.
std::vector<TQueuedMessage> TPublishQueue::Next(qint64 afterId, int max) const
{
    std::lock_guard guard(m_lock);
    std::vector<TQueuedMessage> messages;
    TStatement select(m_db,
                      "SELECT id, topic, payload FROM queue WHERE id > ? ORDER BY id LIMIT ?");
    sqlite3_bind_int64(select.get(), 1, afterId);
    sqlite3_bind_int(select.get(), 2, max);
    while (select && sqlite3_step(select.get()) == SQLITE_ROW) {
        TQueuedMessage m;
        m.Id = sqlite3_column_int64(select.get(), 0);
        m.Topic = Text(select.get(), 1);
        m.Payload = QByteArray(static_cast<const char *>(sqlite3_column_blob(select.get(), 2)),
                               sqlite3_column_bytes(select.get(), 2));
        messages.push_back(std::move(m));
    }
    // The held messages come after the file's.
    for (const THeldMessage &h : m_held)
        if (h.Id > afterId && int(messages.size()) < max)
            messages.push_back({h.Id, QString::fromUtf8(h.Topic), h.Payload});
    return messages;
}

// Held messages are found by binary search, because m_held stays sorted by id: Hold appends
// increasing ids and Replay skips any that would break the order. Their removal is logged as an
// 'R' record. When ids remain, they are deleted from the file in one transaction, and the counts
// change only if it commits.
void TPublishQueue::Remove(const std::vector<qint64> &ids)
{
    if (ids.empty())
        return;
    std::lock_guard guard(m_lock);
    // Held messages leave memory; the log says so, so a replay skips them.
    std::vector<qint64> held;
    for (qint64 id : ids) {
        const auto it =
            std::lower_bound(m_held.begin(), m_held.end(), id,
                             [](const THeldMessage &m, qint64 wanted) { return m.Id < wanted; });
        if (it == m_held.end() || it->Id != id)
            continue;
        held.push_back(id);
        --m_count;
        m_bytes -= it->Payload.size();
        m_held.erase(it);
    }
    if (!held.empty()) {
        QByteArray record;
        QDataStream out(&record, QIODevice::WriteOnly);
        out << quint8('R');
        for (qint64 id : held)
            out << id;
        // m_log exists here, because m_held is filled only by Hold and Replay, which both need the
        // log.
        m_log->Append(record);
        if (held.size() == ids.size())
            return;
    }
    if (!m_db || !Exec("BEGIN IMMEDIATE"))
        return;
    // Each size is read before its delete so m_bytes can be lowered by exactly what left; ids not
    // in the file are skipped.
    TStatement size(m_db, "SELECT LENGTH(payload) FROM queue WHERE id = ?");
    TStatement remove(m_db, "DELETE FROM queue WHERE id = ?");
    qint64 count = 0, bytes = 0;
    for (qint64 id : ids) {
        sqlite3_bind_int64(size.get(), 1, id);
        if (sqlite3_step(size.get()) == SQLITE_ROW) {
            bytes += sqlite3_column_int64(size.get(), 0);
            sqlite3_bind_int64(remove.get(), 1, id);
            if (sqlite3_step(remove.get()) == SQLITE_DONE)
                ++count;
            sqlite3_reset(remove.get());
        }
        sqlite3_reset(size.get());
    }
    if (Exec("COMMIT")) {
        m_count -= count;
        m_bytes -= bytes;
    } else {
        Exec("ROLLBACK");
    }
}

// From now on Push holds messages in memory and in the log at the file's path plus ".log".
void TPublishQueue::HoldMessages()
{
    std::lock_guard guard(m_lock);
    m_log = std::make_unique<TRecoveryLog>(m_path + QStringLiteral(".log"));
}

// Commits held messages to the file; numbers alone are not committed here, only kept in the log.
void TPublishQueue::Flush()
{
    std::lock_guard guard(m_lock);
    FlushHeld();
}

bool TPublishQueue::Hold(const QByteArray &key, qint64 seq, const QByteArray &topic,
                         const QByteArray &payload)
{
    // Ids continue from m_lastId, so a held message always follows the file's newest.
    THeldMessage m{m_lastId + 1, key, seq, topic, payload};
    QByteArray record;
    QDataStream out(&record, QIODevice::WriteOnly);
    if (const std::optional<QByteArray> packed = Packed(m.Payload))
        out << quint8('Q') << m.Id << m.Seq << m.Key << m.Topic << *packed;
    else
        out << quint8('P') << m.Id << m.Seq << m.Key << m.Topic << m.Payload;
    // Memory changes only after the record reaches the log, so memory never holds a message the
    // log lacks; a full disk or quota sets Full.
    if (const int err = m_log->Append(record); err != 0) {
        m_fault =
            err == ENOSPC || err == EFBIG || err == EDQUOT ? TQueueFault::Full : TQueueFault::Other;
        return false;
    }
    m_lastId = m.Id;
    ++m_count;
    m_bytes += payload.size();
    m_pushedSeq[key] = seq;
    m_held.push_back(std::move(m));
    if (m_bytes > m_limit && m_count > 1) {
        // The bound holds for the file and memory together: the oldest go first.
        FlushHeld();
        DropOldest(m_bytes - m_limit + m_limit / 10);
    }
    return true;
}

// Held counts are removed first, so replaying a second time does not count them twice. 'P' and 'Q'
// records add messages, 'S' records merge numbers and 'R' records remove messages; everything left
// is then committed to the file and the log is cleared.
void TPublishQueue::Replay()
{
    if (!m_log)
        return;
    for (const THeldMessage &m : m_held) {
        --m_count;
        m_bytes -= m.Payload.size();
    }
    m_held.clear();
    m_pushedSeq.clear();
    for (const QByteArray &record : m_log->Read()) {
        QDataStream in(record);
        quint8 kind = 0;
        in >> kind;
        if (kind == 'P' || kind == 'Q') {
            THeldMessage m;
            in >> m.Id >> m.Seq >> m.Key >> m.Topic >> m.Payload;
            // A record cut short, for example by a crash during the write, fails the stream status
            // and is skipped, as is an id not above the last held one.
            if (in.status() != QDataStream::Ok || (!m_held.empty() && m.Id <= m_held.back().Id))
                continue;
            if (kind == 'Q')
                m.Payload = Unpacked(m.Payload);
            m_lastId = std::max(m_lastId, m.Id);
            // operator[] starts a missing key at 0, so the larger number wins.
            m_pushedSeq[m.Key] = std::max(m_pushedSeq[m.Key], m.Seq);
            ++m_count;
            m_bytes += m.Payload.size();
            m_held.push_back(std::move(m));
        } else if (kind == 'S') {
            QByteArray key;
            qint64 value = 0;
            while (!in.atEnd() && (in >> key >> value, in.status() == QDataStream::Ok))
                m_pushedSeq[key] = std::max(m_pushedSeq[key], value);
        } else if (kind == 'R') {
            qint64 id = 0;
            while (!in.atEnd() && (in >> id, in.status() == QDataStream::Ok)) {
                const auto it = std::find_if(m_held.begin(), m_held.end(),
                                             [id](const THeldMessage &m) { return m.Id == id; });
                if (it == m_held.end())
                    continue;
                --m_count;
                m_bytes -= it->Payload.size();
                m_held.erase(it);
            }
        }
    }
    FlushHeld();
}

// numbers asks for a commit even when only sequence numbers are waiting. On any failure the held
// messages, the numbers and the log stay as they were and are tried again by the next call.
void TPublishQueue::FlushHeld(bool numbers)
{
    if (!m_log)
        return;
    if (!m_held.empty() || (numbers && !m_pushedSeq.empty())) {
        if (!m_db && !OpenFile().isEmpty())
            return;
        if (!Exec("BEGIN IMMEDIATE"))
            return;
        bool ok = true;
        {
            // Messages the file has already (a log left just after a commit) stay once.
            TStatement insert(m_db,
                              "INSERT OR IGNORE INTO queue(id, topic, payload) VALUES(?, ?, ?)");
            // Taking the larger value keeps an older number from lowering a newer one; keys
            // written both per message and from the map resolve the same way.
            TStatement seq(m_db, "INSERT INTO seq(key, value) VALUES(?, ?) ON CONFLICT(key) "
                                 "DO UPDATE SET value = MAX(value, excluded.value)");
            ok = insert && seq;
            for (const THeldMessage &m : m_held) {
                if (!ok)
                    break;
                sqlite3_bind_int64(insert.get(), 1, m.Id);
                sqlite3_bind_text(insert.get(), 2, m.Topic.constData(), int(m.Topic.size()),
                                  SQLITE_STATIC);
                sqlite3_bind_blob(insert.get(), 3, m.Payload.constData(), int(m.Payload.size()),
                                  SQLITE_STATIC);
                sqlite3_bind_text(seq.get(), 1, m.Key.constData(), int(m.Key.size()),
                                  SQLITE_STATIC);
                sqlite3_bind_int64(seq.get(), 2, m.Seq);
                ok = sqlite3_step(insert.get()) == SQLITE_DONE &&
                     sqlite3_step(seq.get()) == SQLITE_DONE;
                sqlite3_reset(insert.get());
                sqlite3_reset(seq.get());
            }
            // The numbers of messages acknowledged before this commit too.
            for (const auto &[key, value] : m_pushedSeq) {
                if (!ok)
                    break;
                sqlite3_bind_text(seq.get(), 1, key.constData(), int(key.size()), SQLITE_STATIC);
                sqlite3_bind_int64(seq.get(), 2, value);
                ok = sqlite3_step(seq.get()) == SQLITE_DONE;
                sqlite3_reset(seq.get());
            }
        }
        if (!ok || !Exec("COMMIT")) {
            const int code = sqlite3_errcode(m_db);
            Exec("ROLLBACK");
            m_fault = code == SQLITE_FULL ? TQueueFault::Full : TQueueFault::Other;
            return;
        }
        m_held.clear();
        m_pushedSeq.clear();
    }
    // Also reached with nothing to commit, which turns the log into at most one 'S' record and
    // drops old 'R' records.
    m_log->Clear();
    // Numbers of messages acknowledged before any commit stay in the log
    // rather than costing a commit of their own.
    if (!m_pushedSeq.empty()) {
        QByteArray record;
        QDataStream out(&record, QIODevice::WriteOnly);
        out << quint8('S');
        for (const auto &[key, value] : m_pushedSeq)
            out << key << value;
        m_log->Append(record);
    }
}

// The count covers held messages as well as the file's rows.
qint64 TPublishQueue::Count() const
{
    std::lock_guard guard(m_lock);
    return m_count;
}

// Payload bytes only, for held and filed messages together.
qint64 TPublishQueue::Bytes() const
{
    std::lock_guard guard(m_lock);
    return m_bytes;
}

} // namespace tals
