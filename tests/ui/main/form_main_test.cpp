/*
 * Drives the main form through a TApplication whose link, device, input, clock, parameter files
 * and array readout are all replaced by in-test fakes, then checks menus, tool bar, action
 * visibility and enablement, polling, shut-down and keyboard handling. Each test calls Start.
 * Start builds the application from the switches, installs the fakes, runs an optional prepare
 * hook for window factories, and only then constructs and shows TFormMain. Anything the
 * constructor does at start-up is therefore visible to the test, such as commands sent, windows
 * opened or Timer.ini created. The fakes record what the window asked of them (commands, progress
 * lines, refreshes, comparison titles), and the assertions compare those records. TearDown
 * destroys the window before the application it was built from.
 */
#include "ui/main/form_main.h"

#include "platform/paths.h"
#include "tests/common/scripted_dialogs.h"
#include "tests/common/test_support.h"
#include "tests/ui/prompt_recording_input.h"
#include "tests/ui/standalone_services.h"
#include "ui/application/application.h"
#include "ui/application/main_window.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QTest>
#include <QToolBar>
#include <QToolButton>

#include <gtest/gtest.h>

#include <deque>

using namespace tals;

namespace {

using FakeLink = TScriptedLink;

// Adds progress capture to the prompt recorder. Each ShowProgress call appends one "text
// position/maximum" line, so a retry loop's steps can be compared as strings, while CloseProgress
// only counts.
class RecordingInput : public test::PromptRecordingInput
{
public:
    void ShowProgress(const QString &text, int position, int maximum) override
    {
        // Formats one line per call; for example ShowProgress("Read", 2, 5) records "Read 2/5".
        progress << QStringLiteral("%1 %2/%3").arg(text).arg(position).arg(maximum);
    }
    void CloseProgress() override { ++closes; }

    QStringList progress;
    // Number of CloseProgress calls; the retry test expects one per command, however many attempts
    // showed progress.
    int closes = 0;
};

// Parameter files that touch no disk. Load always reports failure and Save returns an empty
// string, while the counters let the exit tests check that saving happened once or not at all.
class FakeFiles : public TParameterFiles
{
public:
    bool Load() override
    {
        ++loads;
        return false;
    }
    QString Save() override
    {
        ++saves;
        return QString();
    }
    int loads = 0;
    int saves = 0;
};

// Array readout that records each call instead of reading. ReadSignal also samples whether the
// link's poll timer was running at that moment, which the signal-tick test uses to show polling is
// paused during a readout.
class FakeReadout : public TArrayReadout
{
public:
    // Holds the link by reference, so the link must outlive the readout; Start creates the link
    // first, and both belong to the same application.
    explicit FakeReadout(TDeviceLink &link) : m_link(link) {}
    void ResetSeries() override { ++resets; }
    void ReadSignal(bool interactive) override
    {
        reads << interactive;
        // Sampled inside the call, so it reflects the timer state the window chose for the
        // duration of the read, not the state after it.
        pollOnDuringRead << m_link.PollTimer().IsEnabled();
    }
    void ReadSpectrum() override { ++spectra; }
    // ResetSeries count; start-up is expected to call it exactly once.
    int resets = 0;
    int spectra = 0;
    // The interactive flag of each ReadSignal call, in call order.
    QList<bool> reads;
    QList<bool> pollOnDuringRead;

private:
    TDeviceLink &m_link;
};

// A window that notes its refreshes in a shared log.
class FakeWindow : public QWidget, public TRefreshable
{
public:
    // The object name is the registry name, and Refresh appends it to the shared log, so the log's
    // order is the order in which windows were refreshed.
    FakeWindow(const QString &name, QStringList &log) : m_log(log) { setObjectName(name); }
    void Refresh() override { m_log << objectName(); }

private:
    // The log belongs to the test and must outlive the window.
    QStringList &m_log;
};

// A comparison window that notes what it was given.
class FakeComparisonWindow : public QWidget, public TComparisonView
{
public:
    // Only the title of each comparison is kept, which is enough to tell successive comparisons
    // apart and to see that one window received them all.
    explicit FakeComparisonWindow(QStringList &titles) : m_titles(titles) {}
    void SetComparison(const TComparison &comparison) override { m_titles << comparison.Title; }

private:
    QStringList &m_titles;
};

// Owns the scratch directory used as start directory, the scripted dialogs, the application and
// the window, plus raw pointers to the fakes handed over to the application.
class MainWindowTest : public ::testing::Test
{
protected:
    void TearDown() override
    {
        // The window goes first: it was constructed on the application, and the fakes it may use
        // while closing are owned by the application.
        window.reset();
        app.reset();
        // Resets the start directory to empty so later tests do not see this test's scratch path.
        SetStartDir(QString());
    }

    // The program's start with the given switches; `prepare` runs before the
    // main window is created.
    void Start(const QStringList &switches = {}, const std::function<void()> &prepare = {})
    {
        // The first argument takes the place of the program name. --start-dir points the
        // application at the scratch directory, where INI/Timer.ini and INI/WndPos.ini are looked
        // for in the tests below.
        QStringList args{QStringLiteral("tals35xi"), QStringLiteral("--start-dir"), dir.path()};
        args += switches;
        app = std::make_unique<TApplication>(args);
        // Built with the Timer.ini path the application derived from its arguments, so the link
        // can only be created after the application.
        auto l = std::make_unique<FakeLink>(app->TimerIniPath());
        // Raw pointers are taken before ownership moves into the application; they stay valid
        // until app is reset.
        link = l.get();
        app->SetLink(std::move(l));
        auto d = std::make_unique<TMemoryDevice>();
        device = d.get();
        app->SetDevice(std::move(d));
        auto in = std::make_unique<RecordingInput>();
        input = in.get();
        app->SetInput(std::move(in));
        auto c = std::make_unique<TInstantClock>();
        clock = c.get();
        app->SetClock(std::move(c));
        auto f = std::make_unique<FakeFiles>();
        files = f.get();
        app->SetParameterFiles(std::move(f));
        // The readout needs the link, so it is created after it.
        auto r = std::make_unique<FakeReadout>(*link);
        readout = r.get();
        app->SetArrayReadout(std::move(r));
        // Runs after every fake is installed but before the window exists, the only point at which
        // window factories are in place for the windows opened at start-up.
        if (prepare)
            prepare();
        window = std::make_unique<TFormMain>(*app);
        window->show();
        // Lets queued start-up work and show events run before the test looks at the window.
        QApplication::processEvents();
    }

    // Both helpers look actions up by object name. Act gives null for an unknown name, and Exec
    // gives false for an unknown or disabled action.
    QAction *Act(const char *name) { return window->Action(QString::fromLatin1(name)); }
    bool Exec(const char *name) { return window->ExecuteAction(QString::fromLatin1(name)); }

