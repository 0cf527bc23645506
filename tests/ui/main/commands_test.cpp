// The operator commands of the main window against the simulated transducer
// on a pseudo-terminal: the program is started as with "--simulate", the
// commands are executed by name and their effect is checked in the model,
// in the simulated device's registers and in the frames it received.

#include "device/register_table.h"
#include "device/tals352.h"
#include "link/line.h"
#include "link/request_devices.h"
#include "link/request_thread.h"
#include "link/transmitter.h"
#include "platform/format_settings.h"
#include "platform/paths.h"
#include "sim/sim_transducer.h"
#include "storage/parameter_file.h"
#include "tests/common/register_samples.h"
#include "tests/common/scripted_dialogs.h"
#include "tests/common/test_support.h"
#include "tests/device/qstring_printer.h"
#include "tests/ui/prompt_recording_input.h"
#include "tests/ui/standalone_services.h"
#include "ui/application/application.h"
#include "ui/controls/edit_num.h"
#include "ui/dialogs/form_progress_bar.h"
#include "ui/dialogs/form_select_cmd.h"
#include "ui/main/form_main.h"
#include "ui/parameters/form_tals_par.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDeadlineTimer>
#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QLabel>
#include <QMenuBar>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include <sys/inotify.h>
#include <unistd.h>

using namespace tals;
using tals::test::SampleValue;

namespace {

// Value entry through the scripted text input; the real progress window,
// whose shown percentages and captions are recorded.
class RecordingInput : public test::PromptRecordingInput
{
public:
    // Forwards to the real progress window first, so that Current() returns the window already
    // showing this position, and then records that window's bar value and title. Each call
    // therefore adds one entry to percents and one to captions. If no progress window exists,
    // nothing is recorded.
    void ShowProgress(const QString &text, int position, int maximum) override
    {
        tals::ShowProgress(text, position, maximum);
        if (TFormProgressBar *window = TFormProgressBar::Current()) {
            percents << window->pbProgress->value();
            captions << window->windowTitle();
        }
    }
    // Counts each close after the real window is closed. The retry test expects exactly one close
    // per command, however many attempts it took.
    void CloseProgress() override
    {
        tals::CloseProgress();
        ++closes;
    }
    // Resets everything recorded, including the prompts kept by the base class, so that a case
    // inside a loop sees only the prompts and progress of its own command.
    void Clear()
    {
        prompts.clear();
        percents.clear();
        captions.clear();
        closes = 0;
    }

    // Bar values in call order. A command answered on its third attempt records 20, 40, 60.
    QList<int> percents;
    QStringList captions;
    // Number of CloseProgress calls since the last Clear().
    int closes = 0;
};

// Skipping empty parts makes an empty switch string yield an empty list, as the no-switch start
// case needs, and ignores doubled spaces between action names.
QStringList Split(const char *text)
{
    return QString::fromLatin1(text).split(QLatin1Char(' '), Qt::SkipEmptyParts);
}

// The value a property's registers hold in the simulated device.
double SimValue(const TSimTransducer &sim, const TPropertyInfo &p)
{
    // Picks the register space from the property: Holding reads holding registers, any other space
    // reads input registers, at the property's address plus offset k.
    auto word = [&](int k) -> quint32 {
        return p.Space == TRegisterSpace::Holding ? sim.HoldingRegister(p.Address + k)
                                                  : sim.InputRegister(p.Address + k);
    };
    // Words are combined high word first. For example, a LongWord whose two words are 0x0001 and
    // 0x0002 decodes to 65538.
    switch (p.Encoding) {
    case TEncoding::Word:
        return word(0);
    case TEncoding::SignedWord:
        return qint16(word(0));
    case TEncoding::Single: {
        // The two 16-bit words are joined high word first and their bit pattern is copied into a
        // float, so the result is exactly the float the device holds, widened to double.
        const quint32 bits = (word(0) << 16) | word(1);
        float f;
        std::memcpy(&f, &bits, sizeof f);
        return f;
    }
    case TEncoding::LongWord:
        return double((word(0) << 16) | word(1));
    // Four words are shifted in high word first and the result is reinterpreted as signed, so a
    // set top bit gives a negative value.
    case TEncoding::Int64: {
        quint64 v = 0;
        for (int k = 0; k < 4; ++k)
            v = (v << 16) | word(k);
        return double(qint64(v));
    }
    case TEncoding::None:
        break;
    }
    // A property without encoding gives NaN, which compares unequal to every value, so any
    // EXPECT_EQ against it fails instead of passing by accident.
    return NAN;
}

// Gives the value a property can hold after a trip through the device. Single registers round to
// float precision, so 0.1 comes back as 0.100000001490116...; every other encoding keeps the value
// unchanged.
double Narrowed(const TPropertyInfo &p, double v)
{
    return p.Encoding == TEncoding::Single ? double(float(v)) : v;
}

// The program on the simulated transducer in a scratch folder (start and
// program folder, and the current directory for the exchange journal).
class CommandsTest : public ::testing::Test
{
protected:
    // The scratch folder becomes the current directory before anything starts, so the exchange
    // journal is written there; the old directory is kept for the destructor.
    CommandsTest() : m_oldCurrent(QDir::currentPath()) { QDir::setCurrent(dir.path()); }
    // The window goes first because it was built from *app. The current directory and the start
    // and program folders are restored afterwards, so the next test does not inherit this scratch
    // folder.
    ~CommandsTest() override
    {
        window.reset();
        app.reset();
        QDir::setCurrent(m_oldCurrent);
        SetStartDir(QString());
        SetProgramDir(QString());
    }

    // The program's start with the given switches; `prepare` runs before the
    // main window is created.
    void Start(const QStringList &switches = {}, const std::function<void()> &prepare = {})
    {
        // The command line always carries the scratch folder as start and program folder and
        // "--simulate"; the test's own switches are appended after these.
        app = std::make_unique<TApplication>(
            QStringList{QStringLiteral("tals35xi"), QStringLiteral("--start-dir"), dir.path(),
                        QStringLiteral("--program-dir"), dir.path(), QStringLiteral("--simulate")} +
            switches);
        // Start() must run before Simulator() and Model() are asked for, and the assertions stop
        // the test if either is still null.
        app->Start();
        sim = app->Simulator();
        ASSERT_NE(sim, nullptr);
        ASSERT_NE(app->Model(), nullptr);
        // Input and clock are replaced after start-up but before the main window exists. Ownership
        // moves to the application, so the raw pointers stay valid only until app is reset.
        auto in = std::make_unique<RecordingInput>();
        input = in.get();
        app->SetInput(std::move(in));
        auto c = std::make_unique<TInstantClock>();
        clock = c.get();
        app->SetClock(std::move(c));
        // prepare runs with input and clock already installed and before TFormMain is built, so it
        // can register window factories that the main window uses while it is created.
        if (prepare)
            prepare();
        window = std::make_unique<TFormMain>(*app);
        window->show();
        // Lets the events posted by show() be handled before the test acts on the window.
        QApplication::processEvents();
    }

