#pragma once

// The line to the simulated transducer in a scratch start folder, for the
// tests of the line and its scheduler. The fixtures add the device (the
// model's link or a checking one) and stop the line in their TearDown.

#include "device/program_modes.h"
#include "device/tals352.h"
#include "link/line.h"
#include "link/request_devices.h"
#include "platform/paths.h"
#include "sim/sim_transducer.h"
#include "tests/common/scripted_dialogs.h"
#include "tests/common/test_support.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <gtest/gtest.h>

namespace tals::test {

class LineFixture : public ::testing::Test
{
protected:
    // The process's folders are the scratch folder too; the working
    // directory is left as it is.
    LineFixture()
    {
        SetStartDir(dir.path());
        SetProgramDir(dir.path());
    }
    ~LineFixture() override
    {
        SetStartDir(QString());
        SetProgramDir(QString());
    }
    // The scratch folder as start folder, device the line's transducer.
    TLineOptions Options(TLinkDevice &device)
    {
        TLineOptions options;
        options.StartDir = dir.path();
        options.Devices = {&device};
        return options;
    }
    // Runs the event loop until the worker finished `steps` steps.
    bool WaitForSteps(int steps)
    {
        QElapsedTimer timer;
        timer.start();
        while (link.Worker()->StepCount() < steps || !link.Worker()->Suspended()) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
            if (timer.elapsed() > 30000)
                return false;
        }
        return true;
    }

    ScratchDir dir;
    ScriptedDialogs dialogs;
    TSimTransducer sim;
    TProgramModes modes;
    Ttals352 model{modes};
    TLine line;
    TRequestDevices &link = line.Scheduler();
};

} // namespace tals::test
