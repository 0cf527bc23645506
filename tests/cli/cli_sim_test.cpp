// tals35xi-cli against the simulated transducer on a pseudo-terminal: every
// command, its output forms and its exit statuses.

#include "platform/ini_file.h"
#include "platform/text_file.h"
#include "sim/sim_transducer.h"
#include "tests/cli/cli_fixture.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QProcessEnvironment>

#include <gtest/gtest.h>

#include <sys/inotify.h>
#include <unistd.h>

using namespace tals;
using namespace tals::test;

namespace {

class CliSimTest : public CliFixture
{
protected:
    // Uses EXPECT_TRUE rather than ASSERT_TRUE because gtest's fatal assertions cannot be used in
    // a constructor. If the simulator fails to start, the failure is recorded and the test still
    // runs. Level motion is switched off so the values a test sets, such as a distance of 4000,
    // come back unchanged.
    CliSimTest()
    {
        EXPECT_TRUE(sim.Start());
        sim.SetLevelMotion(false);
    }
    // Stopping the simulator in the destructor releases its port, so each test starts on a new
    // simulator.
    ~CliSimTest() override { sim.Stop(); }

    // The two arguments that name the simulator's port. RunOnSim puts them before the command so
    // they are read as global options.
    QStringList Port() const { return {QStringLiteral("--port"), sim.PortPath()}; }
    TCliResult RunOnSim(const QStringList &arguments) { return Run(Port() + arguments); }

    // The simulator every CliSimTest case talks to. It is started in the constructor, and tests
    // set its registers, faults and device count before running the tool.
    TSimTransducer sim;
};

// Qt returns a null document for text that is not valid JSON, and object() of that is empty. A
// garbled output therefore makes the value checks fail instead of crashing the test.
QJsonObject JsonObject(const QString &text)
{
    return QJsonDocument::fromJson(text.toUtf8()).object();
}

} // namespace

// Every case must end with status 2, put its message on stderr and leave stdout empty. Checking
// RequestCount after the loop proves that none of them sent a single frame to the transducer.
TEST_F(CliSimTest, BadUsageEndsWithStatusTwoBeforeAnythingIsSent)
{
    // This path is never created, so write-all meets a missing input file.
    const QString missing = dir.file(QStringLiteral("none.ini"));
    struct
    {
        QStringList arguments;
        const char *message;
    } const cases[] = {
        {{}, "Не указана команда"},
        {{QStringLiteral("frobnicate")}, "Неизвестная команда"},
        {{QStringLiteral("get")}, "Укажите имена"},
        {{QStringLiteral("get"), QStringLiteral("NoSuchRegister")}, "нет такого регистра"},
        {{QStringLiteral("get"), QStringLiteral("LevelState")}, "не считывается"},
        {{QStringLiteral("set"), QStringLiteral("Hmax")}, "ИМЯ=ЗНАЧЕНИЕ"},
        {{QStringLiteral("set"), QStringLiteral("Hmax=abc")}, "не число"},
        {{QStringLiteral("set"), QStringLiteral("CurrentOutput_Range=1.5")}, "не целое"},
        {{QStringLiteral("set"), QStringLiteral("KrPer=1")}, "нужен --full"},
        {{QStringLiteral("set"), QStringLiteral("SystemAddress=3")}, "assign"},
        {{QStringLiteral("read-all")}, "--out"},
        {{QStringLiteral("write-all")}, "--in"},
        {{QStringLiteral("write-all"), QStringLiteral("--in"), missing}, "Нет файла"},
        {{QStringLiteral("scan"), QStringLiteral("--from"), QStringLiteral("9"),
          QStringLiteral("--to"), QStringLiteral("3")},
         "Начальный системный адрес больше конечного"},
        {{QStringLiteral("assign"), QStringLiteral("--first-address"), QStringLiteral("200"),
          QStringLiteral("--first-plant"), QStringLiteral("1"), QStringLiteral("--count"),
          QStringLiteral("49")},
         "Недостаточно системных адресов"},
        {{QStringLiteral("identify"), QStringLiteral("--address"), QStringLiteral("0")},
         "--address"},
        {{QStringLiteral("identify"), QStringLiteral("extra")}, "Лишние аргументы"},
        {{QStringLiteral("signal")}, "--out"},
        {{QStringLiteral("spectrum")}, "--out"},
    };
    for (const auto &c : cases) {
        // Labels any failure in this pass with its argument line, since all cases share the same
        // assertions.
        SCOPED_TRACE(c.arguments.join(' ').toStdString());
        const TCliResult r = RunOnSim(c.arguments);
        EXPECT_EQ(r.Status, 2) << r;
        EXPECT_TRUE(r.Err.contains(QString::fromUtf8(c.message))) << r;
        EXPECT_TRUE(r.Out.isEmpty()) << r;
    }
    // Checked once after all the cases: even one request here would mean a bad command reached the
    // line before being refused.
    EXPECT_EQ(sim.RequestCount(), 0);

    // Neither a port nor the simulated transducer, or both.
    EXPECT_EQ(Run({QStringLiteral("identify")}).Status, 2);
    // Naming both a port and --simulate is rejected as bad usage, just like naming neither.
    EXPECT_EQ(
        Run(Port() + QStringList{QStringLiteral("--simulate"), QStringLiteral("identify")}).Status,
        2);
    // The last address itself is still available to assign.
    const TCliResult r =
        RunOnSim({QStringLiteral("assign"), QStringLiteral("--first-address"),
                  QStringLiteral("247"), QStringLiteral("--first-plant"), QStringLiteral("1"),
                  QStringLiteral("--count"), QStringLiteral("1")});
    // The range check must be inclusive. 200 + 49 - 1 = 248 falls past the last address, while 247
    // + 1 - 1 = 247 still fits. Only "not status 2" is checked, because plant number 1 need not
    // answer on the line.
    EXPECT_NE(r.Status, 2) << r;
}

TEST_F(CliSimTest, HelpAndVersionNameEveryCommand)
{
    const TCliResult help = Run({QStringLiteral("--help")});
    EXPECT_EQ(help.Status, 0);
    // The help text must mention every command and every option listed here.
    for (const char *word : {"identify", "read-all", "write-all", "get", "set", "poll", "scan",
                             "assign", "--port", "--simulate", "--json", "--full", "--period",
                             "--count", "--first-address", "--first-plant"})
        EXPECT_TRUE(help.Out.contains(QLatin1String(word))) << word;
    EXPECT_TRUE(help.Out.contains(QLatin1String("signal"))) << help;
    // The signal and spectrum commands must be offered as working. The help text must not mark
    // them as unavailable.
    EXPECT_FALSE(help.Out.contains(QStringLiteral("недоступн"))) << "the array commands work";
    const TCliResult version = Run({QStringLiteral("--version")});
    EXPECT_EQ(version.Status, 0);
    // Only the prefix is fixed, so the version number itself can change without breaking this
    // check.
    EXPECT_TRUE(version.Out.startsWith(QStringLiteral("tals35xi-cli "))) << version;
}