    // Returns ExecuteAction's result. The tests rely on false meaning the action did not run, for
    // example while it is disabled by polling.
    bool Exec(const QString &name) { return window->ExecuteAction(name); }
    Ttals352 &Model() { return *app->Model(); }
    // All messages in one string, joined by '|', for readable failure output.
    QString Messages() const { return dialogs.messages.join(QLatin1Char('|')); }

    // Lets events through until done() holds or ten seconds pass.
    static bool WaitFor(const std::function<bool()> &done)
    {
        // Events are processed in slices of 20 ms for at most 10000 ms. done() is checked once
        // more at the end, so a condition reached just as the deadline expires still counts.
        QDeadlineTimer deadline(10000);
        while (!done() && !deadline.hasExpired())
            QApplication::processEvents(QEventLoop::AllEvents, 20);
        return done();
    }
    // The scheduler worker's step count. Tests wait for it to grow to know that polling really
    // ran.
    int PollSteps() const { return app->Scheduler()->Worker()->StepCount(); }

    // Declared first, so it exists before the constructor body uses dir.path() and is destroyed
    // after every other member.
    test::ScratchDir dir;
    // Tests preload texts and answers here and read back the messages and questions shown.
    test::ScriptedDialogs dialogs;
    std::unique_ptr<TApplication> app;
    std::unique_ptr<TFormMain> window;
    TSimTransducer *sim = nullptr;
    RecordingInput *input = nullptr;
    TInstantClock *clock = nullptr;

private:
    // The current directory before the test, restored in the destructor.
    QString m_oldCurrent;
};

// The items offered only in full-access mode.
const char *const kServiceItems =
    "actFormProgonShow actOprosSignalStart actOprosSignalStop actUpdateProgram actPasswordOn "
    "actPasswordOff actSetLevelState0 actSetLevelState1 actSetLevelState2 actSetModeHertzNormal "
    "actSetModeHertzHigh actPeriodSignalReadChange actReadInformationRegisters "
    "actReadCommonServiceRegisters actReadServiceRegisters1 actReadServiceRegisters2 "
    "actReadFunctionalRegisters actReadTestDistances actCountBadZonesRead actBadZonesRead "
    "actPlantNumberWrite actWriteCommonServiceRegisters actWriteServiceRegisters1 "
    "actWriteServiceRegisters2 actWriteFunctionalRegisters actCountBadZonesWrite actBadZonesWrite "
    "actGraphCurrentOutputShow actGraphTestDistance actGraphTestDistanceFlt "
    "actTestDistancesGraphShow actSpectrumShow actSignalShow actTestDistances actTestTube "
    "actReadArraySignal actReadArraySpectrum tbtnSuperStop";

// The actions disabled while polling is on.
const char *const kPollDependent =
    "actSystemAddressWrite actPlantNumberWrite actTals352iLoad actTals352iSave actHmaxRead "
    "actHmaxWrite actLmaxRead actLmaxWrite actKrPerChange actKrPerWrite actSmPerChange "
    "actSmPerWrite actKKalmanRead actKKalmanWrite actLevelKalibrWrite actTransmitterChange "
    "actODPMChange actSpeedRead actSpeedWrite actCountBadZonesChange actCountBadZonesRead "
    "actCountBadZonesWrite actBadZonesRead actBadZonesWrite actKrFChHChange actKrFChHWrite "
    "actSmFChHChange actSmFChHRead actSmFChHWrite actCompareWithDevice actCommissioningShow";

} // namespace

// ---- start-up modes ----

TEST_F(CommandsTest, SwitchesDecideServiceItemsDevicePasswordAndCurrentOutput)
{
    struct
    {
        const char *switches;
        bool service;       // service items visible, full access opened in the device
        bool currentOutput; // "Токовый выход" checked and the current meter polled
    } const cases[] = {
        {"/full /zelvin", true, true},
        {"/full", true, false},
        {"/zelvin", false, false},
        {"", false, false},
    };
    // Each case starts the program afresh. Window and application are reset at the end of the loop
    // body, so the next Start() builds new ones.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.switches);
        Start(Split(c.switches));
        for (const QString &name : Split(kServiceItems)) {
            ASSERT_NE(window->Action(name), nullptr) << name.toStdString();
            EXPECT_EQ(window->Action(name)->isVisible(), c.service) << name.toStdString();
        }
        // The "Массив" menu follows the same rule as the service items.
        for (QAction *menu : window->menuBar()->actions()) {
            if (menu->text() == QStringLiteral("Массив")) {
                EXPECT_EQ(menu->isVisible(), c.service);
            }
        }
        // Scanning and read-all stay visible in every mode.
        EXPECT_TRUE(window->Action("actFormScanShow")->isVisible());
        EXPECT_TRUE(window->Action("actAllRead")->isVisible());

        // With full access the simulated device holds the password 24680; otherwise it stays 0.
        EXPECT_EQ(sim->Password(), c.service ? 24680 : 0);
        EXPECT_EQ(sim->FullAccess(), c.service);
        EXPECT_EQ(Model().IsFullAccess(), c.service);
        if (!c.service) {
            // Only the plain starts are checked here, since a full start opens access in the
            // device and so must talk to it.
            EXPECT_EQ(sim->RequestCount(), 0) << "nothing is sent at a plain start";
        }

        // The command-selection window is found by name. Its current-output box and the enabled
        // flag of the scheduler's second device both follow the "/zelvin" switch, and only when it
        // comes together with "/full".
        auto *select = qobject_cast<TFormSelectCMD *>(window->Windows().Find("FormSelectCMD"));
        ASSERT_NE(select, nullptr);
        EXPECT_EQ(select->chbCurrentOutput->isChecked(), c.currentOutput);
        EXPECT_EQ(app->Scheduler()->Devices().at(1).Enabled, c.currentOutput);
        EXPECT_TRUE(dialogs.messages.isEmpty()) << Messages().toStdString();
        window.reset();
        app.reset();
    }
}

// ---- polling ----

