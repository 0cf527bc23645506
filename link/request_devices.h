#pragma once

// The request scheduler of the line: turns command codes into exchanges.
// ExecuteCommand builds the request from the device model, exchanges it, has
// the answer decoded on the user-interface thread and writes the exchange
// journal. Polling runs on the worker: each poll tick resumes it for one
// step, which serves the next enabled device of the device list and
// publishes what that poll came to as one value. The line (TLine) owns the
// scheduler together with the transmitter, the port watch and the journals.
//
// Threads: the device model is touched on the user-interface thread only
// (the thread that started the line). The worker asks that thread for each
// request frame and hands it each answer for decoding, waiting both times;
// the decoding returns the readings of that very answer as a plain value,
// which goes into the published value. The transmitter's port lock covers
// only the exchange itself, never a hand-over, so a command of the
// user-interface thread waiting for the port and a worker waiting for the
// user-interface thread cannot block each other. Every decoding gets the
// request, the answer and the command code of its own call.

#include "device/polled_value.h"
#include "link/custom_timer.h"
#include "link/hand_over.h"
#include "link/link_device.h"
#include "link/request_thread.h"

#include <QList>
#include <QString>

#include <bitset>
#include <memory>
#include <mutex>
#include <vector>

namespace tals {

class TLine;
struct TLineOptions;
class TTransmitter;

// One instrument on the line.
struct TListDevice
{
    quint8 Kind = 0; // 0 a level transducer, 1 the current meter (CRC-8 frames)
    int Number = 0;
    bool Enabled = false;
    QString Caption;
    TLinkDevice *Device = nullptr; // a transducer's model (not owned)
};

using TPollSet = std::bitset<256>;

class TRequestDevices
{
public:
    explicit TRequestDevices(TLine &line);
    ~TRequestDevices();
    TRequestDevices(const TRequestDevices &) = delete;
    TRequestDevices &operator=(const TRequestDevices &) = delete;

    // Start-up on the user-interface thread, from the line's Start: the poll
    // timer "ctReqDevices" from Timer.ini of the start folder, the device list
    // (each transducer of the options, then the current meter), the worker
    // suspended. The devices are not owned and must outlive StopLink.
    void StartLink(const TLineOptions &options);
    // Shut-down: poll timer freed, worker ended, device list emptied.
    void StopLink();

    // The device the next commands go to (not owned), for a line with several
    // transducers. Called between exchanges, never while the worker polls.
    void SetDevice(TLinkDevice *device) { m_device = device; }
    TLinkDevice *Device() const { return m_device; }

    TCustomTimer *PollTimer() const { return m_pollTimer.get(); }
    TRequestThread *Worker() const { return m_worker.get(); }

    // One transducer command and what it came to; its Result is 0 when the
    // answer was decoded without error, -1 for no answer, the device's error
    // answer, a line failure (the echo) or a failure before or while sending,
    // else the model's ErrorCode after decoding. Never throws. A lost port is
    // tried again first: at once for a single command, at most once a second
    // for a polling caller (polling).
    TExchangeOutcome ExecuteCommand(quint8 code, bool polling = false);
    // The same, also giving the readings decoded from this answer.
    TExchangeOutcome ExecuteCommand(quint8 code, TReadings &readings, bool polling = false);
    // One exchange with the current meter: Result -1 for its error answer or
    // a failure while sending, else 0.
    TExchangeOutcome ExecuteZelvin();
    bool AnyDeviceEnabled() const;
    // One polling step for the next enabled device of the list; false if it failed.
    bool PollNextDevice();
    // One poll: the codes of the set on device (none: no transducer) in
    // ascending order, then the current meter when asked; published as one
    // value, which is returned.
    TPolledValue Poll(TLinkDevice *device, const TPollSet &codes, bool meter);
    // Publishes the readings that the last ExecuteCommand(code) of the
    // user-interface thread decoded (once; nothing when that answer failed or
    // was for another command).
    void PublishReadings(quint8 code);

    // Commands of the transducer polled by each step, in ascending order.
    void SetPolled(quint8 code, bool polled);
    bool IsPolled(quint8 code) const;
    TPollSet PollSet() const;
    void SetPollSet(const TPollSet &set);

    QList<TListDevice> Devices() const;
    void SetDeviceEnabled(int index, bool enabled);

private:
    // One exchange with either device: the request (made on the
    // user-interface thread for the transducer), the exchange, the decoding
    // on the user-interface thread and the journal line.
    TExchangeOutcome Transact(TLinkDevice *device, quint8 kind, quint8 code, TReadings *readings,
                              bool polling);
    // False while the port is lost and not (yet) opened again.
    bool EnsurePort(TTransmitter &link, bool polling);
    void PortLostNow(TTransmitter &link, const QString &reason);
    bool OnInterfaceThread() const;
    // The address and plant number of device, asked on the user-interface thread.
    void Identify(TLinkDevice *device, TPolledValue &value);

    TLine &m_line;
    TLinkDevice *m_device = nullptr;
    std::unique_ptr<THandOver> m_handOver; // runs calls on the user-interface thread
    std::unique_ptr<TCustomTimer> m_pollTimer;
    std::unique_ptr<TRequestThread> m_worker;

    // The last command given on the user-interface thread and what it decoded.
    int m_lastCode = -1;
    TReadings m_lastReadings;
    TExchangeOutcome m_lastOutcome;

    mutable std::mutex m_listLock; // device list and poll set
    std::vector<TListDevice> m_devices;
    TPollSet m_pollSet;
};

} // namespace tals
