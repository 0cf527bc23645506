#pragma once

// The sequence numbers of one transducer's messages: they grow by one per
// reading and never go back, whatever becomes of the queue that carries them.
// A small state file holds a bound above every number given; it is written
// atomically once per block of numbers (and with the exact last number at a
// clean stop), so a lost or replaced queue continues above it instead of at 1,
// and the disk sees a write per thousand readings, not per reading.

#include <QString>

namespace tals {

class TSeqCounter
{
public:
    static constexpr qint64 kBlock = 1000;

    explicit TSeqCounter(const QString &path) : m_path(path) {}

    // Goes on after queueLast, the last number the queue kept (0 when it
    // keeps none: a new or replaced queue), or else after the state file's.
    void Open(qint64 queueLast);
    // The next number. A state file that cannot be written leaves the
    // numbers counting in memory; Saved() tells.
    qint64 Take();
    qint64 Last() const { return m_last; }
    bool Saved() const { return m_saved; }
    // Writes the exact last number (a clean stop).
    void Close();

private:
    bool Write(qint64 value);

    QString m_path;
    qint64 m_last = 0;
    qint64 m_bound = 0; // the state file's bound
    bool m_saved = true;
};

} // namespace tals