TEST_F(CommandsTest, PollingDisablesThePollDependentActionsAndTheyDoNothing)
{
    Start({QStringLiteral("/full")});
    // Before polling, every poll-dependent action is enabled.
    for (const QString &name : Split(kPollDependent))
        EXPECT_TRUE(window->IsActionEnabled(name)) << name.toStdString();

    ASSERT_TRUE(Exec("actOprosStart"));
    // Waits for at least one poll step, so polling is running before the actions are tried.
    ASSERT_TRUE(WaitFor([&] { return PollSteps() >= 1; }));
    // Register and model now hold different Hmax values, so any read that reached the device would
    // change the model.
    sim->SetHoldingSingle(1000, 12345.5f); // Hmax: a read would bring it into the model
    Model().SetHmax(20000);
    dialogs.texts = {QStringLiteral("7"), QStringLiteral("8")}; // a dialog would take them
    // From here on, only frames sent while the actions are disabled are recorded.
    sim->ClearRequests();
    for (const QString &name : Split(kPollDependent)) {
        SCOPED_TRACE(name.toStdString());
        EXPECT_FALSE(window->IsActionEnabled(name));
        // Both the window's own gate and the QAction itself must be disabled. Exec returns false,
        // and the click that follows must also leave no trace.
        EXPECT_FALSE(window->Action(name)->isEnabled());
        EXPECT_FALSE(Exec(name));
        window->Action(name)->trigger(); // a click on the greyed item
    }
    // Read-all and polling stop stay available while polling.
    EXPECT_TRUE(window->IsActionEnabled("actAllRead"));
    EXPECT_TRUE(window->IsActionEnabled("actOprosStop"));
    ASSERT_TRUE(Exec("actOprosStop"));

    // No read reached the model, both queued texts are still there, and no message or question
    // appeared.
    EXPECT_EQ(Model().Hmax(), 20000);
    EXPECT_EQ(dialogs.texts.size(), 2u);
    EXPECT_TRUE(dialogs.messages.isEmpty()) << Messages().toStdString();
    EXPECT_TRUE(dialogs.questions.isEmpty());
    // Only the polling steps talked to the device: reads of the readings block.
    for (const QByteArray &frame : sim->Requests()) {
        // At least six bytes are required before bytes 1 to 5 are inspected.
        ASSERT_GE(frame.size(), 6);
        EXPECT_EQ(quint8(frame[1]), 0x04) << frame.toHex().toStdString();
        EXPECT_EQ(frame.mid(2, 4), QByteArray::fromHex("0000000f")) << frame.toHex().toStdString();
    }

    // Polling off: the same actions run again.
    for (const QString &name : Split(kPollDependent))
        EXPECT_TRUE(window->IsActionEnabled(name)) << name.toStdString();
    // After the stop the read runs. 12345.5 is exact as a float, so the double comparison holds.
    ASSERT_TRUE(Exec("actHmaxRead"));
    EXPECT_EQ(Model().Hmax(), 12345.5);
}

// ---- retries ----

TEST_F(CommandsTest, RetriesShowTheirProgressAndOnlyTheFinalFailureIsReported)
{
    // Each attempt shows 20 % more, and the fifth attempt is the last. Two silent replies give
    // three attempts (20, 40, 60); four exceptions still succeed on the fifth; five faults fail.
    struct
    {
        TSimFaultKind kind;
        int faults;
        QList<int> percents;
        bool failed;
    } const cases[] = {
        {TSimFaultKind::Silence, 2, {20, 40, 60}, false},
        {TSimFaultKind::BadCrc, 1, {20, 40}, false},
        {TSimFaultKind::Exception, 4, {20, 40, 60, 80, 100}, false},
        {TSimFaultKind::Silence, 5, {20, 40, 60, 80, 100}, true},
    };
    // One start serves all cases, and the recorded state is reset at the top of each case.
    Start();
    for (const auto &c : cases) {
        SCOPED_TRACE(c.faults);
        dialogs.messages.clear();
        input->Clear();
        sim->ClearRequests();
        // Each case puts a distinct value in the Hmax register, while the model holds 30000, so
        // the test can tell a successful read from a failed one.
        sim->SetHoldingSingle(1000, float(10000 + c.faults));
        Model().SetHmax(30000);
        // Injects the given number of faults; PendingFaults() checks afterwards that all of them
        // were used up.
        sim->InjectFault({c.kind, 2}, c.faults);

        ASSERT_TRUE(Exec("actHmaxRead"));
        // One progress entry per attempt, one close, no window left open, and exactly as many
        // requests as attempts.
        EXPECT_EQ(input->percents, c.percents);
        EXPECT_EQ(input->captions.first(),
                  QStringLiteral("Повтор команды Считать Hmax из прибора 20%"));
        EXPECT_EQ(input->closes, 1);
        EXPECT_EQ(TFormProgressBar::Current(), nullptr);
        EXPECT_EQ(sim->RequestCount(), c.percents.size());
        EXPECT_EQ(sim->PendingFaults(), 0);
        // Only the failure after the last attempt produces a message, and the model keeps its old
        // Hmax.
        if (c.failed) {
            EXPECT_EQ(dialogs.messages,
                      QStringList{QStringLiteral("Не выполнена команда\rСчитать Hmax из прибора")});
            EXPECT_EQ(Model().Hmax(), 30000);
        } else {
            EXPECT_TRUE(dialogs.messages.isEmpty()) << Messages().toStdString();
            EXPECT_EQ(Model().Hmax(), 10000 + c.faults);
        }
    }
}

// ---- the read and write table ----

TEST_F(CommandsTest, NewSoftwareCommandsSendNothingForSoftwareVersionOne)
{
    struct
    {
        int version;
        int requests; // of actSpeedRead and of actSpeedWrite each
    } const cases[] = {{1, 0}, {2, 1}, {3, 1}};
    Start();
    for (const auto &c : cases) {
        SCOPED_TRACE(c.version);
        // Reading the signature brings the simulated software version into the model, which the
        // speed commands then consult.
        sim->SetSoftVersion(c.version);
        ASSERT_TRUE(Exec("actSignatureRead"));
        ASSERT_EQ(Model().SoftVersionNumber(), c.version);
        // With version 1 both speed commands send nothing, yet still return true and show no
        // message. With versions 2 and 3 each sends one request.
        for (const char *name : {"actSpeedRead", "actSpeedWrite"}) {
            sim->ClearRequests();
            ASSERT_TRUE(Exec(name));
            EXPECT_EQ(sim->RequestCount(), c.requests) << name;
        }
        EXPECT_TRUE(dialogs.messages.isEmpty()) << Messages().toStdString();
    }
}