TEST_F(CliSimTest, IdentifyPrintsTheSignatureAsTextAndJson)
{
    // Plant number 4321 is printed zero-padded to five digits, as "04321".
    sim.SetPlantNumber(4321);
    TCliResult r = RunOnSim({QStringLiteral("identify")});
    ASSERT_EQ(r.Status, 0) << r;
    EXPECT_TRUE(r.Out.contains(QStringLiteral("PlantNumber: 04321"))) << r;
    EXPECT_TRUE(r.Out.contains(QStringLiteral("DeviceName: ТАЛС352И"))) << r;

    r = RunOnSim({QStringLiteral("identify"), QStringLiteral("--json")});
    ASSERT_EQ(r.Status, 0) << r;
    const QJsonObject o = JsonObject(r.Out);
    // In JSON the plant number is a string, so its leading zero survives. SystemAddress 1 and the
    // site name are the simulator's defaults.
    EXPECT_EQ(o.value("PlantNumber").toString(), QStringLiteral("04321"));
    EXPECT_EQ(o.value("SystemAddress").toInt(), 1);
    EXPECT_EQ(o.value("Site").toString(), QStringLiteral("Резервуар 1"));
}

TEST_F(CliSimTest, ThePortOnTheCommandLineIsUsedWithoutOpeningComPortInisPort)
{
    // ComPort.ini names another "device" (a plain file here, watched for opens).
    const QString configured = dir.file(QStringLiteral("configured-tty"));
    // An empty plain file stands in for the configured device, so an open of it can be detected.
    writeAll(configured, "");
    // The INI lines end in CRLF, and Port= points at the watched file. Only the --port given on
    // the command line may be used.
    writeAll(dir.file(QStringLiteral("INI/ComPort.ini")),
             "[Transmitter]\r\nPort=" + configured.toUtf8() + "\r\nReadInterval=20\r\n");
    // The descriptor is non-blocking, so the later read returns at once with -1 when no event is
    // queued instead of waiting forever.
    const int watch = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    ASSERT_GE(watch, 0);
    // IN_OPEN fires on any open of the file, read-only or not, by any process, including the tool
    // under test.
    ASSERT_GE(inotify_add_watch(watch, configured.toLocal8Bit().constData(), IN_OPEN), 0);

    const TCliResult r = RunOnSim({QStringLiteral("identify")});
    EXPECT_EQ(r.Status, 0) << r;
    EXPECT_TRUE(r.Err.isEmpty()) << r;
    char events[4096];
    // A result of zero or less means no open event was queued. Any open would return a positive
    // event length in the 4096-byte buffer.
    EXPECT_LE(read(watch, events, sizeof events), 0) << "ComPort.ini's port was opened";
    close(watch);
}

// Silence ends with status 1. Bad usage ends with 2, so scripts can tell the two apart.
TEST_F(CliSimTest, ADeviceThatDoesNotAnswerEndsWithStatusOne)
{
    // Another address: the transducer keeps silent.
    TCliResult r =
        RunOnSim({QStringLiteral("--address"), QStringLiteral("9"), QStringLiteral("identify")});
    EXPECT_EQ(r.Status, 1) << r;
    // The program's own words for silence, as the readings window shows them.
    EXPECT_TRUE(r.Err.contains(QStringLiteral("Нет ответа от устройства"))) << r;
    EXPECT_TRUE(r.Out.isEmpty());

    // A port path that does not exist is a runtime failure with status 1, not a usage error.
    r = Run({QStringLiteral("--port"), dir.file(QStringLiteral("no-such-tty")),
             QStringLiteral("identify")});
    EXPECT_EQ(r.Status, 1) << r;
    EXPECT_TRUE(r.Err.contains(QStringLiteral("Ошибка активации порта"))) << r;
}

TEST_F(CliSimTest, ReadAllWritesTheProgramsParameterFile)
{
    // Register 1000 is set to a float value that differs from anything a default file would hold,
    // so the read is visibly taken from the device.
    sim.SetHoldingSingle(1000, 17500.0f); // Hmax
    sim.SetHoldingSingle(2006, 1.25f);    // KrPer, a service register
    const QString file = dir.file(QStringLiteral("out/PN01234.ini"));
    TCliResult r = RunOnSim({QStringLiteral("read-all"), QStringLiteral("--out"), file});
    ASSERT_EQ(r.Status, 0) << r;
    {
        // This read-only view of the first run's file lives only inside the block. The later
        // checks open the file again after it is rewritten.
        const TIniFile ini(file);
        EXPECT_EQ(ini.ReadFloat("UserRegisters", "Hmax", 0), 17500.0);
        // The signature section holds the simulator's default plant number 1234, zero-padded to
        // five digits.
        EXPECT_EQ(ini.ReadString("Tals352", "Signature.PlantNumber", {}), QStringLiteral("01234"));
        // Without --full the service registers keep their typical values.
        EXPECT_NE(ini.ReadFloat("CommonServiceRegisters", "KrPer", 0), 1.25);
    }
    r = RunOnSim(
        {QStringLiteral("read-all"), QStringLiteral("--full"), QStringLiteral("--out"), file});
    ASSERT_EQ(r.Status, 0) << r;
    // A fresh TIniFile reads the file the --full run has just rewritten.
    EXPECT_EQ(TIniFile(file).ReadFloat("CommonServiceRegisters", "KrPer", 0), 1.25);
    // The full access was opened for the service registers and closed again.
    EXPECT_FALSE(sim.FullAccess());

    // A read that fails leaves an existing file alone.
    const QByteArray before = readAll(file);
    // 100 silent requests is more than the read needs, so every request of this run goes
    // unanswered.
    sim.InjectFault({TSimFaultKind::Silence, 0}, 100);
    r = RunOnSim({QStringLiteral("read-all"), QStringLiteral("--out"), file});
    EXPECT_EQ(r.Status, 1) << r;
    // The bytes on disk must be exactly those of the previous successful read.
    EXPECT_EQ(readAll(file), before);
}

