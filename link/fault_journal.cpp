/*
 * Sends changes of transducer status words and port losses or recoveries to the fault journal. The
 * file is chosen under the lock, and the writing happens outside it. Exchanged remembers the last
 * word per address, so a repeated or zero word writes nothing.
 */
#include "link/fault_journal.h"

#include "device/answer_parser.h"
#include "platform/log.h"

namespace tals {

void TFaultJournal::SetFile(const QString &path)
{
    std::lock_guard lock(m_lock);
    m_file = path;
}

void TFaultJournal::Write(const QString &text, TLog::TRepeats repeats)
{
    QString file;
    {
        std::lock_guard lock(m_lock);
        file = m_file;
    }
    if (file.isEmpty())
        AddBlackBoxLine(text, repeats);
    else
        TLog(file, repeats).Add(text);
}

void TFaultJournal::Exchanged(quint8 address, const TExchangeOutcome &outcome)
{
    if (!outcome.HasStatusWord)
        return;
    {
        std::lock_guard lock(m_lock);
        quint16 &last = m_lastStatus[address];
        const bool changed = outcome.StatusWord != last;
        // The word is stored even when it is zero, so a fault that clears and then returns is
        // written again.
        last = outcome.StatusWord;
        if (outcome.StatusWord == 0 || !changed)
            return;
    }
    // Only changes come here, each transducer's on its own: every one is a line.
    Write(BlackBoxText(outcome.StatusWord), TLog::TRepeats::Write);
}

void TFaultJournal::PortChanged(const TPortEvent &event)
{
    Write(event.Lost ? PortLostJournalText(event.Port, event.Reason)
                     : PortRecoveredJournalText(event.Port),
          TLog::TRepeats::Count);
}

} // namespace tals