TEST_F(CommandsTest, EveryReadAndWriteCommandMovesItsValue)
{
    // Reads: the simulated register is set and must reach the model.
    // Writes: the model property is set and must reach the simulated register.
    struct
    {
        const char *action;
        const char *property;
        double value;
        bool write;
    } const cases[] = {
        {"actHmaxRead", "Hmax", 23456.5, false},
        {"actLmaxRead", "Lmax", 12345.25, false},
        {"actKKalmanRead", "KKalman", 0.5, false},
        {"actSpeedRead", "Speed", 12.5, false},
        {"actCurrentOutput_InputRead", "CurrentOutput_Input", 2, false},
        {"actCurrentOutput_RangeRead", "CurrentOutput_Range", 1, false},
        {"actCurrentOutput_ErrorValueRead", "CurrentOutput_ErrorValue", 4, false},
        {"actSmFChHRead", "SmFChH", -3.5, false},
        {"actCountBadZonesRead", "CountBadZones", 3, false},
        {"actHmaxWrite", "Hmax", 25000.5, true},
        {"actLmaxWrite", "Lmax", 20000.25, true},
        {"actKKalmanWrite", "KKalman", 0.25, true},
        {"actSpeedWrite", "Speed", 33.5, true},
        {"actCurrentOutput_InputWrite", "CurrentOutput_Input", 3, true},
        {"actCurrentOutput_RangeWrite", "CurrentOutput_Range", 0, true},
        {"actCurrentOutput_ErrorValueWrite", "CurrentOutput_ErrorValue", 2, true},
        {"actCalibrModeWrite", "CalibrModeTals", 0, true},
        {"actKrPerWrite", "KrPer", 1.25, true},
        {"actSmPerWrite", "SmPer", -12.5, true},
        {"actKrFChHWrite", "KrFChH", 0.125, true},
        {"actSmFChHWrite", "SmFChH", 7.5, true},
        {"actCountBadZonesWrite", "CountBadZones", 4, true},
    };
    Start({QStringLiteral("/full")});
    ASSERT_TRUE(Exec("actSignatureRead")); // software version 3: the new commands run
    for (const auto &c : cases) {
        SCOPED_TRACE(c.action);
        // The property's address, space and encoding come from the property table entry found by
        // name.
        const TPropertyInfo *p = FindPropertyByName(c.property);
        ASSERT_NE(p, nullptr);
        // A write sets the value in the model. A read sets the register: as a float for Single
        // properties, otherwise as a 16-bit word. The integer cases here all fit in a word.
        if (c.write) {
            ASSERT_TRUE(Model().SetPropertyFromDouble(p->Id, c.value));
        } else if (p->Encoding == TEncoding::Single) {
            sim->SetHoldingSingle(p->Address, float(c.value));
        } else {
            sim->SetHoldingRegister(p->Address, quint16(c.value));
        }
        sim->ClearRequests();
        ASSERT_TRUE(Exec(c.action));
        EXPECT_TRUE(dialogs.messages.isEmpty()) << Messages().toStdString();
        // Each command must use exactly one exchange.
        EXPECT_EQ(sim->RequestCount(), 1);
        // Model and register must agree afterwards. Every case value is exact in a float (0.125,
        // -12.5 and so on), so the double comparisons hold.
        EXPECT_EQ(Model().PropertyAsDouble(p->Id), c.value);
        EXPECT_EQ(SimValue(*sim, *p), c.value);
    }

    // The group commands and the prediction mode: one exchange each, no message.
    for (const QString &name :
         Split("actReadUserRegisters1 actReadCommonServiceRegisters actReadInformationRegisters "
               "actReadServiceRegisters1 actReadServiceRegisters2 actReadFunctionalRegisters "
               "actBadZonesRead actWriteCommonServiceRegisters actWriteServiceRegisters1 "
               "actWriteServiceRegisters2 actWriteFunctionalRegisters actBadZonesWrite "
               "actModePredictionWrite actReadValues actReadTestDistances actWriteUserRegisters1 "
               "actTrainingModeStop")) {
        SCOPED_TRACE(name.toStdString());
        sim->ClearRequests();
        // Each group command uses one exchange, shows no message, and leaves the link state
        // reading 1.
        ASSERT_TRUE(Exec(name));
        EXPECT_TRUE(dialogs.messages.isEmpty()) << Messages().toStdString();
        EXPECT_EQ(sim->RequestCount(), 1);
        EXPECT_EQ(Model().LinkState().Value().ToInteger(), 1);
    }
}

// ---- special commands ----

TEST_F(CommandsTest, SystemAddressWriteMovesTheDeviceOrKeepsTheOldAddress)
{
    struct
    {
        const char *plant;   // the device obeys only its own plant number, 1234
        const char *entered; // the new address entered
        int address;         // of the device and of the program afterwards
        const char *message;
    } const cases[] = {
        {"999", "17", 1, "Не выполнена команда\rЗаписать системный адрес в прибор"},
        {"1234", "17", 17, "Новый системный адрес прибора: 17"},
        {"1234", "1", 1, "Новый системный адрес прибора: 1"},
    };
    Start();
    for (const auto &c : cases) {
        SCOPED_TRACE(c.plant);
        SCOPED_TRACE(c.entered);
        dialogs.messages.clear();
        input->Clear();
        // The texts answer the prompts in order: first the plant number, then the new address.
        dialogs.texts = {QString::fromLatin1(c.plant), QString::fromLatin1(c.entered)};
        // Waits are cleared per case, so each case must record exactly one pause of 500 ms.
        clock->waits.clear();
        ASSERT_TRUE(Exec("actSystemAddressWrite"));
        EXPECT_EQ(clock->waits, std::vector<int>{500}) << "the pause after the broadcast";
        EXPECT_EQ(input->prompts, (QStringList{QStringLiteral("Заводской номер"),
                                               QStringLiteral("Новый системный адрес [1..247]")}));
        EXPECT_EQ(dialogs.messages, QStringList{QString::fromUtf8(c.message)});
        // With plant number 999 the device stays at address 1, and so does the program, with the
        // failure message. With 1234 both move to 17. Entering 1 keeps both at 1.
        EXPECT_EQ(sim->Address(), c.address);
        EXPECT_EQ(Model().SystemAddress(), c.address);
        // The model takes the entered plant number even when the device refused it.
        EXPECT_EQ(Model().PlantNumber(), QString::fromLatin1(c.plant).toInt());
        EXPECT_FALSE(Model().OnReadAddress) << "the handler lives only during the command";

        // The program goes on talking to the device.
        dialogs.messages.clear();
        // A read at the resulting address succeeds, so program and device agree on the address.
        ASSERT_TRUE(Exec("actHmaxRead"));
        EXPECT_TRUE(dialogs.messages.isEmpty()) << Messages().toStdString();
    }
}

