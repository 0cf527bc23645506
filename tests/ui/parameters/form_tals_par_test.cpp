/*
 * Tests the parameters window TFormTalsPar in two settings: on its own Ttals352 model beside a
 * recording main window and scripted dialogs, and inside the whole program on the simulated
 * transducer. Both fixtures first copy the program's Parameters.ini into a scratch folder, since
 * the window's lists take their items from it. The first fixture sends the main window's
 * refresh-all back to the window's Refresh and replaces the bad-zone dialog with a hook. Tests
 * drive controls as an operator does (typing and Enter, clicks, list choices) and check the
 * model's values, the visible tabs, the captions and the recorded main-window actions. The program
 * test writes every editable register to the device, resets to typical values and reads it all
 * back.
 */
#include "ui/parameters/form_tals_par.h"

#include "device/program_modes.h"
#include "device/tals352.h"
#include "platform/number_format.h"
#include "platform/paths.h"
#include "sim/sim_transducer.h"
#include "tests/common/scripted_dialogs.h"
#include "tests/common/test_support.h"
#include "tests/ui/modal_test_support.h"
#include "tests/ui/recording_main_window.h"
#include "tests/ui/standalone_services.h"
#include "ui/application/application.h"
#include "ui/controls/edit_num.h"
#include "ui/controls/ini_combo_box.h"
#include "ui/dialogs/form_input_bad_zone.h"
#include "ui/main/form_main.h"
#include "ui/parameters/tals_par_pages.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QGridLayout>
#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QTabBar>
#include <QTabWidget>
#include <QTableWidget>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

#include <cmath>

using namespace tals;

namespace {

// Parameters.ini of the program in a scratch program folder.
void InstallParametersIni(const test::ScratchDir &dir)
{
    // QFile::copy neither creates folders nor overwrites an existing file, so the INI folder is
    // made first in the fresh scratch folder.
    QDir(dir.path()).mkpath(QStringLiteral("INI"));
    QFile::copy(QStringLiteral(TALS_SOURCE_DIR "/resources/INI/Parameters.ini"),
                dir.file(QStringLiteral("INI/Parameters.ini")));
}

// Every property value of the model, for comparisons.
std::vector<TVariant> Snapshot(const Ttals352 &model)
{
    // Values follow PropertyTable order, so two snapshots can be compared element by element with
    // ==.
    std::vector<TVariant> values;
    for (const TPropertyInfo &p : PropertyTable())
        values.push_back(model.Property(p.Id));
    return values;
}

// Types a value into a field and confirms it with Enter.
void Type(TEditNum *edit, double value)
{
    ASSERT_NE(edit, nullptr);
    // The text uses the field's own number of digits, so it parses back as the field would show
    // it. Setting the text alone changes nothing in the model: the Enter key is what commits it.
    edit->setText(FloatToStrF(value, ffFixed, 15, edit->Digits()));
    QTest::keyClick(edit, Qt::Key_Return);
}

// Object names of the pages whose tab is visible, in tab order. A page can be current while its
// tab is hidden, so this says nothing about the current page.
QStringList VisibleTabs(QTabWidget *pages)
{
    QStringList names;
    for (int i = 0; i < pages->count(); ++i)
        if (pages->isTabVisible(i))
            names << pages->widget(i)->objectName();
    return names;
}

// Value entry whose bad-zone dialog is a hook.
class ZoneInput : public TTextUserInput
{
public:
    // With no hook set, the zone is reported as not edited.
    bool TryInputBadZone(TBadZone &zone) override { return onBadZone && onBadZone(zone); }
    std::function<bool(TBadZone &)> onBadZone;
};

// The window on its own device model, with the actions it runs recorded.
class FormTalsParTest : public ::testing::Test
{
protected:
    // The INI file and the folders are in place before the window is built, because its lists
    // already hold items from the INI file right after construction.
    FormTalsParTest()
    {
        InstallParametersIni(dir);
        SetProgramDir(dir.path());
        SetStartDir(dir.path());
        // Refresh-all requests from the window come back to the window itself, as they would
        // through the real main window, while the recorder counts them.
        main.onRefreshAll = [this] { window->Refresh(); };
        // Stands in for the bad-zone dialog: records which zone was edited and sets its near bound
        // to 1234.5, so a test can see the new value reach the grid.
        input.onBadZone = [this](TBadZone &zone) {
            editedZones << zone.Number();
            zone.NearBound.SetValue(TVariant(1234.5));
            return true;
        };
        // Built last, from members that are already constructed; modes comes before model because
        // model is built from it.
        window = std::make_unique<TFormTalsPar>(model, modes, main, input);
    }
    ~FormTalsParTest() override
    {
        // The window is destroyed while the program and start folders still point at the scratch
        // folder, and only then are they cleared.
        window.reset();
        SetProgramDir(QString());
        SetStartDir(QString());
    }