    // Declared first, so it is destroyed last, after everything that used files inside it.
    test::ScratchDir dir;
    // Answers questions and text entries from queued values and records questions and messages.
    // With nothing queued, a question is answered No and a text entry is cancelled, as the Escape
    // and change-command tests rely on.
    test::ScriptedDialogs dialogs;
    std::unique_ptr<TApplication> app;
    std::unique_ptr<TFormMain> window;
    FakeLink *link = nullptr;
    TMemoryDevice *device = nullptr;
    RecordingInput *input = nullptr;
    TInstantClock *clock = nullptr;
    FakeFiles *files = nullptr;
    FakeReadout *readout = nullptr;
};

// The menu's items as action names, "|" for a separator.
QStringList MenuItems(QMenu *menu)
{
    QStringList items;
    // Separators have no object name, so they are rendered as "|" to keep group boundaries visible
    // in the comparison.
    for (QAction *a : menu->actions())
        items << (a->isSeparator() ? QStringLiteral("|") : a->objectName());
    return items;
}

QStringList Split(const char *text)
{
    // Splits on single spaces, so expected lists must separate names by exactly one space; a
    // double space would produce an empty item.
    return QString::fromLatin1(text).split(QLatin1Char(' '));
}

} // namespace

// Checks menu titles and items, in order, after a plain start. Full-only items still appear
// because QMenu::actions lists actions whether visible or not.
TEST_F(MainWindowTest, MenusHoldTheirItemsInOrder)
{
    Start();
    struct
    {
        const char *title;
        const char *items;
    } const expected[] = {
        {"Работа", "actTals352iLoad actTals352iSave | actCompareWithDevice actCompareFiles | "
                   "actCommissioningShow | actOprosStart actOprosStop | "
                   "actOprosSignalStart actOprosSignalStop | act10 act16 | actUpdateProgram | "
                   "actPasswordOn actPasswordOff actSetLevelState0 actSetLevelState1 "
                   "actSetLevelState2 | actSetModeHertzNormal actSetModeHertzHigh | actClose"},
        {"Изменить", "actTransmitterChange actTimerParametersChange actPeriodSignalReadChange | "
                     "actValueDigits"},
        {"Считать", "actReadValues | actReadUserRegisters1 | actHmaxRead actLmaxRead "
                    "actKKalmanRead actSpeedRead actCurrentOutput_InputRead "
                    "actCurrentOutput_RangeRead actCurrentOutput_ErrorValueRead | "
                    "actSignatureRead | actReadInformationRegisters actReadCommonServiceRegisters "
                    "actReadServiceRegisters1 actReadServiceRegisters2 actReadFunctionalRegisters "
                    "| actReadTestDistances | actCountBadZonesRead actBadZonesRead | actAllRead"},
        {"Записать", "actSystemAddressWrite actPlantNumberWrite | actWriteUserRegisters1 | "
                     "actHmaxWrite actLmaxWrite actKKalmanWrite actSpeedWrite "
                     "actCurrentOutput_InputWrite actCurrentOutput_RangeWrite "
                     "actCurrentOutput_ErrorValueWrite | actLevelKalibrWrite | "
                     "actWriteCommonServiceRegisters actWriteServiceRegisters1 "
                     "actWriteServiceRegisters2 actWriteFunctionalRegisters | "
                     "actCountBadZonesWrite actBadZonesWrite | actAllWrite"},
        {"График", "actGraphDistance actGraphLevelFree actGraphLevel actMultiGraphShow | "
                   "actGraphTmp actGraphCurrentOutputShow | actGraphTestDistance "
                   "actGraphTestDistanceFlt actTestDistancesGraphShow"},
        {"Окна", "actReqAnsShow actTals352Show actTalsParShow actSelectCmdShow actSpectrumShow "
                 "actSignalShow actFormProgonShow actTestDistances actTestTube actFormScanShow "
                 "actFormAboutShow"},
        {"Массив", "actReadArraySignal actReadArraySpectrum actReadArrayNevyzka | actNevyzkaShow"},
        {"Справка", "actHelpContents actWhatsThis | actFormAboutShow"},
    };
    const QList<QAction *> menus = window->menuBar()->actions();
    // A missing or extra menu stops the test here, before menus is indexed beyond its size.
    ASSERT_EQ(menus.size(), qsizetype(std::size(expected)));
    for (size_t i = 0; i < std::size(expected); ++i) {
        SCOPED_TRACE(expected[i].title);
        // fromUtf8 because the expected titles are UTF-8 literals.
        EXPECT_EQ(menus[i]->text(), QString::fromUtf8(expected[i].title));
        // A top-level entry without a submenu would make MenuItems dereference null, hence ASSERT.
        ASSERT_NE(menus[i]->menu(), nullptr);
        EXPECT_EQ(MenuItems(menus[i]->menu()), Split(expected[i].items));
    }
}

// Spot-checks captions and hints; each hint must be both the status tip and the tool tip, and
// trailing spaces in captions are compared exactly.
TEST_F(MainWindowTest, ActionsCarryTheirCaptionsAndHints)
{
    Start();
    struct
    {
        const char *name;
        const char *caption;
        const char *hint;
    } const expected[] = {
        {"actTals352iSave", "Сохранить параметры ", "Сохранить параметры прибора на диск"},
        {"actOprosStart", "Начать опрос", "Начать опрос прибора"},
        {"actOprosStop", "Остановить опрос", "Остановить опрос прибора"},
        {"act16", "Hex", "Шестнадцатиричная"},
        {"actSetModeHertzHigh", "Исследуемый образец", "Исследуемый образец"},
        {"actClose", "Выход", "Выход из программы"},
        {"actTransmitterChange", "СОМ порт", "Изменить параметры СОМ порта"},
        {"actTimerParametersChange", "Период опроса", "Изменить период опроса прибора"},
        {"actValueDigits", "Точность представления", "Точность представления показаний"},
        {"actHmaxWrite", "Записать Hmax ", "Записать Hmax в прибор"},
        {"actLmaxRead", "Считать Hу max ", "Считать Hу max из прибора"},
        {"actReqAnsShow", "Связь", "Открыть окно \"Связь\""},
        {"actFormAboutShow", "О программе", "О программе"},
        {"actGraphTestDistance", "Тестовое расстояние без обработки",
         "График тестового расстояния без обработкиот фланца до продукта"},
        {"actTestDistancesGraphShow", "Графики: тестовые расстояния без обработки и с обработкой",
         "Графики тестовых расстояний"},
        {"actAllRead", "Считать все регистры", "Считать все регистры"},
    };
    for (const auto &e : expected) {
        SCOPED_TRACE(e.name);
        QAction *a = Act(e.name);
        ASSERT_NE(a, nullptr);
        EXPECT_EQ(a->text(), QString::fromUtf8(e.caption));
        EXPECT_EQ(a->statusTip(), QString::fromUtf8(e.hint));
        EXPECT_EQ(a->toolTip(), QString::fromUtf8(e.hint));
    }
    // The address in the title comes from the device used at start-up, 1 here.
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Tals35xI-ModBus - Прибор: адрес 1"))
        << "the caption names the device talked to";
}

