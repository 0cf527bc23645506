#include "storage/archive.h"

#include "device/answer_parser.h"
#include "device/reading_table.h"
#include "platform/codepage.h"
#include "platform/error_text.h"
#include "platform/log.h"
#include "platform/number_format.h"
#include "platform/paths.h"
#include "platform/text_file.h"
#include "storage/archive_retention.h"
#include "storage/archive_summary.h"
#include "storage/archive_table.h"
#include "storage/recovery_log.h"

#include <QCoreApplication>
#include <QDataStream>
#include <QDate>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QThread>

#include <cerrno>
#include <cmath>
#include <optional>

#include <sys/stat.h>

namespace tals {

namespace {

qint64 DayNumber(TDateTime dt)
{
    return qint64(std::floor(dt));
}

const QString TableWhat = QStringLiteral("таблица архива");
const QString TextWhat = QStringLiteral("текстовый файл архива");
const QString FolderWhat = QStringLiteral("папка архива");

// Hands the message on. Appends also come from the polling worker, which must
// neither touch widgets nor wait for the operator: from there the handler is
// called by the application thread's event loop.
void ShowMessage(const std::function<void(const QString &)> &handler, const QString &text)
{
    if (!handler)
        return;
    auto show = [handler, text] { handler(text); };
    QCoreApplication *app = QCoreApplication::instance();
    if (app && QThread::currentThread() != app->thread())
        QMetaObject::invokeMethod(app, show, Qt::QueuedConnection);
    else
        show();
}

// Creates dir with all missing parents. False with fault filled when that
// fails; a file standing where a folder should be is named as the place.
bool MakeFolders(const QString &dir, TArchiveFault &fault)
{
    if (QFileInfo(dir).isDir())
        return true;
    const QStringList parts = QDir::cleanPath(dir).split(QLatin1Char('/'));
    QString path;
    for (int i = 0; i < parts.size(); ++i) {
        path += (i == 0 ? QString() : QStringLiteral("/")) + parts[i];
        if (path.isEmpty())
            continue; // the root of an absolute path
        const QByteArray native = QFile::encodeName(path);
        struct stat st
        {
        };
        if (::stat(native.constData(), &st) == 0) {
            if (S_ISDIR(st.st_mode))
                continue;
            fault = {FolderWhat, path, QStringLiteral("на месте папки находится файл")};
            return false;
        }
        if (::mkdir(native.constData(), 0777) != 0 && errno != EEXIST) {
            fault = {FolderWhat, path, SystemErrorText(errno)};
            return false;
        }
    }
    return true;
}

} // namespace

QString TArchive::FaultMessage(const TArchiveFault &fault)
{
    return QStringLiteral("Архив не записан: ") + fault.What + QStringLiteral("\r") + fault.Where +
           QStringLiteral("\rПричина: ") + fault.Why +
           QStringLiteral("\rЗапись в архив возобновится сама, когда причина будет устранена.");
}

QString TArchive::FaultJournalLine(const TArchiveFault &fault)
{
    return QStringLiteral("Архив не записан: ") + fault.What + QLatin1Char(' ') + fault.Where +
           QStringLiteral(": ") + fault.Why;
}

void TArchive::SetFaultJournal(std::function<void(const QString &)> journal)
{
    std::lock_guard guard(m_faultLock);
    m_journal = std::move(journal);
}

void TArchive::SetFaultMessage(std::function<void(const QString &)> show)
{
    std::lock_guard guard(m_faultLock);
    m_message = std::move(show);
}

void TArchive::SetWriteFunction(TWriteFunction write)
{
    std::lock_guard guard(m_textLock);
    m_write = std::move(write);
}

void TArchive::Report(const TArchiveFault &fault, TDateTime dt, bool silent)
{
    bool show = false;
    std::function<void(const QString &)> journal;
    std::function<void(const QString &)> message;
    {
        std::lock_guard guard(m_faultLock);
        journal = m_journal;
        message = m_message;
        if (DayNumber(dt) != m_shownDay) {
            m_shown.clear();
            m_shownDay = DayNumber(dt);
        }
        show = !silent && m_shown.insert(fault.Why).second;
    }
    const QString line = FaultJournalLine(fault);
    if (journal)
        journal(line);
    else
        AddBlackBoxLine(line);
    if (show)
        ShowMessage(message, FaultMessage(fault));
}

namespace {

// The archived quantities are the polled readings, by name without regard to
// case or surrounding blanks.
const TReadingInfo *FindArchivedName(const QString &name)
{
    const QString wanted = name.trimmed();
    for (const TReadingInfo &r : ReadingTable())
        if (wanted.compare(QLatin1String(r.Name), Qt::CaseInsensitive) == 0)
            return &r;
    return nullptr;
}

} // namespace

int ArchiveDigits(const QString &name)
{
    const TReadingInfo *r = FindArchivedName(name);
    return r ? r->Decimals : 1;
}

QString ArchiveName(const QString &name)
{
    const TReadingInfo *r = FindArchivedName(name);
    return r ? QLatin1String(r->Name) : QString();
}

TArchive::TArchive(const QString &root) : m_root(root) {}

TArchive::~TArchive()
{
    Flush();
}

QString TArchive::DayFolder(TDateTime dt) const
{
    const QDate date = QDate(1899, 12, 30).addDays(DayNumber(dt));
    return JoinPath(m_root, date.toString(QStringLiteral("yyyy/MM/dd")));
}

QString TArchive::TablePath(const QString &name, TDateTime dt) const
{
    return FindPathNoCase(JoinPath(DayFolder(dt), name.trimmed() + QStringLiteral(".db")));
}

bool TArchive::CreateArchiveTable(const QString &path)
{
    const QString name = FileBaseName(path);
    const TDateTime now = Now();
    if (QFileInfo::exists(path)) {
        // Only an empty file or an empty database may receive the table.
        const TArchiveFileKind kind = ArchiveFileKind(path, name);
        if (kind == TArchiveFileKind::Archive)
            return true;
        if (kind == TArchiveFileKind::Foreign) {
            Report({TableWhat, path, QStringLiteral("файл не является таблицей архива")}, now);
            return false;
        }
    }
    TArchiveFault fault;
    if (!MakeFolders(QFileInfo(path).absolutePath(), fault)) {
        Report(fault, now);
        return false;
    }
    QString why;
    if (TArchiveTable::Open(path, name, true, &why))
        return true;
    Report({TableWhat, path, why}, now);
    return false;
}

std::shared_ptr<TArchiveTable> TArchive::Table(const QString &name, const QString &path,
                                               TDateTime dt, TArchiveFault &fault, bool &foreign)
{
    std::lock_guard guard(m_lock);
    if (DayNumber(dt) != m_day) {
        // A new day: yesterday's files are closed once their last append is
        // done, and their minute summaries are built (after the lock).
        for (const auto &[path, table] : m_tables)
            if (table->Day() > 0 && table->Day() < DayNumber(dt))
                m_completed.push_back({path, table->Name(), double(table->Day())});
        m_tables.clear();
        m_day = DayNumber(dt);
    }
    const bool exists = QFileInfo::exists(path);
    const auto it = m_tables.find(path);
    // A table file removed behind our back is created again, not written unlinked.
    if (it != m_tables.end() && exists)
        return it->second;
    if (it != m_tables.end())
        m_tables.erase(it);

    if (!exists && !MakeFolders(QFileInfo(path).absolutePath(), fault))
        return nullptr;
    // An existing file is used only when it is an archive table (or empty).
    QString why;
    std::shared_ptr<TArchiveTable> table = TArchiveTable::Open(path, name, true, &why);
    if (!table) {
        // Someone else's file (an older installation's table) is left alone quietly.
        const QFileInfo info(path);
        foreign = info.isFile() && info.isReadable() &&
                  ArchiveFileKind(path, name) == TArchiveFileKind::Foreign;
        fault = {TableWhat, path, why};
        return nullptr;
    }
    if (m_tables.size() < 64)
        m_tables.emplace(path, table);
    return table;
}

bool TArchive::ArchiveAppendTable(const QString &name, const QString &filePath, TDateTime dt,
                                  double v)
{
    const QString table = name.trimmed();
    if (table.isEmpty())
        return false;
    const QString path =
        filePath.isEmpty() ? FindPathNoCase(JoinPath(DayFolder(dt), table + QStringLiteral(".db")))
                           : filePath;
    TArchiveFault fault;
    bool foreign = false;
    const std::shared_ptr<TArchiveTable> t = Table(table, path, dt, fault, foreign);
    SummariseCompletedDays();
    if (t) {
        if (t->Append(dt, v, &fault.Why))
            return true;
        fault.What = TableWhat;
        fault.Where = path;
    }
    Report(fault, dt, foreign);
    return false;
}

namespace {

// Whether the file at path ends with bytes.
bool FileEndsWith(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly) || file.size() < bytes.size())
        return false;
    return file.seek(file.size() - bytes.size()) && file.read(bytes.size()) == bytes;
}

