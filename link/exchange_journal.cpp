/*
 * Writes one line per exchange into a file per day under a mutex, and trims old day files as it
 * goes. Open clears the current file, the full flag and the time of the last space check, so the
 * next Write picks its file afresh by date. Write renders the frames before taking the lock, then
 * chooses the day file, deletes files past KeepDays when the day changes, frees disk space at most
 * once a minute, and stops writing to a day's file once it reaches the size limit. Every exception
 * inside Write is swallowed, so a journal failure does not reach the exchanging caller.
 */
#include "link/exchange_journal.h"

#include "platform/log.h"
#include "platform/paths.h"
#include "protocol/frame.h"

#include <QDate>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>

namespace tals {

void TExchangeJournal::Open(const QString &folder, TClock clock)
{
    std::lock_guard lock(m_lock);
    m_folder = folder;
    // Without a clock the wall clock Now is used; another clock may be passed to decide the day.
    m_clock = clock ? std::move(clock) : TClock(&Now);
    m_file.clear();
    m_full = false;
    // Zero means free space was never checked, so the next Write checks it at once.
    m_spaceChecked = 0;
}

QString TExchangeJournal::DayFile(TDateTime time) const
{
    return JoinPath(m_folder, QStringLiteral("rd") + FileDate6(time) + QStringLiteral(".txt"));
}

QString TExchangeJournal::FileName() const
{
    std::lock_guard lock(m_lock);
    return m_folder.isEmpty() ? QString() : DayFile(m_clock());
}

QList<std::pair<QDate, QString>> TExchangeJournal::DayFiles() const
{
    QList<std::pair<QDate, QString>> files;
    const QStringList names = QDir(m_folder).entryList({QStringLiteral("rd??????.txt")},
                                                       QDir::Files, QDir::Name | QDir::IgnoreCase);
    for (const QString &name : names) {
        // Two-digit years are of this century.
        const QDate date =
            QDate::fromString(name.mid(2, 6), QStringLiteral("yyMMdd")).addYears(100);
        if (date.isValid())
            files.append({date, JoinPath(m_folder, name)});
    }
    // Pairs sort by date first, so both removal loops meet the oldest files first.
    std::sort(files.begin(), files.end());
    return files;
}

int TExchangeJournal::RemoveOldFiles(const QDate &today) const
{
    const int keep = JournalBounds().KeepDays;
    // A KeepDays of zero or less turns age-based removal off.
    if (keep <= 0)
        return 0;
    // With KeepDays 30, files dated strictly before today minus 30 days go, and the file of that
    // exact day stays.
    const QDate oldest = today.addDays(-keep);
    int removed = 0;
    for (const auto &[date, path] : DayFiles())
        if (date < oldest && QFile::remove(path))
            ++removed;
    return removed;
}

int TExchangeJournal::RemoveForSpace(TDateTime now)
{
    // Free space is looked at once a minute, not at every exchange; the usual
    // case lists no folder.
    constexpr TDateTime kMinute = 1.0 / (24 * 60);
    // Requiring now >= m_spaceChecked makes a clock that stepped backwards trigger a check instead
    // of suppressing checks.
    if (m_spaceChecked != 0 && now >= m_spaceChecked && now - m_spaceChecked < kMinute)
        return 0;
    m_spaceChecked = now;
    const qint64 floor = JournalBounds().MinFreeBytes;
    auto low = [&] {
        const qint64 free = JournalFreeBytes(m_folder);
        // A negative free-space figure does not count as low, so nothing is deleted for it.
        return free >= 0 && free < floor;
    };
    if (!low())
        return 0;
    const QDate today = ToQDate(now);
    int removed = 0;
    for (const auto &[date, path] : DayFiles()) {
        // Today's file is never removed here. After each deletion, space is measured again so that
        // removal stops once the floor is met.
        if (date >= today || (removed > 0 && !low()))
            break;
        if (QFile::remove(path))
            ++removed;
    }
    return removed;
}

QString TExchangeJournal::RemovedText(int files)
{
    return QStringLiteral("Удалены журналы обмена старше %1 дн.: %2")
        .arg(JournalBounds().KeepDays)
        .arg(files);
}

QString TExchangeJournal::RemovedForSpaceText(int files)
{
    return QStringLiteral("Мало места на диске: удалены старые журналы обмена: %1").arg(files);
}

QString TExchangeJournal::FullText()
{
    return QStringLiteral("Журнал обмена заполнен, записи за этот день прекращены");
}

void TExchangeJournal::Write(const QByteArray &request, const QByteArray &answer)
{
    try {
        const int radix = m_radix.load();
        // Any other radix writes nothing and never takes the lock.
        if (radix != 10 && radix != 16)
            return;
        auto render = [radix](const QByteArray &frame) {
            return radix == 10 ? FrameToDecimal(frame, true) : FrameToHex(frame);
        };
        // The text is built before locking, so concurrent writers hold the lock only for the file
        // work.
        const QString line = QStringLiteral("[") + render(request) + QStringLiteral("] -> [") +
                             render(answer) + QStringLiteral("]");
        std::lock_guard lock(m_lock);
        if (m_folder.isEmpty())
            return;
        // The first line of a new day opens that day's file, and the days
        // beyond the journals' KeepDays go.
        const TDateTime now = m_clock();
        if (const QString file = DayFile(now); file != m_file) {
            // A new day clears the full flag, so a file that filled the day before does not
            // silence this one.
            m_file = file;
            m_full = false;
            if (const int removed = RemoveOldFiles(ToQDate(now)))
                TLog(m_file).WriteLine(RemovedText(removed));
        }
        // A babbling line must not fill the disk.
        if (m_full)
            return;
        TLog journal(m_file);
        // A disk short of space gives up the oldest days before today's lines.
        if (const int removed = RemoveForSpace(now))
            journal.WriteLine(RemovedForSpaceText(removed));
        // The size is checked before this line is added, so a file can pass the limit by one line
        // plus the notice. After that, later Writes of the day stop at m_full.
        if (QFileInfo(m_file).size() >= m_limit.load()) {
            m_full = true;
            journal.WriteLine(FullText());
            return;
        }
        journal.WriteLine(line);
    } catch (...) {
    }
}

} // namespace tals
