// A whole signal readout (control command, one confirmation, 103 blocks, reset:
// 106 exchanges) by the program's array readout against the simulated
// transducer at an emulated 9600 and 115200 bit/s, beside the wire-time limit
// under the read rule (the bytes of every request and answer on the wire plus
// the silent gap after each answer that ends a read). Then at 115200 bit/s
// with answers that end on their length (FrameEnd=Length), the signal and the
// spectrum (35 exchanges), beside the wire time of their bytes alone; and the
// periodic readout (the signal, the spectrum and the readings read with it):
// the readout alone, and the pause of polling for one tick of the main
// window's signal timer, its progress in the status bar included, beside the
// wire time of all three.

#include "ui/echo/array_readout.h"
#include "device/spectrum_recording.h"
#include "device/tals352.h"
#include "link/line.h"
#include "platform/paths.h"
#include "sim/sim_transducer.h"
#include "ui/application/application.h"
#include "ui/echo/array_windows.h"
#include "ui/main/form_main.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

using namespace tals;

namespace {

// Bytes on the wire, request + answer, CRC included.
constexpr int kControlWrite = 11 + 8;      // write one holding register (function 16)
constexpr int kConfirmRead = 8 + 9;        // read input registers 10000-10001
constexpr int kBlockRead = 8 + 45;         // read 20 input registers
constexpr int kSpectrumBlockRead = 8 + 69; // read 32 input registers
constexpr int kReadingsRead = 8 + 35;      // read 15 input registers
constexpr int kBlocks = TArrayReader::kSignalBlocks;
constexpr int kExchanges = 2 + 1 + kBlocks;
constexpr int kSpectrumExchanges = 2 + 1 + TArrayReader::kSpectrumBlocks;

// Seconds of one readout of the array named by the control command.
double TimedReadout(TDeviceArrayReadout &readout, Ttals352 &model, int array, int &status)
{
    model.SetControlCommand(quint16(array));
    QElapsedTimer timer;
    timer.start();
    status = readout.ReadDeviceArray().Status;
    return timer.nsecsElapsed() / 1e9;
}

} // namespace