    template <class T> T *Child(const char *name) const
    {
        return window->findChild<T *>(QLatin1String(name));
    }
    TEditNum *Edit(const char *name) const { return Child<TEditNum>(name); }

    test::ScratchDir dir;
    test::ScriptedDialogs dialogs;
    TProgramModes modes;
    Ttals352 model{modes};
    test::RecordingMainWindow main;
    // Aliases into the recorder, so tests read and clear the recorded action names and the refresh
    // count directly.
    QStringList &actions = main.actions;
    int &refreshAll = main.refreshes;
    ZoneInput input;
    QList<int> editedZones;
    std::unique_ptr<TFormTalsPar> window;
};

} // namespace

TEST_F(FormTalsParTest, EveryControlOfThePageTablesExists)
{
    EXPECT_EQ(window->objectName(), QStringLiteral("FormTalsPar"));
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Параметры ТАЛС35xИ"));
    // Narrower and lower than its design size of 650 by 700: on a small
    // screen it shares the room with the other start windows, and its pages
    // and tab row scroll.
    EXPECT_EQ(window->minimumSize(), QSize(480, 450));
    EXPECT_EQ(window->size(), QSize(650, 700));
    QTabWidget *pages = window->Pages();
    const QStringList expected = {"tsUserRegisters",        "tsCalibr",
                                  "tsInformationRegisters", "tsCommonServiceRegisters",
                                  "tsServiceRegisters1",    "tsServiceRegisters2",
                                  "tsFunctionalRegisters",  "tsBadZones",
                                  "tsPlantParameters"};
    // The order matters as well as the count: tab indices are used by number in the tests below (7
    // for bad zones, 8 for the factory page).
    ASSERT_EQ(pages->count(), expected.size());
    for (int i = 0; i < pages->count(); ++i)
        EXPECT_EQ(pages->widget(i)->objectName(), expected[i]);
    EXPECT_EQ(pages->tabText(0), QStringLiteral("Пользовательские"));
    EXPECT_EQ(pages->tabText(7), QStringLiteral("Плохие зоны"));

    int lists = 0;
    for (const TParPage &page : ParameterPages())
        for (const TParGroup &group : page.Groups)
            for (const TParControl &c : group.Controls) {
                // A control with no object name in the page tables is a caption, found by "lbl"
                // and its property's name.
                const QString name = c.ObjectName
                                         ? QString::fromLatin1(c.ObjectName)
                                         : QStringLiteral("lbl") + PropertyInfo(c.Property).Name;
                QWidget *w = window->findChild<QWidget *>(name);
                ASSERT_NE(w, nullptr) << name.toStdString();
                // Every list must have items, which proves Parameters.ini was found at
                // construction.
                if (auto *list = qobject_cast<TiniComboBox *>(w)) {
                    ++lists;
                    EXPECT_GT(list->count(), 0)
                        << name.toStdString() << ": items from the INI file";
                }
            }
    // The page tables hold 17 lists in all.
    EXPECT_EQ(lists, 17);
    // The control command list is kept out of sight but still bound.
    EXPECT_TRUE(Child<QWidget>("icbControlCommand")->isHidden());
    EXPECT_TRUE(Edit("enHardVersion")->isReadOnly());
    EXPECT_NE(window->findChild<QTableWidget *>("asgBadZones"), nullptr);
}

TEST_F(FormTalsParTest, PagesFollowTheFullAccessModeAtEveryRefresh)
{
    window->show();
    QTabWidget *pages = window->Pages();
    // Full access starts off, so only the user page has a tab.
    EXPECT_EQ(VisibleTabs(pages), QStringList{"tsUserRegisters"});

    modes.FullAccessMode = true;
    window->Refresh();
    EXPECT_EQ(VisibleTabs(pages),
              (QStringList{"tsUserRegisters", "tsCalibr", "tsInformationRegisters",
                           "tsCommonServiceRegisters", "tsServiceRegisters1", "tsServiceRegisters2",
                           "tsFunctionalRegisters", "tsBadZones"}));

    // Index 4 is tsServiceRegisters1; once its tab is hidden, the refresh must move the current
    // page back to the user page.
    pages->setCurrentIndex(4);
    modes.FullAccessMode = false;
    window->Refresh();
    EXPECT_EQ(VisibleTabs(pages), QStringList{"tsUserRegisters"});
    EXPECT_EQ(pages->currentWidget()->objectName(), QStringLiteral("tsUserRegisters"));

    // The factory page has no tab but can be made the active page.
    window->ShowFactoryPage();
    EXPECT_EQ(pages->currentWidget()->objectName(), QStringLiteral("tsPlantParameters"));
    // Index 8 is tsPlantParameters, which stays current without a visible tab, even across the
    // refresh below.
    EXPECT_FALSE(pages->isTabVisible(8));
    window->Refresh();
    EXPECT_EQ(pages->currentWidget()->objectName(), QStringLiteral("tsPlantParameters"));

    // Showing the window again selects the user page.
    window->hide();
    window->show();
    EXPECT_EQ(pages->currentIndex(), 0);
}

