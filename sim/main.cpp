// tals35xi-sim: a simulated ТАЛС352И transducer (and the current meter of its
// current output) on a pseudo-terminal, or behind a simulated network gateway
// on 127.0.0.1. Prints the port name, then serves until SIGINT or SIGTERM,
// taking control commands (sim/sim_control.h) from its standard input.

#include "sim/line_layout.h"
#include "sim/sim_control.h"
#include "sim/sim_transducer.h"

#include <QString>

#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <pthread.h>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

// The help text: the options and the commands read from standard input. The
// manual page is made from it, so it is the one description of both.
void Usage()
{
    // Prints to standard output in two cases: --help, which exits with 0, and an unknown option,
    // which exits with 2 right after it.
    std::fputs(
        "Использование: tals35xi-sim [параметры]\n"
        "Имитатор уровнемера ТАЛС35xИ (и измерителя тока его токового выхода) на\n"
        "псевдотерминале или за имитируемым сетевым шлюзом на 127.0.0.1. Печатает имя\n"
        "порта и обслуживает его до SIGINT или SIGTERM.\n"
        "\n"
        "Параметры:\n"
        "  -a, --address N          системный адрес прибора (1-247, по умолчанию 1)\n"
        "  -b, --baud N             отвечать с задержкой этой скорости обмена, бит/с\n"
        "                           (0: без задержки)\n"
        "  -p, --plant N            заводской номер (по умолчанию 1234)\n"
        "  -n, --devices N          приборов на линии (1-247, по умолчанию 1); прибор i\n"
        "                           отвечает по адресу + i с заводским номером + i\n"
        "  -d, --device A:P         прибор с адресом A и заводским номером P (можно\n"
        "                           повторять; один адрес дважды даёт коллизию ответов);\n"
        "                           один заменяет первый прибор, после --devices N\n"
        "                           следует за N приборами\n"
        "  -l, --link ПУТЬ          также символическая ссылка ПУТЬ на порт (создаётся\n"
        "                           заново при перезапуске, как имя вновь вставленного\n"
        "                           адаптера)\n"
        "      --echo-request       возвращать каждый запрос перед ответом, как\n"
        "                           двухпроводный адаптер RS-485 с включённым приёмником\n"
        "  -t, --tcp ПОРТ           RTU поверх TCP на 127.0.0.1:ПОРТ вместо\n"
        "                           псевдотерминала (0: свободный порт); печатает tcp://...\n"
        "      --burst N            выдавать ответы пачками по N байт, как адаптер USB\n"
        "                           (0: целиком, по умолчанию)\n"
        "      --burst-gap МС       пауза между пачками, мс (по умолчанию 16)\n"
        "  -c, --confirm N          подтверждать запрос массива на N-м чтении\n"
        "                           (по умолчанию 2)\n"
        "      --fixed ММ           держать истинное расстояние ММ вместо движения уровня\n"
        "      --error-slope S      скрытый наклон преобразования (по умолчанию 1.004;\n"
        "                           1 - идеальный)\n"
        "      --error-offset ММ    скрытое смещение преобразования (по умолчанию -12;\n"
        "                           0 - идеальное)\n"
        "      --phase-slope K      истинный наклон фазовой характеристики\n"
        "                           (по умолчанию -0.00012; типичный -0.00015)\n"
        "      --phase-offset РАД   истинное смещение фазовой характеристики, рад\n"
        "                           (по умолчанию -0.3; типичное -2.75)\n"
        "      --echo ММ:ДБ         неподвижное препятствие на ММ, ДБ относительно\n"
        "                           поверхности (можно повторять); при ДБ > 0 прибор\n"
        "                           захватывает его, если плохая зона его не закрывает\n"
        "      --noise ММ           СКО измеренного расстояния, мм (по умолчанию 0)\n"
        "      --no-meter           без измерителя тока на линии\n"
        "  -h, --help               показать эту справку и выйти\n"
        "      --version            показать версию и выйти\n"
        "\n"
        "Команды на стандартном входе, по одной в строке; ответ \"ok\" или \"ошибка: \"\n"
        "с причиной (неверная команда ничего не меняет). АДРЕС в конце ограничивает\n"
        "команду приборами с этим адресом.\n"
        "  target ММ [АДРЕС]        держать истинное расстояние ММ (как --fixed)\n"
        "  move [АДРЕС]             снова движущийся уровень\n"
        "  error-slope S, error-offset ММ\n"
        "                           скрытая погрешность преобразования\n"
        "  phase-slope K, phase-offset РАД\n"
        "                           истинная фазовая характеристика\n"
        "  echo ММ:ДБ, echo off     добавить неподвижное препятствие, убрать все\n"
        "  noise ММ                 СКО измеренного расстояния\n"
        "  fault ВИД [ЗНАЧЕНИЕ [РАЗ]] [@АДРЕС]\n"
        "                           неисправность: silence, truncate, bad-crc,\n"
        "                           exception, status, gaps, overlong, error-answer\n"
        "  status СЛОВО             слово состояния каждого блока показаний\n"
        "\n"
        "Код завершения: 0 после SIGINT или SIGTERM, 1 порт не открыт, 2 ошибка\n"
        "в командной строке.\n",
        stdout);
}