int main(int argc, char **argv)
{
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication qapp(argc, argv);
    QTemporaryDir dir;

    int result = 0;
    {
        TApplication app({QStringLiteral("tals35xi"), QStringLiteral("--start-dir"), dir.path(),
                          QStringLiteral("--program-dir"), dir.path(), QStringLiteral("--simulate"),
                          QStringLiteral("/full")});
        app.Start();
        RegisterArrayWindows(app); // installs the readout
        TSimTransducer *sim = app.Simulator();
        auto *readout = dynamic_cast<TDeviceArrayReadout *>(app.ArrayReadout());
        TTransmitter *transmitter = app.Line() ? app.Line()->Transmitter() : nullptr;
        if (!sim || !readout || !transmitter) {
            std::fprintf(stderr, "the simulated transducer did not start\n");
            return 1;
        }
        sim->SetDistance(5000);
        sim->SetConfirmAfterReads(1);
        const int readInterval = transmitter->Timeouts().ReadInterval;

        for (int rate : {9600, 115200}) {
            sim->SetBitRate(rate);
            transmitter->SetBaudRate(rate == 9600 ? TBaudRate::br9600 : TBaudRate::br115200);
            sim->ClearRequests();
            app.Model()->SetControlCommand(1);
            QElapsedTimer timer;
            timer.start();
            const TArrayReadResult r = readout->ReadDeviceArray();
            const double seconds = timer.nsecsElapsed() / 1e9;
            const double wireBytes = 2.0 * kControlWrite + kConfirmRead + kBlocks * kBlockRead;
            const double limit = wireBytes * 11.0 / rate + kExchanges * readInterval / 1000.0;
            std::printf("signal_readout_%d_s: %.3f\n", rate, seconds);
            std::printf("signal_readout_%d_limit_s: %.3f\n", rate, limit);
            if (r.Status != 0 || sim->RequestCount() != kExchanges) {
                std::fprintf(stderr, "readout at %d bit/s: status %d, %d exchanges\n", rate,
                             r.Status, sim->RequestCount());
                result = 1;
            }
        }
        // Answers that end on their length: no gap after each one.
        transmitter->SetFrameEnd(TFrameEnd::feLength);
        transmitter->SetBaudRate(TBaudRate::br115200);
        sim->SetBitRate(115200);
        int status = 0;
        sim->ClearRequests();
        const double signal = TimedReadout(*readout, *app.Model(), 1, status);
        const double signalWire =
            (2.0 * kControlWrite + kConfirmRead + kBlocks * kBlockRead) * 11.0 / 115200;
        std::printf("signal_readout_115200_length_s: %.3f\n", signal);
        std::printf("signal_readout_115200_length_limit_s: %.3f\n", signalWire);
        if (status != 0 || sim->RequestCount() != kExchanges) {
            std::fprintf(stderr, "length readout: status %d, %d exchanges\n", status,
                         sim->RequestCount());
            result = 1;
        }
        sim->ClearRequests();
        const double spectrum = TimedReadout(*readout, *app.Model(), 2, status);
        const double spectrumWire = (2.0 * kControlWrite + kConfirmRead +
                                     TArrayReader::kSpectrumBlocks * kSpectrumBlockRead) *
                                    11.0 / 115200;
        std::printf("spectrum_readout_115200_length_s: %.3f\n", spectrum);
        std::printf("spectrum_readout_115200_length_limit_s: %.3f\n", spectrumWire);
        if (status != 0 || sim->RequestCount() != kSpectrumExchanges) {
            std::fprintf(stderr, "spectrum readout: status %d, %d exchanges\n", status,
                         sim->RequestCount());
            result = 1;
        }
        // One tick of the periodic readout: polling rests for all of it.
        app.SpectrumRecording().Start();
        readout->ReadSignal(false); // the first also reads the marks once
        sim->ClearRequests();
        QElapsedTimer tick;
        tick.start();
        readout->ReadSignal(false);
        const double arrays = tick.nsecsElapsed() / 1e9;
        const double pauseWire = signalWire + spectrumWire + kReadingsRead * 11.0 / 115200;
        std::printf("periodic_readout_arrays_115200_s: %.3f\n", arrays);
        if (sim->RequestCount() != kExchanges + kSpectrumExchanges + 1 ||
            app.SpectrumRecording().Count() != 2) {
            std::fprintf(stderr, "periodic readout: %d exchanges, %d curves\n", sim->RequestCount(),
                         app.SpectrumRecording().Count());
            result = 1;
        }
        app.SpectrumRecording().Stop();
        // The same tick as the program runs it: the main window pauses polling
        // and its signal timer for the readout and shows its progress.
        {
            TFormMain window(app);
            window.SignalTimer().SetInterval(3600000); // only the ticks given here
            window.ExecuteAction(QStringLiteral("actOprosStart"));
            window.ExecuteAction(QStringLiteral("actOprosSignalStart"));
            auto *timer = window.findChild<QTimer *>(QStringLiteral("ctAvtoReadSignal"));
            double pause = 1e9;
            for (int round = 0; round < 3 && timer; ++round) {
                QApplication::processEvents();
                sim->ClearRequests();
                QElapsedTimer paused;
                paused.start();
                QMetaObject::invokeMethod(timer, "timeout");
                pause = std::min(pause, paused.nsecsElapsed() / 1e9);
            }
            std::printf("periodic_readout_pause_115200_s: %.3f\n", pause);
            std::printf("periodic_readout_wire_115200_s: %.3f\n", pauseWire);
            if (!timer || !window.SignalTimer().IsEnabled() || !window.IsPolling() ||
                sim->RequestCount() < kExchanges + kSpectrumExchanges + 1) {
                std::fprintf(stderr, "periodic readout in the main window: %d exchanges\n",
                             sim->RequestCount());
                result = 1;
            }
            window.ExecuteAction(QStringLiteral("actOprosSignalStop"));
            window.ExecuteAction(QStringLiteral("actOprosStop"));
        }
        // The simulator paces only its answers (the request leaves at once over the
        // pseudo-terminal), so a readout may come in under a limit that counts both
        // directions, as a real line does.
        std::printf("signal_readout_exchanges: %d\n", kExchanges);
        std::printf("read_interval_ms: %d\n", readInterval);
    }
    SetStartDir(QString());
    SetProgramDir(QString());
    return result;
}
