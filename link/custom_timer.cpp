/*
 * Keeps a QTimer's running state and interval in an INI section named after the timer's object
 * name, and sends its time-outs to one replaceable handler. LoadFromIni and SaveToIni both go
 * through IniFilePath, so the folder and file name must be set before either is called. Start and
 * Stop differ from SetEnabled only in calling OnStateChange afterwards.
 */
#include "link/custom_timer.h"

#include "platform/ini_file.h"
#include "platform/paths.h"

namespace tals {

namespace {
constexpr int kDefaultInterval = 200;
}

TCustomTimer::TCustomTimer(QObject *parent) : QTimer(parent)
{
    // The object name is also the INI section, so timers that keep this name share one section.
    setObjectName(QStringLiteral("CustomTimer"));
    setInterval(kDefaultInterval);
}

QString TCustomTimer::IniFilePath() const
{
    return m_iniFolder.isEmpty() ? StartIniPath(m_iniName)
                                 : tals::IniFilePath(m_iniFolder, m_iniName);
}

void TCustomTimer::SetEnabled(bool enabled)
{
    if (enabled)
        start();
    else
        stop();
}

void TCustomTimer::LoadFromIni()
{
    const QString path = IniFilePath();
    EnsureFile(path);
    const TIniFile ini(path);
    const QString section = objectName();
    const int interval = ini.ReadInteger(section, QStringLiteral("Interval"), kDefaultInterval);
    setInterval(interval >= 0 ? interval : kDefaultInterval); // a negative one cannot run
    SetEnabled(ini.ReadBool(section, QStringLiteral("Enabled"), false));
}

void TCustomTimer::SaveToIni()
{
    TIniFile ini(IniFilePath());
    const QString section = objectName();
    ini.WriteBool(section, QStringLiteral("Enabled"), IsEnabled());
    ini.WriteInteger(section, QStringLiteral("Interval"), interval());
    ini.UpdateFile();
}

void TCustomTimer::SetTickHandler(std::function<void()> handler)
{
    // Disconnecting first leaves at most one handler; an empty handler leaves the timer with none.
    disconnect(m_tick);
    if (handler)
        m_tick = connect(this, &QTimer::timeout, this, std::move(handler));
}

void TCustomTimer::Start()
{
    SetEnabled(true);
    if (OnStateChange)
        OnStateChange(this);
}

void TCustomTimer::Stop()
{
    SetEnabled(false);
    if (OnStateChange)
        OnStateChange(this);
}

} // namespace tals
