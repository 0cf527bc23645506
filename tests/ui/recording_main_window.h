#pragma once

// The main window as the windows and the procedures see it, for tests without
// one: the actions run by name, the commands, the refreshes and the check
// marks are noted; polling is a flag that "actOprosStart" and "actOprosStop"
// switch. A test hooks in where it needs more.

#include "ui/application/main_window.h"

#include <QHash>
#include <QStringList>

#include <functional>
#include <vector>

namespace tals::test {

class RecordingMainWindow : public TMainWindow
{
public:
    bool ExecuteAction(const QString &name) override
    {
        actions << name;
        if (name == QLatin1String("actOprosStop"))
            polling = false;
        else if (name == QLatin1String("actOprosStart"))
            polling = true;
        if (onAction)
            onAction(name);
        return true;
    }
    bool ExecuteWithRetries(quint8 code, const QString &, int) override
    {
        commands.push_back(code);
        return commandsSucceed;
    }
    void SetActionChecked(const QString &name, bool checked) override { checks[name] = checked; }
    bool IsPolling() const override { return polling; }
    void PausePolling() override { ExecuteAction(QStringLiteral("actOprosStop")); }
    void ResumePolling() override { ExecuteAction(QStringLiteral("actOprosStart")); }
    int PollCycleMs() const override { return pollCycleMs; }
    void RefreshAllWindows() override
    {
        ++refreshes;
        if (onRefreshAll)
            onRefreshAll();
    }
    void RefreshWindow(const QString &name) override
    {
        refreshedWindows << name;
        if (onRefreshWindow)
            onRefreshWindow(name);
    }
    QWidget *FindWindow(const QString &) override { return nullptr; }
    void ApplyModeVisibility() override { ++visibilityUpdates; }
    void ShowComparison(const TComparison &) override { ++comparisons; }

    QStringList actions;
    std::vector<int> commands;
    bool commandsSucceed = true;
    QHash<QString, bool> checks;
    bool polling = false;
    int pollCycleMs = 0;
    int refreshes = 0;
    QStringList refreshedWindows;
    int visibilityUpdates = 0;
    int comparisons = 0;
    std::function<void(const QString &)> onAction;
    std::function<void()> onRefreshAll;
    std::function<void(const QString &)> onRefreshWindow;
};

} // namespace tals::test