TEST_F(MainWindowTest, ToolBarHoldsItsButtonsInOrderEachWithAnIcon)
{
    // Started with /full because several tool buttons are hidden otherwise; QToolBar::actions
    // lists hidden ones too, and every non-separator entry gets the icon check.
    Start({QStringLiteral("/full")});
    QStringList items;
    for (QAction *a : window->ToolBar()->actions()) {
        items << (a->isSeparator() ? QStringLiteral("|") : a->objectName());
        if (!a->isSeparator()) {
            SCOPED_TRACE(a->objectName().toStdString());
            EXPECT_FALSE(a->icon().isNull());
            // Also renders the icon at 24x24, so an icon that exists but cannot be drawn still
            // fails.
            EXPECT_FALSE(a->icon().pixmap(24, 24).isNull());
        }
    }
    EXPECT_EQ(items, Split("actTransmitterChange | actTals352iLoad actTals352iSave | "
                           "actOprosStop actOprosStart | act10 act16 | "
                           "tbtnReadUserRegistersAndTestDistance actSignatureRead "
                           "actSystemAddressWrite actPlantNumberWrite | actAllRead actAllWrite | "
                           "actReqAnsShow actTals352Show actTalsParShow actSelectCmdShow "
                           "actSpectrumShow actSignalShow actFormProgonShow actTestDistances | "
                           "actFormAboutShow actClose | actPasswordOn actPasswordOff | "
                           "actReadArraySpectrum actReadArraySignal | actSetLevelState0 "
                           "actSetLevelState1 actSetLevelState2 | tbtnSuperStop | "
                           "actCommissioningShow"));
    // This entry is only on the tool bar, so its tip is checked here; the menu tests never see it.
    EXPECT_EQ(Act("tbtnReadUserRegistersAndTestDistance")->toolTip(),
              QStringLiteral("Считать пользовательские регистры и тестовые расстояния"));
}

namespace {
// Actions that only /full shows. Both visibility tests walk this list, so a new service item has
// to be added here to be covered.
const char *const kFullOnly[] = {"actFormProgonShow",
                                 "actOprosSignalStart",
                                 "actOprosSignalStop",
                                 "actUpdateProgram",
                                 "actPasswordOn",
                                 "actPasswordOff",
                                 "actSetLevelState0",
                                 "actSetLevelState1",
                                 "actSetLevelState2",
                                 "actSetModeHertzNormal",
                                 "actSetModeHertzHigh",
                                 "actPeriodSignalReadChange",
                                 "actReadInformationRegisters",
                                 "actReadCommonServiceRegisters",
                                 "actReadServiceRegisters1",
                                 "actReadServiceRegisters2",
                                 "actReadFunctionalRegisters",
                                 "actReadTestDistances",
                                 "actCountBadZonesRead",
                                 "actBadZonesRead",
                                 "actPlantNumberWrite",
                                 "actWriteCommonServiceRegisters",
                                 "actWriteServiceRegisters1",
                                 "actWriteServiceRegisters2",
                                 "actWriteFunctionalRegisters",
                                 "actCountBadZonesWrite",
                                 "actBadZonesWrite",
                                 "actGraphCurrentOutputShow",
                                 "actGraphTestDistance",
                                 "actGraphTestDistanceFlt",
                                 "actTestDistancesGraphShow",
                                 "actSpectrumShow",
                                 "actSignalShow",
                                 "actTestDistances",
                                 "actTestTube",
                                 "actReadArraySignal",
                                 "actReadArraySpectrum",
                                 "actReadArrayNevyzka",
                                 "actNevyzkaShow",
                                 "tbtnSuperStop"};

// Finds a top-level menu by its displayed title, or returns null when no title matches.
QAction *MenuNamed(QMenuBar *bar, const char *title)
{
    for (QAction *menu : bar->actions())
        if (menu->text() == QString::fromUtf8(title))
            return menu;
    return nullptr;
}

QToolButton *ToolButtonOf(QToolBar *bar, QAction *action)
{
    // The button Qt made for the action on this bar, or null when the action is not on it; its
    // visibility tells whether the action really shows on the bar.
    return qobject_cast<QToolButton *>(bar->widgetForAction(action));
}
} // namespace

TEST_F(MainWindowTest, FullAccessSwitchShowsTheServiceItems)
{
    Start({QStringLiteral("/full")});
    for (const char *name : kFullOnly) {
        SCOPED_TRACE(name);
        EXPECT_TRUE(Act(name)->isVisible());
    }
    EXPECT_TRUE(MenuNamed(window->menuBar(), "Массив")->isVisible());
    // At its design width (the start layout narrows it on a small screen,
    // where the tool bar's last buttons go into its overflow menu).
    window->resize(882, window->height());
    QApplication::processEvents();
    // Checked on the button, because the action can be visible while its button sits in the tool
    // bar's overflow menu.
    EXPECT_TRUE(ToolButtonOf(window->ToolBar(), Act("tbtnSuperStop"))->isVisible());
}

TEST_F(MainWindowTest, PlainStartHidesTheServiceItemsAndTheirButtons)
{
    // A plain start hides every full-only action, that menu and their tool buttons, while ordinary
    // items and buttons stay visible.
    Start();
    for (const char *name : kFullOnly) {
        SCOPED_TRACE(name);
        EXPECT_FALSE(Act(name)->isVisible());
    }
    EXPECT_FALSE(MenuNamed(window->menuBar(), "Массив")->isVisible());
    // Hiding the action hides its tool button as well.
    EXPECT_FALSE(ToolButtonOf(window->ToolBar(), Act("actSpectrumShow"))->isVisible());
    EXPECT_TRUE(Act("actFormScanShow")->isVisible());
    EXPECT_TRUE(Act("actHmaxRead")->isVisible());
    EXPECT_TRUE(ToolButtonOf(window->ToolBar(), Act("actAllRead"))->isVisible());
}

TEST_F(MainWindowTest, StartUpOpensFullAccessOnlyInFullAccessMode)
{
    // /full makes start-up send one command (code 94) and leave the device in full access. /FULL
    // does neither, so the switch is matched case-sensitively.
    Start({QStringLiteral("/full")});
    EXPECT_TRUE(device->IsFullAccess());
    EXPECT_EQ(link->commands, std::vector<int>{94});
    // Window before application, as in TearDown, before Start builds fresh ones; the second pair
    // is left to TearDown.
    window.reset();
    app.reset();

    Start({QStringLiteral("/FULL")});
    EXPECT_FALSE(app->Modes().FullAccessMode);
    EXPECT_FALSE(device->IsFullAccess());
    EXPECT_TRUE(link->commands.empty());
}

TEST_F(MainWindowTest, StartUpStateAndGaugeRanges)
{
    // Start-up defaults with no Timer.ini and no switches: hex display, polling off, signal timer
    // off at 200 ms, one series reset, and gauge limits of 0 to 30000 written into the device
    // model.
    Start();
    EXPECT_EQ(link->radix, 16);
    EXPECT_TRUE(Act("act16")->isChecked());
    EXPECT_FALSE(Act("act10")->isChecked());
    EXPECT_FALSE(window->IsPolling());
    EXPECT_FALSE(window->SignalTimer().IsEnabled());
    EXPECT_EQ(window->SignalTimer().Interval(), 200);          // no Timer.ini
    EXPECT_TRUE(QFileInfo::exists(dir.file("INI/Timer.ini"))); // created empty
    EXPECT_EQ(readout->resets, 1);
    EXPECT_EQ(device->Value("Distance.Maximum"), 30000);
    EXPECT_EQ(device->Value("LevelBusy.Maximum"), 30000);
    EXPECT_EQ(device->Value("LevelFree.Minimum"), 0);
    EXPECT_TRUE(Act("actSetModeHertzNormal")->isChecked());

    // act10 and act16 are exclusive: choosing one unchecks the other and changes the link's radix.
    ASSERT_TRUE(Exec("act10"));
    EXPECT_EQ(link->radix, 10);
    EXPECT_TRUE(Act("act10")->isChecked());
    EXPECT_FALSE(Act("act16")->isChecked());
}

