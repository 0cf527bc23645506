#pragma once

// What the windows and the procedures ask of the main window. The main window
// implements it; the windows' factories, the procedures and the array readout
// get it, and the tests give them a fake.

#include <QString>
#include <QtGlobal>

class QWidget;

namespace tals {

struct TComparison;

class TMainWindow
{
public:
    virtual ~TMainWindow() = default;

    // Runs the named action if it exists and is enabled (a hidden action
    // still runs); true when it ran.
    virtual bool ExecuteAction(const QString &name) = 0;
    // Up to `attempts` tries of one command with the progress window; true on
    // the first success. Clears the stop request first.
    virtual bool ExecuteWithRetries(quint8 code, const QString &text, int attempts) = 0;
    virtual void SetActionChecked(const QString &name, bool checked) = 0;

    virtual bool IsPolling() const = 0;
    // Polling off, returning once the polling step under way has ended, so
    // that no step builds a request from the model afterwards; and on again.
    virtual void PausePolling() = 0;
    virtual void ResumePolling() = 0;
    // The time in ms polling takes to come back to the same device: the poll
    // period times the devices polled.
    virtual int PollCycleMs() const = 0;

    // Every open window re-reads the model.
    virtual void RefreshAllWindows() = 0;
    // The open window of that component name re-reads the model; nothing
    // when it is not open.
    virtual void RefreshWindow(const QString &name) = 0;
    // The open window of that component name, or null.
    virtual QWidget *FindWindow(const QString &name) = 0;
    // The actions and windows follow the present mode.
    virtual void ApplyModeVisibility() = 0;
    // Shows the comparison in the comparison window, opening it when needed.
    virtual void ShowComparison(const TComparison &comparison) = 0;
};

// The comparison window as the main window fills it.
class TComparisonView
{
public:
    virtual ~TComparisonView() = default;
    virtual void SetComparison(const TComparison &comparison) = 0;
};

} // namespace tals