// A text file's line: "date time value" with CR LF.
QByteArray TextLine(TDateTime dt, double v, int precision, int digits)
{
    return ToCp1251(DateTimeToStr(dt) + QLatin1Char(' ') +
                    FloatToStrF(v, ffFixed, precision, digits)) +
           "\r\n";
}

} // namespace

void TArchive::ArchiveAppendText(const QString &name, const QString &filePath, int precision,
                                 int digits, TDateTime dt, double v)
{
    const QString base = name.trimmed();
    if (base.isEmpty())
        return;
    AppendText(filePath.isEmpty() ? TextPath(base, dt) : filePath,
               TextLine(dt, v, precision, digits), dt, false);
}

QString TArchive::TextPath(const QString &name, TDateTime dt) const
{
    return FindPathNoCase(JoinPath(DayFolder(dt), name + QStringLiteral(".txt")));
}

void TArchive::AppendText(const QString &path, const QByteArray &lines, TDateTime dt,
                          bool unlessAtEnd)
{
    TArchiveFault fault;
    {
        std::lock_guard guard(m_textLock);
        if (MakeFolders(QFileInfo(path).absolutePath(), fault)) {
            // A writer killed after its write and before its log was emptied
            // left the same lines at the file's end.
            if (unlessAtEnd && FileEndsWith(path, lines))
                return;
            // One write: the lines are stored whole or not at all.
            const int err = AppendWhole(path, lines, m_write);
            if (err == 0)
                return;
            fault = {TextWhat, path, SystemErrorText(err)};
        }
    }
    Report(fault, dt);
}