TEST_F(MainWindowTest, PollingIsOffAfterStartUpWhateverTimerIniSays)
{
    // Written before Start so that start-up reads it, using the same CRLF layout and
    // [ctReqDevices] section the window writes (see the period dialog test). The interval 700 is
    // taken over, but Enabled=1 is not: polling stays off.
    test::writeAll(dir.file("INI/Timer.ini"), "[ctReqDevices]\r\nEnabled=1\r\nInterval=700\r\n");
    Start();
    EXPECT_FALSE(link->timer.IsEnabled());
    EXPECT_EQ(link->timer.Interval(), 700);
    EXPECT_TRUE(window->IsActionEnabled("actOprosStart"));
    EXPECT_FALSE(window->IsActionEnabled("actOprosStop"));
}

TEST_F(MainWindowTest, ExecuteActionRunsEnabledActionsAndRefusesOthers)
{
    Start();
    // Unknown names are refused and have no effect.
    EXPECT_FALSE(Exec("actNoSuchAction"));
    // Hidden in plain mode but enabled: it still runs when executed by name.
    EXPECT_TRUE(Exec("actReadInformationRegisters"));
    // The action is hidden but not disabled, so it runs and sends its one command.
    EXPECT_EQ(link->commands, std::vector<int>{24});

    // While polling, actOprosStart itself and the poll-dependent actions are disabled, so Exec
    // refuses them and nothing is sent.
    ASSERT_TRUE(Exec("actOprosStart"));
    // Cleared so that only commands sent while polling are counted.
    link->commands.clear();
    EXPECT_FALSE(Exec("actOprosStart")); // disabled while polling
    EXPECT_FALSE(Exec("actHmaxRead"));
    EXPECT_FALSE(Exec("actKrFChHWrite"));
    EXPECT_TRUE(link->commands.empty());
    EXPECT_TRUE(Exec("actAllRead")); // stays available while polling
    EXPECT_FALSE(link->commands.empty());
}

TEST_F(MainWindowTest, PollingOnDisablesThePollDependentActions)
{
    Start();
    // Actions that are enabled before polling, all disabled while it runs, and enabled again after
    // it stops. actAllRead and actCurrentOutput_InputWrite are outside this group and stay
    // enabled.
    const QStringList dependent = Split(
        "actSystemAddressWrite actPlantNumberWrite actTals352iLoad actTals352iSave actHmaxRead "
        "actHmaxWrite actLmaxRead actLmaxWrite actKrPerChange actKrPerWrite actSmPerChange "
        "actSmPerWrite actKKalmanRead actKKalmanWrite actLevelKalibrWrite actTransmitterChange "
        "actODPMChange actSpeedRead actSpeedWrite actCountBadZonesChange actCountBadZonesRead "
        "actCountBadZonesWrite actBadZonesRead actBadZonesWrite actKrFChHChange actKrFChHWrite "
        "actSmFChHChange actSmFChHRead actSmFChHWrite");
    for (const QString &name : dependent)
        EXPECT_TRUE(window->IsActionEnabled(name)) << name.toStdString();

    ASSERT_TRUE(Exec("actOprosStart"));
    EXPECT_TRUE(link->timer.IsEnabled());
    EXPECT_TRUE(window->IsPolling());
    EXPECT_FALSE(window->IsActionEnabled("actOprosStart"));
    EXPECT_TRUE(window->IsActionEnabled("actOprosStop"));
    for (const QString &name : dependent)
        EXPECT_FALSE(window->IsActionEnabled(name)) << name.toStdString();
    // The QAction itself is disabled, not only the window's own record of it.
    EXPECT_FALSE(Act("actHmaxWrite")->isEnabled());
    EXPECT_TRUE(window->IsActionEnabled("actAllRead"));
    EXPECT_TRUE(window->IsActionEnabled("actCurrentOutput_InputWrite"));

    ASSERT_TRUE(Exec("actOprosStop"));
    EXPECT_FALSE(link->timer.IsEnabled());
    for (const QString &name : dependent)
        EXPECT_TRUE(window->IsActionEnabled(name)) << name.toStdString();
}

// A tick while any device is enabled resumes the link's worker once and refreshes the open
// windows. Once no device is enabled, the tick stops polling instead and turns its timer off.
TEST_F(MainWindowTest, PollTickResumesTheWorkerOrStopsPolling)
{
    QStringList log;
    Start({}, [&] {
        // Registered in the prepare hook so that the start-up window comes from this factory.
        app->SetWindowFactory("FormTals352I", [&](TMainWindow &) {
            return new FakeWindow(QStringLiteral("FormTals352I"), log);
        });
    });
    ASSERT_TRUE(Exec("actOprosStart"));
    // Refreshes from start-up and from starting the poll are dropped, so the log holds only the
    // tick's.
    log.clear();
    link->timer.Fire();
    EXPECT_EQ(link->resumes, 1);
    EXPECT_EQ(log, QStringList{QStringLiteral("FormTals352I")});
    EXPECT_TRUE(link->timer.IsEnabled()); // unpaused after the step

    // With no device enabled the tick does not resume: resumes stays at 1 and polling ends.
    link->anyEnabled = false;
    link->timer.Fire();
    EXPECT_EQ(link->resumes, 1);
    EXPECT_FALSE(link->timer.IsEnabled());
    EXPECT_FALSE(window->IsPolling());
}

// RefreshAllWindows visits windows in TWindowRegistry::RefreshOrder, not in the order they were
// opened, and drops windows that were closed and destroyed.
TEST_F(MainWindowTest, RefreshAllWindowsFollowsTheFixedOrder)
{
    QStringList log;
    const QStringList order = TWindowRegistry::RefreshOrder();
    Start({}, [&] {
        for (const QString &name : order)
            app->SetWindowFactory(
                name, [&log, name](TMainWindow &) { return new FakeWindow(name, log); });
    });
    // Open them in the reverse order; the refresh keeps its own order.
    for (auto it = order.crbegin(); it != order.crend(); ++it)
        window->Windows().Open(*it);
    log.clear();
    window->RefreshAllWindows();
    EXPECT_EQ(log, order);

    // A closed window is forgotten.
    window->Windows().Find(QStringLiteral("FormTalsPar"))->close();
    // Flushes deferred deletes so the closed window is really destroyed before the next refresh.
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    log.clear();
    window->RefreshAllWindows();
    EXPECT_FALSE(log.contains(QStringLiteral("FormTalsPar")));
    // Every other registered window is still refreshed, one fewer than the full order.
    EXPECT_EQ(log.size(), order.size() - 1);
}

