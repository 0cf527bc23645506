/*
 * Enforces the retention policy on an archive whose days live in folders <root>/yyyy/mm/dd.
 * Enforce lists the day folders oldest first through DayFolders and sets aside today's folder and
 * any later one. It deletes the days older than the KeepDays window, then deletes the oldest
 * remaining days one at a time while FreeMB reports less than MinFreeMB, measuring again after
 * each. RemoveDay deletes one folder, drops its month and year folders once they are empty, and
 * writes a line to the journal callback or, when none is set, to the black box.
 */
#include "storage/archive_retention.h"

#include "device/answer_parser.h"
#include "platform/log.h"

#include <QDir>

#include <QStorageInfo>
#include <algorithm>

namespace tals {

namespace {

constexpr qint64 kMB = 1024 * 1024;

// The numbered subfolders of dir ("2026", "12", "08") within [min, max].
QList<int> NumberedFolders(const QString &dir, int digits, int min, int max)
{
    QList<int> numbers;
    const QStringList names = QDir(dir).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString &name : names) {
        bool ok = false;
        const int n = name.toInt(&ok);
        // Both the width and the range must match: "7" or "013" is not a month folder, and "2026"
        // is a year.
        if (ok && name.size() == digits && n >= min && n <= max)
            numbers << n;
    }
    // Sorted numerically so the folders come out oldest first, whatever order the directory
    // listing gives.
    std::sort(numbers.begin(), numbers.end());
    return numbers;
}

QString Two(int n)
{
    // Zero-padded to two digits as the folder names are: 8 gives "08".
    return QStringLiteral("%1").arg(n, 2, 10, QLatin1Char('0'));
}

} // namespace

TRetentionPolicy RetentionPolicyOf(const TArchiveSettings &settings, int defaultKeepDays,
                                   int defaultMinFreeMB)
{
    TRetentionPolicy policy;
    // A negative setting is a key absent from the file and takes the default; 0 stays 0 and
    // switches that check off.
    policy.KeepDays = settings.KeepDays >= 0 ? settings.KeepDays : defaultKeepDays;
    policy.MinFreeMB = settings.MinFreeMB >= 0 ? settings.MinFreeMB : defaultMinFreeMB;
    return policy;
}

TJournalBounds JournalBoundsOf(const TRetentionPolicy &policy)
{
    // Below MinFreeMB the archive frees space and records on; so do the
    // journals, down to their own floor.
    TJournalBounds bounds;
    bounds.KeepDays = policy.KeepDays;
    return bounds;
}

qint64 FreeDiskBytes(const QString &folder)
{
    QStorageInfo info(folder);
    if (!info.isValid() || !info.isReady())
        return -1;
    return info.bytesAvailable();
}

TArchiveRetention::TArchiveRetention(const QString &root, TRetentionPolicy policy)
    : m_root(root), m_policy(policy)
{}

QList<QDate> TArchiveRetention::DayFolders() const
{
    QList<QDate> days;
    // Years run 1900–9999, months 1–12 and days 1–31, and QDate then drops impossible dates such
    // as 31 February; each level is sorted, so the list is in date order.
    for (int y : NumberedFolders(m_root, 4, 1900, 9999)) {
        const QString year = m_root + QLatin1Char('/') + QString::number(y);
        for (int m : NumberedFolders(year, 2, 1, 12))
            for (int d : NumberedFolders(year + QLatin1Char('/') + Two(m), 2, 1, 31))
                if (const QDate date(y, m, d); date.isValid())
                    days << date;
    }
    return days;
}

qint64 TArchiveRetention::FreeMB() const
{
    const QString existing = QDir(m_root).exists() ? m_root : QDir(m_root).absolutePath();
    const qint64 bytes = m_freeSpace ? m_freeSpace(existing) : FreeDiskBytes(existing);
    // A negative result stays -1 (unknown); otherwise the bytes are floored to whole MB, so 1.5 MB
    // counts as 1.
    return bytes < 0 ? -1 : bytes / kMB;
}

bool TArchiveRetention::RemoveDay(const QDate &day, const QString &why, QStringList &removed)
{
    const QString year = m_root + QLatin1Char('/') + QString::number(day.year());
    const QString month = year + QLatin1Char('/') + Two(day.month());
    const QString folder = month + QLatin1Char('/') + Two(day.day());
    const bool ok = QDir(folder).removeRecursively();
    // Month and year folders go with their last day.
    QDir().rmdir(month);
    QDir().rmdir(year);
    const QString line =
        ok ? QStringLiteral("Архив: удалена папка дня %1 (%2)").arg(folder, why)
           : QStringLiteral("Архив: не удалось удалить папку дня %1 (%2)").arg(folder, why);
    if (m_journal)
        m_journal(line);
    else
        AddBlackBoxLine(line);
    // Only folders actually deleted are reported; a failure is journalled but not listed.
    if (ok)
        removed << folder;
    return ok;
}

QStringList TArchiveRetention::Enforce(const QDate &today)
{
    QStringList removed;
    if (!m_policy.Active())
        return removed;
    QList<QDate> days = DayFolders();
    // Today's folder and any of a later date (a clock set back) stay.
    while (!days.isEmpty() && days.constLast() >= today)
        days.removeLast();

    if (m_policy.KeepDays > 0) {
        // The window ends today: with KeepDays 7 and today the 10th, first is the 4th, so the 4th
        // to the 10th stay and older days go. A failed deletion is journalled and the loop moves
        // on.
        const QDate first = today.addDays(1 - m_policy.KeepDays);
        while (!days.isEmpty() && days.constFirst() < first) {
            RemoveDay(days.takeFirst(), QStringLiteral("хранить дней: %1").arg(m_policy.KeepDays),
                      removed);
        }
    }
    if (m_policy.MinFreeMB > 0) {
        // Free space is measured again after each deletion. The loop ends once there is enough,
        // once it is unknown (-1) or once no older days are left, and a failed deletion ends it
        // too.
        for (qint64 free = FreeMB(); free >= 0 && free < m_policy.MinFreeMB && !days.isEmpty();
             free = FreeMB()) {
            if (!RemoveDay(days.takeFirst(),
                           QStringLiteral("свободно %1 МБ, нужно не меньше %2 МБ")
                               .arg(free)
                               .arg(m_policy.MinFreeMB),
                           removed))
                break;
        }
    }
    return removed;
}

} // namespace tals