TEST_F(FormTalsParTest, NumberOfStepsAndStepDurationFollowTheFrequencyMode)
{
    TEditNum *steps = Edit("enCountSteps");
    // Finds a field's caption: the label in column 0 of the grid row that holds the field.
    auto label = [this](const char *edit) {
        // The caption stands in the same grid row, left of the field.
        QWidget *field = Edit(edit);
        auto *grid = qobject_cast<QGridLayout *>(field->parentWidget()->layout());
        int row = 0, column = 0, rs = 0, cs = 0;
        grid->getItemPosition(grid->indexOf(field), &row, &column, &rs, &cs);
        return qobject_cast<QLabel *>(grid->itemAtPosition(row, 0)->widget())->text();
    };
    EXPECT_EQ(label("enCountSteps"),
              QStringLiteral("Число шагов синтезатора по частоте: 512, 1024"));
    EXPECT_EQ(label("enFreqPeriod"),
              QStringLiteral("Длительность ступеньки частотной модуляции, мкс от 5 до 25"));
    // In the normal mode the typed 2048 ends up as 1024 in the model.
    Type(steps, 2048);
    EXPECT_EQ(model.CountSteps(), 1024) << "the normal mode takes at most 1024";

    // The high-frequency mode changes the captions, the field's maximum and the accepted step
    // duration only after a refresh.
    modes.HighFrequencyMode = true;
    window->Refresh();
    EXPECT_EQ(label("enCountSteps"),
              QStringLiteral("Число шагов синтезатора по частоте: 512, 1024, 2048"));
    EXPECT_EQ(label("enFreqPeriod"),
              QStringLiteral("Длительность ступеньки частотной модуляции, мкс от 4 до 16"));
    EXPECT_EQ(label("enFreqNes"), QStringLiteral("Несущая частота, МГц от 9000 до 27000"));
    EXPECT_EQ(steps->Maximum(), 2048);
    Type(steps, 2048);
    EXPECT_EQ(model.CountSteps(), 2048);
    Type(Edit("enFreqPeriod"), 4);
    EXPECT_EQ(model.FreqPeriod(), 4);
}

TEST_F(FormTalsParTest, RefreshNeverWritesIntoTheModel)
{
    // Full access shows every page, so every control on them is refreshed.
    modes.FullAccessMode = true;
    // Values the lists and fields cannot show as they are, and a list
    // selection different from the typical one.
    model.SetmbBaudRate(3);
    model.SetDSdelta(-25);
    model.SetFreqDev(1056.774048);
    model.SetControlCommand(2);
    model.SetControlCommandAnswer(2);
    const auto before = Snapshot(model);
    // Two refreshes: a value written back by the first would be shown and written again by the
    // second, so the snapshot would catch it.
    window->Refresh();
    window->Refresh();
    // The lists still show the model's selections, such as baud rate 3, rather than a default.
    EXPECT_EQ(Child<TiniComboBox>("icbMbBaudRate")->currentIndex(), 3);
    EXPECT_EQ(Child<TiniComboBox>("icbControlCommand")->currentIndex(), 2);
    EXPECT_TRUE(Snapshot(model) == before);

    // Reloading the lists clears and refills them without touching the model.
    window->ReloadLists();
    window->Refresh();
    EXPECT_TRUE(Snapshot(model) == before);

    // An edit applies what was edited and leaves the rest as the model had it:
    // the clamped, the rounded and the side-effect registers.
    Type(Edit("enHmax"), 12000);
    EXPECT_EQ(model.Hmax(), 12000);
    EXPECT_EQ(model.DSdelta(), -25);
    EXPECT_EQ(model.FreqDev(), 1056.774048);
    EXPECT_EQ(model.ControlCommandAnswer(), 2);
}

