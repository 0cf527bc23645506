#pragma once

#include <atomic>

namespace tals {

// The program-wide operating modes. One object for the whole run, owned by the
// application and handed to whoever needs it (the device model reads
// HighFrequencyMode for its synthesizer limits; long operations poll StopRequested).
struct TProgramModes
{
    bool FullAccessMode = false;
    bool HighFrequencyMode = false;
    bool ZelvinMode = false;
    std::atomic<bool> StopRequested{false};
    // Grows by one with each stop the operator asks for: a run of readouts
    // sees a stop even after one of its parts has cleared StopRequested.
    std::atomic<int> StopCount{0};
};

} // namespace tals
