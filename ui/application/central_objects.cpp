/*
 * Binds the main window's service interfaces to the real objects: the transducer model, the line
 * with its scheduler and port, the widget dialogs and the parameter-file routines. TTals352Device
 * resolves property names first in the model's property table, then among its reading holders.
 * TLineLink sends every command through the line's scheduler and shows a warning dialog before the
 * outcome reaches the caller. When the operator edits the port, it keeps a simulated run on its
 * pseudo-terminal without storing that terminal in the settings. The remaining classes forward
 * directly to the scheduler, the dialog functions and the parameter-file functions.
 */
#include "ui/application/central_objects.h"

#include "device/register_table.h"
#include "device/tals352.h"
#include "link/custom_timer.h"
#include "link/line.h"
#include "link/request_devices.h"
#include "link/transmitter.h"
#include "platform/dialogs.h"
#include "platform/ini_file.h"
#include "protocol/frame.h"
#include "storage/parameter_file.h"
#include "ui/dialogs/form_input_bad_zone.h"
#include "ui/dialogs/form_input_double.h"
#include "ui/dialogs/form_input_integer.h"
#include "ui/dialogs/form_port_setup.h"
#include "ui/dialogs/form_progress_bar.h"

namespace tals {

// ---- the transducer model ----

bool TTals352Device::NewSoftware() const
{
    return m_model.NewSoftware();
}

int TTals352Device::LinkState() const
{
    return int(m_model.LinkState().Value().ToInteger());
}

int TTals352Device::ErrorCode() const
{
    return m_model.ErrorCode();
}

bool TTals352Device::IsFullAccess() const
{
    return m_model.IsFullAccess();
}

void TTals352Device::OpenFullAccess()
{
    m_model.OpenFullAccess();
}

void TTals352Device::CloseFullAccess()
{
    m_model.CloseFullAccess();
}

double TTals352Device::Value(const QString &property) const
{
    // Property-table names win over reading-holder names. A name found in neither reads as 0, so a
    // misspelt property looks like a zero reading, not an error.
    if (const TPropertyInfo *info = FindPropertyByName(property.toLatin1().constData()))
        return m_model.PropertyAsDouble(info->Id);
    if (TIODouble *holder = m_model.FindReading(property))
        return holder->Output().ToDouble();
    return 0;
}

void TTals352Device::SetValue(const QString &property, double value)
{
    // Only table properties can be set. Reading holders and unknown names are silently ignored.
    if (const TPropertyInfo *info = FindPropertyByName(property.toLatin1().constData()))
        m_model.SetPropertyFromDouble(info->Id, value);
}

QString TTals352Device::Text(const QString &property) const
{
    // Only these two text fields are known. Any other name reads empty, and SetText ignores it.
    if (property == QLatin1String("PPMNumberText"))
        return m_model.PPMNumberText;
    if (property == QLatin1String("OrderNumber"))
        return m_model.OrderNumber;
    return {};
}

void TTals352Device::SetText(const QString &property, const QString &text)
{
    if (property == QLatin1String("PPMNumberText"))
        m_model.PPMNumberText = text;
    else if (property == QLatin1String("OrderNumber"))
        m_model.OrderNumber = text;
}

void TTals352Device::SetDisplayRange(const QString &holder, double minimum, double maximum)
{
    if (TIODouble *h = m_model.FindReading(holder))
        h->Description().SetRange(minimum, maximum);
}

void TTals352Device::SetAddressReadHandler(std::function<void(int, bool)> handler)
{
    // An empty function clears the model's hook rather than being wrapped. A wrapped empty
    // std::function would throw std::bad_function_call when the parser called it.
    if (!handler) {
        m_model.OnReadAddress = nullptr;
        return;
    }
    // The wrapper keeps its own copy of the handler, drops the model pointer the parser passes,
    // and widens the quint16 address to int.
    m_model.OnReadAddress = [handler](Ttals352 *, quint16 address, bool matches) {
        handler(address, matches);
    };
}

// ---- the link ----

TLineLink::TLineLink(TLine &line, TTals352Link *device) : m_line(line), m_device(device) {}

TTimerControl &TLineLink::PollTimer()
{
    // The scheduler's timer exists from the line's start to its stop, longer than this link.
    return *m_line.Scheduler().PollTimer();
}

TPollFeed &TLineLink::Polls()
{
    return m_line;
}

namespace {

TExchangeOutcome Warned(TExchangeOutcome outcome)
{
    // The dialog comes before the return, so the operator sees the warning even when the caller
    // ignores the outcome.
    if (!outcome.Warning.isEmpty())
        Dialogs().Message(outcome.Warning, TDialogIcon::Warning, AttentionCaption());
    return outcome;
}

} // namespace

TExchangeOutcome TLineLink::ExecuteCommand(quint8 code)
{
    return Warned(m_line.Scheduler().ExecuteCommand(code));
}

TExchangeOutcome TLineLink::ExecuteCommandInto(Ttals352 &model, quint8 code)
{
    // Without a model device no exchange is made. The default outcome is what the interface treats
    // as no answer.
    if (!m_device)
        return {};
    // The scheduler's exchange runs inside m_device->With for the given model, and its outcome is
    // what With hands back.
    return Warned(m_device->With(model, [&] { return m_line.Scheduler().ExecuteCommand(code); }));
}

void TLineLink::PublishReadings(quint8 code)
{
    m_line.Scheduler().PublishReadings(code);
}

bool TLineLink::AnyDeviceEnabled() const
{
    return m_line.Scheduler().AnyDeviceEnabled();
}

int TLineLink::EnabledDeviceCount() const
{
    int enabled = 0;
    // This counts every enabled entry of the poll list, unlike the interface default, which never
    // exceeds 1.
    for (const TListDevice &d : m_line.Scheduler().Devices())
        enabled += d.Enabled ? 1 : 0;
    return enabled;
}

bool TLineLink::WorkerIdle() const
{
    const TRequestThread *worker = m_line.Scheduler().Worker();
    // A missing worker counts as idle, so waits for an idle worker end at once when there is no
    // polling thread.
    return !worker || worker->Idle();
}

int TLineLink::SilentCommandMs() const
{
    const TTransmitter *port = m_line.Transmitter();
    if (!port)
        return 0;
    const TComTimeouts t = port->Timeouts();
    // This is the whole read time-out for the longest answer. For example, a constant of 500 ms
    // and a multiplier of 2 ms per byte give 500 + 2 × kAnswerLimit.
    return t.ReadTotalConstant + t.ReadTotalMultiplier * kAnswerLimit;
}

void TLineLink::ResumeWorker()
{
    if (TRequestThread *worker = m_line.Scheduler().Worker()) {
        // The worker is resumed only while holding its request lock, as the interface requires.
        std::lock_guard lock(worker->RequestLock());
        worker->Resume();
    }
}

void TLineLink::SetJournalRadix(int radix)
{
    m_line.Journal().SetRadix(radix);
}

void TLineLink::ChangePortSettings()
{
    TTransmitter *port = m_line.Transmitter();
    if (!port)
        return;
    const bool simulated = !m_simulatedPort.isEmpty();
    port->Close();
    port->LoadSettings();
    // The port the settings hold: without a key, the default one.
    const QString storedPort =
        TIniFile(port->IniFileName())
            .ReadString(port->Name(), QStringLiteral("Port"), TPortSettings{}.Port);
    // In a simulated run the port holds the pseudo-terminal. Swapping in the stored port lets the
    // dialog show and edit that port instead.
    if (simulated)
        port->SetPort(storedPort);
    port->ShowSetupDialog();
    // If the operator left the pseudo-terminal selected, the stored port is put back, so
    // SaveSettings never writes the pseudo-terminal.
    if (simulated && port->Port() == m_simulatedPort)
        port->SetPort(storedPort);
    port->SaveSettings();
    // After saving, a simulated run returns to its pseudo-terminal whatever the operator chose.
    if (simulated)
        port->SetPort(m_simulatedPort);
    m_line.PortWatch().Reset();
    const TPortOpenResult opened = port->Open();
    // The failure reason is kept for PortStatus, and a successful open clears it.
    m_openFailure = opened ? QString() : opened.Reason;
    if (!opened)
        Dialogs().Message(opened.Message(), TDialogIcon::Error, AttentionCaption());
    else if (!opened.Warning.isEmpty())
        Dialogs().Message(opened.Warning, TDialogIcon::Warning, AttentionCaption());
}

TPortStatus TLineLink::PortStatus() const
{
    TPortStatus status;
    status.Simulated = !m_simulatedPort.isEmpty();
    if (const TTransmitter *port = m_line.Transmitter()) {
        status.Port = port->Port();
        status.Open = port->Connected();
    }
    // Lost counts only while the port is closed. For example, a closed port the watch reports lost
    // shows the watch's reason, while a closed port that never opened shows the stored open
    // failure.
    status.Lost = !status.Open && m_line.PortWatch().Lost();
    if (status.Lost)
        status.Reason = m_line.PortWatch().Reason();
    else if (!status.Open)
        status.Reason = m_openFailure;
    return status;
}

bool EditPortSettings(TPortSettings &settings, const QStringList &ports)
{
    TPortSetupValues values;
    values.Port = settings.Port;
    // The settings travel to the dialog as text and are parsed back only when the operator
    // confirms.
    values.BaudRate = BaudRateToStr(settings.BaudRate);
    values.DataBits = DataBitsToStr(settings.DataBits);
    values.StopBits = StopBitsToStr(settings.StopBits);
    values.Parity = ParityToStr(settings.Parity);
    values.FlowControl = FlowControlToStr(settings.FlowControl);
    values.FrameEnd = FrameEndToStr(settings.FrameEnd);
    values.FrameEndByDefault = settings.FrameEndByDefault;
    values.LocalEcho = settings.LocalEcho;
    values.Rs485 = settings.Rs485;
    if (!ShowPortSetupDialog(values, ports))
        return false;
    settings.Port = values.Port;
    // A text the port does not know keeps the setting it had.
    StrToBaudRate(values.BaudRate, settings.BaudRate);
    StrToDataBits(values.DataBits, settings.DataBits);
    StrToStopBits(values.StopBits, settings.StopBits);
    StrToParity(values.Parity, settings.Parity);
    StrToFlowControl(values.FlowControl, settings.FlowControl);
    StrToFrameEnd(values.FrameEnd, settings.FrameEnd);
    settings.LocalEcho = values.LocalEcho;
    settings.Rs485 = values.Rs485;
    return true;
}

void TSchedulerPollSelection::SetPolled(int code, bool polled)
{
    // Codes outside 0..255 are ignored rather than cast. A code of 256 would otherwise become 0 in
    // quint8.
    if (code >= 0 && code <= 255)
        m_scheduler.SetPolled(quint8(code), polled);
}

void TSchedulerPollSelection::SetCurrentMeterPolled(bool polled)
{
    m_scheduler.SetDeviceEnabled(1, polled);
}

// ---- dialogs, files, archive ----

bool TWidgetUserInput::TryInputInteger(const QString &caption, const QString &prompt, int &value,
                                       int minimum, int maximum)
{
    // The namespace qualification is needed: an unqualified call would resolve to this member
    // function and recurse.
    return tals::TryInputInteger(caption, prompt, value, minimum, maximum);
}

bool TWidgetUserInput::TryInputDouble(const QString &caption, const QString &prompt, int decimals,
                                      double &value, double minimum, double maximum)
{
    return tals::TryInputDouble(caption, prompt, decimals, value, minimum, maximum);
}

void TWidgetUserInput::ShowProgress(const QString &text, int position, int maximum)
{
    tals::ShowProgress(text, position, maximum);
}

void TWidgetUserInput::CloseProgress()
{
    tals::CloseProgress();
}

bool TWidgetUserInput::TryInputBadZone(TBadZone &zone)
{
    return InputBadZone(zone);
}

bool TModelParameterFiles::Load()
{
    return LoadParameterFile(m_model, Dialogs());
}

QString TModelParameterFiles::Save()
{
    QString path;
    // A cancel and a failed save both give an empty path, so the caller cannot tell them apart.
    // The path is used only after Saved.
    if (SaveParameterFile(m_model, Dialogs(), Now(), &path) != TSaveResult::Saved)
        return QString();
    return path;
}

} // namespace tals