TEST_F(FormTalsParTest, EditsAndListsGoIntoTheModelThroughTheSetters)
{
    modes.FullAccessMode = true;
    window->Refresh();
    // Hmax is set first so that the following Lmax of 12000 lies above it.
    Type(Edit("enHmax"), 10000);
    Type(Edit("enLmax"), 12000); // above Hmax: refused by the setter
    EXPECT_EQ(model.Hmax(), 10000);
    // Lmax keeps 30000, its value before the refused edit.
    EXPECT_EQ(model.Lmax(), 30000);
    window->Refresh();
    // After the refresh the field shows the model's 30000 with one digit instead of the refused
    // 12000.
    EXPECT_EQ(Edit("enLmax")->text(), FloatToStrF(30000, ffFixed, 15, 1));

    // A list writes its register on selection alone, with no Enter.
    Child<TiniComboBox>("icbCurrentOutput_Range")->setCurrentIndex(0);
    EXPECT_EQ(model.CurrentOutput_Range(), 0);
    Child<TiniComboBox>("icbAlgoritmType")->setCurrentIndex(3);
    EXPECT_EQ(model.AlgoritmType(), 3);

    Type(Edit("enPPMNumber"), 77);
    EXPECT_EQ(model.PPMNumber(), 77);
    // The number and its text form are kept together.
    EXPECT_EQ(model.PPMNumberText, QStringLiteral("77"));

    // A small negative coefficient with many digits must survive the round trip through the
    // field's text.
    Type(Edit("enKrFChH"), -0.00012345);
    EXPECT_DOUBLE_EQ(model.KrFChH(), -0.00012345);
    Type(Edit("enSystemAddress"), 17);
    EXPECT_EQ(model.SystemAddress(), 17);
}

TEST_F(FormTalsParTest, CheckBoxesWriteTheirRegisterAtOnce)
{
    modes.FullAccessMode = true;
    window->Refresh();
    ASSERT_EQ(model.WindowBlackmanEnabled(), 0);
    // A click writes the register at once; WDActive starts at 1 and becomes 0.
    Child<QCheckBox>("chbWindowBlackmanEnabled")->click();
    EXPECT_EQ(model.WindowBlackmanEnabled(), 1);
    Child<QCheckBox>("chbWDActive")->click();
    EXPECT_EQ(model.WDActive(), 0);
    // A refresh shows the model's state again.
    model.SetWindowBlackmanEnabled(0);
    window->Refresh();
    EXPECT_FALSE(Child<QCheckBox>("chbWindowBlackmanEnabled")->isChecked());
}

TEST_F(FormTalsParTest, BadZonePageFollowsTheNumberOfZones)
{
    modes.FullAccessMode = true;
    // The window is shown and page 7 made current so that isVisible can be true for the page's
    // controls.
    window->show();
    auto *grid = window->findChild<QTableWidget *>("asgBadZones");
    auto *title = Child<QLabel>("lblBadZone");
    auto *change = Child<QToolButton>("sbBadZoneChange");
    auto *write = Child<QToolButton>("sbBadZonesWrite");
    window->Pages()->setCurrentIndex(7);

    // With no zones the grid, the title and both buttons are hidden.
    window->ShowBadZones(0);
    EXPECT_FALSE(grid->isVisible());
    EXPECT_FALSE(title->isVisible());
    EXPECT_FALSE(change->isVisible());
    EXPECT_FALSE(write->isVisible());

    // Zone 2's far bound is set before the count changes, so the grid built for three zones must
    // read it from the model.
    model.BadZone(2).FarBound.SetValue(TVariant(2500.5));
    // Typing the count both writes it and rebuilds the grid to three rows.
    Type(Edit("enCountBadZones"), 3);
    EXPECT_EQ(model.CountBadZones(), 3);
    EXPECT_TRUE(grid->isVisible());
    EXPECT_TRUE(title->isVisible() && change->isVisible() && write->isVisible());
    ASSERT_EQ(grid->rowCount(), 3);
    for (int row = 0; row < 3; ++row)
        EXPECT_EQ(grid->item(row, 0)->text(), QString::number(row + 1));
    // Row 1 is zone 2; column 2 holds the far bound and column 3 the fill speed, each formatted by
    // the model.
    EXPECT_EQ(grid->item(1, 2)->text(), model.BadZone(2).FarBound.FormatValue(false, false));
    EXPECT_EQ(grid->item(0, 3)->text(), model.BadZone(1).FillSpeed.FormatValue(false, false));
    EXPECT_EQ(title->text(), QStringLiteral("Информация о плохой зоне 1"));

    // The title follows the current row: row 2 is zone 3.
    grid->setCurrentCell(2, 1);
    EXPECT_EQ(title->text(), QStringLiteral("Информация о плохой зоне 3"));
    // The change button runs the hook for the zone of the current row, and the grid then shows the
    // near bound the hook set.
    change->click();
    EXPECT_EQ(editedZones, QList<int>{3});
    EXPECT_EQ(grid->item(2, 1)->text(), model.BadZone(3).NearBound.FormatValue(false, false));
    window->EditBadZone(6); // outside the five zones
    EXPECT_EQ(editedZones, QList<int>{3});

    // The two write buttons run main-window actions, recorded in click order.
    write->click();
    Child<QToolButton>("sbCountBadZonesWrite")->click();
    EXPECT_EQ(actions, (QStringList{"actBadZonesWrite", "actCountBadZonesWrite"}));
}