TEST_F(CliSimTest, WriteAllSendsTheFileButKeepsTheDevicesIdentity)
{
    const QString file = dir.file(QStringLiteral("PN.ini"));
    // The starting file comes from a full read, so it holds both the user and the service sections
    // to edit.
    ASSERT_EQ(RunOnSim({QStringLiteral("read-all"), QStringLiteral("--full"),
                        QStringLiteral("--out"), file})
                  .Status,
              0);
    {
        TIniFile ini(file);
        ini.WriteFloat("UserRegisters", "Hmax", 12345);
        ini.WriteFloat("UserRegisters", "Lmax", 12000);
        ini.WriteFloat("UserRegisters", "KKalman", 0.25);
        ini.WriteFloat("CommonServiceRegisters", "KrPer", 1.375);
        // Another device's address and plant number must not travel.
        ini.WriteInteger("UserRegisters", "SystemAddress", 7);
        ini.WriteInteger("CommonServiceRegisters", "PlantNumber", 999);
        // UpdateFile writes the edits to disk, and the assertion stops the test if that fails.
        ASSERT_TRUE(ini.UpdateFile());
    }
    TCliResult r = RunOnSim({QStringLiteral("write-all"), QStringLiteral("--in"), file});
    ASSERT_EQ(r.Status, 0) << r;
    // Hmax and KKalman (register 1006) are taken from the file.
    EXPECT_EQ(sim.HoldingSingle(1000), 12345.0f);
    EXPECT_EQ(sim.HoldingSingle(1006), 0.25f);
    EXPECT_NE(sim.HoldingSingle(2006), 1.375f); // service registers need --full
    // The device keeps address 1 even though the file says 7.
    EXPECT_EQ(sim.Address(), 1);

    // With the password now required, the --full run below must open full access to write KrPer
    // and close it again.
    sim.SetRequirePassword(true);
    r = RunOnSim(
        {QStringLiteral("write-all"), QStringLiteral("--full"), QStringLiteral("--in"), file});
    ASSERT_EQ(r.Status, 0) << r;
    EXPECT_EQ(sim.HoldingSingle(2006), 1.375f);
    // The device keeps its own plant number 1234, not the file's 999, even with --full.
    EXPECT_EQ(sim.PlantNumber(), 1234);
    EXPECT_FALSE(sim.FullAccess());
}

TEST_F(CliSimTest, WriteAllRefusesAFileThatFailsToParse)
{
    const QString file = dir.file(QStringLiteral("bad.ini"));
    struct
    {
        const char *content;
        const char *message;
    } const cases[] = {
        {"[Other]\r\nx=1\r\n", "нет раздела [UserRegisters]"},
        {"[UserRegisters]\r\nHmax=abc\r\n", "Hmax=abc: не число"},
        {"[UserRegisters]\r\nCurrentOutput_Range=x\r\n", "не целое"},
        {"[UserRegisters]\r\nHmax=99999999\r\n", "вне диапазона"},
        {"[UserRegisters]\r\nHmax=10000\r\nLmax=20000\r\n", "Lmax=20000: вне диапазона"},
    };
    // Each case overwrites the same file, and each must end with status 2 and a message naming the
    // fault.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.content);
        writeAll(file, c.content);
        const TCliResult r = RunOnSim({QStringLiteral("write-all"), QStringLiteral("--in"), file});
        EXPECT_EQ(r.Status, 2) << r;
        EXPECT_TRUE(r.Err.contains(QString::fromUtf8(c.message))) << r;
    }
    // No case may reach the line. Every parse and range check runs before the port is used.
    EXPECT_EQ(sim.RequestCount(), 0);
}

TEST_F(CliSimTest, WriteAllNamesTheRegistersTheDeviceRefused)
{
    const QString file = dir.file(QStringLiteral("PN.ini"));
    // The file is read first, so the write-all below has a valid file to send.
    ASSERT_EQ(RunOnSim({QStringLiteral("read-all"), QStringLiteral("--out"), file}).Status, 0);
    // The signature read goes through (a harmless fault for its answer); then
    // the block write is refused five times, and so is the single write of
    // Hmax, once, since a refusal is not tried again: only Hmax is named, the
    // other registers went in one by one.
    sim.InjectFault({TSimFaultKind::ByteGaps, 0}, 1);
    // Exception code 3 is answered to the next six requests.
    sim.InjectFault({TSimFaultKind::Exception, 3}, 6);
    TCliResult r = RunOnSim(
        {QStringLiteral("write-all"), QStringLiteral("--force"), QStringLiteral("--in"), file});
    EXPECT_EQ(r.Status, 1) << r;
    // The message ends with a newline right after "Hmax (1000)", so no other register follows Hmax
    // in the list of refusals.
    EXPECT_TRUE(r.Err.contains(QStringLiteral("Прибор не принял регистры: Hmax (1000)\n"))) << r;
    // Every injected fault was used up, so the run got past the block writes and the single write
    // of Hmax.
    EXPECT_EQ(sim.PendingFaults(), 0);

    // A device that stops answering ends the writing at once.
    sim.InjectFault({TSimFaultKind::ByteGaps, 0}, 1);
    // After the signature read, five silent requests follow. The write must stop on the first
    // silence instead of trying register after register.
    sim.InjectFault({TSimFaultKind::Silence, 0}, 5);
    r = RunOnSim(
        {QStringLiteral("write-all"), QStringLiteral("--force"), QStringLiteral("--in"), file});
    EXPECT_EQ(r.Status, 1) << r;
    // Compared ignoring case, because the silence message may begin with a capital letter.
    EXPECT_TRUE(r.Err.contains(QStringLiteral("нет ответа"), Qt::CaseInsensitive)) << r;
}

TEST_F(CliSimTest, WriteAllComparesFirstAndWritesOnlyTheGroupsThatDiffer)
{
    const QString file = dir.file(QStringLiteral("PN.ini"));
    ASSERT_EQ(RunOnSim({QStringLiteral("read-all"), QStringLiteral("--full"),
                        QStringLiteral("--out"), file})
                  .Status,
              0);
    // Collects the start address of every frame with function code 0x10 (write multiple
    // registers). Byte 1 of a frame is the function code and bytes 2 and 3 are the start address,
    // high byte first, so 01 10 03 E8 gives 0x03E8 = 1000. Frames starting at 2000, the password,
    // are skipped. The size check keeps the indexing inside the frame.
    auto writes = [&] {
        QList<int> starts; // block writes, the password aside
        for (const QByteArray &f : sim.Requests())
            if (f.size() > 3 && quint8(f[1]) == 0x10 &&
                ((quint8(f[2]) << 8) | quint8(f[3])) != 2000)
                starts << ((quint8(f[2]) << 8) | quint8(f[3]));
        return starts;
    };
    const QStringList full{QStringLiteral("write-all"), QStringLiteral("--full"),
                           QStringLiteral("--in"), file};

    // The device holds the file: nothing is written.
    sim.ClearRequests();
    TCliResult r = RunOnSim(full);
    ASSERT_EQ(r.Status, 0) << r;
    EXPECT_TRUE(r.Out.contains(QStringLiteral("не отличаются"))) << r;
    EXPECT_TRUE(writes().isEmpty());

    // Two registers changed in the device: listed, and only their groups written.
    sim.SetHoldingSingle(1006, 0.5f); // KKalman
    sim.SetHoldingRegister(3204, 1);  // MedianFilter
    sim.ClearRequests();
    r = RunOnSim(full);
    ASSERT_EQ(r.Status, 0) << r;
    // Differences are listed as a tab-separated table with a header row, printed before anything
    // is written.
    EXPECT_TRUE(r.Out.contains(QStringLiteral("Параметр\tИмя\tФайл\tПрибор\n"))) << r;
    EXPECT_TRUE(r.Out.contains(QStringLiteral("\tKKalman\t1\t0.5\n"))) << r;
    EXPECT_TRUE(r.Out.contains(QStringLiteral("\tMedianFilter\t0\t1\n"))) << r;
    // Only the groups holding the two changed registers are written: 1006 lies in the group at
    // 1000, and 3204 in the group at 3200.
    EXPECT_EQ(writes(), (QList<int>{1000, 3200}));
    // After the write, the device holds the file's values again.
    EXPECT_EQ(sim.HoldingSingle(1006), 1.0f);
    EXPECT_EQ(sim.HoldingRegister(3204), 0);
    EXPECT_FALSE(sim.FullAccess());

    // --force writes every group without reading them first.
    sim.ClearRequests();
    r = RunOnSim({QStringLiteral("write-all"), QStringLiteral("--full"), QStringLiteral("--force"),
                  QStringLiteral("--in"), file});
    ASSERT_EQ(r.Status, 0) << r;
    // With --force, all six groups are written in this order, whether or not they differ.
    EXPECT_EQ(writes(), (QList<int>{1000, 2002, 3000, 3100, 3200, 3128}));
    // No frame with function code 0x03 (read holding registers) may appear: --force skips the
    // comparison read.
    for (const QByteArray &f : sim.Requests())
        EXPECT_NE(quint8(f[1]), 0x03) << "no holding register read: " << f.toHex().toStdString();
}

