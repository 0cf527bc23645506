// The operator procedures without a main window: the central objects are
// stand-ins, the host records what the procedures ask of the main window.

#include "ui/main/operator_procedures.h"

#include "platform/paths.h"
#include "tests/common/scripted_dialogs.h"
#include "tests/common/test_support.h"
#include "tests/ui/prompt_recording_input.h"
#include "tests/ui/recording_main_window.h"
#include "tests/ui/standalone_services.h"
#include "ui/application/application.h"

#include <QHash>

#include <gtest/gtest.h>

using namespace tals;

namespace {

// Stands in for the operator input, noting each progress update as one string and counting how
// often the progress display is closed.
class RecordingInput : public test::PromptRecordingInput
{
public:
    void ShowProgress(const QString &text, int position, int maximum) override
    {
        // Each update becomes "text position/maximum", so step 3 of 15 of the training countdown
        // reads "Обучение занимает 15 секунд 3/15", as the countdown test expects.
        progress << QStringLiteral("%1 %2/%3").arg(text).arg(position).arg(maximum);
    }
    void CloseProgress() override { ++closes; }

    QStringList progress;
    int closes = 0;
};

// The main window as the procedures see it: actions by name, the refreshes
// and the check marks are noted; an action given a command code runs it as
// the main window's read and write commands do.
class RecordingHost : public test::RecordingMainWindow
{
public:
    // The base class records the name first; only a name with an entry in codes also sends a
    // command, with the retries the procedures use themselves, and a failure shows the procedures'
    // own fail message. The result is true in every case.
    bool ExecuteAction(const QString &name) override
    {
        RecordingMainWindow::ExecuteAction(name);
        const auto it = codes.constFind(name);
        // The code is cast to quint8, so codes of 256 or more would wrap; all codes given here are
        // below that.
        if (it != codes.cend() && procedures &&
            !procedures->ExecuteWithRetries(quint8(*it), name, TOperatorProcedures::kRetries))
            procedures->FailMessage(name);
        return true;
    }

    // Set by the fixture once the procedures exist; while null, actions are only recorded.
    TOperatorProcedures *procedures = nullptr;
    // Action names without an entry are recorded but send nothing.
    QHash<QString, int> codes;
};

class OperatorProceduresTest : public ::testing::Test
{
protected:
    OperatorProceduresTest()
        : app({QStringLiteral("tals35xi"), QStringLiteral("--start-dir"), dir.path()})
    {
        auto l = std::make_unique<TScriptedLink>();
        link = l.get();
        app.SetLink(std::move(l));
        auto d = std::make_unique<TMemoryDevice>();
        device = d.get();
        app.SetDevice(std::move(d));
        auto in = std::make_unique<RecordingInput>();
        input = in.get();
        app.SetInput(std::move(in));
        auto c = std::make_unique<TInstantClock>();
        clock = c.get();
        app.SetClock(std::move(c));
        procedures = std::make_unique<TOperatorProcedures>(app, host);
        host.procedures = procedures.get();
    }
    // Resets the start directory, which the application was given from the scratch directory's
    // path, so the next test does not start from it.
    ~OperatorProceduresTest() override { SetStartDir(QString()); }

    // Declared before app because members are built in declaration order and app's initializer
    // reads dir.path().
    test::ScratchDir dir;
    test::ScriptedDialogs dialogs;
    TApplication app;
    TScriptedLink *link = nullptr;
    TMemoryDevice *device = nullptr;
    RecordingInput *input = nullptr;
    TInstantClock *clock = nullptr;
    RecordingHost host;
    // Declared last so it is destroyed first, before host and app, which it refers to.
    std::unique_ptr<TOperatorProcedures> procedures;
};

// The read-all steps with their command codes (the identification read's
// first code stands for it).
const QHash<QString, int> kReadCodes = {
    {"actSignatureRead", 1},
    {"actReadUserRegisters1", 5},
    {"actPasswordOn", 94},
    {"actReadInformationRegisters", 24},
    {"actReadCommonServiceRegisters", 15},
    {"actReadServiceRegisters1", 26},
    {"actReadServiceRegisters2", 44},
    {"actReadFunctionalRegisters", 63},
    {"actCountBadZonesRead", 75},
    {"actBadZonesRead", 76},
};

// The order in which AllRead is expected to run the steps; the tests compare a prefix of it taken
// with mid.
const QStringList kFullReadSteps = {"actSignatureRead",
                                    "actReadUserRegisters1",
                                    "actPasswordOn",
                                    "actReadInformationRegisters",
                                    "actReadCommonServiceRegisters",
                                    "actReadServiceRegisters1",
                                    "actReadServiceRegisters2",
                                    "actReadFunctionalRegisters",
                                    "actCountBadZonesRead",
                                    "actBadZonesRead"};

} // namespace

TEST_F(OperatorProceduresTest, TrainingCountsDownOnTheInjectedClockWithoutWaiting)
{
    procedures->TrainingModeStart(QStringLiteral("Обучение на пустом резервуаре"));
    EXPECT_EQ(dialogs.questions,
              QStringList{QStringLiteral("Резервуар должен быть пуст.\rВыполнить обучение?")});
    // With no scripted answer the dialogs answer No, so the training is declined and nothing is
    // sent.
    EXPECT_TRUE(link->commands.empty()) << "No is the default answer";

    dialogs.answers = {TDialogButton::Yes};
    procedures->TrainingModeStart(QStringLiteral("Обучение на пустом резервуаре"));
    EXPECT_EQ(link->commands, std::vector<int>{168});
    QStringList countdown;
    for (int k = 1; k <= 15; ++k)
        countdown << QStringLiteral("Обучение занимает 15 секунд %1/15").arg(k);
    // mid(1) skips the first progress entry and compares the fifteen countdown steps 1/15 to
    // 15/15.
    EXPECT_EQ(input->progress.mid(1), countdown);
    // Fifteen one-second waits go to the instant clock, so the test does not sleep.
    EXPECT_EQ(clock->waits, std::vector<int>(15, 1000));
    EXPECT_EQ(host.actions,
              (QStringList{"actCountBadZonesRead", "actBadZonesRead", "actTalsParShow"}));
    EXPECT_EQ(host.refreshes, 1);
    EXPECT_TRUE(dialogs.messages.isEmpty());
}

