#pragma once

// An append-only file of records standing for writes held back in memory
// (rows or messages committed later in one transaction). Each record goes out
// in one write before the write it stands for is reported done, so it is in
// the page cache and survives a killed process; it is not synced, so a power
// cut may take the newest records. The owner replays the records at its next
// start and clears the file once what they stand for is committed.
//
// Clearing does not shorten the file: the next records are written over the
// old ones from the start under a new generation number, so pages still
// waiting in the page cache are written once rather than again for every
// clearing. Reading stops at the first record of another generation.

#include <QByteArray>
#include <QString>

#include <vector>

namespace tals {

class TRecoveryLog
{
public:
    explicit TRecoveryLog(const QString &path) : m_path(path) {}
    ~TRecoveryLog();
    TRecoveryLog(const TRecoveryLog &) = delete;
    TRecoveryLog &operator=(const TRecoveryLog &) = delete;

    const QString &Path() const { return m_path; }

    // Appends the records in one write, whole or not at all. 0, or the errno
    // of the failure (ENOSPC on a full disk).
    int Append(const std::vector<QByteArray> &records);
    int Append(const QByteArray &record) { return Append(std::vector<QByteArray>{record}); }
    // The records of the file in order, up to the first one cut short,
    // damaged or of an older generation; the next append goes after them.
    std::vector<QByteArray> Read();
    // Forgets every record. The first clearing empties the file.
    void Clear();

private:
    // Opens the file for writing; 0 or errno.
    int OpenFile();

    QString m_path;
    int m_fd = -1;
    qint64 m_end = 0;  // where the next record goes
    quint32 m_gen = 0; // the generation written now; 0 before the file is known
};

} // namespace tals