TEST_F(CliSimTest, SetChecksTheRangesThenWritesAndGetReadsBack)
{
    // "0,1" is taken with a comma as the decimal separator and echoed back normalised as 0.1.
    TCliResult r = RunOnSim({QStringLiteral("set"), QStringLiteral("Hmax=20000"),
                             QStringLiteral("Lmax=15000"), QStringLiteral("KKalman=0,1")});
    ASSERT_EQ(r.Status, 0) << r;
    // stdout holds exactly one NAME=value line per assignment, in the order given.
    EXPECT_EQ(r.Out, QStringLiteral("Hmax=20000\nLmax=15000\nKKalman=0.1\n"));
    EXPECT_EQ(sim.HoldingSingle(1000), 20000.0f);
    EXPECT_EQ(sim.HoldingSingle(1002), 15000.0f);

    // Register names are matched without regard to case: "kkalman" comes back under the key
    // KKalman. Distance is a measurement and can only be read.
    r = RunOnSim({QStringLiteral("get"), QStringLiteral("Hmax"), QStringLiteral("kkalman"),
                  QStringLiteral("Distance"), QStringLiteral("--json")});
    ASSERT_EQ(r.Status, 0) << r;
    const QJsonObject o = JsonObject(r.Out);
    EXPECT_EQ(o.value("Hmax").toDouble(), 20000.0);
    EXPECT_EQ(o.value("KKalman").toDouble(), 0.1);
    // A tolerance of 0.01 allows for the float conversion of the reading.
    EXPECT_NEAR(o.value("Distance").toDouble(), sim.Distance(), 0.01);

    // Lmax above the device's Hmax: refused before anything is written.
    sim.ClearRequests();
    // KKalman=0.5 is valid on its own, but Lmax 25000 exceeds the device's Hmax of 20000 set
    // above. The whole command is refused, and KKalman keeps its 0.1, so nothing is written in
    // part.
    r = RunOnSim(
        {QStringLiteral("set"), QStringLiteral("KKalman=0.5"), QStringLiteral("Lmax=25000")});
    EXPECT_EQ(r.Status, 2) << r;
    EXPECT_TRUE(r.Err.contains(QStringLiteral("Lmax: значение 25000 вне диапазона [0, 20000]")))
        << r;
    EXPECT_EQ(sim.HoldingSingle(1006), 0.1f);

    // A service register with --full: the password is opened and closed.
    sim.SetRequirePassword(true);
    // PlantNumber, which write-all keeps from the file, can be set by name with --full.
    r = RunOnSim({QStringLiteral("set"), QStringLiteral("--full"), QStringLiteral("KrPer=1.5"),
                  QStringLiteral("PlantNumber=777")});
    ASSERT_EQ(r.Status, 0) << r;
    EXPECT_EQ(sim.HoldingSingle(2006), 1.5f);
    EXPECT_EQ(sim.PlantNumber(), 777);
    EXPECT_FALSE(sim.FullAccess());
}

TEST_F(CliSimTest, PollPrintsCsvOrJsonLines)
{
    sim.SetDistance(4000);
    // A 10 ms period and a count of 3 give a CSV header plus three rows, four lines in all.
    TCliResult r = RunOnSim({QStringLiteral("poll"), QStringLiteral("--period"),
                             QStringLiteral("10"), QStringLiteral("--count"), QStringLiteral("3")});
    ASSERT_EQ(r.Status, 0) << r;
    const QStringList lines = r.Out.split('\n', Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 4) << r;
    EXPECT_EQ(lines[0], QStringLiteral("time,distance,level,free_space,temperature,status"));
    const QStringList fields = lines[1].split(',');
    ASSERT_EQ(fields.size(), 6);
    // Column 1 is the distance set above. Column 4 is the simulator's temperature, and column 5 a
    // zero status.
    EXPECT_EQ(fields[1], QStringLiteral("4000"));
    EXPECT_EQ(fields[4], QStringLiteral("23.5"));
    EXPECT_EQ(fields[5], QStringLiteral("0"));

    // A status word from the device and a silent poll: status 1 at the end.
    sim.InjectFault({TSimFaultKind::StatusWord, 4}, 1);
    sim.InjectFault({TSimFaultKind::Silence, 0}, 1);
    // A period of 0 runs the three polls back to back.
    r = RunOnSim({QStringLiteral("poll"), QStringLiteral("--period"), QStringLiteral("0"),
                  QStringLiteral("--count"), QStringLiteral("3"), QStringLiteral("--json")});
    EXPECT_EQ(r.Status, 1) << r;
    const QStringList json = r.Out.split('\n', Qt::SkipEmptyParts);
    // JSON output has no header line, only one object per poll.
    ASSERT_EQ(json.size(), 3) << r;
    EXPECT_NE(JsonObject(json[0]).value("status").toInt(), 0);
    // A silent poll still prints a line, with status -1 and a null distance. The run ends with
    // status 1 and a summary on stderr that counts against the 3 polls.
    EXPECT_EQ(JsonObject(json[1]).value("status").toInt(), -1);
    EXPECT_TRUE(JsonObject(json[1]).value("distance").isNull());
    EXPECT_EQ(JsonObject(json[2]).value("status").toInt(), 0);
    EXPECT_EQ(JsonObject(json[2]).value("distance").toDouble(), 4000.0);
    EXPECT_TRUE(r.Err.contains(QStringLiteral("2 из 3"))) << r;
}

