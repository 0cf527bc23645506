/*
 * Counts sequence numbers in memory behind a state file written atomically through QSaveFile: Open
 * chooses the start, Take moves the file's bound a block ahead, Close stores the exact last
 * number.
 */
#include "station/seq_counter.h"

#include <QFile>
#include <QSaveFile>

namespace tals {

void TSeqCounter::Open(qint64 queueLast)
{
    qint64 stored = 0;
    QFile file(m_path);
    if (file.open(QIODevice::ReadOnly)) {
        bool ok = false;
        stored = file.readAll().trimmed().toLongLong(&ok);
        if (!ok || stored < 0)
            stored = 0;
    }
    // E.g. stored 2000 and queue 1500 give last 1500 and bound 2000; with queue 0 the numbering
    // goes on above 2000.
    m_last = queueLast > 0 ? queueLast : stored;
    m_bound = std::max(m_last, stored);
}

bool TSeqCounter::Write(qint64 value)
{
    QSaveFile file(m_path);
    m_saved = file.open(QIODevice::WriteOnly) && file.write(QByteArray::number(value) + '\n') > 0 &&
              file.commit();
    return m_saved;
}

qint64 TSeqCounter::Take()
{
    ++m_last;
    // The bound is moved before a number passes it, so the file is always ahead.
    if (m_last > m_bound || !m_saved) {
        if (Write(m_last + kBlock))
            m_bound = m_last + kBlock;
    }
    return m_last;
}

void TSeqCounter::Close()
{
    if (Write(m_last))
        m_bound = m_last;
}

} // namespace tals