// A new address typed into the parameters window points the program at
// another device; a write there that nobody answers says so.
TEST_F(CommandsTest, WritesToAnAddressNobodyAnswersReportTheFailure)
{
    struct
    {
        const char *button; // of the parameters window
        const char *message;
    } const cases[] = {
        {"btnWriteUserRegisters1", "Не выполнена команда\rЗаписать пользовательские регистры"},
        {"btnWriteFunctionalRegisters", "Не выполнена команда\rЗаписать функциональные регистры"},
    };
    // Registering the parameters window before the main window is built makes it exist from
    // start-up, so it can be found by name.
    Start({QStringLiteral("/full")}, [&] { RegisterParametersWindow(*app); });
    QWidget *parameters = window->Windows().Find("FormTalsPar");
    ASSERT_NE(parameters, nullptr);
    auto *address = parameters->findChild<TEditNum *>(QStringLiteral("enSystemAddress"));
    ASSERT_NE(address, nullptr);
    EXPECT_TRUE(address->toolTip().contains(QStringLiteral("обращается к прибору")))
        << address->toolTip().toStdString();
    // Typing 17 and pressing Return in the address field moves only the program to address 17; the
    // device stays at 1.
    address->setFocus();
    address->selectAll();
    QTest::keyClicks(address, QStringLiteral("17"));
    QTest::keyClick(address, Qt::Key_Return);
    ASSERT_EQ(Model().SystemAddress(), 17);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.button);
        dialogs.messages.clear();
        auto *button = parameters->findChild<QPushButton *>(QLatin1String(c.button));
        ASSERT_NE(button, nullptr);
        // Nobody answers at address 17, so each write button shows its own failure message.
        button->click();
        EXPECT_EQ(dialogs.messages, QStringList{QString::fromUtf8(c.message)});
        EXPECT_EQ(sim->Address(), 1) << "the device keeps its address";
    }
}

// The main window names the device it talks to and starts the next session
// at the same address; a device gone from there is reported at once.
TEST_F(CommandsTest, TheDeviceInViewIsNamedAndItsAddressKeptForTheNextStart)
{
    const QStringList at7 = {QStringLiteral("--device"), QStringLiteral("7:4321")};
    Start(at7);
    auto deviceLabel = [&] {
        auto *l = window->findChild<QLabel *>(QStringLiteral("lblStatusDevice"));
        return l ? l->text() : QStringLiteral("<missing>");
    };
    // Before anything has been read, the label names address 1.
    EXPECT_EQ(deviceLabel(), QStringLiteral("Прибор: адрес 1"));
    // The program is pointed at address 7. Read-all then succeeds without a message, and the label
    // adds the plant number padded to five digits, 04321.
    Model().SetSystemAddress(7); // as typed into "Системный адрес"
    ASSERT_TRUE(Exec("actAllRead"));
    EXPECT_TRUE(dialogs.messages.isEmpty()) << Messages().toStdString();
    EXPECT_TRUE(deviceLabel().startsWith(QStringLiteral("Прибор: адрес 7, зав. № 04321")))
        << deviceLabel().toStdString();
    EXPECT_TRUE(window->windowTitle().endsWith(deviceLabel()));
    // Answering Yes to the exit question lets close() succeed.
    dialogs.answers = {TDialogButton::Yes}; // "Завершить работу?"
    ASSERT_TRUE(window->close());

    // The next start talks to address 7 at once.
    window.reset();
    app.reset();
    dialogs.messages.clear();
    // The second start with the same switch talks to address 7 at once, the address kept from the
    // previous session.
    Start(at7);
    EXPECT_EQ(Model().SystemAddress(), 7);
    EXPECT_TRUE(dialogs.messages.isEmpty()) << Messages().toStdString();
    EXPECT_TRUE(deviceLabel().startsWith(QStringLiteral("Прибор: адрес 7")))
        << deviceLabel().toStdString();
    window.reset();
    app.reset();

    // The device moved away: the start says so instead of a failing password.
    Start({QStringLiteral("/full"), QStringLiteral("--device"), QStringLiteral("9:4321")});
    EXPECT_EQ(dialogs.messages,
              QStringList{QStringLiteral(
                  "Прибор по адресу 7 (адрес прошлого сеанса) не отвечает.\rПроверьте подключение "
                  "или укажите адрес прибора: поле \"Системный адрес\" окна \"Параметры "
                  "ТАЛС35xИ\" или \"Сканирование\".")});
}

// "Сохранить параметры" names the file and does not pass the program's values
// of groups never read off as the device's.
TEST_F(CommandsTest, SavingNamesTheFileAndOffersToReadTheGroupsNotRead)
{
    Start();
    // The device's KrPer differs from the program's. Answering No saves the program's own 1.0; Yes
    // reads the missing groups first and saves 0.99.
    sim->SetHoldingSingle(2006, 0.99f); // the device's KrPer
    Model().SetPlantNumber(4321);
    Model().SetDeviceTypeNumber(21);
    // The user registers are read, so their group must not appear in the list of groups not read.
    ASSERT_TRUE(Exec("actReadUserRegisters1"));
    struct
    {
        TDialogButton answer;
        float krPer; // in the file
    } const cases[] = {{TDialogButton::No, 1.0f}, {TDialogButton::Yes, 0.99f}};
    for (const auto &c : cases) {
        SCOPED_TRACE(int(c.answer));
        dialogs.questions.clear();
        dialogs.messages.clear();
        // The second answer is for the replace question, which comes up once the file already
        // exists.
        dialogs.answers = {c.answer, TDialogButton::Yes}; // the second: replace the file
        ASSERT_TRUE(Exec("actTals352iSave"));
        ASSERT_FALSE(dialogs.questions.isEmpty());
        const QString &question = dialogs.questions[0];
        EXPECT_TRUE(question.startsWith(QStringLiteral(
            "В файл попадут группы регистров, не считанные из прибора в этом сеансе:")))
            << question.toStdString();
        EXPECT_TRUE(question.contains(QStringLiteral("- Общие сервисные регистры")));
        EXPECT_FALSE(question.contains(QStringLiteral("- Пользовательские регистры")));
        ASSERT_EQ(dialogs.messages.size(), 1) << Messages().toStdString();
        EXPECT_TRUE(dialogs.messages[0].startsWith(QStringLiteral("Параметры сохранены в файл\r")));
        // The saved file's path is the part of the message after '\r'.
        const QString path = dialogs.messages[0].section(QLatin1Char('\r'), 1);
        ASSERT_TRUE(QFileInfo::exists(path)) << path.toStdString();
        // The file is loaded into a fresh model with its own modes, and KrPer is compared at float
        // precision.
        TProgramModes modes;
        Ttals352 saved(modes);
        ReadParameterFile(saved, path);
        EXPECT_EQ(float(saved.KrPer()), c.krPer);
    }
    // Everything read: saved without the question.
    dialogs.questions.clear();
    dialogs.answers = {TDialogButton::Yes};
    ASSERT_TRUE(Exec("actTals352iSave"));
    ASSERT_EQ(dialogs.questions.size(), 1);
    EXPECT_TRUE(dialogs.questions[0].startsWith(QStringLiteral("Заменить существующий файл")));
}

