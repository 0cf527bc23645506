#pragma once

// A timer whose state and interval persist in Timer.ini, as the main window
// drives the poll and signal timers. TCustomTimer is the program's; tests use
// plain stand-ins.

#include <functional>

namespace tals {

class TTimerControl
{
public:
    virtual ~TTimerControl() = default;

    virtual void Start() = 0; // enable and notify
    virtual void Stop() = 0;  // disable and notify
    virtual void SetPaused(bool paused) = 0;
    virtual bool IsEnabled() const = 0;
    virtual int Interval() const = 0;
    virtual void SetInterval(int milliseconds) = 0;
    virtual void LoadFromIni() = 0;
    virtual void SaveToIni() = 0;
    virtual void SetTickHandler(std::function<void()> handler) = 0;
};

} // namespace tals