TEST_F(CliSimTest, ScanListsTheDevicesThatAnswer)
{
    // The only device sits at address 2, so a scan of 1 to 3 must report just that one.
    sim.SetAddress(2);
    TCliResult r =
        RunOnSim({QStringLiteral("scan"), QStringLiteral("--from"), QStringLiteral("1"),
                  QStringLiteral("--to"), QStringLiteral("3"), QStringLiteral("--json")});
    ASSERT_EQ(r.Status, 0) << r;
    const QJsonArray list = QJsonDocument::fromJson(r.Out.toUtf8()).array();
    ASSERT_EQ(list.size(), 1) << r;
    EXPECT_EQ(list[0].toObject().value("address").toInt(), 2);
    // In scan JSON the plant number is an integer, unlike the string identify prints.
    EXPECT_EQ(list[0].toObject().value("plantNumber").toInt(), 1234);

    r = RunOnSim({QStringLiteral("scan"), QStringLiteral("--from"), QStringLiteral("2"),
                  QStringLiteral("--to"), QStringLiteral("2")});
    ASSERT_EQ(r.Status, 0) << r;
    // In the text form each device is one tab-separated row beginning with its address and plant
    // number. The rest of the row is matched exactly as printed.
    EXPECT_TRUE(r.Out.contains(QStringLiteral("\n2\t1234\t20\t3\t2\n"))) << r;

    r = RunOnSim({QStringLiteral("scan"), QStringLiteral("--from"), QStringLiteral("5"),
                  QStringLiteral("--to"), QStringLiteral("5")});
    // A range where nothing answers ends with status 1.
    EXPECT_EQ(r.Status, 1) << r;
    EXPECT_TRUE(r.Err.contains(QStringLiteral("не найдены"))) << r;
}

TEST_F(CliSimTest, AssignGivesAddressesByPlantNumberAndConfirmsThem)
{
    // Device i of the run gets first-address + i if its plant number is first-plant + i. Here 500
    // goes to 5 and 501 to 6, and only 501 is on the line.
    sim.SetPlantNumber(501);
    TCliResult r =
        RunOnSim({QStringLiteral("assign"), QStringLiteral("--first-address"), QStringLiteral("5"),
                  QStringLiteral("--first-plant"), QStringLiteral("500"), QStringLiteral("--count"),
                  QStringLiteral("2")});
    // Plant number 500 is not on the line; 501 took address 6.
    EXPECT_EQ(r.Status, 1) << r;
    // Each plant number gets a row giving its target address and the outcome. One no-answer row
    // makes the status 1.
    EXPECT_EQ(r.Out, QStringLiteral("500\t5\tno-answer\n501\t6\tok\n"));
    EXPECT_TRUE(r.Err.contains(QStringLiteral("500"))) << r;
    EXPECT_EQ(sim.Address(), 6);

    // The device is found again by plant number wherever it now sits, and moved from 6 to 7.
    r = RunOnSim({QStringLiteral("assign"), QStringLiteral("--first-address"), QStringLiteral("7"),
                  QStringLiteral("--first-plant"), QStringLiteral("501"), QStringLiteral("--count"),
                  QStringLiteral("1")});
    EXPECT_EQ(r.Status, 0) << r;
    EXPECT_EQ(sim.Address(), 7);
}

TEST_F(CliSimTest, ScanNamesAnAddressWhoseAnswerIsGarbled)
{
    // Device(i) sits at address i + 1, so Device(1) is the one at address 2.
    sim.SetDeviceCount(3); // addresses 1 to 3
    for (const bool json : {true, false}) {
        // Injected again for each pass, so both the JSON and the text forms see a garbled answer
        // at address 2.
        sim.Device(1).InjectFault({TSimFaultKind::BadCrc, 0});
        QStringList arguments{QStringLiteral("scan"), QStringLiteral("--from"), QStringLiteral("1"),
                              QStringLiteral("--to"), QStringLiteral("3")};
        if (json)
            arguments << QStringLiteral("--json");
        const TCliResult r = RunOnSim(arguments);
        // A garbled answer does not fail the scan: it ends with status 0 and a warning on stderr.
        ASSERT_EQ(r.Status, 0) << r;
        EXPECT_TRUE(r.Err.contains(QStringLiteral("возможно, несколько приборов на адресе 2")))
            << r;
        if (json) {
            const QJsonArray list = QJsonDocument::fromJson(r.Out.toUtf8()).array();
            // The garbled address is still listed, between the two good ones, with corrupted set
            // and the same note.
            ASSERT_EQ(list.size(), 3) << r;
            const QJsonObject garbled = list[1].toObject();
            EXPECT_EQ(garbled.value("address").toInt(), 2);
            EXPECT_TRUE(garbled.value("corrupted").toBool());
            EXPECT_EQ(garbled.value("note").toString(),
                      QStringLiteral("возможно, несколько приборов на адресе 2"));
            // Plant numbers run 1234 + index, so the device at address 3 reports 1236.
            EXPECT_EQ(list[2].toObject().value("plantNumber").toInt(), 1236);
        } else {
            // In the text form the fields that could not be read show as "?".
            EXPECT_TRUE(
                r.Out.contains(QStringLiteral("\n2\t?\t?\t?\t?\tвозможно, несколько приборов "
                                              "на адресе 2\n")))
                << r;
        }
    }
}

TEST_F(CliSimTest, AssignRefusesAnOccupiedTargetUnlessForced)
{
    sim.SetDeviceCount(3); // 1234, 1235, 1236 at 1, 2, 3
    // The targets are 3 and 4 for plants 1234 and 1235. Address 3 is held by 1236, which is not
    // one of the devices being assigned.
    const QStringList arguments{QStringLiteral("assign"), QStringLiteral("--first-address"),
                                QStringLiteral("3"),      QStringLiteral("--first-plant"),
                                QStringLiteral("1234"),   QStringLiteral("--count"),
                                QStringLiteral("2")};
    sim.ClearRequests();
    TCliResult r = RunOnSim(arguments);
    EXPECT_EQ(r.Status, 1) << r;
    EXPECT_TRUE(r.Err.contains(QStringLiteral("Адрес 3 занят прибором 1236"))) << r;
    // The check happens before any write: stdout is empty, no frame carries code 0x10, and all
    // three addresses are unchanged.
    EXPECT_TRUE(r.Out.isEmpty()) << r;
    for (const QByteArray &frame : sim.Requests())
        EXPECT_NE(quint8(frame[1]), 0x10) << "nothing written";
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(sim.Device(i).Address(), 1 + i);

    // With --force, plant 1234 is moved onto address 3 despite the occupant.
    r = RunOnSim(arguments + QStringList{QStringLiteral("--force")});
    EXPECT_TRUE(r.Out.startsWith(QStringLiteral("1234\t3\t"))) << r;
    EXPECT_EQ(sim.Device(0).Address(), 3) << "forced: written";
}

