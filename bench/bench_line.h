#pragma once

// The line of the link benchmarks: the simulated transducer on its
// pseudo-terminal and the program's line to it, with the start folder (and
// the exchange journal) in a scratch folder.

#include "device/program_modes.h"
#include "device/tals352.h"
#include "link/line.h"
#include "link/tals352_link.h"
#include "platform/paths.h"
#include "sim/sim_transducer.h"

#include <QTemporaryDir>

#include <cstdio>
#include <functional>

namespace tals {

struct TBenchLine
{
    TBenchLine()
    {
        SetStartDir(dir.path());
        SetProgramDir(dir.path());
        model.SetErrorMax(1);
    }
    ~TBenchLine()
    {
        line.Stop();
        sim.Stop();
        SetStartDir(QString());
        SetProgramDir(QString());
    }

    // Starts the simulator (set up beforehand) and the line to it, the
    // transmitter adjusted by configure; false, said on standard error, when
    // either failed.
    bool Start(const std::function<void(TTransmitter &)> &configure = {})
    {
        QString error;
        if (!sim.Start(&error)) {
            std::fprintf(stderr, "simulator: %s\n", qPrintable(error));
            return false;
        }
        TLineOptions options;
        options.StartDir = dir.path();
        options.Devices = {&device};
        options.Port = sim.PortPath();
        options.Configure = configure;
        const TPortOpenResult opened = line.Start(options);
        if (!opened)
            std::fprintf(stderr, "%s\n", qPrintable(opened.Message()));
        return bool(opened);
    }

    QTemporaryDir dir;
    TSimTransducer sim;
    TProgramModes modes;
    Ttals352 model{modes};
    TTals352Link device{model};
    TLine line;
};

} // namespace tals