TEST_F(FormTalsParTest, ButtonsRunTheMainWindowActions)
{
    // Each button and the main-window actions it runs, in order. The calibration button alone runs
    // four.
    const std::pair<const char *, QStringList> cases[] = {
        {"btnReadUserRegisters1", {"actReadUserRegisters1"}},
        {"btnWriteUserRegisters1", {"actWriteUserRegisters1"}},
        {"btnReadInformationRegisters", {"actReadInformationRegisters"}},
        {"btnWriteCommonServiceRegisters", {"actWriteCommonServiceRegisters"}},
        {"btnReadServiceRegisters1", {"actReadServiceRegisters1"}},
        {"btnWriteServiceRegisters2", {"actWriteServiceRegisters2"}},
        {"btnWriteFunctionalRegisters", {"actWriteFunctionalRegisters"}},
        {"bbtnWriteCalibrParam",
         {"actWriteCommonServiceRegisters", "actWriteServiceRegisters2",
          "actWriteFunctionalRegisters", "actCalibrModeWrite"}},
    };
    // Every command answered: the calibration's writes go on one after another.
    model.LinkState().SetValue(TVariant(1), 0);
    // The record is cleared before every button so each case sees only its own actions.
    for (const auto &[button, expected] : cases) {
        actions.clear();
        auto *b = Child<QPushButton>(button);
        ASSERT_NE(b, nullptr) << button;
        b->click();
        EXPECT_EQ(actions, expected) << button;
    }
}

TEST_F(FormTalsParTest, TypicalValuesOnlyAfterYes)
{
    model.SetHmax(5000);
    window->Refresh();
    QPushButton *button = Child<QPushButton>("btnSetDefaults");
    // With no scripted answer the question gets the default No, and neither the model nor the
    // windows change.
    button->click(); // no answer scripted: the default button No
    EXPECT_EQ(dialogs.questions, QStringList{"Установить типовые значения?"});
    EXPECT_EQ(model.Hmax(), 5000);
    EXPECT_EQ(refreshAll, 0);

    dialogs.answers = {TDialogButton::Yes};
    button->click();
    // After Yes, Hmax is back at its typical 30000, all windows are refreshed once and the field
    // shows the new value.
    EXPECT_EQ(model.Hmax(), 30000);
    EXPECT_EQ(refreshAll, 1);
    EXPECT_EQ(Edit("enHmax")->text(), FloatToStrF(30000, ffFixed, 15, 1));
}

TEST_F(FormTalsParTest, RefreshKeepsTheTextBeingTyped)
{
    window->show();
    // The window must be active for the field to take keyboard focus.
    QApplication::setActiveWindow(window.get());
    TEditNum *hmax = Edit("enHmax");
    hmax->setFocus();
    QTest::keyClicks(hmax, QStringLiteral("9"));
    // The modified flag marks text typed but not yet committed with Enter.
    ASSERT_TRUE(hmax->isModified());
    const QString typed = hmax->text();
    // Without focus (an offscreen platform, for example) the test would prove nothing, so it is
    // skipped.
    if (!hmax->hasFocus())
        GTEST_SKIP() << "no keyboard focus on this platform";
    // A refresh must leave text the operator is typing alone.
    window->Refresh();
    EXPECT_EQ(hmax->text(), typed);
}

// Pictures of every page at the minimum size for a person to judge.
TEST_F(FormTalsParTest, ScreenshotsOfEveryPage)
{
    // Full access gives every page a tab; the loop below also takes page 8, which is current
    // without a tab.
    modes.FullAccessMode = true;
    window->resize(650, 650);
    window->show();
    window->Refresh();
    const QString folder = QStringLiteral(TALS_BINARY_DIR "/screenshots");
    QDir().mkpath(folder);
    QTabWidget *pages = window->Pages();
    for (int i = 0; i < pages->count(); ++i) {
        pages->setCurrentIndex(i);
        // Lets the new page lay out and paint before the window is grabbed.
        QApplication::processEvents();
        const QString path =
            folder + QStringLiteral("/FormTalsPar_") + pages->widget(i)->objectName() + ".png";
        EXPECT_TRUE(window->grab().save(path)) << path.toStdString();
        EXPECT_FALSE(QImage(path).isNull());
    }
}

// ---- the window in the program, on the simulated transducer ----