TEST_F(OperatorProceduresTest, CorrectionCountsDownThreeSeconds)
{
    // The device model is given a distance before the correction starts.
    device->SetValue("Distance", 2000);
    procedures->CorrectionModeStart(QStringLiteral("Коррекция ММП"));
    EXPECT_EQ(link->commands, std::vector<int>{169});
    EXPECT_EQ(clock->total, 3000);
    EXPECT_EQ(host.actions, (QStringList{"actSmFChHRead", "actTalsParShow"}));
}

TEST_F(OperatorProceduresTest, AddressChangePausesAndKeepsTheOldAddressWhenTheReadBackFails)
{
    device->SetValue("SystemAddress", 5);
    // The entered texts: first the plant number 1234, then the new address 17.
    dialogs.texts = {QStringLiteral("1234"), QStringLiteral("17")};
    // Command 80 succeeds; every one of the five tries of command 81 fails with -1.
    link->results = {0, -1, -1, -1, -1, -1};
    procedures->SystemAddressWrite(QStringLiteral("Записать системный адрес в прибор"));
    EXPECT_EQ(link->commands, (std::vector<int>{80, 81, 81, 81, 81, 81}));
    // A single 500 ms pause lies between the write and the read-back.
    EXPECT_EQ(clock->waits, std::vector<int>{500});
    // The address stays 5 rather than 17 because the read-back failed, while the plant number 1234
    // is kept.
    EXPECT_EQ(device->Value("SystemAddress"), 5);
    EXPECT_EQ(device->Value("PlantNumber"), 1234);
    EXPECT_EQ(dialogs.messages, QStringList{QStringLiteral(
                                    "Не выполнена команда\rЗаписать системный адрес в прибор")});
    EXPECT_EQ(host.refreshes, 1);
}

TEST_F(OperatorProceduresTest, ReadAllAsksOnceWhenTheDeviceIsSilent)
{
    app.Modes().FullAccessMode = true;
    host.codes = kReadCodes;
    // The full-access mode is switched on once for the whole table.
    struct
    {
        const char *name;
        int result;                   // of every exchange
        QList<TDialogButton> answers; // to the question
        int steps;                    // steps run
        int questions;
        int messages;
    } const cases[] = {
        {"silent, stop", -1, {TDialogButton::No}, 1, 1, 1},
        {"silent, go on", -1, {TDialogButton::Yes}, 10, 1, 10},
        // A device that answers, if only with an error, is not asked about.
        {"answering with an error", 5, {}, 10, 0, 10},
        {"answering", 0, {}, 10, 0, 0},
    };
    // Each case clears what the previous one recorded and sets the link's default result for every
    // exchange.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        host.actions.clear();
        link->commands.clear();
        dialogs.questions.clear();
        dialogs.messages.clear();
        dialogs.answers.assign(c.answers.begin(), c.answers.end());
        link->defaultResult = c.result;
        procedures->AllRead();
        EXPECT_EQ(host.actions, kFullReadSteps.mid(0, c.steps));
        EXPECT_EQ(dialogs.questions.size(), c.questions);
        EXPECT_EQ(dialogs.messages.size(), c.messages);
        // A step that gets 0 sends one command, so ten steps send 10; otherwise every step is
        // tried five times, e.g. "silent, stop" sends 1 × 5 = 5 and "silent, go on" sends 10 × 5 =
        // 50.
        EXPECT_EQ(int(link->commands.size()), c.result == 0 ? 10 : c.steps * 5);
    }
}

TEST_F(OperatorProceduresTest, WriteAllWithoutADeviceModelToCompareWithWritesNothing)
{
    // The write-all compares with the device first; without the real model
    // there is nothing to compare, and nothing is sent unseen.
    host.codes = {{"actWriteUserRegisters1", 82}};
    procedures->AllWrite();
    // Neither call runs an action, sends a command or asks a question.
    procedures->CompareWithDevice();
    EXPECT_TRUE(host.actions.isEmpty());
    EXPECT_TRUE(link->commands.empty());
    EXPECT_TRUE(dialogs.questions.isEmpty());
}

TEST_F(OperatorProceduresTest, LevelStateChecksTheChosenActionAndValuesThatAreNoNumbersAreSafe)
{
    // Level state 2 sends command 92 and marks only its own action as checked.
    procedures->SetLevelState(2);
    EXPECT_EQ(link->commands, std::vector<int>{92});
    // value() gives false for a name that was never set, so these checks cannot tell an unchecked
    // action from one never touched.
    EXPECT_FALSE(host.checks.value("actSetLevelState0"));
    EXPECT_FALSE(host.checks.value("actSetLevelState1"));
    EXPECT_TRUE(host.checks.value("actSetLevelState2"));

    // A plant number that is no number does not reach the entry as garbage.
    device->SetValue("PlantNumberNew", std::nan(""));
    device->SetValue("ModePrediction", 1e300);
    dialogs.texts = {};
    link->commands.clear();
    procedures->PlantNumberWrite(QStringLiteral("Записать заводской номер"));
    procedures->ModePredictionWrite(QStringLiteral("Записать режим предсказания"));
    // Neither write sends a command.
    EXPECT_TRUE(link->commands.empty());
}
