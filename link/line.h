#pragma once

// The serial line as the program, the command-line tool and the station use
// it: one object owns the transmitter, the request scheduler with its worker
// and poll timer, the port watch, the exchange journal and the fault journal,
// and Start builds them from one options value. Every path comes with the
// options; nothing depends on the working directory.
//
// What the line tells (signals, each event emitted once, on the thread that
// made the exchange: the worker while polling, the caller for a command):
// - Polled (TPollFeed): every finished poll of a device as one value; the
//   archive, the broker, the windows subscribe;
// - Exchanged: the outcome of every exchange with a transducer;
// - PortChanged: each loss and recovery of the port.
// The line's own fault journal takes Exchanged and PortChanged.

#include "device/exchange_outcome.h"
#include "link/exchange_journal.h"
#include "link/fault_journal.h"
#include "link/poll_feed.h"
#include "link/port_watch.h"
#include "link/transmitter.h"

#include <QList>
#include <QString>

#include <functional>
#include <memory>

namespace tals {

class TLinkDevice;
class TRequestDevices;

struct TLineOptions
{
    // INI/ComPort.ini and INI/Timer.ini are read here (the start folder when empty).
    QString StartDir;
    // The exchange journals rdyymmdd.txt (StartDir when empty).
    QString JournalDir;
    // The fault journal file (BlackBox.txt of the day folder when empty).
    QString FaultJournal;
    // The transducers of the line (not owned; they must outlive Stop); the
    // first is the one commands go to.
    QList<TLinkDevice *> Devices;
    // The current meter is polled from the start.
    bool Meter = false;
    // Replace ComPort.ini's port and bit rate (0 keeps it) before the first open.
    QString Port;
    int Baud = 0;
    // Adjusts the transmitter after ComPort.ini and before the first open; an
    // exception from it leaves the port closed.
    std::function<void(TTransmitter &)> Configure;
    // Off: the poll timer only keeps its Timer.ini interval (the caller polls).
    bool TimerPolls = true;
    // A port that does not open counts as lost and is tried again like one.
    bool WaitForPort = false;
    // The day of the exchange journal (the clock of the computer when empty).
    TExchangeJournal::TClock Clock;
};

class TLine : public TPollFeed
{
    Q_OBJECT

public:
    TLine();
    ~TLine() override;
    TLine(const TLine &) = delete;
    TLine &operator=(const TLine &) = delete;

    // Start-up, on the user-interface thread: the transmitter from
    // ComPort.ini (with the options' port and bit rate) opened, the scheduler
    // with its poll timer, device list and suspended worker, the journals.
    // The result says why the port did not open. Stops a started line first.
    TPortOpenResult Start(const TLineOptions &options);
    // Worker ended, poll timer freed, journals closed, port closed.
    void Stop();
    bool Started() const { return m_transmitter != nullptr; }

    const TLineOptions &Options() const { return m_options; }
    TRequestDevices &Scheduler() { return *m_scheduler; }
    // The port, null before Start.
    TTransmitter *Transmitter() const { return m_transmitter.get(); }
    TPortWatch &PortWatch() { return m_portWatch; }
    TExchangeJournal &Journal() { return m_journal; }

signals:
    void Exchanged(quint8 address, const tals::TExchangeOutcome &outcome);
    void PortChanged(const tals::TPortEvent &event);

private:
    TLineOptions m_options;
    std::unique_ptr<TTransmitter> m_transmitter;
    TPortWatch m_portWatch;
    TExchangeJournal m_journal;
    TFaultJournal m_faultJournal;
    std::unique_ptr<TRequestDevices> m_scheduler;
};

} // namespace tals