TEST_F(CommandsTest, PlantNumberLevelPasswordAndLevelStateReachTheDevice)
{
    // The comma decimal separator and the space thousands separator make the level prompt show its
    // limit as "20 000,0". The old settings are put back at the end.
    TFormatSettings oldSettings = FormatSettings();
    TFormatSettings settings = oldSettings;
    settings.DecimalSeparator = QLatin1Char(',');
    settings.ThousandSeparator = QLatin1Char(' ');
    SetFormatSettings(settings);
    Start({QStringLiteral("/full")});

    dialogs.texts = {QStringLiteral("4321")};
    ASSERT_TRUE(Exec("actPlantNumberWrite"));
    EXPECT_EQ(sim->PlantNumber(), 4321);
    // The last prompt must be the plant-number prompt with its range.
    EXPECT_EQ(input->prompts.last(), QStringLiteral("Новый заводской номер [0..65535]"));

    // One value digit and Lmax 20000 give the prompt limit "не более 20 000,0".
    Model().SetValueDigits(1);
    Model().SetLmax(20000);
    dialogs.texts = {QStringLiteral("1500.5")}; // the text stand-in reads a point
    ASSERT_TRUE(Exec("actLevelKalibrWrite"));
    EXPECT_EQ(input->prompts.last(), QStringLiteral("Текущий уровень, мм [не более 20 000,0]"));
    // 1500.5 is exact as a float, so register and model both hold it exactly.
    EXPECT_EQ(sim->HoldingSingle(1004), 1500.5f);
    EXPECT_EQ(Model().LevelKalibr(), 1500.5); // read back with the user registers

    // The states are set in the order 1, 2, 0. Each time the register follows, and only the action
    // whose number matches is checked.
    for (int state : {1, 2, 0}) {
        ASSERT_TRUE(Exec(QStringLiteral("actSetLevelState%1").arg(state)));
        EXPECT_EQ(sim->HoldingRegister(1162), state);
        for (int tag = 0; tag < 3; ++tag)
            EXPECT_EQ(window->Action(QStringLiteral("actSetLevelState%1").arg(tag))->isChecked(),
                      tag == state);
    }

    // Turning the password off clears it in the device and in the model's access; turning it on
    // restores 24680.
    ASSERT_TRUE(Exec("actPasswordOff"));
    EXPECT_EQ(sim->Password(), 0);
    EXPECT_FALSE(Model().IsFullAccess());
    ASSERT_TRUE(Exec("actPasswordOn"));
    EXPECT_EQ(sim->Password(), 24680);

    // The firmware update, asked first; No sends nothing.
    sim->ClearRequests();
    // Answering No to the update question sends nothing. Yes, followed by the plant number,
    // requests the update; the question is asked both times.
    dialogs.answers = {TDialogButton::No};
    ASSERT_TRUE(Exec("actUpdateProgram"));
    EXPECT_EQ(sim->RequestCount(), 0);
    dialogs.answers = {TDialogButton::Yes};
    dialogs.texts = {QStringLiteral("4321")};
    ASSERT_TRUE(Exec("actUpdateProgram"));
    EXPECT_TRUE(sim->UpdateRequested());
    EXPECT_EQ(dialogs.questions,
              (QStringList{QStringLiteral("Обновить ПО?"), QStringLiteral("Обновить ПО?")}));
    EXPECT_TRUE(dialogs.messages.isEmpty()) << Messages().toStdString();
    SetFormatSettings(oldSettings);
}

TEST_F(CommandsTest, CorrectionModeNeedsTheDistanceWithinItsInterval)
{
    Start({QStringLiteral("/full")});
    // 1499.9 lies just below the lower bound of 1500, so the correction is refused with a message
    // and nothing is sent.
    sim->SetDistance(1499.9);
    ASSERT_TRUE(Exec("actReadValues"));
    sim->ClearRequests();
    ASSERT_TRUE(Exec("actCorrectionModeStart"));
    EXPECT_EQ(dialogs.messages, QStringList{QStringLiteral("Значение расстояния от фланца до "
                                                           "продукта \rдолжно быть в интервале от "
                                                           "1500 до 4000 мм")});
    EXPECT_EQ(sim->RequestCount(), 0);

    dialogs.messages.clear();
    // 4000, the upper bound itself, is accepted.
    sim->SetDistance(4000);
    ASSERT_TRUE(Exec("actReadValues"));
    ASSERT_EQ(Model().Distance().Output().ToDouble(), 4000);
    // This register is read back after the countdown, so the model's SmFChH must become -4.5.
    sim->SetHoldingSingle(3107, -4.5f); // SmFChH, read after the countdown
    input->Clear();
    sim->ClearRequests();
    ASSERT_TRUE(Exec("actCorrectionModeStart"));
    EXPECT_TRUE(dialogs.messages.isEmpty()) << Messages().toStdString();
    // The first attempt of the mode command, then three one-second steps of 3 (100/3 rounds to 33,
    // 200/3 to 67, then 100), then the first attempt of the read.
    EXPECT_EQ(input->captions,
              (QStringList{QStringLiteral("Повтор команды Коррекция ММП 20%"),
                           QStringLiteral("Обучение занимает 3 секунд 33%"),
                           QStringLiteral("Обучение занимает 3 секунд 67%"),
                           QStringLiteral("Обучение занимает 3 секунд 100%"),
                           QStringLiteral("Повтор команды Считать смещение ФЧХ 20%")}));
    // Two exchanges: the mode command and the read of SmFChH.
    EXPECT_EQ(sim->RequestCount(), 2);
    EXPECT_EQ(Model().SmFChH(), -4.5);
    EXPECT_EQ(clock->waits, std::vector<int>(3, 1000)); // one second a step
}

