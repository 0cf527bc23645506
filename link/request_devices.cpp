/*
 * Turns command codes and poll ticks into exchanges on the line. StartLink builds the poll timer,
 * the device list and the worker, and each worker step runs PollNextDevice; StopLink takes them
 * down again. Every exchange goes through Transact. It builds the request and decodes the answer
 * through the hand-over, reopens or marks the port through the line's port watch, writes the
 * journal and signals Exchanged. The device list and poll set are shared with the worker under one
 * lock. The last command's readings are kept only for the user-interface thread, for
 * PublishReadings.
 */
#include "link/request_devices.h"

#include "device/answer_parser.h"
#include "device/command_table.h"
#include "link/line.h"
#include "platform/paths.h"
#include "protocol/frame.h"

namespace tals {

namespace {

constexpr int kMeterAnswerLimit = 70;
constexpr quint8 kTransducer = 0;
constexpr quint8 kMeter = 1;
// Sent as it stands for every meter exchange; the device model never builds it, and the journal
// gets it with a CRC-8 appended.
const QByteArray kMeterRequest("\x01\x00\x01\x00", 4);

// The device's own error answer.
bool IsErrorAnswer(const QByteArray &answer)
{
    // Only a six-byte answer whose second byte is the error function code counts, so an empty
    // answer is never one.
    return answer.size() == 6 && ByteAt(answer, 1) == kFnErrorAnswer;
}

TLinkFault EchoFault(TEchoFault echo)
{
    // Called only when an echo fault is present; any value other than Mismatch maps to
    // EchoInAnswer.
    return echo == TEchoFault::Mismatch ? TLinkFault::EchoMismatch : TLinkFault::EchoInAnswer;
}

// The readings of one answer added to those of a poll.
void Merge(TReadings &into, const TReadings &from)
{
    // An answer without readings changes nothing, so a failed exchange keeps the poll's earlier
    // values and time.
    if (!from.Any())
        return;
    if (!into.Any())
        into.Time = from.Time;
    // Set values of the newer answer overwrite older ones and unset slots keep them, so when two
    // answers carry the same value the later one wins.
    for (std::size_t i = 0; i < from.Values.size(); ++i)
        if (from.Values[i])
            into.Values[i] = from.Values[i];
}

} // namespace

TRequestDevices::TRequestDevices(TLine &line) : m_line(line) {}

TRequestDevices::~TRequestDevices()
{
    StopLink();
}

void TRequestDevices::StartLink(const TLineOptions &options)
{
    // Commands go to the first device of the options; with none, transducer commands fail with
    // PortClosed until SetDevice.
    m_device = options.Devices.isEmpty() ? nullptr : options.Devices.front();
    m_handOver = std::make_unique<THandOver>();

    // Each step on its own, so that a failing one does not stop the next.
    try {
        m_pollTimer = std::make_unique<TCustomTimer>();
        m_pollTimer->setObjectName(QStringLiteral("ctReqDevices"));
        m_pollTimer->SetIniFolder(options.StartDir);
        m_pollTimer->LoadFromIni();
        if (!options.TimerPolls)
            m_pollTimer->stop();
    } catch (...) {
    }
    try {
        std::lock_guard lock(m_listLock);
        // Each entry's Number is its index, the index that SetDeviceEnabled and the poll cursor
        // use.
        m_devices.clear();
        for (TLinkDevice *device : options.Devices)
            m_devices.push_back({kTransducer, int(m_devices.size()),
                                 device ? device->Enabled() : false,
                                 device ? device->Caption() : QStringLiteral("ТАЛС352И"), device});
        // Without transducers, a disabled placeholder keeps index 0, so the meter entry always
        // comes last.
        if (m_devices.empty())
            m_devices.push_back({kTransducer, 0, false, QStringLiteral("ТАЛС352И"), nullptr});
        m_devices.push_back(
            {kMeter, int(m_devices.size()), options.Meter, QStringLiteral("ЗЕЛВИН-512"), nullptr});
    } catch (...) {
    }
    try {
        m_worker = std::make_unique<TRequestThread>([this] { PollNextDevice(); });
        m_worker->start();
    } catch (...) {
    }
}

void TRequestDevices::StopLink()
{
    // No more ticks; the timer object itself goes once the worker is gone,
    // since a running step reads the device cursor kept in its tag.
    if (m_pollTimer)
        m_pollTimer->stop();
    if (m_worker) {
        m_worker->Terminate();
        // A step may be waiting for the user-interface thread (this one) to
        // build a request or decode an answer: keep serving such calls until
        // the worker ends.
        while (m_worker->isRunning() && !m_worker->WaitFinished(20))
            if (m_handOver)
                m_handOver->ServePending();
        m_worker.reset();
    }
    m_pollTimer.reset();
    {
        std::lock_guard lock(m_listLock);
        m_devices.clear();
    }
    // Freed only after the worker ended, since pending hand-overs are served until then; without
    // it, Transact fails with PortClosed.
    m_handOver.reset();
    m_device = nullptr;
    m_lastCode = -1;
}

bool TRequestDevices::OnInterfaceThread() const
{
    // Before StartLink and after StopLink there is no hand-over, and every caller counts as the
    // user-interface thread.
    return !m_handOver || m_handOver->OnOwnerThread();
}

TExchangeOutcome TRequestDevices::ExecuteCommand(quint8 code, bool polling)
{
    return Transact(m_device, kTransducer, code, nullptr, polling);
}

TExchangeOutcome TRequestDevices::ExecuteCommand(quint8 code, TReadings &readings, bool polling)
{
    return Transact(m_device, kTransducer, code, &readings, polling);
}

TExchangeOutcome TRequestDevices::ExecuteZelvin()
{
    // Passes m_device so that the answer is decoded into that model; with no device, the meter is
    // still exchanged but nothing is decoded.
    return Transact(m_device, kMeter, kMeterReadingCode, nullptr, false);
}

bool TRequestDevices::EnsurePort(TTransmitter &link, bool polling)
{
    TPortWatch &watch = m_line.PortWatch();
    if (!watch.Lost())
        return true;
    // A polling caller reopens at most once per interval, while a command reopens at once; a
    // failed open leaves the port lost.
    if (!watch.ReopenDue(polling) || !link.Open())
        return false;
    // MarkRecovered is true only for the first recovery after a loss, so PortChanged fires once
    // per recovery.
    if (watch.MarkRecovered())
        emit m_line.PortChanged({false, link.Port(), QString()});
    return true;
}

void TRequestDevices::PortLostNow(TTransmitter &link, const QString &reason)
{
    // The port is closed on every loss, but PortChanged comes only with the first one.
    link.Close();
    if (m_line.PortWatch().MarkLost(reason))
        emit m_line.PortChanged({true, link.Port(), reason});
}

TExchangeOutcome TRequestDevices::Transact(TLinkDevice *device, quint8 kind, quint8 code,
                                           TReadings *readings, bool polling)
{
    TExchangeOutcome outcome;
    try {
        // Cleared first, so an early return never leaves readings from an earlier exchange.
        if (readings)
            *readings = TReadings();
        TTransmitter *link = m_line.Transmitter();
        if (!link || !m_handOver || (kind == kTransducer && !device)) {
            outcome.Fault = TLinkFault::PortClosed;
            return outcome;
        }
        // The request is made where the model lives and travels by value.
        TFrame request = kMeterRequest;
        if (kind == kTransducer) {
            Ttals352::TRequest built;
            // The calling thread waits while the user-interface thread builds the request.
            m_handOver->Run([&] { built = device->BuildRequest(code); });
            if (!built.Ok) {
                outcome.Fault = TLinkFault::RequestFailed;
                return outcome;
            }
            request = built.Frame;
            outcome.Warning = built.Warning;
        }
        // The port is checked only after building, so a request that fails never causes a reopen.
        if (!EnsurePort(*link, polling)) {
            outcome.Fault = TLinkFault::PortLost;
            return outcome;
        }
        QByteArray answer;
        TEchoFault echo = TEchoFault::None;
        try {
            if (kind == kTransducer)
                link->Exchange(request, answer, kAnswerLimit, true, &echo);
            else
                link->ExchangeZelvin(request, answer, kMeterAnswerLimit, true, &echo);
        } catch (const ESerialError &e) {
            // Only an error meaning the device went away closes and marks the port. Either way the
            // exchange ends as PortFailure, carrying the serial and system codes.
            if (IsPortLoss(e))
                PortLostNow(*link, tals::PortLossReason(e));
            outcome.Fault = TLinkFault::PortFailure;
            outcome.SerialError = e.Code();
            outcome.SystemError = e.WinCode();
            return outcome;
        } catch (...) {
            outcome.Fault = TLinkFault::PortFailure;
            return outcome;
        }
        // A device gone quietly leaves its path behind only for a while.
        if (answer.isEmpty() && !PortPathPresent(link->Port()))
            PortLostNow(
                *link,
                QStringLiteral("устройство %1 исчезло").arg(TComPort::DevicePath(link->Port())));
        // The request, answer and code travel with this call, so the decoding
        // is not disturbed by another command built in the meantime.
        const TBuffer bytes = FrameToBytes(answer);
        TDecoded decoded;
        if (device)
            m_handOver->Run([&] {
                // An echo fault is decoded as a line failure for either kind, even when some
                // answer came.
                if (echo != TEchoFault::None)
                    decoded = device->ParseLineFailure(EchoFaultText(echo));
                else if (kind == kTransducer)
                    decoded = device->ParseAnswer(request, bytes, code);
                else
                    decoded = device->ParseZelvinAnswer(bytes);
            });
        if (readings)
            *readings = decoded.Readings;
        const QString warning = outcome.Warning;
        if (device)
            outcome = decoded.Outcome;
        outcome.Warning = warning;
        // Result is -1 for the device's error answer or an echo fault. For a transducer it is also
        // -1 when no answer came, else the model's ErrorCode: a clean answer with ErrorCode 0
        // gives 0. A meter exchange without those faults gives 0 even with no answer.
        int result = IsErrorAnswer(answer) || echo != TEchoFault::None ? -1 : 0;
        if (kind == kTransducer && result == 0)
            result = answer.isEmpty() ? -1 : decoded.ErrorCode;
        // Decoding's status is overridden only for no answer (NoAnswer) or for the error answer
        // (Refused).
        if (answer.isEmpty())
            outcome.Status = TExchangeStatus::NoAnswer;
        else if (IsErrorAnswer(answer))
            outcome.Status = TExchangeStatus::Refused; // the device's own error answer
        // An echo fault wins over both: NoAnswer when nothing came, else BadAnswer, with the
        // echo's own fault.
        if (echo != TEchoFault::None) {
            outcome.Status =
                answer.isEmpty() ? TExchangeStatus::NoAnswer : TExchangeStatus::BadAnswer;
            outcome.Fault = EchoFault(echo);
        }
        outcome.Result = result;
        // Only exchanges of the user-interface thread are kept for PublishReadings, so worker
        // exchanges never overwrite them.
        if (OnInterfaceThread()) {
            m_lastCode = code;
            m_lastReadings = decoded.Readings;
            m_lastOutcome = outcome;
        }
        // The journal gets the request with its checksum: CRC-16 for a transducer, CRC-8 for the
        // meter.
        m_line.Journal().Write(kind == kTransducer ? AppendCrc16(request) : AppendCrc8(request),
                               answer);
        if (kind == kTransducer)
            emit m_line.Exchanged(ByteAt(request, 0), outcome);
        return outcome;
    } catch (...) {
        // What was already set in the outcome is kept; only Result is forced to -1.
        outcome.Result = -1;
        return outcome;
    }
}

bool TRequestDevices::AnyDeviceEnabled() const
{
    std::lock_guard lock(m_listLock);
    for (const TListDevice &d : m_devices)
        if (d.Enabled)
            return true;
    return false;
}

bool TRequestDevices::PollNextDevice()
{
    try {
        std::vector<TListDevice> devices;
        TPollSet pollSet;
        {
            std::lock_guard lock(m_listLock);
            // Copied under the lock, so the exchanges run without holding it while the
            // user-interface thread may change the list.
            devices = m_devices;
            pollSet = m_pollSet;
        }
        const int count = static_cast<int>(devices.size());
        bool any = false;
        for (const TListDevice &d : devices)
            any = any || d.Enabled;
        // Ensures at least one enabled entry, so the cursor loop below ends.
        if (!any || !m_pollTimer)
            return false; // the tick stops polling instead
        // The cursor moves on before the choice, so after start-up (tag 0)
        // the first step with both devices enabled serves the second one.
        int tag = m_pollTimer->Tag();
        do {
            // The cursor wraps from count - 1 to 0. With a transducer at 0, the meter at 1, tag 1
            // and only the transducer enabled, 1 moves to 0, which is served.
            tag = tag < count - 1 ? tag + 1 : 0;
        } while (!devices[tag].Enabled);
        m_pollTimer->SetTag(tag);

        // The meter entry polls only the meter, with an empty set, and decodes into the command
        // device m_device.
        if (devices[tag].Kind == kTransducer)
            Poll(devices[tag].Device, pollSet, false);
        else
            Poll(m_device, TPollSet(), true);
        return true;
    } catch (...) {
        return false;
    }
}

void TRequestDevices::Identify(TLinkDevice *device, TPolledValue &value)
{
    if (!device || !m_handOver)
        return;
    m_handOver->Run([&] {
        value.Address = device->Address();
        value.PlantNumber = device->PlantNumber();
    });
}

TPolledValue TRequestDevices::Poll(TLinkDevice *device, const TPollSet &codes, bool meter)
{
    // Only codes from 0 to kLastCommandCode are polled.
    TPolledValue value;
    // Only readings decoded from the answers of this very poll count.
    for (int code = 0; code <= kLastCommandCode; ++code) {
        if (!codes.test(code))
            continue;
        TReadings readings;
        const TExchangeOutcome outcome =
            Transact(device, kTransducer, static_cast<quint8>(code), &readings, true);
        Merge(value.Readings, readings);
        // Outcome keeps the first failure. If code 3 fails and code 5 succeeds, it holds code 3's
        // outcome; if 3 succeeds and 5 fails, code 5's; if all succeed, the last one's.
        if (!value.Outcome || value.Outcome->Ok())
            value.Outcome = outcome;
    }
    if (meter) {
        TReadings readings;
        // The meter's verdict stays apart in MeterOutcome, but its readings merge into the same
        // set.
        value.MeterOutcome = Transact(device, kMeter, kMeterReadingCode, &readings, true);
        Merge(value.Readings, readings);
    }
    Identify(device, value);
    value.Time = Now();
    m_line.Publish(value);
    return value;
}

void TRequestDevices::PublishReadings(quint8 code)
{
    // The user-interface thread's last command; the worker publishes its own.
    if (!OnInterfaceThread() || m_lastCode != code)
        return;
    // Cleared before the readings test, so a command is published at most once, even when its
    // answer carried nothing.
    m_lastCode = -1;
    if (!m_lastReadings.Any())
        return;
    TPolledValue value;
    value.Readings = m_lastReadings;
    // The meter code routes the stored outcome to MeterOutcome, and any other code routes it to
    // Outcome.
    if (code == kMeterReadingCode)
        value.MeterOutcome = m_lastOutcome;
    else
        value.Outcome = m_lastOutcome;
    Identify(m_device, value);
    value.Time = Now();
    m_lastReadings = TReadings();
    m_line.Publish(value);
}

void TRequestDevices::SetPolled(quint8 code, bool polled)
{
    std::lock_guard lock(m_listLock);
    // Any quint8 code fits the 256 bits; the next polling step picks up the change from its copy.
    m_pollSet.set(code, polled);
}

bool TRequestDevices::IsPolled(quint8 code) const
{
    std::lock_guard lock(m_listLock);
    return m_pollSet.test(code);
}

TPollSet TRequestDevices::PollSet() const
{
    std::lock_guard lock(m_listLock);
    return m_pollSet;
}

void TRequestDevices::SetPollSet(const TPollSet &set)
{
    std::lock_guard lock(m_listLock);
    m_pollSet = set;
}

QList<TListDevice> TRequestDevices::Devices() const
{
    std::lock_guard lock(m_listLock);
    return QList<TListDevice>(m_devices.begin(), m_devices.end());
}

void TRequestDevices::SetDeviceEnabled(int index, bool enabled)
{
    std::lock_guard lock(m_listLock);
    // Indexes outside the list are ignored.
    if (index >= 0 && index < static_cast<int>(m_devices.size()))
        m_devices[index].Enabled = enabled;
}

} // namespace tals