namespace {

class FormTalsParProgramTest : public ::testing::Test
{
protected:
    // The current folder is moved to the scratch folder and restored at the end, so files written
    // relative to it stay in the scratch folder.
    FormTalsParProgramTest() : m_oldCurrent(QDir::currentPath())
    {
        QDir::setCurrent(dir.path());
        InstallParametersIni(dir);
    }
    ~FormTalsParProgramTest() override
    {
        QDir::setCurrent(m_oldCurrent);
        SetStartDir(QString());
        SetProgramDir(QString());
    }
    // The program's command line: its name, both folders set to the scratch folder, the simulator
    // and "/full", with which the window shows eight tabs.
    QStringList Arguments() const
    {
        return {QStringLiteral("tals35xi"),
                QStringLiteral("--start-dir"),
                dir.path(),
                QStringLiteral("--program-dir"),
                dir.path(),
                QStringLiteral("--simulate"),
                QStringLiteral("/full")};
    }

    test::ScratchDir dir;
    test::ScriptedDialogs dialogs;

private:
    QString m_oldCurrent;
};

// A value the field and the model both accept, other than the current one.
double OtherValue(const Ttals352 &model, TProp p, const TEditNum &edit)
{
    // The range both the field and the model accept, capped at 1000 above its low end to keep
    // values moderate.
    const double lo = std::max(edit.Minimum(), model.PropertyMin(p));
    const double hi = std::min({edit.Maximum(), model.PropertyMax(p), lo + 1000.0});
    const double scale = std::pow(10.0, edit.Digits());
    // One third of the way up, rounded to the field's digits; with lo 0, hi 1000 and one digit
    // that gives 333.3. If the model already holds 333.3, the midpoint 500.0 is taken instead.
    double v = std::round((lo + (hi - lo) / 3) * scale) / scale;
    if (v == model.PropertyAsDouble(p))
        v = std::round((lo + (hi - lo) / 2) * scale) / scale;
    return v;
}

} // namespace

