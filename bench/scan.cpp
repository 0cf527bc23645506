// Time of a bus scan of the 247 system addresses with one simulated
// transducer on the line, beside the limit the read rule allows: every
// request's wire time plus its whole read time-out. The time-outs are this
// program's own short ones, printed with the figures.

#include "bench/bench_line.h"
#include "device/bus_scan.h"
#include "link/request_devices.h"
#include "protocol/frame.h"

#include <QCoreApplication>
#include <QElapsedTimer>

using namespace tals;

namespace {

constexpr int kFirst = 1;
constexpr int kLast = 247;
constexpr int kDeviceAddress = 100;
constexpr int kBitRate = 115200;
constexpr int kRequestBytes = 7; // A 2B 0E 01 00 + CRC
// The read time-outs of this benchmark (ms).
constexpr int kReadInterval = 5;
constexpr int kReadTotalConstant = 20;
constexpr int kReadTotalMultiplier = 0;

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    TBenchLine bench;
    bench.sim.SetAddress(kDeviceAddress);
    bench.sim.SetBitRate(kBitRate);
    const bool started = bench.Start([](TTransmitter &transmitter) {
        transmitter.SetBaudRate(TBaudRate::br115200);
        TComTimeouts t = transmitter.Timeouts();
        t.ReadInterval = kReadInterval;
        t.ReadTotalConstant = kReadTotalConstant;
        t.ReadTotalMultiplier = kReadTotalMultiplier;
        transmitter.SetTimeouts(t);
    });
    if (!started)
        return 1;
    TSimTransducer &sim = bench.sim;
    TRequestDevices &link = bench.line.Scheduler();

    TBusScan scan(bench.model, [&link](quint8 code) { return link.ExecuteCommand(code).Result; });
    int found = 0;
    scan.OnFound = [&found](const TFoundDevice &) { ++found; };
    scan.ProcessEvents = [] { QCoreApplication::processEvents(); };
    QElapsedTimer timer;
    timer.start();
    scan.Scan(kFirst, kLast);
    const double seconds = timer.nsecsElapsed() / 1e9;

    const int requests = kLast - kFirst + 1;
    const double wireMs = kRequestBytes * 11.0 * 1000.0 / kBitRate;
    const double readMs = kReadTotalConstant + kReadTotalMultiplier * kAnswerLimit;
    const double limit = requests * (wireMs + readMs) / 1000.0;

    std::printf("Bus scan of addresses %d to %d, one device at %d, %d bit/s, ReadInterval %d ms, "
                "ReadTotalConstant %d ms, ReadTotalMultiplier %d ms\n",
                kFirst, kLast, kDeviceAddress, kBitRate, kReadInterval, kReadTotalConstant,
                kReadTotalMultiplier);
    std::printf("scan_247_s: %.3f\n", seconds);
    std::printf("scan_247_limit_s: %.3f\n", limit);
    std::printf("scan_247_ratio: %.3f\n", seconds / limit);
    std::printf("scan_247_found: %d\n", found);
    std::printf("scan_247_requests_seen: %d\n", static_cast<int>(sim.Requests().size()));

    return found == 1 ? 0 : 1;
}
