/*
 * Keeps each archive table in its own SQLite file and classifies a file before SQLite opens it for
 * writing. ReadHeader looks at the first 16 bytes; SchemaKind, on a readable SQLite file, tells an
 * empty database apart from one with a V, DT table and from anything else. Open uses both, creates
 * the table and index only in a missing or empty file, sets WAL and prepares the insert. Append
 * and AppendRows then write through that connection under its mutex and track the newest day.
 * QueryArchiveTable reads through a separate read-only connection per call, and the two failure
 * mappers turn SQLite codes into Russian texts.
 */
#include "storage/archive_table.h"

#include "platform/error_text.h"

#include <QFile>
#include <QFileInfo>

#include <sqlite3.h>

#include <cerrno>
#include <cmath>

#include <sys/resource.h>
#include <sys/statvfs.h>

namespace tals {

namespace {

// A file locked by another connection is retried for up to 10 s before a call fails with
// SQLITE_BUSY.
constexpr int BusyTimeoutMs = 10000;

// The first 16 bytes of every SQLite database file.
const QByteArray SqliteHeader("SQLite format 3\0", 16);

enum class THeader { Missing, Empty, Sqlite, Other };

// Checked in this order: a missing file, one that cannot be opened for reading (Other, which the
// callers look at again), a zero-length file, then the header. A file under 16 bytes reads short
// and counts as Other.
THeader ReadHeader(const QString &path)
{
    QFile file(path);
    if (!file.exists())
        return THeader::Missing;
    if (!file.open(QIODevice::ReadOnly))
        return THeader::Other;
    if (file.size() == 0)
        return THeader::Empty;
    return file.read(16) == SqliteHeader ? THeader::Sqlite : THeader::Other;
}

bool Exec(sqlite3 *db, const char *sql, int *rc = nullptr)
{
    // rc, when given, receives the code so that a caller can pass it to SqliteFailureReason.
    const int result = sqlite3_exec(db, sql, nullptr, nullptr, nullptr);
    if (rc)
        *rc = result;
    return result == SQLITE_OK;
}

bool Exec(sqlite3 *db, const QString &sql, int *rc = nullptr)
{
    return Exec(db, sql.toUtf8().constData(), rc);
}

QString NotArchiveTable()
{
    return QStringLiteral("файл не является таблицей архива");
}

// Owns a connection until released.
struct TConnection
{
    sqlite3 *db = nullptr;
    // sqlite3_open_v2 may leave a handle even on failure, so the destructor closes whatever is
    // held; closing null does nothing.
    ~TConnection() { sqlite3_close_v2(db); }
    sqlite3 *release() { return std::exchange(db, nullptr); }
};

bool OpenConnection(TConnection &c, const QString &path, int flags)
{
    // With NOMUTEX, SQLite does not lock the connection itself: TArchiveTable serialises its use
    // with m_lock, and a query connection lives within one call.
    const int rc = sqlite3_open_v2(QFile::encodeName(path).constData(), &c.db,
                                   flags | SQLITE_OPEN_NOMUTEX, nullptr);
    if (c.db)
        sqlite3_busy_timeout(c.db, BusyTimeoutMs);
    return rc == SQLITE_OK;
}

// Looks at the schema of an open SQLite file without writing to it.
TArchiveFileKind SchemaKind(sqlite3 *db, const QString &name)
{
    sqlite3_stmt *stmt = nullptr;
    if (sqlite3_prepare_v2(db, "SELECT count(*) FROM sqlite_master", -1, &stmt, nullptr) !=
        SQLITE_OK) {
        sqlite3_finalize(stmt);
        return TArchiveFileKind::Foreign;
    }
    const bool read = sqlite3_step(stmt) == SQLITE_ROW;
    const int objects = read ? sqlite3_column_int(stmt, 0) : -1;
    sqlite3_finalize(stmt);
    if (!read)
        return TArchiveFileKind::Foreign;
    // A valid database with no schema objects is Empty, a file the archive may take over.
    if (objects == 0)
        return TArchiveFileKind::Empty;
    // The table must have both columns.
    const QByteArray probe =
        QStringLiteral("SELECT V, DT FROM %1 LIMIT 0").arg(QuoteSqlName(name)).toUtf8();
    // Preparing compiles the statement against the schema without running it, so it succeeds only
    // when the table exists with both columns; extra columns do not matter.
    const bool ok = sqlite3_prepare_v2(db, probe.constData(), -1, &stmt, nullptr) == SQLITE_OK;
    sqlite3_finalize(stmt);
    return ok ? TArchiveFileKind::Archive : TArchiveFileKind::Foreign;
}

} // namespace

namespace {

// SQLite does not always keep the errno of a failed write (the journal file's
// is lost): a full disk and the process's file size limit are recognised by
// looking at them.
int WriteFailureErrno(const QString &path)
{
    // Looks at the disk after the fact. No blocks available to the process on the folder's file
    // system gives ENOSPC. A finite file size limit reached by the database or its -wal file gives
    // EFBIG. Otherwise the result is 0.
    const QFileInfo info(path);
    struct statvfs vfs
    {
    };
    if (::statvfs(QFile::encodeName(info.absolutePath()).constData(), &vfs) == 0 &&
        vfs.f_bavail == 0)
        return ENOSPC;
    rlimit limit{};
    if (::getrlimit(RLIMIT_FSIZE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY) {
        for (const QString &file : {path, path + QStringLiteral("-wal")})
            if (QFileInfo(file).size() >= qint64(limit.rlim_cur))
                return EFBIG;
    }
    return 0;
}

} // namespace

QString SqliteFailureReason(sqlite3 *db, int rc, const QString &path)
{
    int err = db ? sqlite3_system_errno(db) : 0;
    // The low byte is the primary code, so an extended code such as SQLITE_IOERR_WRITE is handled
    // as SQLITE_IOERR.
    switch (rc & 0xFF) {
    case SQLITE_FULL:
        if (err != EFBIG && err != EDQUOT)
            err = WriteFailureErrno(path) == EFBIG ? EFBIG : ENOSPC;
        return SystemErrorText(err);
    case SQLITE_READONLY:
    case SQLITE_PERM:
    case SQLITE_AUTH:
        // EROFS and EPERM are reported as such; every other cause of a refused write is shown as
        // EACCES.
        return SystemErrorText(err == EROFS || err == EPERM ? err : EACCES);
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
        return QStringLiteral("таблица занята другой программой");
    case SQLITE_NOTADB:
    case SQLITE_CORRUPT:
        return QStringLiteral("файл таблицы повреждён");
    case SQLITE_NOMEM:
        return SystemErrorText(ENOMEM);
    case SQLITE_IOERR:
        if (err == 0)
            err = WriteFailureErrno(path);
        return err != 0 ? SystemErrorText(err) : QStringLiteral("ошибка записи на диск");
    default:
        if (err != 0)
            return SystemErrorText(err);
        return QStringLiteral("ошибка базы данных %1").arg(rc);
    }
}

QString QuoteSqlName(const QString &name)
{
    // Double quotes are doubled and the whole is quoted, so a"b becomes "a""b" and any name stays
    // one identifier.
    QString quoted = name;
    quoted.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return QLatin1Char('"') + quoted + QLatin1Char('"');
}

TArchiveFileKind ArchiveFileKind(const QString &path, const QString &name)
{
    switch (ReadHeader(path)) {
    case THeader::Missing:
        return TArchiveFileKind::Missing;
    case THeader::Empty:
        return TArchiveFileKind::Empty;
    case THeader::Other:
        return TArchiveFileKind::Foreign;
    case THeader::Sqlite:
        break;
    }
    // The file is opened read-only and only after the header check, so nothing is written to it.
    TConnection c;
    if (!OpenConnection(c, path, SQLITE_OPEN_READONLY))
        return TArchiveFileKind::Foreign;
    return SchemaKind(c.db, name);
}

TArchiveTable::TArchiveTable(sqlite3 *db, const QString &path) : m_db(db), m_path(path) {}

TArchiveTable::~TArchiveTable()
{
    // Finalizing a null statement does nothing, so m_insertNew may never have been prepared.
    sqlite3_finalize(m_insert);
    sqlite3_finalize(m_insertNew);
    sqlite3_close_v2(m_db);
}

std::unique_ptr<TArchiveTable> TArchiveTable::Open(const QString &path, const QString &name,
                                                   bool create, QString *reason)
{
    // Records the reason when asked and yields null for the caller's return.
    auto fail = [reason](const QString &text) {
        if (reason)
            *reason = text;
        return nullptr;
    };
    if (name.isEmpty())
        return fail(QStringLiteral("пустое имя таблицы"));

    const THeader header = ReadHeader(path);
    if (header == THeader::Other) {
        // A folder or an unreadable file stands there, or someone else's data.
        const QFileInfo info(path);
        return fail(info.isDir()        ? SystemErrorText(EISDIR)
                    : info.isReadable() ? NotArchiveTable()
                                        : SystemErrorText(EACCES));
    }
    // A missing or zero-length file without create is reported as no such table.
    if (header != THeader::Sqlite && !create)
        return fail(QStringLiteral("нет такой таблицы"));

    // An existing file is opened without CREATE, so it is never replaced.
    TConnection c;
    // CREATE is added only for a missing file; SQLite treats a zero-length file as an empty
    // database it can write.
    const int flags = SQLITE_OPEN_READWRITE | (header == THeader::Missing ? SQLITE_OPEN_CREATE : 0);
    if (!OpenConnection(c, path, flags))
        return fail(SqliteFailureReason(c.db, c.db ? sqlite3_errcode(c.db) : SQLITE_NOMEM, path));

    // Stays Empty for a missing or zero-length file, so the table is created below; for an SQLite
    // file the schema decides.
    TArchiveFileKind kind = TArchiveFileKind::Empty;
    if (header == THeader::Sqlite) {
        kind = SchemaKind(c.db, name);
        if (kind == TArchiveFileKind::Foreign)
            return fail(NotArchiveTable());
        if (kind == TArchiveFileKind::Empty && !create)
            return fail(QStringLiteral("нет такой таблицы"));
    }

    // A new file gets 1 KB pages: every commit rewrites the last pages of the
    // table and of its index, and small pages make that a small write (a
    // whole day reads within a few per cent as fast). It must come before the
    // first write, which switching to WAL is.
    if (kind == TArchiveFileKind::Empty)
        Exec(c.db, "PRAGMA page_size=1024");
    // WAL with synchronous=NORMAL: every commit is in the log file before the
    // call returns, so a killed process loses nothing that was reported.
    Exec(c.db, "PRAGMA journal_mode=WAL");
    Exec(c.db, "PRAGMA synchronous=NORMAL");

    if (kind == TArchiveFileKind::Empty) {
        const QString table = QuoteSqlName(name);
        const QString index = QuoteSqlName(name + QStringLiteral("_DT"));
        int rc = SQLITE_OK;
        // Created in one IMMEDIATE transaction; IF NOT EXISTS lets another process that created
        // the table first win without an error. The index on (DT, V) serves range reads ordered by
        // DT and the duplicate check of AppendRows.
        const bool created =
            Exec(c.db, "BEGIN IMMEDIATE", &rc) &&
            Exec(c.db, QStringLiteral("CREATE TABLE IF NOT EXISTS %1 (V REAL, DT REAL)").arg(table),
                 &rc) &&
            Exec(c.db,
                 QStringLiteral("CREATE INDEX IF NOT EXISTS %1 ON %2 (DT, V)").arg(index, table),
                 &rc) &&
            Exec(c.db, "COMMIT", &rc);
        if (!created) {
            // The reason is read before ROLLBACK, which would reset the error.
            const QString text = SqliteFailureReason(c.db, rc, path);
            Exec(c.db, "ROLLBACK");
            return fail(text);
        }
    }

    // From here the object owns the connection; an early return below destroys it and closes the
    // file.
    std::unique_ptr<TArchiveTable> result(new TArchiveTable(c.release(), path));
    result->m_name = name;
    const QByteArray insert =
        QStringLiteral("INSERT INTO %1 (V, DT) VALUES (?1, ?2)").arg(QuoteSqlName(name)).toUtf8();
    // PERSISTENT, since the statement is reset and reused for every row.
    const int rc = sqlite3_prepare_v3(result->m_db, insert.constData(), -1,
                                      SQLITE_PREPARE_PERSISTENT, &result->m_insert, nullptr);
    if (rc != SQLITE_OK)
        return fail(SqliteFailureReason(result->m_db, rc, path));
    return result;
}

bool TArchiveTable::AppendRows(const std::vector<std::pair<double, double>> &rows,
                               bool unlessStored, QString *reason)
{
    // The lock covers the shared statements: binding, stepping and resetting from two threads at
    // once would mix rows.
    std::lock_guard guard(m_lock);
    // The duplicate-checking insert is prepared on the first call that asks for it and then kept.
    // A row is skipped only when both DT and V match a stored row: with (45000.5, 12.3) stored,
    // (45000.5, 12.3) is left out but (45000.5, 12.4) is inserted.
    if (unlessStored && !m_insertNew) {
        const QString table = QuoteSqlName(m_name);
        const QByteArray sql = QStringLiteral("INSERT INTO %1 (V, DT) SELECT ?1, ?2 WHERE NOT "
                                              "EXISTS (SELECT 1 FROM %1 WHERE DT = ?2 AND V = ?1)")
                                   .arg(table)
                                   .toUtf8();
        const int rc = sqlite3_prepare_v3(m_db, sql.constData(), -1, SQLITE_PREPARE_PERSISTENT,
                                          &m_insertNew, nullptr);
        if (rc != SQLITE_OK) {
            if (reason)
                *reason = SqliteFailureReason(m_db, rc, m_path);
            return false;
        }
    }
    sqlite3_stmt *insert = unlessStored ? m_insertNew : m_insert;
    int rc = SQLITE_OK;
    // IMMEDIATE takes the write lock at the start, so a busy file fails here before any row is
    // stepped.
    bool ok = Exec(m_db, "BEGIN IMMEDIATE", &rc);
    // The newest day is gathered in a local and stored only after COMMIT, so a rolled-back batch
    // leaves Day() unchanged; a DT of 45000.75 gives day 45000.
    qint64 lastDay = m_lastDay;
    for (std::size_t i = 0; ok && i < rows.size(); ++i) {
        // The pair is (DT, V), but the statement takes V as ?1 and DT as ?2.
        sqlite3_bind_double(insert, 1, rows[i].second);
        sqlite3_bind_double(insert, 2, rows[i].first);
        rc = sqlite3_step(insert);
        ok = rc == SQLITE_DONE;
        if (ok)
            lastDay = std::max(lastDay, qint64(std::floor(rows[i].first)));
        else
            rc = sqlite3_errcode(m_db);
        // Reset after every step, failed or not, so the statement can run again.
        sqlite3_reset(insert);
    }
    // COMMIT is attempted only when every row was stored; if it fails, its own code replaces rc.
    ok = ok && Exec(m_db, "COMMIT", &rc);
    if (ok) {
        m_lastDay = lastDay;
        return true;
    }
    // The reason is taken before the rollback resets it.
    if (reason)
        *reason = SqliteFailureReason(m_db, rc, m_path);
    Exec(m_db, "ROLLBACK");
    return false;
}

bool TArchiveTable::Append(double dt, double v, QString *reason)
{
    std::lock_guard guard(m_lock);
    sqlite3_bind_double(m_insert, 1, v);
    sqlite3_bind_double(m_insert, 2, dt);
    // Without an explicit transaction the step is its own transaction, committed when it returns;
    // Day() becomes this row's day.
    const int rc = sqlite3_step(m_insert);
    const bool ok = rc == SQLITE_DONE;
    if (ok)
        m_lastDay = qint64(std::floor(dt));
    if (!ok && reason)
        *reason = SqliteFailureReason(m_db, sqlite3_errcode(m_db), m_path);
    sqlite3_reset(m_insert);
    return ok;
}

namespace {

// Why a table file that is there could not be read, in Russian.
QString ReadFailureReason(int rc)
{
    // Only the primary code is matched; the default text shows the full code.
    switch (rc & 0xFF) {
    case SQLITE_CORRUPT:
    case SQLITE_NOTADB:
    case SQLITE_FORMAT:
        return QStringLiteral("файл таблицы повреждён");
    case SQLITE_IOERR:
        return QStringLiteral("ошибка чтения файла таблицы");
    case SQLITE_PERM:
    case SQLITE_CANTOPEN:
    case SQLITE_AUTH:
        return QStringLiteral("нет прав доступа к таблице архива");
    default:
        return QStringLiteral("таблица не читается (код SQLite %1)").arg(rc);
    }
}

} // namespace

bool QueryArchiveTable(const QString &path, const QString &name, double from, double to,
                       const QString &filter, const std::function<void(double, double)> &row,
                       QString *damage)
{
    auto damaged = [damage](const QString &why) {
        if (damage)
            *damage = why;
        return false;
    };
    // An empty name gives false with no damage text.
    if (name.isEmpty())
        return false;
    const QFileInfo info(path);
    // A folder is checked first, since its header cannot tell it apart.
    if (info.isDir())
        return damaged(QStringLiteral("на месте таблицы архива папка"));
    // A missing or zero-length file simply has no rows: the result is false and damage stays
    // empty.
    switch (ReadHeader(path)) {
    case THeader::Missing:
    case THeader::Empty:
        return false;
    case THeader::Other:
        return damaged(info.isReadable() ? NotArchiveTable()
                                         : QStringLiteral("нет прав доступа к таблице архива"));
    case THeader::Sqlite:
        break;
    }
    TConnection c;
    // Read-only and without CREATE, so a query never makes or changes a file.
    if (const int rc = sqlite3_open_v2(QFile::encodeName(path).constData(), &c.db,
                                       SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX, nullptr);
        rc != SQLITE_OK)
        return damaged(ReadFailureReason(rc));
    sqlite3_busy_timeout(c.db, BusyTimeoutMs);
    if (const TArchiveFileKind kind = SchemaKind(c.db, name); kind != TArchiveFileKind::Archive) {
        if (kind == TArchiveFileKind::Empty)
            return false;
        // Either the schema cannot be read (a damaged file) or it is another.
        sqlite3_stmt *probe = nullptr;
        // The count query is repeated to tell the cases apart. If it yields a row, the schema is
        // readable and just lacks the table; otherwise its failure code names the damage.
        int rc =
            sqlite3_prepare_v2(c.db, "SELECT count(*) FROM sqlite_master", -1, &probe, nullptr);
        if (rc == SQLITE_OK)
            rc = sqlite3_step(probe);
        sqlite3_finalize(probe);
        return damaged(rc == SQLITE_ROW
                           ? QStringLiteral("в файле нет таблицы %1 со столбцами V и DT").arg(name)
                           : ReadFailureReason(rc));
    }
    // A day file is read in one pass: mapping it saves copying every page.
    Exec(c.db, "PRAGMA mmap_size=268435456");

    // Each bound is added only when nonzero, so 0 means no bound: a range of (0, 45000) reads
    // everything up to DT 45000. The filter is pasted in verbatim inside parentheses.
    QStringList conditions;
    if (from != 0)
        conditions << QStringLiteral("(DT>=?1)");
    if (to != 0)
        conditions << QStringLiteral("(DT<=?2)");
    if (!filter.trimmed().isEmpty())
        conditions << QLatin1Char('(') + filter + QLatin1Char(')');
    QString sql = QStringLiteral("SELECT DT, V FROM ") + QuoteSqlName(name);
    if (!conditions.isEmpty())
        sql += QStringLiteral(" WHERE ") + conditions.join(QStringLiteral(" AND "));
    sql += QStringLiteral(" ORDER BY DT");

    const QByteArray text = sql.toUtf8();
    sqlite3_stmt *stmt = nullptr;
    const char *tail = nullptr;
    // A statement that does not compile, such as one with a bad filter, returns false without a
    // damage text.
    if (sqlite3_prepare_v2(c.db, text.constData(), int(text.size()), &stmt, &tail) != SQLITE_OK) {
        sqlite3_finalize(stmt);
        return false;
    }
    // A filter must not smuggle in a second statement.
    if (tail && QByteArray(tail).trimmed().size() > 0) {
        sqlite3_finalize(stmt);
        return false;
    }
    // Parameter numbers are fixed, so ?2 alone is valid when only to is given.
    if (from != 0)
        sqlite3_bind_double(stmt, 1, from);
    if (to != 0)
        sqlite3_bind_double(stmt, 2, to);

    int rc;
    while ((rc = sqlite3_step(stmt)) == SQLITE_ROW)
        row(sqlite3_column_double(stmt, 0), sqlite3_column_double(stmt, 1));
    sqlite3_finalize(stmt);
    // A failure in the middle of the scan, after some rows were handed over, is reported as
    // damage.
    if (rc != SQLITE_DONE)
        return damaged(ReadFailureReason(rc));
    return true;
}

} // namespace tals