TEST_F(CliSimTest, AssignGivesTenDevicesTheirAddressesAndConfirmsEach)
{
    sim.SetDeviceCount(10); // 1234..1243 at 1..10
    const TCliResult r =
        RunOnSim({QStringLiteral("assign"), QStringLiteral("--first-address"), QStringLiteral("21"),
                  QStringLiteral("--first-plant"), QStringLiteral("1234"),
                  QStringLiteral("--count"), QStringLiteral("10")});
    EXPECT_EQ(r.Status, 0) << r;
    QString expected;
    for (int i = 0; i < 10; ++i)
        expected += QStringLiteral("%1\t%2\tok\n").arg(1234 + i).arg(21 + i);
    EXPECT_EQ(r.Out, expected);
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(sim.Device(i).Address(), 21 + i);
}

// Commissioning a line of ten devices where two share an address: the scan
// names the garbled address, the assignment refuses targets held by others
// and, given free targets, puts the line right and confirms every device.
TEST_F(CliSimTest, CommissioningTenDevicesWhereTwoShareAnAddress)
{
    sim.SetDeviceCount(9);  // 1234..1242 at 1..9
    // A second device now answers at address 3, so its replies collide with those of plant 1236.
    sim.AddDevice(3, 1243); // the tenth set to address 3 by mistake
    TCliResult r =
        RunOnSim({QStringLiteral("scan"), QStringLiteral("--from"), QStringLiteral("1"),
                  QStringLiteral("--to"), QStringLiteral("10"), QStringLiteral("--json")});
    ASSERT_EQ(r.Status, 0) << r;
    EXPECT_TRUE(r.Err.contains(QStringLiteral("возможно, несколько приборов на адресе 3"))) << r;
    const QJsonArray found = QJsonDocument::fromJson(r.Out.toUtf8()).array();
    // Nine entries: address 10 is empty, and the two devices at 3 show as one garbled entry at
    // index 2.
    ASSERT_EQ(found.size(), 9) << r;
    EXPECT_TRUE(found[2].toObject().value("corrupted").toBool()) << r;

    // --first-address comes last, so each run below appends only the target address.
    const QStringList assign{QStringLiteral("assign"), QStringLiteral("--first-plant"),
                             QStringLiteral("1234"),   QStringLiteral("--count"),
                             QStringLiteral("10"),     QStringLiteral("--first-address")};
    sim.ClearRequests();
    // Targets 2 to 11: address 2 holds 1235, which is not plant 1234, and address 3 is garbled.
    // Both are named and nothing is written.
    r = RunOnSim(assign + QStringList{QStringLiteral("2")});
    EXPECT_EQ(r.Status, 1) << r;
    EXPECT_TRUE(r.Err.contains(QStringLiteral("Адрес 2 занят прибором 1235"))) << r;
    EXPECT_TRUE(
        r.Err.contains(QStringLiteral("Адрес 3 занят: возможно, несколько приборов на адресе 3")))
        << r;
    for (const QByteArray &frame : sim.Requests())
        EXPECT_NE(quint8(frame[1]), 0x10) << "nothing written";

    // Addresses 21 to 30 are all free, so all ten devices are moved and confirmed. The two sharing
    // address 3 can be told apart by plant number.
    r = RunOnSim(assign + QStringList{QStringLiteral("21")});
    EXPECT_EQ(r.Status, 0) << r;
    QString expected;
    for (int i = 0; i < 10; ++i)
        expected += QStringLiteral("%1\t%2\tok\n").arg(1234 + i).arg(21 + i);
    EXPECT_EQ(r.Out, expected);

    // A rescan of 1 to 30 must show no collision and ten devices at 21 to 30 in plant-number
    // order.
    r = RunOnSim({QStringLiteral("scan"), QStringLiteral("--from"), QStringLiteral("1"),
                  QStringLiteral("--to"), QStringLiteral("30"), QStringLiteral("--json")});
    ASSERT_EQ(r.Status, 0) << r;
    EXPECT_FALSE(r.Err.contains(QStringLiteral("несколько приборов"))) << r;
    const QJsonArray after = QJsonDocument::fromJson(r.Out.toUtf8()).array();
    ASSERT_EQ(after.size(), 10) << r;
    for (int i = 0; i < 10; ++i) {
        EXPECT_EQ(after[i].toObject().value("address").toInt(), 21 + i);
        EXPECT_EQ(after[i].toObject().value("plantNumber").toInt(), 1234 + i);
    }
}

TEST_F(CliSimTest, SimulateRunsTheBuiltInTransducer)
{
    const TCliResult r =
        Run({QStringLiteral("--simulate"), QStringLiteral("get"), QStringLiteral("Hmax")});
    EXPECT_EQ(r.Status, 0) << r;
    EXPECT_TRUE(r.Out.startsWith(QStringLiteral("Hmax="))) << r;
}

TEST_F(CliSimTest, SignalAndSpectrumWriteTheProgramsDumps)
{
    sim.SetDistance(4321);
    const QString signal = dir.file(QStringLiteral("Signal.txt"));
    TCliResult r = RunOnSim({QStringLiteral("signal"), QStringLiteral("--out"), signal});
    ASSERT_EQ(r.Status, 0) << r;
    QStringList lines = ReadTextLines(signal);
    const std::vector<quint16> samples = sim.SignalArray();
    // Three header lines come first, then one line per sample.
    ASSERT_EQ(lines.size(), int(samples.size()) + 3);
    EXPECT_EQ(lines[0], QStringLiteral("Заводской номер 1234"));
    EXPECT_EQ(lines[2], QStringLiteral("Точка Значение"));
    // The first, the 1001st and the last sample are checked. Line n + 3 holds the one-based point
    // number n + 1 and samples[n].
    for (std::size_t n : {std::size_t(0), std::size_t(1000), samples.size() - 1})
        EXPECT_EQ(lines[int(n) + 3].split(' ', Qt::SkipEmptyParts),
                  (QStringList{QString::number(n + 1), QString::number(samples[n])}));
    // The dump uses CRLF line endings.
    EXPECT_TRUE(readAll(signal).contains("\r\n"));

    const QString spectrum = dir.file(QStringLiteral("Spectrum.txt"));
    r = RunOnSim({QStringLiteral("spectrum"), QStringLiteral("--out"), spectrum});
    ASSERT_EQ(r.Status, 0) << r;
    lines = ReadTextLines(spectrum);
    const std::vector<float> values = sim.SpectrumArray();
    ASSERT_EQ(lines.size(), int(values.size()) + 1);
    EXPECT_TRUE(lines[0].startsWith(QStringLiteral("Точка"))) << lines[0].toStdString();
    const QStringList fields = lines[10].split(' ', Qt::SkipEmptyParts);
    ASSERT_EQ(fields.size(), 3);
    // The tolerance is relative for values above 1 and 1e-4 below: a value of 50 allows 0.005.
    EXPECT_NEAR(fields[1].toDouble(), values[9], 1e-4 * std::max(1.f, values[9]));

    // A device that stops answering: status 1, and no file is left behind.
    const QString lost = dir.file(QStringLiteral("Lost.txt"));
    // 1000 silent requests cover the whole transfer of the signal array.
    sim.InjectFault({TSimFaultKind::Silence, 0}, 1000);
    r = RunOnSim({QStringLiteral("signal"), QStringLiteral("--out"), lost});
    EXPECT_EQ(r.Status, 1) << r;
    // A transfer that fails leaves no partial file behind.
    EXPECT_FALSE(QFileInfo::exists(lost));
}

