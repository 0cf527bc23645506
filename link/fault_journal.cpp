#include "link/fault_journal.h"

#include "device/answer_parser.h"
#include "platform/log.h"

namespace tals {

void TFaultJournal::SetFile(const QString &path)
{
    std::lock_guard lock(m_lock);
    m_file = path;
}

void TFaultJournal::Write(const QString &text)
{
    QString file;
    {
        std::lock_guard lock(m_lock);
        file = m_file;
    }
    TLog(file.isEmpty() ? BlackBoxPath() : file).Add(text);
}

void TFaultJournal::Exchanged(quint8 address, const TExchangeOutcome &outcome)
{
    if (!outcome.HasStatusWord)
        return;
    {
        std::lock_guard lock(m_lock);
        quint16 &last = m_lastStatus[address];
        const bool changed = outcome.StatusWord != last;
        last = outcome.StatusWord;
        if (outcome.StatusWord == 0 || !changed)
            return;
    }
    Write(BlackBoxText(outcome.StatusWord));
}

void TFaultJournal::PortChanged(const TPortEvent &event)
{
    Write(event.Lost ? PortLostJournalText(event.Port, event.Reason)
                     : PortRecoveredJournalText(event.Port));
}

} // namespace tals