// What the other windows and the procedures ask of the main window.
TEST_F(MainWindowTest, ItsWindowsSideRefreshesOneWindowShowsComparisonsAndRestsPolling)
{
    QStringList log;
    QStringList compared;
    int comparisonWindows = 0;
    Start({}, [&] {
        for (const char *n : {"FormTals352I", "FormTalsPar"}) {
            const QString name = QString::fromLatin1(n);
            app->SetWindowFactory(
                name, [&log, name](TMainWindow &) { return new FakeWindow(name, log); });
        }
        app->SetWindowFactory("FormCompare", [&](TMainWindow &) {
            ++comparisonWindows;
            return new FakeComparisonWindow(compared);
        });
    });
    // Used through the TMainWindow interface, the view that other windows and procedures have of
    // the form.
    TMainWindow &main = *window;

    log.clear();
    main.RefreshWindow(QStringLiteral("FormTalsPar"));
    main.RefreshWindow(QStringLiteral("FormKalibr")); // not open: nothing
    EXPECT_EQ(log, QStringList{QStringLiteral("FormTalsPar")});

    // Each comparison fills the one comparison window of the registry.
    TComparison comparison;
    comparison.Title = QStringLiteral("первое");
    // The first call creates the comparison window through the FormCompare factory and the second
    // reuses it, so the factory runs once and the window gets both titles in order.
    main.ShowComparison(comparison);
    comparison.Title = QStringLiteral("второе");
    main.ShowComparison(comparison);
    EXPECT_EQ(comparisonWindows, 1);
    EXPECT_EQ(compared, (QStringList{"первое", "второе"}));
    ASSERT_NE(main.FindWindow(QStringLiteral("FormCompare")), nullptr);
    EXPECT_TRUE(main.FindWindow(QStringLiteral("FormCompare"))->isVisible());

    // The poll cycle: each tick serves one enabled device.
    link->timer.SetInterval(250);
    EXPECT_EQ(main.PollCycleMs(), 250);
    link->enabledDevices = 3;
    EXPECT_EQ(main.PollCycleMs(), 750);
    link->anyEnabled = false;
    EXPECT_EQ(main.PollCycleMs(), 250);

    // Polling rests until the step under way has ended, then comes back.
    ASSERT_TRUE(Exec("actOprosStart"));
    // busyChecks falls from 3 to 0, so the pause used up every busy answer before it turned
    // polling and its timer off; ResumePolling brings both back.
    link->busyChecks = 3;
    main.PausePolling();
    EXPECT_EQ(link->busyChecks, 0);
    EXPECT_FALSE(main.IsPolling());
    EXPECT_FALSE(link->timer.IsEnabled());
    main.ResumePolling();
    EXPECT_TRUE(main.IsPolling());
    EXPECT_TRUE(link->timer.IsEnabled());

    // The retries are the procedures' own, with their progress.
    input->progress.clear();
    // The first attempt fails (-1) and the second succeeds (0), so the call returns true after two
    // progress lines; 6 is the command code, then the caption, then the attempt limit 5.
    link->results = {-1, 0};
    EXPECT_TRUE(main.ExecuteWithRetries(6, QStringLiteral("Считать Hmax"), 5));
    EXPECT_EQ(input->progress.size(), 2);
}

// With /full and /zelvin, start-up opens these four windows in this order and checks the
// current-output box; turning full access off with Ctrl+F clears the box again.
TEST_F(MainWindowTest, StartUpOpensTheFourWindowsAndSetsTheCurrentOutputBox)
{
    QStringList opened;
    Start({QStringLiteral("/full"), QStringLiteral("/zelvin")}, [&] {
        for (const char *n : {"FormTals352I", "FormTalsPar", "FormReqAns", "FormSelectCMD"}) {
            const QString name = QString::fromLatin1(n);
            app->SetWindowFactory(name, [&opened, name](TMainWindow &) {
                opened << name;
                auto *w = new QWidget;
                if (name == QLatin1String("FormSelectCMD"))
                    (new QCheckBox(w))->setObjectName(QStringLiteral("chbCurrentOutput"));
                return w;
            });
        }
    });
    EXPECT_EQ(opened, Split("FormTals352I FormTalsPar FormReqAns FormSelectCMD"));
    auto *box = window->Windows().Find("FormSelectCMD")->findChild<QCheckBox *>();
    EXPECT_TRUE(box->isChecked());
    QTest::keyClick(window.get(), Qt::Key_F, Qt::ControlModifier); // full access off
    EXPECT_FALSE(box->isChecked());
}

TEST_F(MainWindowTest, ExitAnsweredNoKeepsPollingAndSavesNothing)
{
    Start();
    ASSERT_TRUE(Exec("actOprosStart"));
    // Queued before close, because the question is asked from inside close.
    dialogs.answers.push_back(TDialogButton::No);
    // Answering No cancels the close: the window stays, polling continues, nothing is saved, no
    // stop is requested and WndPos.ini is not written.
    EXPECT_FALSE(window->close());
    EXPECT_EQ(dialogs.questions, QStringList{QStringLiteral("Завершить работу?")});
    EXPECT_TRUE(window->isVisible());
    EXPECT_TRUE(link->timer.IsEnabled());
    EXPECT_EQ(files->saves, 0);
    EXPECT_FALSE(app->Modes().StopRequested);
    EXPECT_FALSE(QFileInfo::exists(dir.file("INI/WndPos.ini")));
    // A tick after the refused close still resumes the worker, so polling was not paused by the
    // question.
    link->timer.Fire();
    EXPECT_EQ(link->resumes, 1);
}

TEST_F(MainWindowTest, ExitAnsweredYesRunsTheShutDownSteps)
{
    QStringList log;
    Start({QStringLiteral("/full")}, [&] {
        app->SetWindowFactory("FormTalsPar", [&](TMainWindow &) {
            return new FakeWindow(QStringLiteral("FormTalsPar"), log);
        });
    });
    ASSERT_TRUE(device->IsFullAccess());
    // QPointer becomes null if the window is deleted during shut-down, so the later check covers
    // both a deleted and a merely hidden window.
    QPointer<QWidget> par = window->Windows().Find("FormTalsPar");
    ASSERT_TRUE(par);
    // The full-access command sent at start-up is dropped, so only shut-down commands remain.
    link->commands.clear();
    dialogs.answers.push_back(TDialogButton::Yes);
    // Yes runs the shut-down: the window is hidden, a stop is requested, full access is left with
    // one command, parameters are saved once, the other windows close and WndPos.ini gets the main
    // window's section.
    ASSERT_TRUE(Exec("actClose"));
    EXPECT_FALSE(window->isVisible());
    EXPECT_TRUE(app->Modes().StopRequested);
    EXPECT_FALSE(device->IsFullAccess());
    EXPECT_EQ(link->commands, std::vector<int>{94}); // password 0 written
    EXPECT_EQ(files->saves, 1);
    // Passes when the window was deleted (null) or is hidden.
    EXPECT_FALSE(par && par->isVisible());
    const QString wndPos = QString::fromLatin1(test::readAll(dir.file("INI/WndPos.ini")));
    EXPECT_TRUE(wndPos.contains(QStringLiteral("[FormMain]")));
    EXPECT_TRUE(wndPos.contains(QStringLiteral("Name=FormMain")));
    EXPECT_TRUE(wndPos.contains(QStringLiteral("WindowState=0")));
}