// The line of a two-wire adapter that echoes each request: with the local
// echo on, every register is read into the parameter file and written back.
TEST_F(CliSimTest, ReadAllAndWriteAllWorkOverAnEchoingLine)
{
    // From here on, the simulator sends each request back before its answer.
    sim.SetEchoRequest(true);
    const QString file = dir.file(QStringLiteral("PN.ini"));
    TCliResult r = RunOnSim(
        {QStringLiteral("read-all"), QStringLiteral("--full"), QStringLiteral("--out"), file});
    // Without LocalEcho configured, the echoed request is not expected, and the run fails with a
    // message about the echo.
    EXPECT_EQ(r.Status, 1) << r; // the echo is not expected yet
    EXPECT_TRUE(r.Err.contains(QStringLiteral("эха запроса"))) << r;

    // This INI has no Port key, so the --port argument still chooses the port. LocalEcho=1 and
    // FrameEnd=Length make the tool expect the echo.
    writeAll(dir.file(QStringLiteral("INI/ComPort.ini")),
             "[Transmitter]\r\nReadInterval=20\r\nReadTotalConstant=60\r\n"
             "ReadTotalMultiplier=1\r\nLocalEcho=1\r\nFrameEnd=Length\r\n");
    r = RunOnSim(
        {QStringLiteral("read-all"), QStringLiteral("--full"), QStringLiteral("--out"), file});
    ASSERT_EQ(r.Status, 0) << r;
    {
        TIniFile ini(file);
        ini.WriteFloat("UserRegisters", "Hmax", 12345);
        ini.WriteFloat("UserRegisters", "Lmax", 12000);
        ini.WriteFloat("CommonServiceRegisters", "KrPer", 1.375);
        ASSERT_TRUE(ini.UpdateFile());
    }
    r = RunOnSim(
        {QStringLiteral("write-all"), QStringLiteral("--full"), QStringLiteral("--in"), file});
    ASSERT_EQ(r.Status, 0) << r;
    EXPECT_EQ(sim.HoldingSingle(1000), 12345.0f);
    EXPECT_EQ(sim.HoldingSingle(2006), 1.375f);
    // A separate get over the echoing line confirms the written Hmax.
    r = RunOnSim({QStringLiteral("get"), QStringLiteral("Hmax")});
    ASSERT_EQ(r.Status, 0) << r;
    EXPECT_TRUE(r.Out.contains(QStringLiteral("12345"))) << r;
}

// The simulated adapter unplugged for a while under its stable name: the
// polls of the gap fail with the loss named, then the readings come back.
TEST_F(CliFixture, PollRecoversAfterThePortCameBack)
{
    TSimTransducer sim;
    // The port is reached through a link in the test directory, so it comes back under the same
    // name after the restart.
    sim.SetLinkPath(dir.file(QStringLiteral("ttyTALS")));
    sim.SetDistance(4000);
    ASSERT_TRUE(sim.Start());
    // The port is up for 700 ms, gone for 2000 ms, then back. Sixty polls at 100 ms take about 6
    // s, so the gap falls well inside the run and the last ten polls come after the restart.
    std::thread replug([&sim] {
        std::this_thread::sleep_for(std::chrono::milliseconds(700));
        sim.Stop();
        std::this_thread::sleep_for(std::chrono::milliseconds(2000));
        sim.Start();
    });
    const TCliResult r =
        Run({QStringLiteral("--port"), dir.file(QStringLiteral("ttyTALS")), QStringLiteral("poll"),
             QStringLiteral("--period"), QStringLiteral("100"), QStringLiteral("--count"),
             QStringLiteral("60"), QStringLiteral("--json")});
    // The join comes first: only once the thread has restarted the simulator can it be stopped for
    // good.
    replug.join();
    sim.Stop();
    const QStringList lines = r.Out.split('\n', Qt::SkipEmptyParts);
    // Every poll prints one line, even while the port is gone.
    ASSERT_EQ(lines.size(), 60) << r;
    // Good, then lost, then good again to the end.
    QString pattern;
    for (const QString &line : lines) {
        const QJsonObject o = JsonObject(line);
        const QChar c = o.value("status").toInt() == 0 ? QLatin1Char('g') : QLatin1Char('-');
        // A letter is added only when it differs from the last one, so "g-g" means exactly one
        // stretch of failures between good polls.
        if (pattern.isEmpty() || pattern.back() != c)
            pattern += c;
        if (c == '-') {
            EXPECT_TRUE(o.value("statusText").toString().startsWith(QStringLiteral("Порт потерян")))
                << line.toStdString();
        }
    }
    EXPECT_EQ(pattern, QStringLiteral("g-g")) << r;
    int good = 0;
    // The last ten polls must all be good, so the tool reopens the port instead of staying failed.
    for (int i = lines.size() - 10; i < lines.size(); ++i)
        good += JsonObject(lines[i]).value("status").toInt() == 0;
    EXPECT_EQ(good, 10) << r;
}