// Accepts only a string that is a base-10 integer to its end. end must reach the terminator and
// must have moved past text, so "12x" and an empty string fail. value is written even when the
// range check fails: "300" with range 1 to 247 leaves 300 in it and returns false.
bool ParseInt(const char *text, long min, long max, long &value)
{
    char *end = nullptr;
    value = std::strtol(text, &end, 10);
    return end && *end == '\0' && end != text && value >= min && value <= max;
}

} // namespace

// Every option is parsed first, and any bad one exits with 2. Then the line is configured, the
// port started and its name printed, and the thread blocks in sigwait until SIGINT or SIGTERM.
int main(int argc, char **argv)
{
    // These defaults match the help text: address 1, no byte delay, plant number 1234,
    // confirmation on the second read, one device on the line.
    long address = 1, baud = 0, plant = 1234, confirm = 2, devices = 1;
    // tcpPort -1 selects the pseudo-terminal. 0 is a valid port request meaning any free port, so
    // the "not given" mark has to lie below zero.
    long tcpPort = -1, burst = 0, burstGap = 16;
    // A negative value keeps the level moving. Only a distance of 0 or more is applied to the
    // devices below.
    double fixed = -1;
    bool meter = true;
    bool echo = false;
    std::string link;
    std::vector<tals::TSimDeviceSpec> named;
    std::vector<tals::TSimEcho> echoes;
    // Starts from the visibly-off hidden errors. Each error option below overwrites one field of
    // this set and keeps the others.
    tals::TSimHiddenErrors errors = tals::kVisibleErrors;
    double noise = 0;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        // Takes the option's argument by advancing i, so the loop does not read it again as an
        // option. A missing argument exits with 2 and names the option that lacked it.
        auto next = [&](const char *what) -> const char * {
            if (i + 1 >= argc) {
                std::fprintf(stderr, "%s: нужно %s\n", arg.c_str(), what);
                std::exit(2);
            }
            return argv[++i];
        };
        // Reads the next argument as an integer in [min, max]. For example, --address 300 fails
        // the 1 to 247 range and exits with 2.
        auto number = [&](long min, long max, long &value) {
            if (!ParseInt(next("число"), min, max, value)) {
                std::fprintf(stderr, "%s: нужно целое число от %ld до %ld\n", arg.c_str(), min,
                             max);
                std::exit(2);
            }
        };
        if (arg == "-a" || arg == "--address")
            number(1, 247, address);
        else if (arg == "-b" || arg == "--baud")
            number(0, 4000000, baud);
        else if (arg == "-p" || arg == "--plant")
            number(0, 65535, plant);
        else if (arg == "-n" || arg == "--devices")
            number(1, 247, devices);
        else if (arg == "-d" || arg == "--device") {
            // Each --device is collected in command-line order. The whole list is handed to
            // LayOutSimLine together with the --devices count after parsing.
            const auto spec = tals::ParseSimDeviceSpec(QString::fromLocal8Bit(next("АДРЕС:НОМЕР")));
            if (!spec) {
                std::fprintf(stderr, "%s: нужно АДРЕС:НОМЕР, адрес 1-247, номер 0-65535\n",
                             arg.c_str());
                std::exit(2);
            }
            named.push_back(*spec);
        } else if (arg == "-c" || arg == "--confirm")
            number(1, 1000, confirm);
        else if (arg == "-t" || arg == "--tcp")
            number(0, 65535, tcpPort);
        else if (arg == "--burst")
            number(0, 256, burst);
        else if (arg == "--burst-gap")
            number(0, 1000, burstGap);
        else if (arg == "-l" || arg == "--link")
            link = next("путь");
        else if (arg == "--error-slope" || arg == "--error-offset" || arg == "--phase-slope" ||
                 arg == "--phase-offset" || arg == "--noise") {
            // One parser serves all five floating-point options. The conditional expression after
            // the check picks the variable that receives the value.
            const char *text = next("число");
            char *end = nullptr;
            const double v = std::strtod(text, &end);
            // Rejects trailing text, a string with no digits, infinities and NaN. A slope must be
            // positive and noise non-negative, while the offsets and the phase values may have
            // either sign.
            if (!end || *end != '\0' || end == text || !std::isfinite(v) ||
                (arg == "--error-slope" && v <= 0) || (arg == "--noise" && v < 0)) {
                std::fprintf(stderr, "%s: нужно число\n", arg.c_str());
                std::exit(2);
            }
            (arg == "--error-slope"    ? errors.Slope
             : arg == "--error-offset" ? errors.Offset
             : arg == "--phase-slope"  ? errors.PhaseSlope
             : arg == "--phase-offset" ? errors.PhaseOffset
                                       : noise) = v;
        } else if (arg == "--echo") {
            // This local echo hides the --echo-request flag of the same name only inside this
            // block.
            const auto echo = tals::ParseSimEcho(QString::fromLocal8Bit(next("ММ:ДБ")));
            if (!echo) {
                std::fprintf(stderr, "--echo: нужно ММ:ДБ, например 4000:-20\n");
                std::exit(2);
            }
            echoes.push_back(*echo);
        } else if (arg == "--fixed")
            fixed = std::atof(next("расстояние"));
        else if (arg == "--no-meter")
            meter = false;
        else if (arg == "--echo-request")
            echo = true;
        else if (arg == "-h" || arg == "--help") {
            // Help goes out before any device is built, so nothing is started or cleaned up.
            Usage();
            return 0;
        } else if (arg == "--version") {
            std::printf("tals35xi-sim %s\n", TALS_VERSION);
            return 0;
        } else {
            // An unknown option prints the message and the help text, then exits with 2 like the
            // other command-line errors.
            std::fprintf(stderr, "неизвестный параметр %s\n", arg.c_str());
            Usage();
            return 2;
        }
    }

    // Checked after the loop, so the rejection does not depend on the order in which the two
    // options were given.
    if (!link.empty() && tcpPort >= 0) {
        std::fprintf(stderr, "--link называет псевдотерминал и несовместим с --tcp\n");
        return 2;
    }

    // The stopSignals are taken by sigwait below; block them before the server
    // thread starts so that it inherits the mask.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    // Only this thread's mask changes here. Every thread created later inherits it, including the
    // command reader below, so sigwait is the only receiver of the two signals.
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

    // These settings go to the first device before the line is laid out. SetDeviceCount numbers
    // its added devices from this address and this plant number.
    tals::TSimTransducer sim;
    sim.SetAddress(static_cast<quint8>(address));
    // 0 gives no byte delay. Any other rate becomes a per-byte delay of 11 bit times.
    sim.SetBitRate(static_cast<int>(baud));
    sim.SetPlantNumber(static_cast<quint16>(plant));
    sim.SetConfirmAfterReads(static_cast<int>(confirm));
    // The meter goes only to the first device. Devices added by SetDeviceCount and AddDevice
    // always start without one.
    sim.SetMeterPresent(meter);
    tals::LayOutSimLine(sim, static_cast<int>(devices), named);
    sim.SetBursts(static_cast<int>(burst), static_cast<int>(burstGap));
    sim.SetEchoRequest(echo);
    if (!link.empty())
        sim.SetLinkPath(QString::fromLocal8Bit(link.c_str()));
    // Errors, noise, echoes and a fixed distance are applied to every device on the line, those
    // laid out above included. Device(0) is the first device itself.
    for (int i = 0; i < sim.DeviceCount(); ++i) {
        tals::TSimTransducer &device = sim.Device(i);
        device.SetErrors(errors);
        device.SetNoise(noise);
        for (const tals::TSimEcho &e : echoes)
            device.AddEcho(e);
        if (fixed >= 0)
            device.SetDistance(fixed);
    }
    QString error;
    const bool started =
        tcpPort >= 0 ? sim.StartTcp(static_cast<quint16>(tcpPort), &error) : sim.Start(&error);
    // A port that fails to open exits with 1 and the reason from Start or StartTcp.
    if (!started) {
        std::fprintf(stderr, "tals35xi-sim: %s\n", qPrintable(error));
        return 1;
    }
    // The port name is the first line on standard output and is flushed at once, so a parent
    // reading one line gets it. Command replies follow after it.
    const QByteArray path = sim.PortPath().toLocal8Bit();
    std::printf("%s\n", path.constData());
    std::fflush(stdout);

    // Control commands, one per line; the answers go after the port name.
    std::thread([&sim] {
        std::string line;
        // Reads until end of input. Closing standard input ends only this thread, and the
        // simulator keeps serving.
        while (std::getline(std::cin, line)) {
            // Every line gets exactly one reply line, an error included, so replies pair with
            // commands in order.
            const QString reply = tals::ExecuteSimCommand(sim, QString::fromLocal8Bit(line));
            std::printf("%s\n", reply.toLocal8Bit().constData());
            std::fflush(stdout);
        }
    }).detach();

    // Blocks until one of the two blocked signals arrives. received records which one, but the
    // exit code is 0 either way.
    int received = 0;
    sigwait(&stopSignals, &received);
    sim.Stop(); // removes the link as well
    // The command reader may still wait on standard input: leave without
    // destroying what it uses.
    std::fflush(stdout);
    // std::_Exit does not flush stdio buffers, hence the flush before it. It also skips
    // destructors, so the simulator's destructor, which would call Stop again, never runs.
    std::_Exit(0);
}