TEST_F(FormTalsParProgramTest, EveryRegisterGoesToTheDeviceAndBack)
{
    // The whole program on the simulated transducer, as started from that command line.
    TApplication app(Arguments());
    app.Start();
    ASSERT_NE(app.Model(), nullptr);
    // Prompts go to a text input rather than to real dialogs.
    app.SetInput(std::make_unique<TTextUserInput>());
    RegisterParametersWindow(app);
    Ttals352 &model = *app.Model();
    TFormMain main(app);
    main.show();
    // The program opens the parameters window itself at start-up; the test only finds it.
    auto *window = qobject_cast<TFormTalsPar *>(main.Windows().Find("FormTalsPar"));
    ASSERT_NE(window, nullptr) << "opened at start-up";
    EXPECT_EQ(VisibleTabs(window->Pages()).size(), 8);

    // Hmax, as the operator does it: edit, write, change the model, read back.
    // (The device refuses an Lmax above Hmax.)
    auto *hmax = window->findChild<TEditNum *>("enHmax");
    Type(window->findChild<TEditNum *>("enLmax"), 10000);
    Type(hmax, 12345);
    EXPECT_EQ(model.Hmax(), 12345);
    window->findChild<QPushButton *>("btnWriteUserRegisters1")->click();
    EXPECT_TRUE(dialogs.messages.isEmpty()) << dialogs.messages.join('|').toStdString();
    // Changing the model and refreshing shows 1000, so the 12345 seen after the read below can
    // only have come from the device.
    model.SetHmax(1000);
    main.RefreshAllWindows();
    EXPECT_EQ(hmax->text(), FloatToStrF(1000, ffFixed, 15, 1));
    window->findChild<QPushButton *>("btnReadUserRegisters1")->click();
    EXPECT_EQ(model.Hmax(), 12345);
    EXPECT_EQ(hmax->text(), FloatToStrF(12345, ffFixed, 15, 1));

    // Every other editable register of every page, and one bad zone.
    std::vector<std::pair<TProp, double>> expected;
    for (const TParPage &page : ParameterPages())
        for (const TParGroup &group : page.Groups)
            for (const TParControl &c : group.Controls) {
                // Captions, the registers left out here, Hmax (done above) and the bad-zone count
                // (done below) are skipped.
                if (!c.ObjectName || c.Property == TProp::SystemAddress ||
                    c.Property == TProp::ControlCommand || c.Property == TProp::Hmax ||
                    c.Property == TProp::CountBadZones)
                    continue;
                QWidget *w = window->findChild<QWidget *>(QLatin1String(c.ObjectName));
                ASSERT_NE(w, nullptr) << c.ObjectName;
                double v = 0;
                if (auto *edit = qobject_cast<TEditNum *>(w)) {
                    // Read-only fields show device-computed registers and cannot be typed into.
                    if (edit->isReadOnly())
                        continue;
                    v = OtherValue(model, c.Property, *edit);
                    Type(edit, v);
                } else if (auto *list = qobject_cast<TiniComboBox *>(w)) {
                    // Next item, wrapping past the register's maximum; with maximum 2 and item 2
                    // current, item 0 is chosen.
                    v = (list->currentIndex() + 1) % int(model.PropertyMax(c.Property) + 1);
                    list->setCurrentIndex(int(v));
                } else if (auto *check = qobject_cast<QCheckBox *>(w)) {
                    check->click();
                    v = check->isChecked() ? 1 : 0;
                }
                EXPECT_DOUBLE_EQ(model.PropertyAsDouble(c.Property), v) << c.ObjectName;
                // The model's own value is recorded, to be compared after the read-back.
                expected.emplace_back(c.Property, model.PropertyAsDouble(c.Property));
            }
    window->Pages()->setCurrentWidget(window->findChild<QWidget *>("tsBadZones"));
    // Two zones, so the grid has a row for zone 2.
    Type(window->findChild<TEditNum *>("enCountBadZones"), 2);
    // Armed before the click, because the zone dialog runs its own modal loop; the polling timer
    // fills and accepts it from inside that loop.
    test::WhenModal([](QWidget *dialog) {
        test::Child<TEditNum>(dialog, "enValue1")->setText(QStringLiteral("1000"));
        test::Child<TEditNum>(dialog, "enValue2")->setText(QStringLiteral("1500"));
        test::Child<TEditNum>(dialog, "enSpeedInc")->setText(QStringLiteral("50"));
        test::Child<TEditNum>(dialog, "enSpeedDec")->setText(QStringLiteral("60"));
        qobject_cast<QDialog *>(dialog)->accept();
    });
    auto *grid = window->findChild<QTableWidget *>("asgBadZones");
    // Row 1 is zone 2, whose far bound comes from the dialog's second value.
    grid->setCurrentCell(1, 0);
    window->findChild<QToolButton *>("sbBadZoneChange")->click();
    ASSERT_EQ(model.BadZone(2).FarBound.Output().ToDouble(), 1500);

    // Every write group, then the bad-zone count and the zones; any message shown by the program
    // counts as a failure.
    for (const char *button :
         {"btnWriteUserRegisters1", "btnWriteCommonServiceRegisters", "btnWriteServiceRegisters1",
          "btnWriteServiceRegisters2", "btnWriteFunctionalRegisters", "sbCountBadZonesWrite",
          "sbBadZonesWrite"}) {
        auto *b = window->findChild<QAbstractButton *>(QLatin1String(button));
        ASSERT_NE(b, nullptr) << button;
        b->click();
        EXPECT_TRUE(dialogs.messages.isEmpty())
            << button << ": " << dialogs.messages.join('|').toStdString();
    }

    // Forget everything, then read it back from the device.
    dialogs.answers = {TDialogButton::Yes};
    // Typical values overwrite the model; zone 2's far bound is zeroed by hand and the zone count
    // drops to 1, so the read-back must restore both.
    window->findChild<QPushButton *>("btnSetDefaults")->click();
    model.BadZone(2).FarBound.SetValue(TVariant(0));
    ASSERT_EQ(model.CountBadZones(), 1);
    for (const char *button :
         {"btnReadUserRegisters1", "btnReadCommonServiceRegisters", "btnReadServiceRegisters1",
          "btnReadServiceRegisters2", "btnReadFunctionalRegisters", "btnReadInformationRegisters"})
        window->findChild<QPushButton *>(QLatin1String(button))->click();
    // The bad zones have no read button here, so their actions are run through the main window.
    main.ExecuteAction("actCountBadZonesRead");
    main.ExecuteAction("actBadZonesRead");
    EXPECT_TRUE(dialogs.messages.isEmpty()) << dialogs.messages.join('|').toStdString();

    for (const auto &[p, v] : expected) {
        // A relative tolerance of one millionth; for a value of 0 it requires an exact match.
        EXPECT_NEAR(model.PropertyAsDouble(p), v, std::abs(v) * 1e-6) << PropertyInfo(p).Name;
        // Finds the control bound to the property, so its display can be checked as well as the
        // model.
        const TParControl *control = nullptr;
        for (const TParPage &page : ParameterPages())
            for (const TParGroup &group : page.Groups)
                for (const TParControl &c : group.Controls)
                    if (c.Property == p) {
                        control = &c;
                    }
        QWidget *w = window->findChild<QWidget *>(QLatin1String(control->ObjectName));
        if (auto *edit = qobject_cast<TEditNum *>(w)) {
            EXPECT_NEAR(edit->Value(), v, std::abs(v) * 1e-6) << control->ObjectName;
        } else if (auto *list = qobject_cast<TiniComboBox *>(w)) {
            EXPECT_EQ(list->currentIndex(), int(v)) << control->ObjectName;
        } else if (auto *check = qobject_cast<QCheckBox *>(w)) {
            EXPECT_EQ(check->isChecked(), v != 0) << control->ObjectName;
        }
    }
    EXPECT_EQ(model.CountBadZones(), 2);
    EXPECT_EQ(grid->rowCount(), 2);
    EXPECT_EQ(model.BadZone(2).FarBound.Output().ToDouble(), 1500);
    EXPECT_EQ(grid->item(1, 2)->text(), model.BadZone(2).FarBound.FormatValue(false, false));
    // The information registers computed by the device are shown.
    EXPECT_NE(model.SCLK(), 0u);
    EXPECT_EQ(window->findChild<QLabel *>("lblSCLK")->text(), QString::number(model.SCLK()));

    // Opening the open window again reloads its lists from Parameters.ini.
    auto *range = window->findChild<TiniComboBox *>("icbCurrentOutput_Range");
    EXPECT_EQ(range->count(), 3);
    // The INI file is rewritten with one section of four items, A to D, in place of the three the
    // range list shows now.
    const QString ini = dir.file(QStringLiteral("INI/Parameters.ini"));
    test::writeAll(ini, "[\xc4\xe8\xe0\xef\xe0\xe7\xee\xed\xd2\xee\xea\xee\xe2\xee\xe3"
                        "\xee\xc2\xfb\xf5\xee\xe4\xe0]\r\n0=A\r\n1=B\r\n2=C\r\n3=D\r\n");
    const auto before = model.CurrentOutput_Range();
    // Running the show action on the open window reuses it and reloads its lists, keeping the
    // current selection and the model's value.
    ASSERT_TRUE(main.ExecuteAction("actTalsParShow"));
    EXPECT_EQ(main.Windows().Find("FormTalsPar"), window);
    EXPECT_EQ(range->count(), 4);
    EXPECT_EQ(range->itemText(1), QStringLiteral("B"));
    EXPECT_EQ(range->currentIndex(), int(before));
    EXPECT_EQ(model.CurrentOutput_Range(), before);

    // The question asked on closing is answered Yes, so the window closes.
    dialogs.answers = {TDialogButton::Yes};
    EXPECT_TRUE(main.close());
}