bool TArchive::ArchiveQuery(const QString &name, TDateTime day, TDateTime from, TDateTime to,
                            const QString &filter,
                            const std::function<void(TDateTime, double)> &row,
                            QString *damage) const
{
    const QString table = name.trimmed();
    if (table.isEmpty())
        return false;
    return QueryArchiveTable(TablePath(table, day), table, from, to, filter, row, damage);
}

std::vector<TArchiveRow> TArchive::ArchiveQuery(const QString &name, TDateTime day, TDateTime from,
                                                TDateTime to, const QString &filter) const
{
    std::vector<TArchiveRow> rows;
    ArchiveQuery(name, day, from, to, filter, [&rows](TDateTime dt, double v) {
        rows.push_back({dt, v});
    });
    return rows;
}

void TArchive::SummariseCompletedDays()
{
    std::vector<TCompletedDay> days;
    {
        std::lock_guard guard(m_lock);
        days.swap(m_completed);
    }
    for (const TCompletedDay &d : days) {
        std::vector<TMinuteSummary> minutes;
        DaySummary(d.path, d.name, d.day, minutes);
    }
}

bool TArchive::Append(const QString &name, double value, TDateTime time)
{
    return Append(name, value, time, ArchiveDigits(name));
}

void TArchive::SetRetention(std::unique_ptr<TArchiveRetention> retention)
{
    std::lock_guard guard(m_retentionLock);
    m_retention = std::move(retention);
    m_retentionDay = 0;
}

