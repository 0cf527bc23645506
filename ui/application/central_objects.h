#pragma once

// The main window's interfaces over the real central objects: the transducer
// model, the line with its scheduler and poll timer, the widget dialogs and
// the parameter files.

#include "link/tals352_link.h"
#include "ui/application/main_services.h"
#include "ui/dialogs/form_select_cmd.h"

namespace tals {

class TLine;
struct TPortSettings;
class TRequestDevices;
class Ttals352;

// The model's properties by their table names; the reading holders by theirs.
class TTals352Device : public TMainDevice
{
public:
    explicit TTals352Device(Ttals352 &model) : m_model(model) {}

    Ttals352 *Model() override { return &m_model; }
    bool NewSoftware() const override;
    int LinkState() const override;
    int ErrorCode() const override;
    bool IsFullAccess() const override;
    void OpenFullAccess() override;
    void CloseFullAccess() override;
    double Value(const QString &property) const override;
    void SetValue(const QString &property, double value) override;
    QString Text(const QString &property) const override;
    void SetText(const QString &property, const QString &text) override;
    void SetDisplayRange(const QString &holder, double minimum, double maximum) override;
    void SetAddressReadHandler(std::function<void(int, bool)> handler) override;

private:
    Ttals352 &m_model;
};

// The line as the main window's link.
class TLineLink : public TDeviceLink
{
public:
    // Without a model device the link cannot read into another model.
    explicit TLineLink(TLine &line, TTals352Link *device = nullptr);

    // A request's warning is shown before its exchange's outcome is returned.
    TExchangeOutcome ExecuteCommand(quint8 code) override;
    TExchangeOutcome ExecuteCommandInto(Ttals352 &model, quint8 code) override;
    void PublishReadings(quint8 code) override;
    TPollFeed &Polls() override;
    bool AnyDeviceEnabled() const override;
    int EnabledDeviceCount() const override;
    void ResumeWorker() override;
    bool WorkerIdle() const override;
    int SilentCommandMs() const override;
    void SetJournalRadix(int radix) override;
    TTimerControl &PollTimer() override;
    // In a simulated run the link stays on the simulated transducer and its
    // pseudo-terminal never goes into ComPort.ini.
    void ChangePortSettings() override;
    TPortStatus PortStatus() const override;

    // Why the port did not open at start-up (empty when it did).
    void SetOpenFailure(const QString &reason) { m_openFailure = reason; }
    // The simulated transducer's pseudo-terminal (empty for a real port).
    void SetSimulatedPort(const QString &port) { m_simulatedPort = port; }

private:
    TLine &m_line;
    TTals352Link *m_device;
    QString m_openFailure;
    QString m_simulatedPort;
};

// What the command selection window switches, on the scheduler.
class TSchedulerPollSelection : public TPollSelection
{
public:
    explicit TSchedulerPollSelection(TRequestDevices &scheduler) : m_scheduler(scheduler) {}
    void SetPolled(int code, bool polled) override;
    void SetCurrentMeterPolled(bool polled) override;

private:
    TRequestDevices &m_scheduler;
};

// The value-entry dialogs and the progress window.
class TWidgetUserInput : public TUserInput
{
public:
    bool TryInputInteger(const QString &caption, const QString &prompt, int &value, int minimum,
                         int maximum) override;
    bool TryInputDouble(const QString &caption, const QString &prompt, int decimals, double &value,
                        double minimum, double maximum) override;
    void ShowProgress(const QString &text, int position, int maximum) override;
    void CloseProgress() override;
    bool TryInputBadZone(TBadZone &zone) override;
};

class TModelParameterFiles : public TParameterFiles
{
public:
    explicit TModelParameterFiles(Ttals352 &model) : m_model(model) {}
    bool Load() override;
    QString Save() override;

private:
    Ttals352 &m_model;
};

// The port settings dialog for the transmitter's setup hook.
bool EditPortSettings(TPortSettings &settings, const QStringList &ports);

} // namespace tals