TEST_F(FormTalsParTest, SignedIncrementShowsAndTakesNegativeValues)
{
    modes.FullAccessMode = true;
    // DSdelta is signed; the field must show -7 without marking it out of range.
    ASSERT_TRUE(model.SetPropertyFromDouble(TProp::DSdelta, -7));
    window->Refresh();
    TEditNum *edit = Edit("enDSdelta");
    ASSERT_NE(edit, nullptr);
    EXPECT_EQ(edit->Value(), -7);
    EXPECT_FALSE(edit->OutOfRange());
    EXPECT_EQ(edit->Minimum(), model.PropertyMin(TProp::DSdelta));
    EXPECT_EQ(edit->Maximum(), model.PropertyMax(TProp::DSdelta));

    // Typed key by key, the minus sign first.
    edit->clear();
    // The minus sign is typed first, so the field must accept a lone "-" while the number is being
    // entered.
    QTest::keyClicks(edit, QStringLiteral("-12"));
    QTest::keyClick(edit, Qt::Key_Return);
    EXPECT_EQ(model.PropertyAsDouble(TProp::DSdelta), -12);
    Type(edit, -40000); // below the signed word: the field and the model keep to it
    // -32768 is the smallest signed 16-bit value.
    EXPECT_EQ(model.PropertyAsDouble(TProp::DSdelta), -32768);
}

TEST_F(FormTalsParTest, EveryVisibleTabFitsTheWindowWidth)
{
    // Both access modes, since full access shows eight tabs and the plain mode one.
    for (bool full : {false, true}) {
        SCOPED_TRACE(full);
        modes.FullAccessMode = full;
        window->show();
        window->Refresh();
        QApplication::processEvents();
        QTabBar *bar = window->Pages()->tabBar();
        const QRect screen = window->screen()->availableGeometry();
        // 40 pixels are left for the window frame. If the tab row fits on the screen, every
        // visible tab must lie inside the tab bar; otherwise the row must scroll.
        if (bar->sizeHint().width() + 40 <= screen.width()) {
            EXPECT_LE(bar->sizeHint().width(), window->Pages()->width());
            for (int i = 0; i < bar->count(); ++i) {
                if (bar->isTabVisible(i)) {
                    EXPECT_LE(bar->tabRect(i).right(), bar->width() - 1) << i;
                }
            }
        } else {
            // A row wider than the screen: the window stays on it and the
            // row scrolls.
            EXPECT_LE(window->frameGeometry().width(), screen.width());
            EXPECT_TRUE(window->Pages()->usesScrollButtons());
        }
        // The window keeps its design width of 650 in both cases.
        EXPECT_GE(window->width(), 650);
    }
}