TEST_F(MainWindowTest, EscapeAsksTheExitQuestion)
{
    Start();
    // Escape leads to the same exit question as closing the window.
    QTest::keyClick(window.get(), Qt::Key_Escape);
    EXPECT_EQ(dialogs.questions, QStringList{QStringLiteral("Завершить работу?")});
    EXPECT_TRUE(window->isVisible()); // default answer No
}

TEST_F(MainWindowTest, ApplicationKeysWorkFromAnyWindow)
{
    // Ctrl+F, Ctrl+A, Ctrl+C and F12 are handled program-wide even when another top-level widget
    // has the focus; keys without Ctrl reach the focused widget as usual.
    Start();
    QLineEdit other; // another window with the focus
    other.show();
    QApplication::processEvents();

    // Ctrl+F toggles full access, and with it the visibility of the service items.
    QTest::keyClick(&other, Qt::Key_F, Qt::ControlModifier);
    EXPECT_TRUE(app->Modes().FullAccessMode);
    EXPECT_TRUE(Act("actSpectrumShow")->isVisible());
    QTest::keyClick(&other, Qt::Key_F, Qt::ControlModifier);
    EXPECT_FALSE(app->Modes().FullAccessMode);
    EXPECT_FALSE(Act("actSpectrumShow")->isVisible());

    QTest::keyClick(&other, Qt::Key_F); // without Ctrl: typed, nothing else
    QTest::keyClick(&other, Qt::Key_A);
    EXPECT_FALSE(app->Modes().FullAccessMode);
    EXPECT_EQ(other.text(), QStringLiteral("fa"));

    // Ctrl+A in a text field selects its text and does nothing else.
    device->SetValue("SoftVersionNumber", 3);
    // Inside a line edit, Ctrl+A keeps the widget's select-all meaning.
    QTest::keyClick(&other, Qt::Key_A, Qt::ControlModifier);
    EXPECT_EQ(other.selectedText(), QStringLiteral("fa"));
    EXPECT_FALSE(app->Modes().FullAccessMode);
    EXPECT_EQ(device->Value("SoftVersionNumber"), 3);

    // Elsewhere it keeps its program-wide meaning.
    QWidget plain; // a window without a text field
    plain.setFocusPolicy(Qt::StrongFocus);
    plain.show();
    QApplication::processEvents();
    // Outside text fields, Ctrl+A turns full access on and sets SoftVersionNumber to 0 when it is
    // 255 and to 255 otherwise: 3 becomes 255, then 0, then 255.
    QTest::keyClick(&plain, Qt::Key_A, Qt::ControlModifier);
    EXPECT_TRUE(app->Modes().FullAccessMode);
    EXPECT_EQ(device->Value("SoftVersionNumber"), 255);
    QTest::keyClick(&plain, Qt::Key_A, Qt::ControlModifier);
    EXPECT_TRUE(app->Modes().FullAccessMode); // never cleared by Ctrl+A
    EXPECT_EQ(device->Value("SoftVersionNumber"), 0);
    QTest::keyClick(&plain, Qt::Key_A, Qt::ControlModifier);
    EXPECT_EQ(device->Value("SoftVersionNumber"), 255);

    EXPECT_FALSE(app->Modes().StopRequested);
    // Ctrl+C requests a stop from whichever window has the focus.
    QTest::keyClick(&other, Qt::Key_C, Qt::ControlModifier);
    EXPECT_TRUE(app->Modes().StopRequested);

    window->hide();
    // F12 shows the hidden main window again.
    QTest::keyClick(&other, Qt::Key_F12);
    EXPECT_TRUE(window->isVisible());
}

TEST_F(MainWindowTest, RetriesShowProgressAndReportTheFinalFailure)
{
    Start();
    // Each attempt is announced with a progress line numbered from 1 out of 5. The third attempt
    // succeeds, so three commands are sent, progress is closed once and no message appears.
    link->results = {-1, -1, 0};
    ASSERT_TRUE(Exec("actHmaxRead"));
    EXPECT_EQ(link->commands, (std::vector<int>{6, 6, 6}));
    EXPECT_EQ(input->progress,
              (QStringList{QStringLiteral("Повтор команды Считать Hmax из прибора 1/5"),
                           QStringLiteral("Повтор команды Считать Hmax из прибора 2/5"),
                           QStringLiteral("Повтор команды Считать Hmax из прибора 3/5")}));
    EXPECT_EQ(input->closes, 1);
    EXPECT_TRUE(dialogs.messages.isEmpty());

    link->commands.clear();
    // With every answer failing, the command is sent its limit of 5 times, then one message is
    // shown: a fixed text, a carriage return and the command's hint.
    link->defaultResult = -1;
    ASSERT_TRUE(Exec("actKKalmanWrite"));
    EXPECT_EQ(link->commands.size(), 5u);
    EXPECT_EQ(dialogs.messages,
              QStringList{QStringLiteral("Не выполнена команда\rЗаписать коэффициент сглаживания "
                                         "в прибор")});
}

TEST_F(MainWindowTest, NewSoftwareCommandsDoNothingForOldDevices)
{
    Start();
    // At software version 1 actSpeedRead silently sends nothing; at version 2 it sends command 10.
    device->SetValue("SoftVersionNumber", 1);
    ASSERT_TRUE(Exec("actSpeedRead"));
    EXPECT_TRUE(link->commands.empty());
    EXPECT_TRUE(dialogs.messages.isEmpty());
    device->SetValue("SoftVersionNumber", 2);
    ASSERT_TRUE(Exec("actSpeedRead"));
    EXPECT_EQ(link->commands, std::vector<int>{10});
}

TEST_F(MainWindowTest, AllReadOutsideFullAccessReadsIdentificationAndUserRegisters)
{
    Start();
    // Without full access, reading all sends commands 1, 2, 3 and 5, in that order.
    ASSERT_TRUE(Exec("actAllRead"));
    EXPECT_EQ(link->commands, (std::vector<int>{1, 2, 3, 5}));
}

TEST_F(MainWindowTest, SingleShotReadsArchiveOnlyWhenTheAnswerWasDecoded)
{
    Start();
    // An exchange is archived only when LinkState is 1. The first read, at the default state,
    // archives nothing; once LinkState is 1 the combined read sends 4 and 25 and archives both.
    ASSERT_TRUE(Exec("actReadValues"));
    EXPECT_TRUE(link->archived.empty());
    device->SetValue("LinkState", 1);
    ASSERT_TRUE(Exec("tbtnReadUserRegistersAndTestDistance"));
    EXPECT_EQ(link->commands, (std::vector<int>{4, 4, 25}));
    EXPECT_EQ(link->archived, (std::vector<int>{4, 25}));
}