TEST_F(CommandsTest, TrainingModeAsksCountsDownAndReadsTheBadZones)
{
    // The factory makes the parameters window a plain QWidget. The test only checks that training
    // opens a window under that name, not what it contains.
    Start({QStringLiteral("/full")},
          [&] { app->SetWindowFactory("FormTalsPar", [](TMainWindow &) { return new QWidget; }); });
    // The parameters window, opened at start-up, is closed: the training opens it.
    window->Windows().Find("FormTalsPar")->close();
    // Runs the deferred deletion of the closed window, so the lookup below no longer finds it.
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_EQ(window->Windows().Find("FormTalsPar"), nullptr);
    sim->ClearRequests();
    // With no answer scripted, the question gets No: it is asked, and nothing is sent.
    ASSERT_TRUE(Exec("actTrainingModeStart")); // the default answer No
    EXPECT_EQ(dialogs.questions,
              QStringList{QStringLiteral("Резервуар должен быть пуст.\rВыполнить обучение?")});
    EXPECT_EQ(sim->RequestCount(), 0);

    // The zone count that is read after the training.
    sim->SetHoldingRegister(3128, 2); // CountBadZones after the training
    input->Clear();
    dialogs.answers = {TDialogButton::Yes};
    ASSERT_TRUE(Exec("actTrainingModeStart"));
    EXPECT_TRUE(dialogs.messages.isEmpty()) << Messages().toStdString();
    // The expected countdown is round(k·100/15) for k from 1 to 15: 7, 13, 20 … 100. Entry 0 is
    // the mode command's own attempt progress, hence mid(1, 15).
    QList<int> countdown;
    for (int k = 1; k <= 15; ++k)
        countdown << int(std::lrint(k * 100.0 / 15));
    EXPECT_EQ(input->percents.mid(1, 15), countdown);
    EXPECT_EQ(input->captions.value(1), QStringLiteral("Обучение занимает 15 секунд 7%"));
    // Fifteen waits add up to 15000 ms.
    EXPECT_EQ(clock->total, 15000);
    // Three exchanges: the mode, the zone count and the zones. The parameters window is open again
    // afterwards.
    EXPECT_EQ(sim->RequestCount(), 3); // the mode, the zone count, the zones
    EXPECT_EQ(Model().CountBadZones(), 2);
    EXPECT_NE(window->Windows().Find("FormTalsPar"), nullptr);
}

// ---- read all and write all ----

namespace {

// A register property the all-read reads: inside one of its blocks.
bool ReadByAllRead(const TPropertyInfo &p)
{
    // A property counts as read when some block with one of these read codes lies in its register
    // space and its address falls in [ReadStart, ReadStart + ReadCount).
    static const int codes[] = {5, 15, 24, 26, 44, 63, 76};
    for (const TBlockInfo &b : BlockTable())
        if (std::find(std::begin(codes), std::end(codes), b.ReadCode) != std::end(codes) &&
            b.Space == p.Space && p.Address >= b.ReadStart && p.Address < b.ReadStart + b.ReadCount)
            return true;
    return false;
}

// A property the all-write writes.
bool WrittenByAllWrite(const TPropertyInfo &p)
{
    // Same test as for the all-read, against the write codes and the write ranges of the blocks.
    static const int codes[] = {82, 93, 102, 120, 139, 152};
    for (const TBlockInfo &b : BlockTable())
        if (std::find(std::begin(codes), std::end(codes), b.WriteCode) != std::end(codes) &&
            b.Space == p.Space && p.Address >= b.WriteStart &&
            p.Address < b.WriteStart + b.WriteCount)
            return true;
    return false;
}

double ZoneSample(int zone, int k)
{
    return k < 2 ? zone * 1000.0 + k * 500 + 0.5 : zone + k * 0.25;
}

} // namespace

TEST_F(CommandsTest, WriteAllAndReadAllRoundTripEveryRegisterGroup)
{
    Start({QStringLiteral("/full")});
    Ttals352 &model = Model();

    // Every register but the readings block, the level state (its own
    // command) and the array state is covered by the round trip.
    QStringList notRead;
    // Lists every register property outside the all-read blocks; exactly these three may be left
    // out.
    for (const TPropertyInfo &p : PropertyTable())
        if (p.Space != TRegisterSpace::None && !ReadByAllRead(p))
            notRead << QString::fromLatin1(p.Name);
    EXPECT_EQ(notRead, Split("LevelState ControlCommandRequest ControlCommandAnswer"));

    QList<const TPropertyInfo *> written;
    // Each property the all-write covers, except the plant number, gets its sample value in the
    // model.
    for (const TPropertyInfo &p : PropertyTable()) {
        // Write-all never copies the identity into the device.
        if (!WrittenByAllWrite(p) || p.Id == TProp::PlantNumber)
            continue;
        written << &p;
        ASSERT_TRUE(model.SetPropertyFromDouble(p.Id, SampleValue(p))) << p.Name;
    }
    // Requires at least 60 written properties, so the round trip covers a substantial part of the
    // register table.
    ASSERT_GE(written.size(), 60);
    // The four values of every bad zone are filled as well.
    for (int z = 1; z <= kBadZoneCount; ++z)
        for (int k = 0; k < 4; ++k)
            model.BadZone(z).Value(TBadZoneValue(k)).SetValue(TVariant(ZoneSample(z, k)));

    sim->ClearRequests();
    // Yes answers the list of registers that will change, which must be the only question.
    dialogs.answers = {TDialogButton::Yes}; // the list of registers that will change
    ASSERT_TRUE(Exec("actAllWrite"));
    EXPECT_TRUE(dialogs.messages.isEmpty()) << Messages().toStdString();
    EXPECT_EQ(dialogs.questions.size(), 1);
    // The comparison reads password, user, common, service 1 and 2,
    // functional and zones; then the six block writes (the zones carry the count).
    EXPECT_EQ(sim->RequestCount(), 13);
    for (const TPropertyInfo *p : written) {
        // The user block sends 0 for the current level.
        const double expected = p->Id == TProp::LevelKalibr ? 0.0 : Narrowed(*p, SampleValue(*p));
        EXPECT_EQ(SimValue(*sim, *p), expected) << p->Name;
    }
    // Zone registers are compared as floats.
    for (int z = 1; z <= kBadZoneCount; ++z)
        for (int k = 0; k < 4; ++k)
            EXPECT_EQ(sim->HoldingSingle(BadZoneAddress(TBadZoneValue(k), z)),
                      float(ZoneSample(z, k)));

    // Clear the model, then read everything back.
    model.SetDefaults();
    // Every register property is also set back to its table default, so the model no longer holds
    // the samples.
    for (const TPropertyInfo &p : PropertyTable())
        if (p.Space != TRegisterSpace::None)
            model.SetPropertyFromDouble(p.Id, p.Default);
    // Each written property must now differ from its sample, otherwise the read-back would prove
    // nothing. LevelKalibr is skipped because it expects 0.
    for (const TPropertyInfo *p : written) {
        if (p->Id != TProp::LevelKalibr) {
            ASSERT_NE(model.PropertyAsDouble(p->Id), Narrowed(*p, SampleValue(*p))) << p->Name;
        }
    }

    sim->ClearRequests();
    ASSERT_TRUE(Exec("actAllRead"));
    EXPECT_TRUE(dialogs.messages.isEmpty()) << Messages().toStdString();
    // Identification 1 to 3, user registers, password, information, common,
    // service 1 and 2, functional, zone count, zones.
    EXPECT_EQ(sim->RequestCount(), 12);
    for (const TPropertyInfo *p : written) {
        const double expected = p->Id == TProp::LevelKalibr ? 0.0 : Narrowed(*p, SampleValue(*p));
        EXPECT_EQ(model.PropertyAsDouble(p->Id), expected) << p->Name;
    }
    // Every property inside the all-read blocks, written or not, must now equal what its registers
    // hold.
    for (const TPropertyInfo &p : PropertyTable()) {
        if (ReadByAllRead(p)) {
            EXPECT_EQ(model.PropertyAsDouble(p.Id), SimValue(*sim, p)) << p.Name;
        }
    }
    // The password and plant number come from the device too.
    EXPECT_EQ(model.Password(), 24680);
    EXPECT_EQ(model.PlantNumber(), sim->PlantNumber());
    // Zones come back at float precision.
    for (int z = 1; z <= kBadZoneCount; ++z)
        for (int k = 0; k < 4; ++k)
            EXPECT_EQ(model.BadZone(z).Value(TBadZoneValue(k)).Output().ToDouble(),
                      double(float(ZoneSample(z, k))));
}

