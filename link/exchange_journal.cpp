#include "link/exchange_journal.h"

#include "platform/log.h"
#include "platform/paths.h"
#include "protocol/frame.h"

#include <QDate>
#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace tals {

void TExchangeJournal::Open(const QString &folder, TClock clock)
{
    std::lock_guard lock(m_lock);
    m_folder = folder;
    m_clock = clock ? std::move(clock) : TClock(&Now);
    m_file.clear();
    m_full = false;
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

int TExchangeJournal::RemoveOldFiles(const QDate &today) const
{
    const int keep = JournalBounds().KeepDays;
    if (keep <= 0)
        return 0;
    const QDate oldest = today.addDays(-keep);
    int removed = 0;
    const QStringList names = QDir(m_folder).entryList({QStringLiteral("rd??????.txt")},
                                                       QDir::Files, QDir::Name | QDir::IgnoreCase);
    for (const QString &name : names) {
        const QDate date = QDate::fromString(name.mid(2, 6), QStringLiteral("yyMMdd"));
        // Two-digit years are of this century.
        if (date.isValid() && date.addYears(100) < oldest &&
            QFile::remove(JoinPath(m_folder, name)))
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

QString TExchangeJournal::FullText()
{
    return QStringLiteral("Журнал обмена заполнен, записи за этот день прекращены");
}

void TExchangeJournal::Write(const QByteArray &request, const QByteArray &answer)
{
    try {
        const int radix = m_radix.load();
        if (radix != 10 && radix != 16)
            return;
        auto render = [radix](const QByteArray &frame) {
            return radix == 10 ? FrameToDecimal(frame, true) : FrameToHex(frame);
        };
        const QString line = QStringLiteral("[") + render(request) + QStringLiteral("] -> [") +
                             render(answer) + QStringLiteral("]");
        std::lock_guard lock(m_lock);
        if (m_folder.isEmpty())
            return;
        // The first line of a new day opens that day's file, and the days
        // beyond the journals' KeepDays go.
        if (const QString file = DayFile(m_clock()); file != m_file) {
            m_file = file;
            m_full = false;
            if (const int removed = RemoveOldFiles(ToQDate(m_clock())))
                TLog(m_file).WriteLine(RemovedText(removed));
        }
        // A babbling line must not fill the disk.
        if (m_full)
            return;
        TLog journal(m_file);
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