bool TArchive::KeepWithinBounds(TDateTime dt, bool force)
{
    constexpr qint64 kCheckEveryMs = 60 * 1000;
    std::lock_guard guard(m_retentionLock);
    if (!m_retention)
        return false;
    const qint64 nowMs = QDateTime::currentMSecsSinceEpoch();
    const qint64 day = DayNumber(dt);
    if (!force && day == m_retentionDay && nowMs - m_retentionCheckedMs < kCheckEveryMs)
        return false;
    m_retentionDay = day;
    m_retentionCheckedMs = nowMs;
    return !m_retention->Enforce(ToQDate(dt)).isEmpty();
}

bool TArchive::Append(const QString &name, double value, TDateTime time, int decimals)
{
    KeepWithinBounds(time, false);
    // Batched: the row and its text line are held for the next flush.
    // Otherwise, or when its log line could not be written, both are written at once.
    if (Hold(name, value, time, decimals))
        return true;
    bool stored = ArchiveAppendTable(name, QString(), time, value);
    if (!stored && KeepWithinBounds(time, true))
        stored = ArchiveAppendTable(name, QString(), time, value);
    ArchiveAppendText(name, QString(), 9, decimals, time, value);
    return stored;
}

namespace {

// A log record of a held row: a mark, the decimals of its text line, the
// table name in UTF-8 with its length in one byte, DT and V. Records of
// earlier versions (the name as a QString, DT, V) begin with a zero or 0xFF
// byte and are read as well; those versions wrote the text line at once.
constexpr char kRowMark = char(0xFE);
// The record that says the text lines of the rows before it are written.
constexpr char kTextWrittenMark = char(0xFD);

struct THeldRecord
{
    QString Name;
    double Dt = 0;
    double V = 0;
    int Decimals = 0;
    bool TextWritten = false; // the line went out with the record
};

QByteArray HeldRecord(const QString &name, double dt, double v, int decimals)
{
    const QByteArray utf8 = name.toUtf8();
    QByteArray record;
    QDataStream out(&record, QIODevice::WriteOnly);
    if (utf8.size() > 255 || decimals < 0 || decimals > 255) {
        out << name << dt << v;
        return record;
    }
    out << quint8(kRowMark) << quint8(decimals) << quint8(utf8.size());
    out.writeRawData(utf8.constData(), int(utf8.size()));
    out << dt << v;
    return record;
}

std::optional<THeldRecord> ReadHeldRecord(const QByteArray &record)
{
    THeldRecord r;
    QDataStream in(record);
    if (record.startsWith(kRowMark)) {
        quint8 mark = 0, decimals = 0, size = 0;
        in >> mark >> decimals >> size;
        QByteArray utf8(size, Qt::Uninitialized);
        if (in.readRawData(utf8.data(), size) != size)
            return std::nullopt;
        r.Name = QString::fromUtf8(utf8);
        r.Decimals = decimals;
    } else {
        in >> r.Name;
        r.TextWritten = true;
    }
    in >> r.Dt >> r.V;
    if (in.status() != QDataStream::Ok || r.Name.isEmpty())
        return std::nullopt;
    return r;
}

} // namespace