// A recipe sets a new transducer up: checked whole before anything is sent,
// only what differs written, every value read back, the address moved last.
TEST_F(CliSimTest, CommissionSetsUpANewTransducerFromARecipe)
{
    const QString recipe = dir.file(QStringLiteral("recipe.ini"));
    // Writes the recipe in CRLF form under a [Recipe] section. The file is closed when f goes out
    // of scope, before the tool runs.
    auto writeRecipe = [&](const char *lines) {
        QFile f(recipe);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(QByteArray("[Recipe]\r\n") + QByteArray(lines).replace("\n", "\r\n"));
    };
    const QStringList commission = {QStringLiteral("commission"), QStringLiteral("--recipe"),
                                    recipe};
    // The device's Hmax of 20000 is the upper bound for the Lmax case below.
    sim.SetHoldingSingle(1000, 20000.0f); // the device's Hmax

    struct
    {
        const char *recipe;
        const char *message;
    } const bad[] = {
        {"KKalman=5\n", "KKalman: значение 5 вне диапазона"},
        {"Hmax=abc\n", "Hmax: значение \"abc\" не число"},
        {"KrPer=1\n", "KrPer: не задаётся рецептом"},
        {"NewAddress=300\n", "NewAddress: нужно целое число от 1 до 247"},
        // Past the device's own Hmax, seen once it is read: still nothing written.
        {"KKalman=0.5\nLmax=25000\n", "Lmax: значение 25000 вне диапазона [0, 20000]"},
    };
    // Each bad recipe ends with status 2, and no frame with code 0x10 is sent, including when the
    // fault is found only after the device is read.
    for (const auto &c : bad) {
        SCOPED_TRACE(c.recipe);
        writeRecipe(c.recipe);
        sim.ClearRequests();
        const TCliResult r = RunOnSim(commission);
        EXPECT_EQ(r.Status, 2) << r;
        EXPECT_TRUE(r.Err.contains(QString::fromUtf8(c.message))) << r;
        for (const QByteArray &frame : sim.Requests())
            EXPECT_NE(quint8(frame[1]), 0x10) << "nothing written";
    }
    // The KKalman=0.5 case was refused, so the value was not written.
    EXPECT_NE(sim.HoldingSingle(1006), 0.5f);

    sim.SetRequirePassword(true);
    // Seven keys give the seven confirmed values counted in the certificate. NewAddress appears
    // there as SystemAddress.
    writeRecipe("Hmax=15000\nLmax=14000\nKKalman=0,5\nSpeed=0\nCurrentOutput_Range=1\n"
                "PlantNumber=4321\nNewAddress=5\n");
    const QString certificate = dir.file(QStringLiteral("certificate.json"));
    const TCliResult r =
        RunOnSim(commission + QStringList{QStringLiteral("--certificate"), certificate});
    ASSERT_EQ(r.Status, 0) << r;
    EXPECT_EQ(sim.Address(), 5);
    EXPECT_EQ(sim.PlantNumber(), 4321);
    EXPECT_FALSE(sim.FullAccess()) << "full access closed again";
    EXPECT_EQ(sim.HoldingSingle(1000), 15000.0f);
    EXPECT_EQ(sim.HoldingSingle(1002), 14000.0f);
    EXPECT_EQ(sim.HoldingSingle(1006), 0.5f);
    // Each row gives the name, the device's value before, the recipe's value and the result.
    EXPECT_TRUE(r.Out.contains(QStringLiteral("Hmax\t20000\t15000\tзаписано"))) << r;
    EXPECT_TRUE(r.Out.contains(QStringLiteral("Speed\t0\t0\tбез изменений"))) << r;
    QFile file(certificate);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QJsonObject o = QJsonDocument::fromJson(file.readAll()).object();
    EXPECT_TRUE(o.value("succeeded").toBool());
    EXPECT_EQ(o.value("address").toInt(), 5);
    EXPECT_EQ(o.value("plant_number").toInt(), 4321);
    const QJsonArray values = o.value("values").toArray();
    ASSERT_EQ(values.size(), 7);
    for (const QJsonValue &v : values)
        EXPECT_TRUE(v.toObject().value("confirmed").toBool())
            << v.toObject().value("name").toString().toStdString();
    // The address is the last value listed, since it is moved last.
    EXPECT_EQ(values.last().toObject().value("name").toString(), QStringLiteral("SystemAddress"));
}

// The installed tool writes the wizard's certificate page as a PDF, with no
// display and no platform named; a tool that cannot paint one says so before
// anything is sent.
TEST_F(CliSimTest, CommissionWritesThePdfCertificateOfTheWizard)
{
    const QString recipe = dir.file(QStringLiteral("recipe.ini"));
    test::writeAll(recipe,
                   "[Recipe]\r\nHmax=15000\r\nKKalman=0,5\r\nSpeed=0\r\nPlantNumber=4321\r\n");
    const QString pdf = dir.file(QStringLiteral("PN04321.pdf"));
    const QStringList commission = {QStringLiteral("commission"), QStringLiteral("--recipe"),
                                    recipe, QStringLiteral("--certificate"), pdf};
    sim.SetRequirePassword(true);

    // In this process there is no application to paint with: refused, nothing sent.
    TCliResult r = RunOnSim(commission);
    EXPECT_EQ(r.Status, 2) << r;
    EXPECT_TRUE(r.Err.contains(QStringLiteral("PDF"))) << r;
    EXPECT_FALSE(QFileInfo::exists(pdf));
    EXPECT_NE(sim.PlantNumber(), 4321);

    // The installed binary runs as a separate process with every display variable removed, so it
    // must paint the PDF without a display.
    QProcess tool;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove(QStringLiteral("QT_QPA_PLATFORM"));
    env.remove(QStringLiteral("DISPLAY"));
    env.remove(QStringLiteral("WAYLAND_DISPLAY"));
    tool.setProcessEnvironment(env);
    // The test directory serves as both the start and the program directory, followed by the
    // simulator's port and the commission arguments.
    tool.start(QStringLiteral(TALS_BINARY_DIR "/tals35xi-cli"),
               QStringList{QStringLiteral("--start-dir"), dir.path(),
                           QStringLiteral("--program-dir"), dir.path()} +
                   Port() + commission);
    ASSERT_TRUE(tool.waitForFinished(60000));
    EXPECT_EQ(tool.exitCode(), 0) << tool.readAllStandardError().toStdString();
    EXPECT_EQ(sim.PlantNumber(), 4321);
    EXPECT_EQ(sim.HoldingSingle(1006), 0.5f);

    // Kept beside the program's reports, to be looked at.
    QDir().mkpath(QStringLiteral(TALS_BINARY_DIR "/reports"));
    // QFile::copy does not overwrite an existing file, so the old report is removed first.
    QFile::remove(QStringLiteral(TALS_BINARY_DIR "/reports/TRepCommissioning-cli.pdf"));
    QFile::copy(pdf, QStringLiteral(TALS_BINARY_DIR "/reports/TRepCommissioning-cli.pdf"));
    QProcess text;
    // pdftotext writes the page text to stdout ("-"), and -layout keeps each phrase on one line.
    text.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), pdf, QStringLiteral("-")});
    ASSERT_TRUE(text.waitForFinished(30000));
    const QString page = QString::fromUtf8(text.readAllStandardOutput());
    // Each phrase must appear in the page's text. A failure prints the whole page.
    for (const char *expected :
         {"Свидетельство о настройке прибора ТАЛС35xИ", "04321", "Тип прибора",
          "записано, подтверждено", "без изменений", "не проводилась", "Настроил:"})
        EXPECT_TRUE(page.contains(QString::fromUtf8(expected))) << expected << "\n"
                                                                << page.toStdString();
}