TEST_F(MainWindowTest, PeriodDialogsBringTheEntryIntoRangeAndSaveTimerIni)
{
    Start();
    // Texts are used one per dialog, in order. 5000 is kept; 50 is raised to the floor of 100;
    // later 999999999 is cut to the signal period's ceiling of 3600000 and 7 digits to 3. Each
    // period goes to Timer.ini under its timer's section.
    dialogs.texts = {QStringLiteral("5000"), QStringLiteral("50")};
    ASSERT_TRUE(Exec("actTimerParametersChange"));
    EXPECT_EQ(link->timer.Interval(), 5000);
    const QByteArray ini = test::readAll(dir.file("INI/Timer.ini"));
    EXPECT_TRUE(ini.contains("[ctReqDevices]\r\n"));
    EXPECT_TRUE(ini.contains("Interval=5000\r\n"));
    ASSERT_TRUE(Exec("actTimerParametersChange"));
    EXPECT_EQ(link->timer.Interval(), 100);

    dialogs.texts = {QStringLiteral("999999999")};
    ASSERT_TRUE(Exec("actPeriodSignalReadChange"));
    EXPECT_EQ(window->SignalTimer().Interval(), 3600000);
    EXPECT_TRUE(test::readAll(dir.file("INI/Timer.ini")).contains("[ctAvtoReadSignal]"));

    dialogs.texts = {QStringLiteral("7")};
    ASSERT_TRUE(Exec("actValueDigits"));
    EXPECT_EQ(device->Value("ValueDigits"), 3);
}

TEST_F(MainWindowTest, FrequencyModeActionsMoveTheRadioMark)
{
    // /HiHertz starts in high-frequency mode, and the two mode actions behave as a radio pair.
    Start({QStringLiteral("/HiHertz")});
    EXPECT_TRUE(app->Modes().HighFrequencyMode);
    EXPECT_TRUE(Act("actSetModeHertzHigh")->isChecked());
    ASSERT_TRUE(Exec("actSetModeHertzNormal"));
    EXPECT_FALSE(app->Modes().HighFrequencyMode);
    EXPECT_TRUE(Act("actSetModeHertzNormal")->isChecked());
    EXPECT_FALSE(Act("actSetModeHertzHigh")->isChecked());
}

TEST_F(MainWindowTest, SignalTickKeepsPollingOffDuringTheReadout)
{
    // The signal tick pauses polling for the readout and restores it afterwards: the readout sees
    // the poll timer off, while link->timer is on again after the tick.
    Start({QStringLiteral("/full")});
    ASSERT_TRUE(Exec("actOprosStart"));
    ASSERT_TRUE(Exec("actOprosSignalStart"));
    EXPECT_EQ(readout->reads, QList<bool>{false}); // read once at once
    EXPECT_TRUE(window->SignalTimer().IsEnabled());
    EXPECT_FALSE(window->IsActionEnabled("actOprosSignalStart"));
    EXPECT_FALSE(window->IsActionEnabled("actHmaxRead")); // still follows the polling state

    // The timer is found by object name and its timeout invoked directly, so the test need not
    // wait out the period.
    QMetaObject::invokeMethod(window->findChild<QTimer *>("ctAvtoReadSignal"), "timeout");
    ASSERT_EQ(readout->reads.size(), 2);
    EXPECT_FALSE(readout->pollOnDuringRead.last());
    EXPECT_TRUE(link->timer.IsEnabled());
    EXPECT_TRUE(window->SignalTimer().IsEnabled());

    ASSERT_TRUE(Exec("actOprosSignalStop"));
    EXPECT_FALSE(window->SignalTimer().IsEnabled());
    EXPECT_TRUE(window->IsActionEnabled("actOprosSignalStart"));
}

TEST_F(MainWindowTest, SuperStopTogglesTheStopRequest)
{
    // tbtnSuperStop toggles the stop request along with its checked mark.
    Start({QStringLiteral("/full")});
    ASSERT_TRUE(Exec("tbtnSuperStop"));
    EXPECT_TRUE(app->Modes().StopRequested);
    EXPECT_TRUE(Act("tbtnSuperStop")->isChecked());
    ASSERT_TRUE(Exec("tbtnSuperStop"));
    EXPECT_FALSE(app->Modes().StopRequested);
    // Every repeated command starts by clearing it.
    app->Modes().StopRequested = true;
    Act("tbtnSuperStop")->setChecked(true);
    ASSERT_TRUE(Exec("actHmaxRead"));
    EXPECT_FALSE(app->Modes().StopRequested);
    EXPECT_FALSE(Act("tbtnSuperStop")->isChecked()); // the button follows the flag
}

TEST_F(MainWindowTest, LevelStateActionsCheckTheChosenOne)
{
    Start({QStringLiteral("/full")});
    // Start-up under /full already sent a command; it is cleared here.
    link->commands.clear();
    // Choosing a level state stores it in the model, sends one command (92) and moves the check to
    // the chosen action.
    ASSERT_TRUE(Exec("actSetLevelState2"));
    EXPECT_EQ(device->Value("LevelState"), 2);
    EXPECT_TRUE(Act("actSetLevelState2")->isChecked());
    EXPECT_FALSE(Act("actSetLevelState0")->isChecked());
    EXPECT_EQ(link->commands, std::vector<int>{92});
}

TEST_F(MainWindowTest, SystemAddressWriteKeepsTheOldAddressWhenTheReadBackFails)
{
    Start();
    device->SetValue("SystemAddress", 5);
    dialogs.texts = {QStringLiteral("1234"), QStringLiteral("17")};
    // The entries give plant number 1234, then new address 17. Command 80 succeeds, the read-back
    // 81 fails five times, so SystemAddress keeps 5 and one failure message appears.
    link->results = {0, -1, -1, -1, -1, -1};
    ASSERT_TRUE(Exec("actSystemAddressWrite"));
    EXPECT_EQ(link->commands, (std::vector<int>{80, 81, 81, 81, 81, 81}));
    EXPECT_EQ(device->Value("PlantNumber"), 1234);
    EXPECT_EQ(device->Value("SystemAddressNew"), 17);
    EXPECT_EQ(device->Value("SystemAddress"), 5);
    EXPECT_EQ(dialogs.messages, QStringList{QStringLiteral(
                                    "Не выполнена команда\rЗаписать системный адрес в прибор")});

    // Cancelled at the second entry: the plant number is already stored.
    link->commands.clear();
    // Only one text is queued, so the second entry is cancelled after 4321 is already in the
    // model, and no command is sent.
    dialogs.texts = {QStringLiteral("4321")};
    ASSERT_TRUE(Exec("actSystemAddressWrite"));
    EXPECT_EQ(device->Value("PlantNumber"), 4321);
    EXPECT_TRUE(link->commands.empty());
}

TEST_F(MainWindowTest, MultiGraphIsANewModalWindowEachTime)
{
    // QPointer lets the test see that the first window was deleted.
    QList<QPointer<QWidget>> made;
    Start({}, [&] {
        app->SetWindowFactory("FormMultiGraph", [&](TMainWindow &) {
            auto *w = new QWidget;
            made << w;
            return w;
        });
    });
    // Each actMultiGraphShow builds a new window from the factory and shows it application-modal;
    // closing destroys it.
    ASSERT_TRUE(Exec("actMultiGraphShow"));
    ASSERT_TRUE(Exec("actMultiGraphShow"));
    ASSERT_EQ(made.size(), 2);
    EXPECT_EQ(made[0]->windowModality(), Qt::ApplicationModal);
    EXPECT_TRUE(made[1]->isVisible());
    made[0]->close();
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(made[0].isNull()); // destroyed when closed
    // The second window is never closed, so the test deletes it itself.
    delete made[1].data();
}

