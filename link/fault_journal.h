#pragma once

// The fault journal BlackBox.txt as a subscriber of the line: a fault of a
// transducer's status word when that word changes (not at every poll), and
// each loss and recovery of the port (a loss or recovery that repeats is
// counted, see TLog). Thread-safe: exchanges are reported
// from the worker and from the user-interface thread.

#include "device/exchange_outcome.h"
#include "link/port_watch.h"
#include "platform/log.h"

#include <QString>

#include <map>
#include <mutex>

namespace tals {

class TFaultJournal
{
public:
    // The journal file; empty: BlackBox.txt of the day folder.
    void SetFile(const QString &path);

    // The outcome of an exchange with the transducer at address.
    void Exchanged(quint8 address, const TExchangeOutcome &outcome);
    void PortChanged(const TPortEvent &event);

private:
    void Write(const QString &text, TLog::TRepeats repeats);

    std::mutex m_lock;
    QString m_file;
    std::map<quint8, quint16> m_lastStatus; // by address
};

} // namespace tals
