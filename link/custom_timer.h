#pragma once

// A timer whose enabled state and interval persist in <folder>/INI/<IniName>
// (Timer.ini of the start directory unless another folder is set), one
// section per timer named after the timer. The
// integer Tag is free for the owner (the poll timer keeps its device cursor
// there) and may be read and written from any thread.

#include "link/timer_control.h"

#include <QString>
#include <QTimer>

#include <atomic>
#include <functional>

namespace tals {

class TCustomTimer : public QTimer, public TTimerControl
{
public:
    explicit TCustomTimer(QObject *parent = nullptr);

    QString IniName() const { return m_iniName; }
    void SetIniName(const QString &name) { m_iniName = name; }
    // The folder whose INI subfolder holds the file (the start directory
    // unless set).
    void SetIniFolder(const QString &folder) { m_iniFolder = folder; }
    // <folder>/INI/<IniName>, the INI folder found without regard to case.
    QString IniFilePath() const;

    // Creates an empty INI file if none exists, then reads "Enabled" (default
    // false) and "Interval" (default 200) of the timer's section.
    void LoadFromIni() override;
    // Writes "Enabled" and "Interval" of the current state.
    void SaveToIni() override;

    bool IsEnabled() const override { return isActive(); }
    void SetEnabled(bool enabled);
    // Enabled := not paused, without notification.
    void SetPaused(bool paused) override { SetEnabled(!paused); }
    // Enable or disable, then call OnStateChange.
    void Start() override;
    void Stop() override;
    int Interval() const override { return interval(); }
    void SetInterval(int milliseconds) override { setInterval(milliseconds); }
    // The one handler of each time-out, in place of the one set before.
    void SetTickHandler(std::function<void()> handler) override;

    std::function<void(TCustomTimer *)> OnStateChange;

    int Tag() const { return m_tag.load(); }
    void SetTag(int tag) { m_tag.store(tag); }

private:
    QString m_iniName = QStringLiteral("Timer.ini");
    QString m_iniFolder;
    std::atomic<int> m_tag{0};
    QMetaObject::Connection m_tick;
};

} // namespace tals