// ---- exit and window placement ----

TEST_F(CommandsTest, ExitAnsweredNoKeepsPollingAndSavesNothing)
{
    Start();
    // Polling is running before the exit question, and answering No must leave it running.
    ASSERT_TRUE(Exec("actOprosStart"));
    ASSERT_TRUE(WaitFor([&] { return PollSteps() >= 1; }));
    dialogs.answers = {TDialogButton::No};
    EXPECT_FALSE(window->close());
    EXPECT_EQ(dialogs.questions, QStringList{QStringLiteral("Завершить работу?")});
    EXPECT_TRUE(window->isVisible());
    EXPECT_TRUE(window->IsPolling());
    EXPECT_FALSE(app->Modes().StopRequested);
    // Polling keeps stepping after the refused exit: at least two more steps.
    const int steps = PollSteps();
    EXPECT_TRUE(WaitFor([&] { return PollSteps() >= steps + 2; }));

    // Neither the window position file nor any PN*.ini parameter file was written anywhere in the
    // scratch folder.
    EXPECT_FALSE(QFileInfo::exists(dir.file("INI/WndPos.ini")));
    QStringList saved;
    QDirIterator it(dir.path(), {QStringLiteral("PN*.ini")}, QDir::Files,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        saved << it.next();
    EXPECT_TRUE(saved.isEmpty()) << saved.join(' ').toStdString();
    // Polling is stopped before teardown.
    ASSERT_TRUE(Exec("actOprosStop"));
}

TEST_F(CommandsTest, WindowClosedMaximisedOpensMaximised)
{
    Start();
    EXPECT_FALSE(window->isMaximized());
    // Maximised before closing; the Yes lets close() succeed and save the placement.
    window->showMaximized();
    QApplication::processEvents();
    dialogs.answers = {TDialogButton::Yes};
    ASSERT_TRUE(window->close());
    // The position file records the window state 2, with a CRLF line end.
    EXPECT_TRUE(test::readAll(dir.file("INI/WndPos.ini")).contains("WindowState=2\r\n"));
    window.reset();
    app.reset();

    // The second start reads that file and opens maximised.
    Start();
    EXPECT_TRUE(window->isMaximized());
    EXPECT_TRUE(window->isVisible());
}

// ---- the port settings in a simulated run ----

TEST_F(CommandsTest, SimulatedRunNeverOpensComPortInisPort)
{
    // ComPort.ini names another "device" (a plain file here, watched for opens).
    const QString configured = dir.file(QStringLiteral("configured-tty"));
    // An empty plain file acts as the configured port, so any open of it can be seen.
    test::writeAll(configured, "");
    QDir().mkpath(dir.file(QStringLiteral("INI")));
    test::writeAll(dir.file(QStringLiteral("INI/ComPort.ini")),
                   "[Transmitter]\r\nPort=" + configured.toUtf8() + "\r\n");
    // A non-blocking inotify descriptor watches the file for opens. If no open happened, read()
    // returns -1 instead of blocking.
    const int watch = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    ASSERT_GE(watch, 0);
    ASSERT_GE(inotify_add_watch(watch, configured.toLocal8Bit().constData(), IN_OPEN), 0);

    Start();
    ASSERT_TRUE(Exec("actHmaxRead"));
    EXPECT_TRUE(dialogs.messages.isEmpty()) << Messages().toStdString();
    char events[4096];
    // A result of 0 or less means no open event was queued during the start and the read.
    EXPECT_LE(read(watch, events, sizeof events), 0) << "ComPort.ini's port was opened";
    // The inotify descriptor is released at the end of the test.
    close(watch);
}

TEST_F(CommandsTest, SimulatedRunNeverStoresItsPseudoTerminal)
{
    Start();
    // The transmitter talks to the simulator's pseudo-terminal.
    TTransmitter *port = app->Line()->Transmitter();
    ASSERT_NE(port, nullptr);
    const QString pty = sim->PortPath();
    ASSERT_EQ(port->Port(), pty);
    // Cancelling keeps the stored COM1. Picking the pseudo-terminal still stores COM1. Another
    // port is stored, and a later cancel keeps it.
    struct
    {
        const char *name;
        bool ok;        // the dialog's answer
        QString chosen; // the port picked in it (empty: as offered)
        QString stored; // the port ComPort.ini holds afterwards
    } const cases[] = {
        {"cancelled", false, {}, QStringLiteral("COM1")},
        {"the pseudo-terminal picked", true, pty, QStringLiteral("COM1")},
        {"another port picked", true, QStringLiteral("/dev/ttyS7"), QStringLiteral("/dev/ttyS7")},
        {"cancelled after that", false, {}, QStringLiteral("/dev/ttyS7")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        QString offered;
        // The hook takes the place of the setup dialog: it records the offered port, applies the
        // chosen one if any, and returns the case's answer.
        port->SetSetupDialogHook([&](TPortSettings &settings, const QStringList &) {
            offered = settings.Port;
            if (!c.chosen.isEmpty())
                settings.Port = c.chosen;
            return c.ok;
        });
        ASSERT_TRUE(Exec("actTransmitterChange"));
        // The dialog is offered the stored port, never the pseudo-terminal.
        EXPECT_NE(offered, pty) << "the dialog offers the stored port";
        // The INI file never contains the pseudo-terminal's path and holds the expected Port line.
        const QByteArray ini = test::readAll(port->IniFileName());
        EXPECT_FALSE(ini.contains(pty.toLatin1())) << ini.toStdString();
        EXPECT_TRUE(ini.contains("Port=" + c.stored.toLatin1() + "\r\n")) << ini.toStdString();
        // The program goes on talking to the simulated transducer.
        EXPECT_EQ(port->Port(), pty);
        dialogs.messages.clear();
        ASSERT_TRUE(Exec("actHmaxRead"));
        EXPECT_TRUE(dialogs.messages.isEmpty()) << Messages().toStdString();
    }
}
