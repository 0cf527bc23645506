#pragma once

// The exchange journal: one line "[request] -> [answer]" per exchange, in
// hexadecimal or decimal, in the file "rd" + yymmdd + ".txt" of its folder.
// The day is the clock's: a new file begins at midnight, so a run of months
// keeps one file per day. Past a size limit one line says the file is full
// and no more exchanges of that day are written; the files of days older than
// the journals' KeepDays go when a day begins, and while the disk has less
// free space than the journals' floor the oldest day files go first, as the
// archive frees its oldest days (platform/log.h has the bounds every journal
// keeps). Thread-safe.

#include "platform/date_time.h"

#include <QByteArray>
#include <QDate>
#include <QList>
#include <QString>

#include <atomic>
#include <functional>
#include <mutex>

namespace tals {

class TExchangeJournal
{
public:
    using TClock = std::function<TDateTime()>;

    // Lines go to folder from now on; an empty folder writes none.
    void Open(const QString &folder, TClock clock = {});
    void Close() { Open(QString()); }

    // The file of the clock's day (empty while closed).
    QString FileName() const;

    // 10 decimal lines, 16 hexadecimal, any other value none.
    int Radix() const { return m_radix.load(); }
    void SetRadix(int radix) { m_radix.store(radix); }
    // The size of a day's file after which one line says it is full.
    static constexpr qint64 kLimit = 50LL * 1024 * 1024;
    void SetLimit(qint64 bytes) { m_limit.store(bytes); }
    static QString FullText();

    void Write(const QByteArray &request, const QByteArray &answer);

    // The line that says how many old day files went.
    static QString RemovedText(int files);
    // The line that says how many day files went for free space.
    static QString RemovedForSpaceText(int files);

private:
    QString DayFile(TDateTime time) const;
    // Removes the day files dated before today - KeepDays of the journals'
    // bounds; how many went.
    int RemoveOldFiles(const QDate &today) const;
    // While the disk is below the journals' free-space floor, removes the
    // oldest day files before today; how many went.
    int RemoveForSpace(TDateTime now);
    // The day files of the folder with their dates, oldest first.
    QList<std::pair<QDate, QString>> DayFiles() const;

    mutable std::mutex m_lock;
    QString m_folder;
    TClock m_clock;
    QString m_file;               // the file being written
    bool m_full = false;          // that file reached the limit
    TDateTime m_spaceChecked = 0; // when free space was last looked at
    std::atomic<int> m_radix{16};
    std::atomic<qint64> m_limit{kLimit};
};

} // namespace tals
