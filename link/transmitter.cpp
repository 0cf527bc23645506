/*
 * Keeps one serial port's settings in an INI section named after the transmitter and runs
 * request/answer exchanges for two device types. LoadSettings and ApplySettings change the port
 * between BeginUpdate and EndUpdate while holding the recursive port lock. The SettingsChanged
 * override rebuilds a snapshot of the settings, which Settings() copies without waiting on the
 * port. Exchange and ExchangeZelvin differ only in their checksum and in the TTransferSteps they
 * pass to Transfer, which holds the port lock from the first purge to the last read and calls the
 * exchange handler after releasing it. Open and Close turn exceptions into results for the caller.
 */
#include "link/transmitter.h"

#include "platform/ini_file.h"
#include "platform/paths.h"
#include "protocol/answer_length.h"
#include "protocol/frame.h"

#include <QDir>

#include <algorithm>

namespace tals {

namespace {

// Used when ReadInteger finds no timeout key in the section.
constexpr int kDefaultReadInterval = 50;
constexpr int kDefaultReadTotalConstant = 150;
constexpr int kDefaultReadTotalMultiplier = 2;
constexpr int kDefaultWriteTotalConstant = 100;
constexpr int kDefaultWriteTotalMultiplier = 2;
// Replaces a missing or non-positive custom rate, both in LoadSettings and in ApplySettings.
constexpr int kDefaultCustomRate = 9600;

// A setting stored as one of its texts; a missing key keeps the current value,
// a text that names no value gives the fallback.
template <class T>
T ReadChoice(const TIniFile &ini, const QString &section, const char *key, T current,
             QString (*toText)(T), bool (*fromText)(const QString &, T &), T fallback)
{
    T value = fallback;
    // A missing key reads back as toText(current), which parses to the current value, so a section
    // without BaudRate keeps BaudRate() as it is; a stored text that fromText rejects, such as
    // "fast", gives fallback br9600.
    if (!fromText(ini.ReadString(section, QLatin1String(key), toText(current)), value))
        value = fallback;
    return value;
}

} // namespace

// Any value other than feLength maps to "Gap".
QString FrameEndToStr(TFrameEnd end)
{
    return end == TFrameEnd::feLength ? QStringLiteral("Length") : QStringLiteral("Gap");
}

// Surrounding spaces are ignored, so " length " matches feLength; end is left untouched when
// nothing matches.
bool StrToFrameEnd(const QString &text, TFrameEnd &end)
{
    for (TFrameEnd e : {TFrameEnd::feGap, TFrameEnd::feLength})
        if (text.trimmed().compare(FrameEndToStr(e), Qt::CaseInsensitive) == 0) {
            end = e;
            return true;
        }
    return false;
}

// Gap comes first, the same order StrToFrameEnd tries.
QStringList FrameEndTexts()
{
    return {FrameEndToStr(TFrameEnd::feGap), FrameEndToStr(TFrameEnd::feLength)};
}

TTransmitter::TTransmitter()
    : m_iniFileName(IniFilePath(QDir::currentPath(), QStringLiteral("ComPort.ini")))
{
    SetBufferSizes(1024, 1024);
}

// The lock waits for any exchange in progress to finish before the port is disconnected.
TTransmitter::~TTransmitter()
{
    std::lock_guard lock(m_portLock);
    Disconnect();
}

// Every setter runs between BeginUpdate and EndUpdate under the port lock, so no exchange can run
// on half-applied settings.
void TTransmitter::LoadSettings()
{
    std::lock_guard lock(m_portLock);
    BeginUpdate();
    try {
        const TIniFile ini(m_iniFileName);
        // The transmitter's name is the section, so transmitters with different names keep
        // separate settings in one file.
        const QString s = m_name;
        SetPort(ini.ReadString(s, QStringLiteral("Port"), Port()));

        const TBaudRate rate = ReadChoice(ini, s, "BaudRate", BaudRate(), &BaudRateToStr,
                                          &StrToBaudRate, TBaudRate::br9600);
        SetBaudRate(rate);
        // CustomBaudRate is read only with brCustom; otherwise the custom rate already set is left
        // as it is.
        if (rate == TBaudRate::brCustom) {
            const int custom =
                ini.ReadInteger(s, QStringLiteral("CustomBaudRate"), kDefaultCustomRate);
            // A rate of zero or less cannot be set on any line.
            SetCustomBaudRate(custom > 0 ? custom : kDefaultCustomRate);
        }

        SetDataBits(ReadChoice(ini, s, "DataBits", DataBits(), &DataBitsToStr, &StrToDataBits,
                               TDataBits::dbEight));
        SetStopBits(ReadChoice(ini, s, "StopBits", StopBits(), &StopBitsToStr, &StrToStopBits,
                               TStopBits::sbOneStopBit));
        SetParity(ReadChoice(ini, s, "Parity", Parity(), &ParityToStr, &StrToParity,
                             TParityBits::prNone));
        // Custom leaves the individual handshake flags as they are.
        SetFlowControl(ReadChoice(ini, s, "FlowControl", FlowControl(), &FlowControlToStr,
                                  &StrToFlowControl, TFlowControl::fcCustom));

        // Each timeout falls back to its own default, and the values go to SetTimeouts as read.
        TComTimeouts t;
        t.ReadInterval = ini.ReadInteger(s, QStringLiteral("ReadInterval"), kDefaultReadInterval);
        t.ReadTotalConstant =
            ini.ReadInteger(s, QStringLiteral("ReadTotalConstant"), kDefaultReadTotalConstant);
        t.ReadTotalMultiplier =
            ini.ReadInteger(s, QStringLiteral("ReadTotalMultiplier"), kDefaultReadTotalMultiplier);
        t.WriteTotalConstant =
            ini.ReadInteger(s, QStringLiteral("WriteTotalConstant"), kDefaultWriteTotalConstant);
        t.WriteTotalMultiplier = ini.ReadInteger(s, QStringLiteral("WriteTotalMultiplier"),
                                                 kDefaultWriteTotalMultiplier);
        SetTimeouts(t);
        // The length ends every answer whose length is known (the others still
        // end on the gap), so it is the default; only a file saying Gap keeps it.
        TFrameEnd end = TFrameEnd::feLength;
        const bool named =
            StrToFrameEnd(ini.ReadString(s, QStringLiteral("FrameEnd"), QString()), end);
        // Set before SetFrameEnd, whose SettingsChanged copies it into the snapshot.
        m_frameEndByDefault = !named;
        SetFrameEnd(named ? end : TFrameEnd::feLength);
        // Any nonzero integer turns the echo on; a missing key gives 0, which is off.
        SetLocalEcho(ini.ReadInteger(s, QStringLiteral("LocalEcho"), 0) != 0);
        TRs485Settings rs;
        rs.Enabled = ini.ReadInteger(s, QStringLiteral("RS485"), 0) != 0;
        // RTS is raised on sending unless the file says 0.
        rs.RtsOnSend = ini.ReadInteger(s, QStringLiteral("RtsOnSend"), 1) != 0;
        rs.RtsAfterSend = ini.ReadInteger(s, QStringLiteral("RtsAfterSend"), 0) != 0;
        // A negative delay means none; the kernel limits long ones itself.
        rs.DelayBeforeSendMs =
            std::max(0, ini.ReadInteger(s, QStringLiteral("DelayBeforeSendMs"), 0));
        rs.DelayAfterSendMs =
            std::max(0, ini.ReadInteger(s, QStringLiteral("DelayAfterSendMs"), 0));
        SetRs485(rs);
        EndUpdate();
    } catch (const std::exception &e) {
        // Close the update (if the failure came before its end) and report.
        try {
            EndUpdate();
        } catch (...) {
        }
        // Every std::exception, including one thrown by a setter, leaves as ESerialError with code
        // CE_LoadSettings and the original text.
        throw ESerialError(CE_LoadSettings, 0, QString::fromStdString(e.what()));
    }
}

// Every key goes into the in-memory INI and is stored by one UpdateFile, which rereads the file
// and replays these writes, so other sections stored meanwhile are kept.
void TTransmitter::SaveSettings()
{
    std::lock_guard lock(m_portLock);
    TIniFile ini(m_iniFileName);
    const QString s = m_name;
    ini.WriteString(s, QStringLiteral("Port"), Port());
    ini.WriteString(s, QStringLiteral("BaudRate"), BaudRateToStr(BaudRate()));
    // CustomBaudRate is written only with brCustom; with any other rate, a value already in the
    // file stays there.
    if (BaudRate() == TBaudRate::brCustom)
        ini.WriteInteger(s, QStringLiteral("CustomBaudRate"), CustomBaudRate());
    ini.WriteString(s, QStringLiteral("DataBits"), DataBitsToStr(DataBits()));
    ini.WriteString(s, QStringLiteral("StopBits"), StopBitsToStr(StopBits()));
    ini.WriteString(s, QStringLiteral("Parity"), ParityToStr(Parity()));
    ini.WriteString(s, QStringLiteral("FlowControl"), FlowControlToStr(FlowControl()));
    const TComTimeouts t = Timeouts();
    ini.WriteInteger(s, QStringLiteral("ReadInterval"), t.ReadInterval);
    ini.WriteInteger(s, QStringLiteral("ReadTotalConstant"), t.ReadTotalConstant);
    ini.WriteInteger(s, QStringLiteral("ReadTotalMultiplier"), t.ReadTotalMultiplier);
    ini.WriteInteger(s, QStringLiteral("WriteTotalConstant"), t.WriteTotalConstant);
    ini.WriteInteger(s, QStringLiteral("WriteTotalMultiplier"), t.WriteTotalMultiplier);
    ini.WriteString(s, QStringLiteral("FrameEnd"), FrameEndToStr(FrameEnd()));
    ini.WriteInteger(s, QStringLiteral("LocalEcho"), LocalEcho() ? 1 : 0);
    const TRs485Settings rs = Rs485();
    ini.WriteInteger(s, QStringLiteral("RS485"), rs.Enabled ? 1 : 0);
    ini.WriteInteger(s, QStringLiteral("RtsOnSend"), rs.RtsOnSend ? 1 : 0);
    ini.WriteInteger(s, QStringLiteral("RtsAfterSend"), rs.RtsAfterSend ? 1 : 0);
    ini.WriteInteger(s, QStringLiteral("DelayBeforeSendMs"), rs.DelayBeforeSendMs);
    ini.WriteInteger(s, QStringLiteral("DelayAfterSendMs"), rs.DelayAfterSendMs);
    // UpdateFile also returns true when no key changed; after a failed write the default flag and
    // the snapshot stay as they were, and the INI object's destructor tries the write again.
    if (ini.UpdateFile()) {
        m_frameEndByDefault = false; // the file names it now
        SettingsChanged();
    }
}

// The hook edits a snapshot copy outside the port lock, so exchanges can go on while the dialog is
// open; the values are applied under the lock only on OK. An exception from the hook or from
// ApplySettings gives false.
bool TTransmitter::ShowSetupDialog()
{
    if (!m_setupHook)
        return true;
    try {
        TPortSettings settings = Settings();
        if (m_setupHook(settings, EnumPorts()))
            ApplySettings(settings);
        return true;
    } catch (...) {
        return false;
    }
}

TPortSettings TTransmitter::Settings() const
{
    std::lock_guard lock(m_snapshotLock);
    return m_snapshot;
}

// The copy is built without the snapshot lock, which is taken only for the assignment, so
// Settings() never waits on the port calls made here.
void TTransmitter::SettingsChanged()
{
    TPortSettings s;
    s.Port = Port();
    s.BaudRate = BaudRate();
    s.CustomBaudRate = CustomBaudRate();
    s.DataBits = DataBits();
    s.StopBits = StopBits();
    s.Parity = Parity();
    s.FlowControl = FlowControl();
    s.FrameEnd = m_frameEnd;
    s.FrameEndByDefault = m_frameEndByDefault;
    s.LocalEcho = m_localEcho;
    s.Rs485 = Rs485();
    std::lock_guard lock(m_snapshotLock);
    m_snapshot = s;
}

void TTransmitter::ApplySettings(const TPortSettings &settings)
{
    std::lock_guard lock(m_portLock);
    // Only a change of port name while connected closes and reopens the port; the other values go
    // to the setters with the port as it stands.
    const bool reopen = Connected() && settings.Port != Port();
    if (reopen)
        Disconnect();
    BeginUpdate();
    SetPort(settings.Port);
    SetBaudRate(settings.BaudRate);
    SetCustomBaudRate(settings.CustomBaudRate > 0 ? settings.CustomBaudRate : kDefaultCustomRate);
    SetDataBits(settings.DataBits);
    SetStopBits(settings.StopBits);
    SetParity(settings.Parity);
    SetFlowControl(settings.FlowControl);
    // The default flag is cleared only when the rule actually changes: confirming feLength while
    // ComPort.ini names no rule keeps FrameEndByDefault true.
    if (settings.FrameEnd != FrameEnd())
        m_frameEndByDefault = false;
    SetFrameEnd(settings.FrameEnd);
    SetLocalEcho(settings.LocalEcho);
    SetRs485(settings.Rs485);
    EndUpdate();
    // Connect runs after EndUpdate, so the port opens with the complete new settings; if it
    // throws, the exception reaches the caller.
    if (reopen)
        Connect();
}

QString TPortOpenResult::Message() const
{
    // Reason goes on its own line after CR LF; with an empty Reason the text ends at the port
    // name.
    QString text = QStringLiteral("Ошибка активации порта :") + Port;
    if (!Reason.isEmpty())
        text += QStringLiteral("\r\n") + Reason;
    return text;
}

TPortOpenResult TTransmitter::Open()
{
    TPortOpenResult result;
    std::lock_guard lock(m_portLock);
    // The name is taken under the lock, so it is the port that Connect tries.
    result.Port = Port();
    try {
        Connect();
        result.Ok = true;
        // Rs485Warning is read only after Connect succeeded.
        result.Warning = Rs485Warning();
    } catch (const ESerialError &e) {
        result.SerialError = e.Code();
        result.SystemError = e.WinCode();
        // A serial error without its own reason falls back to its general text, so Reason is
        // filled for every ESerialError.
        result.Reason = e.Reason().isEmpty() ? e.Text() : e.Reason();
    } catch (const std::exception &e) {
        result.Reason = QString::fromStdString(e.what());
    }
    return result;
}

bool TTransmitter::Close()
{
    std::lock_guard lock(m_portLock);
    // Any exception from Disconnect gives false, with nothing reported.
    try {
        Disconnect();
        return true;
    } catch (...) {
        return false;
    }
}

bool TTransmitter::Exchange(const QByteArray &request, QByteArray &answer, int limit,
                            bool appendChecksum, TEchoFault *echo)
{
    // Even parity is set after the purge, and the queues are purged again.
    return Transfer(appendChecksum ? AppendCrc16(request) : request, answer, limit,
                    {TParityBits::prEven, false, true, true}, echo);
}

bool TTransmitter::ExchangeZelvin(const QByteArray &request, QByteArray &answer, int limit,
                                  bool appendChecksum, TEchoFault *echo)
{
    // The meter: no parity, set before the purge; no purge after the read.
    return Transfer(appendChecksum ? AppendCrc8(request) : request, answer, limit,
                    {TParityBits::prNone, true, false, false}, echo);
}

bool TTransmitter::Transfer(const QByteArray &frame, QByteArray &answer, int limit,
                            const TTransferSteps &steps, TEchoFault *echo)
{
    TEchoFault fault = TEchoFault::None;
    {
        // The port lock covers purge, parity, write and read, so no other thread's frame can come
        // between a request and its answer.
        std::lock_guard lock(m_portLock);
        answer.clear();
        if (steps.ParityBeforePurge)
            SetParity(steps.Parity);
        // For Exchange this runs purge then SetParity(prEven); for ExchangeZelvin,
        // SetParity(prNone) then purge.
        Purge();
        if (!steps.ParityBeforePurge)
            SetParity(steps.Parity);
        Write(frame);
        // Read once, so the echo check and the InAnswer test use the same setting even if
        // SetLocalEcho runs meanwhile.
        const bool localEcho = m_localEcho;
        if (localEcho && !ReadLocalEcho(*this, frame)) {
            // What follows a wrong echo is no answer to judge; it is let in
            // until the line goes quiet, so that it cannot meet the next request.
            fault = TEchoFault::Mismatch;
            Read(limit);
            Purge();
        } else {
            // The length rule applies only with ByLength (the transducer's steps) and only while
            // FrameEnd is feLength; CompleteAnswerLength is given the request frame and the bytes
            // received so far.
            if (steps.ByLength && m_frameEnd == TFrameEnd::feLength)
                answer = Read(limit, [&frame](const QByteArray &received) {
                    return CompleteAnswerLength(frame, received);
                });
            else
                answer = Read(limit);
            // Without the local-echo setting, an answer that begins with the request itself is
            // reported as InAnswer, and the answer is still returned.
            if (!localEcho && StartsWithEcho(frame, answer))
                fault = TEchoFault::InAnswer;
            if (steps.PurgeAfter)
                Purge();
        }
    }
    // echo is set after every exchange, to None when nothing went wrong.
    if (echo)
        *echo = fault;
    const bool answered = !answer.isEmpty();
    // Notify runs after the port lock is released, so a slow handler does not hold up the next
    // exchange; it gets the frame as written, checksum included.
    Notify(frame, answer, answered);
    return answered;
}

TFrameEnd TTransmitter::FrameEnd() const
{
    return m_frameEnd;
}

void TTransmitter::SetFrameEnd(TFrameEnd end)
{
    m_frameEnd = end;
    SettingsChanged();
}

void TTransmitter::SetLocalEcho(bool on)
{
    m_localEcho = on;
    SettingsChanged();
}

void TTransmitter::SetOnExchange(TExchangeHandler handler)
{
    std::lock_guard lock(m_handlerLock);
    m_onExchange = std::move(handler);
}

// The handler is copied under its own lock and called outside it, so a handler may call
// SetOnExchange without blocking on the non-recursive mutex.
void TTransmitter::Notify(const QByteArray &request, const QByteArray &answer, bool answered)
{
    TExchangeHandler handler;
    {
        std::lock_guard lock(m_handlerLock);
        handler = m_onExchange;
    }
    if (handler)
        handler(this, request, answer, answered);
}

} // namespace tals