void TArchive::HoldRows(const QString &logPath)
{
    std::lock_guard guard(m_heldLock);
    m_log = std::make_unique<TRecoveryLog>(logPath);
    ForceDirectories(QFileInfo(logPath).absolutePath());
    // What a killed writer held is stored first, each row once.
    std::vector<THeldRecord> rows;
    std::size_t textFrom = 0; // the rows whose text lines were not written
    for (const QByteArray &record : m_log->Read()) {
        if (record == QByteArray(1, kTextWrittenMark)) {
            textFrom = rows.size();
        } else if (std::optional<THeldRecord> r = ReadHeldRecord(record)) {
            rows.push_back(std::move(*r));
        }
    }
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const THeldRecord &r = rows[i];
        const std::pair<qint64, QString> key{DayNumber(r.Dt), r.Name};
        m_held[key].emplace_back(r.Dt, r.V);
        if (i >= textFrom && !r.TextWritten)
            m_heldText[key] += TextLine(r.Dt, r.V, 9, r.Decimals);
        ++m_heldCount;
    }
    m_replaying = m_heldCount > 0;
    FlushHeld();
}

bool TArchive::Hold(const QString &name, double value, TDateTime time, int decimals)
{
    const QString table = name.trimmed();
    std::lock_guard guard(m_heldLock);
    if (!m_log || table.isEmpty())
        return false;
    // A new day: the rows of the day gone by are committed first, so its
    // minute summaries see them all.
    const qint64 day = DayNumber(time);
    if (!m_held.empty() &&
        (m_held.begin()->first.first != day || m_held.rbegin()->first.first != day))
        FlushHeld();
    if (m_log->Append(HeldRecord(table, time, value, decimals)) != 0)
        return false;
    m_held[{day, table}].emplace_back(time, value);
    m_heldText[{day, table}] += TextLine(time, value, 9, decimals);
    ++m_heldCount;
    return true;
}

void TArchive::Flush()
{
    std::lock_guard guard(m_heldLock);
    if (m_log)
        FlushHeld();
}

qint64 TArchive::HeldRows() const
{
    std::lock_guard guard(m_heldLock);
    return m_heldCount;
}

void TArchive::FlushHeld()
{
    // Rows kept for a table that keeps failing, at most (some hours of polls).
    constexpr std::size_t kMaxHeldPerTable = 200000;
    for (auto it = m_held.begin(); it != m_held.end();) {
        const QString &name = it->first.second;
        std::vector<std::pair<double, double>> &rows = it->second;
        const TDateTime dt = rows.front().first;
        const QString path = FindPathNoCase(JoinPath(DayFolder(dt), name + QStringLiteral(".db")));
        TArchiveFault fault;
        bool foreign = false;
        bool stored = false;
        for (int attempt = 0; attempt < 2 && !stored; ++attempt) {
            if (attempt > 0 && !KeepWithinBounds(dt, true))
                break;
            const std::shared_ptr<TArchiveTable> t = Table(name, path, dt, fault, foreign);
            SummariseCompletedDays();
            if (!t)
                continue;
            stored = t->AppendRows(rows, m_replaying, &fault.Why);
            if (!stored) {
                fault.What = TableWhat;
                fault.Where = path;
            }
        }
        if (!stored)
            Report(fault, dt, foreign);
        // Someone else's file never takes them; other failures are tried again.
        if (stored || foreign) {
            m_heldCount -= qint64(rows.size());
            it = m_held.erase(it);
            continue;
        }
        if (rows.size() > kMaxHeldPerTable) {
            const std::size_t excess = rows.size() - kMaxHeldPerTable;
            rows.erase(rows.begin(), rows.begin() + qsizetype(excess));
            m_heldCount -= qint64(excess);
        }
        ++it;
    }
    WriteHeldText();
    if (m_held.empty()) {
        m_replaying = false;
        m_log->Clear();
    } else {
        // Rows still held: a replay must not write their lines again.
        m_log->Append(QByteArray(1, kTextWrittenMark));
    }
}

void TArchive::WriteHeldText()
{
    for (const auto &[key, lines] : m_heldText) {
        const TDateTime dt = TDateTime(key.first);
        AppendText(TextPath(key.second, dt), lines, dt, m_replaying);
    }
    m_heldText.clear();
}

void TArchive::Close()
{
    Flush();
    std::lock_guard guard(m_lock);
    m_tables.clear();
}

} // namespace tals