TEST_F(MainWindowTest, OperatorInputDuringACommandDoesNotStartAnother)
{
    Start();
    // A click that the progress window lets through while the read runs.
    link->onCommand = [&](int code) {
        if (code == 6)
            Act("actLmaxRead")->trigger();
    };
    ASSERT_TRUE(Exec("actHmaxRead"));
    EXPECT_EQ(link->commands, std::vector<int>{6});
    link->onCommand = {};
    Act("actLmaxRead")->trigger(); // once the command is over, it runs
    EXPECT_EQ(link->commands, (std::vector<int>{6, 7}));
}

// Change actions only edit the device model through an entry dialog and clamp to their limits:
// -2e10 becomes -1e9, 5 becomes 2, 0.5 becomes 1, 9 becomes 5. A cancelled entry leaves the value
// unchanged.
TEST_F(MainWindowTest, ChangeCommandsEnterIntoTheModelWithinTheDialogLimits)
{
    struct
    {
        const char *action;
        const char *prompt;
        const char *property;
        const char *text; // nullptr: cancelled
        double expected;
    } const cases[] = {
        {"actKrPerChange", "Крутизну характеристики преобразования", "KrPer", "1.25", 1.25},
        {"actSmPerChange", "Смещение нуля", "SmPer", "-2e10", -1e9},
        {"actKrFChHChange", "Крутизну ФЧХ", "KrFChH", "5", 2},
        {"actSmFChHChange", "Смещение ФЧХ", "SmFChH", "-3.5", -3.5},
        {"actODPMChange", "Относительная диэлектрическая проницаемость материала [1 ... 100]",
         "ODPM", "0.5", 1},
        {"actCountBadZonesChange", "Количество плохих зон", "CountBadZones", "9", 5},
        {"actODPMChange", "Относительная диэлектрическая проницаемость материала [1 ... 100]",
         "ODPM", nullptr, 1},
    };
    Start();
    for (const auto &c : cases) {
        SCOPED_TRACE(c.action);
        // Cleared per case, so each case sees only its own prompt.
        input->prompts.clear();
        // With no text queued the dialog is cancelled; the last case relies on the ODPM value of 1
        // left by the case before it.
        if (c.text)
            dialogs.texts = {QString::fromUtf8(c.text)};
        ASSERT_TRUE(Exec(c.action));
        EXPECT_EQ(input->prompts, QStringList{QString::fromUtf8(c.prompt)});
        EXPECT_EQ(device->Value(QString::fromLatin1(c.property)), c.expected);
    }
    EXPECT_TRUE(link->commands.empty()); // nothing is sent

    // The texts: stored on OK and on cancel; a number also goes to PPMNumber.
    device->SetValue("PPMNumber", 7);
    // "12a" is not a number: the text is stored but PPMNumber keeps 7, while "345" updates both.
    dialogs.texts = {QStringLiteral("12a")};
    ASSERT_TRUE(Exec("actPPMChange"));
    EXPECT_EQ(device->Text("PPMNumberText"), QStringLiteral("12a"));
    EXPECT_EQ(device->Value("PPMNumber"), 7);
    dialogs.texts = {QStringLiteral("345")};
    ASSERT_TRUE(Exec("actPPMChange"));
    EXPECT_EQ(device->Value("PPMNumber"), 345);
    ASSERT_TRUE(Exec("actPPMChange")); // cancelled: the text stays
    EXPECT_EQ(device->Text("PPMNumberText"), QStringLiteral("345"));
    dialogs.texts = {QStringLiteral("Н/З 17")};
    ASSERT_TRUE(Exec("actNNZChange"));
    EXPECT_EQ(device->Text("OrderNumber"), QStringLiteral("Н/З 17"));
}

TEST_F(MainWindowTest, PredictionModeSelectsItsCommandCode)
{
    Start();
    // The mode value picks the command: modes 0, 1 and 2 send 172, 173 and 174.
    for (int mode : {0, 1, 2}) {
        device->SetValue("ModePrediction", mode);
        ASSERT_TRUE(Exec("actModePredictionWrite"));
    }
    EXPECT_EQ(link->commands, (std::vector<int>{172, 173, 174}));
    // Every answer fails, so the write ends with one failure message.
    link->defaultResult = -1;
    ASSERT_TRUE(Exec("actModePredictionWrite"));
    EXPECT_EQ(dialogs.messages,
              QStringList{QStringLiteral("Не выполнена команда\rЗаписать режим предсказания")});
}

TEST_F(MainWindowTest, StatusBarShowsPortPollingModeAndTheLastExchange)
{
    Start();
    // A missing label reads "<missing>", so the comparison fails with a readable value instead of
    // a null dereference.
    auto label = [&](const char *name) {
        auto *l = window->findChild<QLabel *>(QLatin1String(name));
        return l ? l->text() : QStringLiteral("<missing>");
    };
    // The fake link reports /dev/ttyUSB0 as open by default.
    EXPECT_EQ(label("lblStatusPort"), QStringLiteral("Порт /dev/ttyUSB0: открыт"));
    EXPECT_EQ(label("lblStatusPolling"), QStringLiteral("Опрос: выкл."));
    EXPECT_EQ(label("lblStatusMode"), QStringLiteral("Режим: пользователь"));
    EXPECT_EQ(label("lblStatusExchange"), QStringLiteral("Последний обмен: обменов не было"));

    link->timer.SetInterval(250);
    ASSERT_TRUE(Exec("actOprosStart"));
    // The polling label includes the interval set before the start.
    EXPECT_EQ(label("lblStatusPolling"), QStringLiteral("Опрос: вкл., 250 мс"));
    ASSERT_TRUE(Exec("actOprosStop"));

    // Ctrl+F turns full access on, so the mode label names it together with high frequency.
    QTest::keyClick(window.get(), Qt::Key_F, Qt::ControlModifier);
    ASSERT_TRUE(Exec("actSetModeHertzHigh"));
    EXPECT_EQ(label("lblStatusMode"), QStringLiteral("Режим: полный доступ, высокая частота"));

    struct
    {
        int linkState;
        int errorCode;
        const char *text;
    } const exchanges[] = {
        {1, 0, "Последний обмен: норма"},
        {2, -1, "Последний обмен: нет ответа"},
        {2, 5, "Последний обмен: ошибка 0x0005"},
    };
    for (const auto &e : exchanges) {
        device->SetValue("LinkState", e.linkState);
        device->SetValue("ErrorCode", e.errorCode);
        // The labels follow the model on RefreshAllWindows, not on the model change itself.
        window->RefreshAllWindows();
        EXPECT_EQ(label("lblStatusExchange"), QString::fromUtf8(e.text));
    }

    // A port that failed to open shows its error text, and the exchange label then says that no
    // exchange is possible, whatever LinkState holds.
    link->port = {QStringLiteral("/dev/ttyUSB0"), false, QStringLiteral("Устройство занято"),
                  false};
    window->RefreshAllWindows();
    EXPECT_EQ(label("lblStatusPort"),
              QStringLiteral("Порт /dev/ttyUSB0: не открыт - Устройство занято"));
    EXPECT_EQ(label("lblStatusExchange"), QStringLiteral("Последний обмен: обмен невозможен"));
}
