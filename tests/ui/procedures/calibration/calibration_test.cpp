// FFT and MMP calibration: the procedure groups of the page
// "Калибровка" of the parameters window, the calibration windows and the
// calibration report, first on a model with scripted dialogs, then the whole
// program against the simulated transducer on a pseudo-terminal.

#include "device/fft_calibration.h"
#include "device/mmp_calibration.h"
#include "device/tals352.h"
#include "platform/paths.h"
#include "sim/sim_transducer.h"
#include "tests/common/scripted_dialogs.h"
#include "tests/common/test_support.h"
#include "tests/ui/modal_test_support.h"
#include "tests/ui/procedures/procedure_fixture.h"
#include "tests/ui/procedures/simulated_program.h"
#include "tests/ui/prompt_recording_input.h"
#include "tests/ui/recording_main_window.h"
#include "tests/ui/report_output.h"
#include "ui/application/application.h"
#include "ui/application/window_grab.h"
#include "ui/controls/value_text.h"
#include "ui/main/form_main.h"
#include "ui/parameters/calibration_groups.h"
#include "ui/parameters/form_tals_par.h"
#include "ui/procedures/calibration/calibration_windows.h"
#include "ui/procedures/calibration/form_kalibr.h"
#include "ui/procedures/calibration/rep_kalibr.h"
#include "ui/program/view_windows.h"
#include "ui/reports/reports.h"

#include <QAction>
#include <QApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <qcustomplot.h>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

namespace tals {
namespace {

// Screenshots are written as PNG files into a folder under the build directory.
const QString kScreenshots = QStringLiteral(TALS_BINARY_DIR "/screenshots");

// Every point of a table as captured with the measured values it holds.
void MarkCaptured(TCalibrTable &table)
{
    // Only the Captured flag changes; the Measured values stay as they are, so the default table
    // is taken for real readings.
    for (TCalibrPoint &p : table.Points)
        p.Captured = true;
}

void SaveShot(QWidget *w, const QString &name)
{
    const QString path = kScreenshots + QLatin1Char('/') + name + ".png";
    // An ASSERT inside a helper returns from the helper only; the test itself goes on. The EXPECT
    // then checks that the saved file loads as an image.
    ASSERT_TRUE(SaveWindowPicture(w, path));
    EXPECT_FALSE(QImage(path).isNull());
}

// ---- on a model --------------------------------------------------------------

class CalibrationWindowTest : public test::ProcedureFixture
{
protected:
    CalibrationWindowTest()
    {
        // Full access mode is switched on for every window test.
        modes.FullAccessMode = true;
        main.onRefreshWindow = [this](const QString &name) {
            // Only refreshes of the parameters window are counted; other window names are ignored.
            if (name == QLatin1String("FormTalsPar"))
                ++parameterRefreshes;
        };
    }

    TMainWindow &Host() { return main; }
    // Both hosts are the same recording window, so actions and refreshes from either path are
    // recorded in one place.
    TMainWindow &PanelHost() { return main; }
    // The MMP group tells the parameters window around it of its changes.
    void Watch(TCalibrMmpPanel &panel)
    {
        // ModelChanged adds to the same counter as a parameters-window refresh, so a test sees
        // either path as one refresh.
        QObject::connect(&panel, &TCalibrMmpPanel::ModelChanged, [this] { ++parameterRefreshes; });
    }
    double Free() { return model.LevelFree().Output().ToDouble(); }

    test::RecordingMainWindow main;
    // These members refer to state inside `main`, which is declared first and so is built before
    // they are bound. Tests read and set them directly.
    QStringList &actions = main.actions;
    bool &polling = main.polling;
    int parameterRefreshes = 0;
    int &refreshAlls = main.refreshes;
};

TEST_F(CalibrationWindowTest, TheFftGroupCapturesTheFreeSpaceOfTheCurrentPoint)
{
    TCalibrFftPanel panel(model, PanelHost());
    EXPECT_TRUE(panel.TwoPoints()->isChecked());
    EXPECT_EQ(panel.Grid()->rowCount(), 3);
    EXPECT_EQ(panel.Grid()->item(0, 1)->text(), QStringLiteral("Установленное"));
    // The two-point table has a header row and one row per point; row 1 is the 10000 mm point.
    EXPECT_EQ(panel.Grid()->item(1, 1)->text(), QStringLiteral("10000"));
    EXPECT_EQ(panel.Grid()->item(1, 2)->text(), QString()) << "nothing captured yet";

    // 2512.34 lies 512 mm from the 2000 mm point, within 1000 mm, so that point's row becomes
    // current and is shown in bold.
    SetReading(model.LevelFree(), 2512.34);
    panel.Refresh();
    EXPECT_EQ(panel.CaptureButton()->text(), QStringLiteral("Установить\nСв.пр-во, мм \n2,512.3"));
    EXPECT_TRUE(panel.Grid()->IsRowBold(2));
    EXPECT_FALSE(panel.Grid()->IsRowBold(1));
    panel.CaptureButton()->click();
    EXPECT_DOUBLE_EQ(model.CalibrTable.Points[1].Measured, 2512.34);
    // The full reading is stored, while the grid shows one decimal.
    EXPECT_EQ(panel.Grid()->item(2, 2)->text(), QStringLiteral("2512.3"));

    // 6000 lies 4000 mm from both 10000 and 2000, so no row is current and the capture changes
    // nothing.
    SetReading(model.LevelFree(), 6000); // no point within 1000 mm
    panel.Refresh();
    EXPECT_FALSE(panel.Grid()->IsRowBold(1));
    EXPECT_FALSE(panel.Grid()->IsRowBold(2));
    panel.CaptureButton()->click();
    EXPECT_DOUBLE_EQ(model.CalibrTable.Points[1].Measured, 2512.34);

    dialogs.answers = {TDialogButton::Yes}; // the capture may go
    panel.FivePoints()->click();
    // The model keeps mode 5 for its own table, while the Tals mode value for five points is 0.
    EXPECT_EQ(model.CalibrMode(), 5);
    EXPECT_EQ(model.CalibrModeTals(), 0);
    EXPECT_EQ(panel.Grid()->rowCount(), 6);
    // With five points there is a 6000 mm point, which matches the present reading, so its row
    // (row 3) becomes current.
    EXPECT_TRUE(panel.Grid()->IsRowBold(3));
    panel.TwoPoints()->click();
    // Going back to two points rebuilds the table, so the 2000 mm point again holds its default
    // value.
    EXPECT_DOUBLE_EQ(model.CalibrTable.Points[1].Measured, 2000) << "the table starts again";
}

TEST_F(CalibrationWindowTest, AnEditedCellIsParsedBackWithEitherDecimalSign)
{
    TCalibrFftPanel panel(model, PanelHost());
    // A comma is accepted as the decimal sign, and the cell shows the value again with a point.
    panel.Grid()->FinishEdit(1, 2, QStringLiteral("10012,5"));
    QApplication::processEvents();
    EXPECT_DOUBLE_EQ(model.CalibrTable.Points[0].Measured, 10012.5);
    EXPECT_EQ(panel.Grid()->item(1, 2)->text(), QStringLiteral("10012.5"));
    panel.Grid()->FinishEdit(2, 1, QStringLiteral("2500"));
    QApplication::processEvents();
    EXPECT_DOUBLE_EQ(model.CalibrTable.Points[1].SetValue, 2500);
    // Text that does not parse leaves the stored value alone and puts the old text back in the
    // cell.
    panel.Grid()->FinishEdit(2, 1, QStringLiteral("x"));
    QApplication::processEvents();
    EXPECT_DOUBLE_EQ(model.CalibrTable.Points[1].SetValue, 2500);
    EXPECT_EQ(panel.Grid()->item(2, 1)->text(), QStringLiteral("2500"));
}

TEST_F(CalibrationWindowTest, CalculateFitsAndRefreshesEveryWindowEditOpensTheWindow)
{
    TCalibrFftPanel panel(model, PanelHost());
    model.CalibrTable.Points[0].Measured = 10020;
    model.CalibrTable.Points[1].Measured = 2004;
    MarkCaptured(model.CalibrTable);
    panel.findChild<QToolButton *>(QStringLiteral("sbCalcCalibr"))->click();
    EXPECT_EQ(refreshAlls, 1);
    EXPECT_DOUBLE_EQ(model.PrevKrPer, 1);
    // Readings 10020 and 2004 at set 10000 and 2000 give the slope (10000 − 2000) / (10020 − 2004)
    // = 8000 / 8016. PrevKrPer keeps 1, the slope before the calculation.
    EXPECT_NEAR(model.KrPer(), 8000.0 / 8016.0, 1e-12);
    panel.findChild<QToolButton *>(QStringLiteral("sbtnEdit"))->click();
    // The edit button does not open the window itself; it triggers the show action through the
    // host.
    EXPECT_EQ(actions, QStringList{QStringLiteral("actKalibrShow")});
}

TEST_F(CalibrationWindowTest, ASecondCalculateOverTheSameCapturesChangesNothing)
{
    TCalibrFftPanel panel(model, PanelHost());
    TFormKalibr form(model, Host());
    model.CalibrTable.Points[0].Measured = 10020;
    model.CalibrTable.Points[1].Measured = 2004;
    MarkCaptured(model.CalibrTable);
    auto *calculate = panel.findChild<QToolButton *>(QStringLiteral("sbCalcCalibr"));
    calculate->click();
    const double slope = model.KrPer();
    const double offset = model.SmPer();
    calculate->click(); // a double click: k1 * k1 / k0 without the guard
    EXPECT_DOUBLE_EQ(model.KrPer(), slope);
    EXPECT_DOUBLE_EQ(model.SmPer(), offset);
    form.Refresh();
    for (int i = 0; i < form.Series()->dataCount(); ++i)
        EXPECT_NEAR(form.Series()->data()->at(i)->value, 0, 1e-6);

    // Clicking the checked "2 Точки" keeps the captures.
    panel.TwoPoints()->click();
    EXPECT_DOUBLE_EQ(model.CalibrTable.Points[1].Measured, 2004);

    // A slope out of range: neither coefficient moves, the message names it.
    model.CalibrTable.Points[0].Measured = 4000;
    // Measured 4000 and 800 give the slope 8000 / 3200 = 2.5, which the message reports.
    model.CalibrTable.Points[1].Measured = 800;
    calculate->click();
    EXPECT_DOUBLE_EQ(model.KrPer(), slope);
    EXPECT_DOUBLE_EQ(model.SmPer(), offset);
    ASSERT_EQ(dialogs.messages.size(), 1);
    EXPECT_TRUE(dialogs.messages[0].startsWith(
        QStringLiteral("Крутизна характеристики преобразования = 2")))
        << dialogs.messages[0].toStdString();
    EXPECT_TRUE(dialogs.messages[0].contains(QStringLiteral("Коэффициенты не изменены")));
}

TEST_F(CalibrationWindowTest, TheFixedResidualRangeHoldsOnceChosen)
{
    TFormKalibr form(model, Host());
    MarkCaptured(model.CalibrTable);
    FitFftCalibration(model);
    // Choosing the fixed range from the menu keeps the axis at ±3.5 even when a residual falls
    // outside it. Without that choice the axis switches to automatic, as a later test shows.
    form.Chart()->findChild<QAction *>(QStringLiteral("actAxisFixed"))->trigger();
    model.CalibrTable.Points[1].Measured = 2003.6; // beyond 3.5 mm
    form.Refresh();
    EXPECT_FALSE(form.AxisAutomatic());
    EXPECT_DOUBLE_EQ(form.Chart()->yAxis->range().upper, 3.5);
    form.Chart()->findChild<QAction *>(QStringLiteral("actAxisAutomatic"))->trigger();
    EXPECT_TRUE(form.AxisAutomatic());
    EXPECT_GT(form.Chart()->yAxis->range().upper, 3.6);
}

TEST_F(CalibrationWindowTest, ASecondMmpComputationDoesNotAddTheCorrectionTwice)
{
    TCalibrMmpPanel panel(model, PanelHost());
    // The table starts with each measured value equal to its set value, so these numbers become
    // the differences.
    const double differences[5] = {3, 4, -1, 2, 5};
    for (int i = 0; i < 5; ++i)
        model.CalibrTableMMP.Points[std::size_t(i)].Measured += differences[i];
    MarkCaptured(model.CalibrTableMMP);
    // The result is computed before the click so it can be compared with the coefficients the
    // click sets.
    const TMmpResult once = ComputeMmpCoefficients(model);
    auto *calculate = panel.findChild<QToolButton *>(QStringLiteral("sbtnCalcMMP"));
    calculate->click();
    ASSERT_EQ(dialogs.messages.size(), 1);
    // Again over the same captures: no alarming question, it says so.
    calculate->click();
    EXPECT_TRUE(dialogs.questions.isEmpty()) << dialogs.questions.join('|').toStdString();
    ASSERT_EQ(dialogs.messages.size(), 2);
    EXPECT_EQ(dialogs.messages[1], QStringLiteral("Коэффициенты ФЧХ уже вычислены по этим "
                                                  "точкам.\rНичего не изменено."));
    EXPECT_DOUBLE_EQ(model.KrFChH(), once.KrFChH);
    EXPECT_DOUBLE_EQ(model.SmFChH(), once.SmFChH);
}

TEST_F(CalibrationWindowTest, TheMmpGroupCorrectsComputesAndRestoresTheTypicalValues)
{
    TCalibrMmpPanel panel(model, PanelHost());
    Watch(panel);
    panel.show();
    EXPECT_EQ(panel.DefaultsButton()->text(), QStringLiteral("Исходные значения\r\nФЧХ"));
    const double differences[5] = {3, 4, -11, 2, 5};
    for (int i = 0; i < 5; ++i)
        model.CalibrTableMMP.Points[std::size_t(i)].Measured += differences[i];
    MarkCaptured(model.CalibrTableMMP);
    panel.Fill();
    EXPECT_EQ(panel.Grid()->rowCount(), 6);
    // An MMP cell shows the measured value and, in brackets, its difference from the set value;
    // the bars show the same differences.
    EXPECT_EQ(panel.Grid()->item(1, 2)->text(), QStringLiteral("10003.0 [+3.0]"));
    EXPECT_EQ(panel.Grid()->item(3, 2)->text(), QStringLiteral("5989.0 [-11.0]"));
    ASSERT_EQ(panel.Bars()->data()->size(), 5);
    EXPECT_DOUBLE_EQ((panel.Bars()->data()->constBegin() + 2)->value, -11);

    panel.findChild<QToolButton *>(QStringLiteral("sbtnCorrect"))->click();
    // The outlying −11 mm point is replaced, here by +4, giving 6004, and the grid and bars
    // follow.
    EXPECT_DOUBLE_EQ(model.CalibrTableMMP.Points[2].Measured, 6004);
    EXPECT_EQ(panel.Grid()->item(3, 2)->text(), QStringLiteral("6004.0 [+4.0]"));
    EXPECT_DOUBLE_EQ((panel.Bars()->data()->constBegin() + 2)->value, 4);
    // The correction is reported once through ModelChanged.
    EXPECT_EQ(parameterRefreshes, 1);

    // Typical coefficients: no question, the new values are shown and set.
    model.SetKrPer(1.1);
    // The expected values are computed with the new slope of 1.1 before the click. After the click
    // PrevKrPer holds that slope.
    const TMmpResult expected = ComputeMmpCoefficients(model);
    panel.findChild<QToolButton *>(QStringLiteral("sbtnCalcMMP"))->click();
    EXPECT_TRUE(dialogs.questions.isEmpty());
    ASSERT_EQ(dialogs.messages.size(), 1);
    EXPECT_EQ(dialogs.messages[0], MmpNewValuesMessage(expected));
    EXPECT_DOUBLE_EQ(model.KrFChH(), expected.KrFChH);
    EXPECT_DOUBLE_EQ(model.SmFChH(), expected.SmFChH);
    EXPECT_DOUBLE_EQ(model.PrevKrPer, 1.1);

    // Now they differ from the typical ones: a new capture asks the question, declined.
    model.CalibrTableMMP.Points[0].Measured += 1;
    panel.findChild<QToolButton *>(QStringLiteral("sbtnCalcMMP"))->click();
    ASSERT_EQ(dialogs.questions.size(), 1);
    EXPECT_TRUE(dialogs.questions[0].startsWith(
        QStringLiteral("Значение крутизны или смещения ФЧХ отличаются от типовых!!!")));
    EXPECT_EQ(dialogs.messages.size(), 1);
    EXPECT_DOUBLE_EQ(model.KrFChH(), expected.KrFChH);

    // The typical values: declined leaves everything, Yes restores.
    panel.DefaultsButton()->click();
    EXPECT_EQ(dialogs.questions.last(), MmpTypicalValuesQuestion());
    EXPECT_DOUBLE_EQ(model.CalibrTableMMP.Points[2].Measured, 6004);
    dialogs.answers = {TDialogButton::Yes};
    panel.DefaultsButton()->click();
    EXPECT_TRUE(MmpCoefficientsTypical(model));
    EXPECT_DOUBLE_EQ(model.CalibrTableMMP.Points[2].Measured, 6000);
    // Restoring the typical values also returns the table to its set values and clears the
    // captures.
    EXPECT_EQ(panel.Grid()->item(3, 2)->text(), QString()) << "the captures start again";

    panel.findChild<QToolButton *>(QStringLiteral("sbtnEditMMP"))->click();
    EXPECT_EQ(actions, QStringList{QStringLiteral("actKalibrMMPShow")});
}

TEST_F(CalibrationWindowTest, TheMmpGridLeavesAMeasuredCellWithItsBracketAlone)
{
    TCalibrMmpPanel panel(model, PanelHost());
    // Text with a bracket is the display form of the cell, so it is not parsed and the value stays
    // at 10000.
    panel.Grid()->FinishEdit(1, 2, QStringLiteral("10003.0 [+3.0]"));
    QApplication::processEvents();
    EXPECT_DOUBLE_EQ(model.CalibrTableMMP.Points[0].Measured, 10000);
    panel.Grid()->FinishEdit(1, 2, QStringLiteral("10003.5"));
    QApplication::processEvents();
    EXPECT_DOUBLE_EQ(model.CalibrTableMMP.Points[0].Measured, 10003.5);
    // A plain number is stored, and the bar shows its difference from 10000 mm.
    EXPECT_DOUBLE_EQ(panel.Bars()->data()->constBegin()->value, 3.5);
}

TEST_F(CalibrationWindowTest, TheFftWindowDrawsTheResidualsUnderThePresentCoefficients)
{
    TFormKalibr form(model, Host());
    EXPECT_EQ(form.windowTitle(), QStringLiteral("Калибровка"));
    EXPECT_EQ(form.Series()->dataCount(), 0) << "no fit yet";
    // The texts show the starting offset 0.001 and slope 1 of the model.
    EXPECT_EQ(form.OffsetText()->text(), QStringLiteral("0.00100"));
    EXPECT_EQ(form.SlopeText()->text(), QStringLiteral("1.00000"));
    EXPECT_FALSE(form.AxisAutomatic());
    // The window opens with the fixed range, −3.5 to 3.5.
    EXPECT_DOUBLE_EQ(form.Chart()->yAxis->range().lower, -3.5);

    MarkCaptured(model.CalibrTable);
    FitFftCalibration(model); // the default table: the same coefficients, errors 0
    form.Refresh();
    ASSERT_EQ(form.Series()->dataCount(), 2);
    EXPECT_NEAR(form.Series()->data()->at(0)->value, 0, 1e-9);

    model.CalibrTable.Points[1].Measured = 2003.6; // 3.6 mm: the axis goes automatic
    form.Refresh();
    // QCustomPlot keeps graph data sorted by key, so the 2000 mm point comes before 10000.
    EXPECT_DOUBLE_EQ(form.Series()->data()->at(0)->key, 2000);
    EXPECT_NEAR(form.Series()->data()->at(0)->value, 3.6, 1e-9);
    EXPECT_TRUE(form.AxisAutomatic());
    EXPECT_GT(form.Chart()->yAxis->range().upper, 3.6);
    model.CalibrTable.Points[1].Measured = 2000;
    form.Refresh();
    EXPECT_TRUE(form.AxisAutomatic()) << "stays until the pop-up menu";
    form.Chart()->findChild<QAction *>(QStringLiteral("actAxisFixed"))->trigger();
    EXPECT_FALSE(form.AxisAutomatic());
    EXPECT_DOUBLE_EQ(form.Chart()->yAxis->range().upper, 3.5);

    form.findChild<QAction *>(QStringLiteral("actPointsHide"))->trigger();
    EXPECT_FALSE(form.PointsShown());
    // Hiding the points checks the hide action; showing them unchecks it again.
    EXPECT_TRUE(form.findChild<QAction *>(QStringLiteral("actPointsHide"))->isChecked());
    form.findChild<QAction *>(QStringLiteral("actPointsShow"))->trigger();
    EXPECT_TRUE(form.PointsShown());
    EXPECT_FALSE(form.findChild<QAction *>(QStringLiteral("actPointsHide"))->isChecked());
}

TEST_F(CalibrationWindowTest, AHeldButtonStepsAtOnceAndThenEveryHundredMilliseconds)
{
    TFormKalibr form(model, Host());
    form.show();
    const double start = model.SmPer();
    // The button is marked as down first, as a real press would do, before pressed is emitted.
    form.OffsetUp()->setDown(true);
    emit form.OffsetUp()->pressed();
    // The press itself makes the first step of 0.1 mm and starts the 100 ms repeat timer.
    EXPECT_NEAR(model.SmPer(), start + 0.1, 1e-12);
    EXPECT_EQ(parameterRefreshes, 1);
    EXPECT_TRUE(form.RepeatTimer()->isActive());
    EXPECT_EQ(form.RepeatTimer()->interval(), 100);
    form.RepeatTick();
    form.RepeatTick();
    EXPECT_NEAR(model.SmPer(), start + 0.3, 1e-12);
    emit form.OffsetUp()->released();
    EXPECT_FALSE(form.RepeatTimer()->isActive());
    // 0.001 + 0.3 = 0.301, shown with five decimals.
    EXPECT_EQ(form.OffsetText()->text(), QStringLiteral("0.30100"));

    const double slope = model.KrPer();
    // A real mouse press with a 250 ms wait lets the timer run. The step count is found by
    // rounding the slope change over its 0.001 step, and the range of 2 to 5 allows for timer
    // jitter.
    QTest::mousePress(form.SlopeDown(), Qt::LeftButton);
    QTest::qWait(250);
    QTest::mouseRelease(form.SlopeDown(), Qt::LeftButton);
    const double steps = std::round((slope - model.KrPer()) / 0.001);
    EXPECT_GE(steps, 2) << "one at the press, one per tick";
    EXPECT_LE(steps, 5);
    const double after = model.KrPer();
    QTest::qWait(150);
    EXPECT_DOUBLE_EQ(model.KrPer(), after) << "the release stops the steps";
}

TEST_F(CalibrationWindowTest, WritingStopsAndRestartsPollingOnlyIfItRan)
{
    TFormKalibr form(model, Host());
    form.WriteButton()->click();
    // Polling was off, so it is stopped but not started again after the write.
    EXPECT_EQ(actions.join(' '), QStringLiteral("actOprosStop actKrPerWrite actSmPerWrite"));
    actions.clear();
    polling = true;
    form.WriteButton()->click();
    EXPECT_EQ(actions.join(' '),
              QStringLiteral("actOprosStop actKrPerWrite actSmPerWrite actOprosStart"));

    actions.clear();
    TFormKalibrMMP mmp(model, Host());
    EXPECT_EQ(mmp.WriteButton()->text(),
              QStringLiteral("Записать Смещение нуля ФЧХ и Крутизну ФЧХ"));
    mmp.WriteButton()->click();
    EXPECT_EQ(actions.join(' '),
              QStringLiteral("actOprosStop actKrFChHWrite actSmFChHWrite actOprosStart"));
    actions.clear();
    // Clicking a value text asks the host for the change action of that coefficient.
    mmp.OffsetText()->Clicked();
    mmp.SlopeText()->Clicked();
    form.OffsetText()->Clicked();
    form.SlopeText()->Clicked();
    EXPECT_EQ(actions.join(' '), QStringLiteral("actSmFChHChange actKrFChHChange "
                                                "actSmPerChange actKrPerChange"));
}

TEST_F(CalibrationWindowTest, TheMmpWindowStepsItsOwnCoefficientsAndIsNoRefreshable)
{
    TFormKalibrMMP form(model, Host());
    EXPECT_EQ(form.windowTitle(), QStringLiteral("Калибровка ММП"));
    // The MMP window is not a TRefreshable, so the refresh of all windows passes it by.
    EXPECT_EQ(dynamic_cast<TRefreshable *>(static_cast<QWidget *>(&form)), nullptr);
    EXPECT_EQ(form.OffsetText()->text(), QStringLiteral("-2.75000000"));
    EXPECT_EQ(form.SlopeText()->text(), QStringLiteral("-0.00015000"));
    form.StepOffset(+1);
    form.StepSlope(-1);
    // One offset step adds 0.1 (−2.75 → −2.65), and one slope step down takes away 0.001 (−0.00015
    // → −0.00115). The FFT offset does not change.
    EXPECT_NEAR(model.SmFChH(), -2.65, 1e-12);
    EXPECT_NEAR(model.KrFChH(), -0.00115, 1e-12);
    EXPECT_DOUBLE_EQ(model.SmPer(), 0.001);
    EXPECT_EQ(form.SlopeText()->text(), QStringLiteral("-0.00115000"));

    // Before a computation the chart shows measured - set of the MMP table.
    model.CalibrTableMMP.Points[1].Measured = 8002.5;
    MarkCaptured(model.CalibrTableMMP);
    model.PrevKrPer = model.KrPer();
    model.PrevSmPer = model.SmPer();
    form.Update();
    ASSERT_EQ(form.Series()->dataCount(), 5);
    // The five set values sorted by key are 2000 to 10000, so index 3 is 8000 and its value is
    // 8002.5 − 8000 = 2.5.
    EXPECT_DOUBLE_EQ(form.Series()->data()->at(3)->key, 8000);
    EXPECT_NEAR(form.Series()->data()->at(3)->value, 2.5, 1e-9);
}

TEST_F(CalibrationWindowTest, TheStatusBarShowsTheValuesUnderTheCursor)
{
    TFormKalibr form(model, Host());
    form.resize(760, 520);
    form.show();
    form.Chart()->replot();
    QCPAxisRect *rect = form.Chart()->axisRect();
    // The data point (6000, 2) is turned into pixels after a replot, so it lies inside the axis
    // rect at this window size.
    const QPointF inside(form.Chart()->xAxis->coordToPixel(6000),
                         form.Chart()->yAxis->coordToPixel(2));
    ASSERT_TRUE(rect->rect().contains(inside.toPoint()));
    form.ShowCursor(inside);
    EXPECT_EQ(form.StatusText()->text(), QStringLiteral("Сигнал[6,000] = 2"));
    // A point near the widget corner lies outside the axis rect, and the status text is cleared.
    form.ShowCursor(QPointF(1, 1));
    EXPECT_TRUE(form.StatusText()->text().isEmpty());
}

TEST_F(CalibrationWindowTest, TheReportCarriesTheCoefficientsThePointsAndTheChart)
{
    model.SetPlantNumber(4321);
    model.SetCalibrMode(5);
    const double errors[5] = {1.2, -0.4, 0.0, 2.1, -1.5};
    for (int i = 0; i < 5; ++i)
        model.CalibrTable.Points[std::size_t(i)].Measured += errors[i];
    // Making the previous coefficients equal to the present ones lets the report show the raw
    // differences as errors.
    model.PrevKrPer = model.KrPer();
    model.PrevSmPer = model.SmPer();
    TFormKalibr form(model, Host());
    form.findChild<QAction *>(QStringLiteral("actPointsHide"))->trigger();
    TRepKalibr report;
    FillKalibrReport(report, form);
    EXPECT_EQ(report.Title.Text(), QStringLiteral("Калибровка ТАЛС35xИ (БПФ)"));
    EXPECT_EQ(report.qrlPlantNumber.Text(), QStringLiteral("4321"));
    EXPECT_EQ(report.qrlBaza.Text(), QStringLiteral("0.00"));
    EXPECT_EQ(report.qrlKkrutZav.Text(), QStringLiteral("1.00000"));
    EXPECT_EQ(report.qrlKalibrSample[0]->Text(), QStringLiteral("10000.0"));
    // Each row shows the set value, the measured value and their difference: 10000.0, 10001.2 and
    // 1.2.
    EXPECT_EQ(report.qrlKalibr[0]->Text(), QStringLiteral("10001.2"));
    EXPECT_EQ(report.qrlKalibrDelta[0]->Text(), QStringLiteral("1.2"));
    EXPECT_EQ(report.qrlKalibrDelta[3]->Text(), QStringLiteral("2.1"));
    EXPECT_EQ(report.qrlKalibr[4]->Text(), QStringLiteral("1998.5"));
    EXPECT_EQ(report.Series()->dataCount(), 5);
    // The points were hidden in the window, so the report's series has no scatter markers either.
    EXPECT_EQ(report.Series()->scatterStyle().shape(), QCPScatterStyle::ssNone);
    EXPECT_EQ(report.Chart()->yAxis->range(), form.Chart()->yAxis->range());
    EXPECT_EQ(report.Chart()->xAxis->range(), form.Chart()->xAxis->range());

    // Two points: three rows stay empty.
    model.SetCalibrMode(2);
    model.CalibrTable.Points[0].Measured = 10001;
    form.Update();
    FillKalibrReport(report, form);
    EXPECT_EQ(report.qrlKalibrDelta[0]->Text(), QStringLiteral("1.0"));
    EXPECT_EQ(report.qrlKalibrSample[1]->Text(), QStringLiteral("2000.0"));
    EXPECT_TRUE(report.qrlKalibrSample[2]->Text().isEmpty());
    EXPECT_TRUE(report.qrlKalibrDelta[4]->Text().isEmpty());

    MarkCaptured(model.CalibrTableMMP);
    TFormKalibrMMP mmp(model, Host());
    FillKalibrReport(report, mmp);
    // Filling from the MMP window changes the title and takes the MMP table, whose fifth point is
    // 2000 mm.
    EXPECT_EQ(report.Title.Text(), QStringLiteral("Калибровка ТАЛС35xИ (ММП)"));
    EXPECT_EQ(report.qrlKalibrSample[4]->Text(), QStringLiteral("2000.0"));
}

// ---- the whole program on the simulated line -----------------------------------

class CalibrationRunTest : public test::SimulatedProgram
{
protected:
    void Start()
    {
        // The program starts with the /full argument, and the device is read at once, so the plant
        // number 1234 comes from the simulated transducer.
        SimulatedProgram::Start({QStringLiteral("/full")});
        // The technician reads the device first: its identity goes into the report.
        ASSERT_TRUE(window->ExecuteAction(QStringLiteral("actAllRead")));
        ASSERT_EQ(app->Model()->PlantNumber(), 1234);
    }
    void RegisterWindows(TApplication &program) override
    {
        // Only the view and calibration windows are registered, so their show actions can open
        // them.
        RegisterViewWindows(program);
        RegisterCalibrationWindows(program);
    }
    // The free space the transducer reports for the target at the distance.
    void PlaceTarget(double reported)
    {
        // The transducer reports the given value as free space. The values are read back and
        // checked within 0.01 mm, and then every window is refreshed so the panels see the new
        // reading.
        sim->SetDistance(reported);
        ASSERT_TRUE(window->ExecuteAction(QStringLiteral("actReadValues")));
        ASSERT_NEAR(Model().LevelFree().Output().ToDouble(), reported, 0.01);
        window->RefreshAllWindows();
    }
};

TEST_F(CalibrationRunTest, AFivePointFftCalibrationIsWrittenIntoTheTransducer)
{
    Start();
    // The device starts with slope 1 and offset 0.001. The test later compares these two holding
    // values with KrPer and SmPer.
    sim->SetHoldingSingle(2006, 1.0f);
    sim->SetHoldingSingle(2008, 0.001f);
    auto *par = Open<TFormTalsPar>("actTalsParShow", "FormTalsPar");
    ASSERT_NE(par, nullptr);
    QTabWidget *pages = par->Pages();
    // The calibration page is chosen by its object name, not by its position among the tabs.
    for (int i = 0; i < pages->count(); ++i)
        if (pages->widget(i)->objectName() == QLatin1String("tsCalibr"))
            pages->setCurrentIndex(i);
    ASSERT_EQ(pages->currentWidget()->objectName(), QStringLiteral("tsCalibr"));
    par->findChild<QPushButton *>(QStringLiteral("bbtnReadCalibrParam"))->click();
    EXPECT_TRUE(dialogs.messages.isEmpty()) << dialogs.messages.join('|').toStdString();

    TCalibrFftPanel *fft = par->FftPanel();
    ASSERT_NE(fft, nullptr);
    fft->FivePoints()->click();
    ASSERT_EQ(Model().CalibrMode(), 5);

    // The uncalibrated transducer reports 0.4 % long and 12 mm short.
    auto reported = [](double set) { return 1.004 * set - 12; };
    for (int i = 0; i < 5; ++i) {
        // Each target is placed at the reported value of its set point, so that row is current and
        // the capture takes it.
        const double set = Model().CalibrTable.Points[std::size_t(i)].SetValue;
        PlaceTarget(reported(set));
        EXPECT_TRUE(fft->Grid()->IsRowBold(i + 1)) << i;
        fft->CaptureButton()->click();
    }
    // The expected fit uses the captured table and the present coefficients before Calculate
    // changes them.
    const TCalibrFit expected =
        FitCalibrLine(Model().CalibrTable, 5, Model().KrPer(), Model().SmPer());
    ASSERT_TRUE(expected.Ok);
    fft->findChild<QToolButton *>(QStringLiteral("sbCalcCalibr"))->click();
    EXPECT_NEAR(Model().KrPer(), expected.Slope, 1e-12);
    // Here set = (reported + 12) / 1.004: for set 10000 the reading is 10028, and (10028 + 12) /
    // 1.004 = 10000.
    EXPECT_NEAR(Model().KrPer(), 1 / 1.004, 1e-6);
    EXPECT_NEAR(Model().SmPer(), 12 / 1.004, 0.01);
    SaveShot(par, QStringLiteral("FormTalsParCalibr"));

    fft->findChild<QToolButton *>(QStringLiteral("sbtnEdit"))->click();
    QApplication::processEvents();
    auto *form = qobject_cast<TFormKalibr *>(window->Windows().Find(QStringLiteral("FormKalibr")));
    ASSERT_NE(form, nullptr);
    form->move(0, 0);
    ASSERT_EQ(form->Series()->dataCount(), 5);
    for (int i = 0; i < 5; ++i)
        EXPECT_NEAR(form->Series()->data()->at(i)->value, 0, 0.01);
    // A touch of fine tuning, then the write.
    form->StepOffset(+1);
    form->WriteButton()->click();
    EXPECT_TRUE(dialogs.messages.isEmpty()) << dialogs.messages.join('|').toStdString();
    EXPECT_NEAR(sim->HoldingSingle(2006), Model().KrPer(), 1e-6);
    EXPECT_NEAR(sim->HoldingSingle(2008), Model().SmPer(), 1e-3);
    // Polling was not running, so writing leaves it stopped.
    EXPECT_FALSE(window->IsPolling());
    form->Refresh();
    SaveShot(form, QStringLiteral("FormKalibr"));

    // The report comes from the program's own report store, as the running program would fill it.
    TRepKalibr &report = app->Reports().Get<TRepKalibr>();
    FillKalibrReport(report, *form);
    const QString text = test::SaveFilledReport(report, QStringLiteral("TRepKalibrFft"));
    EXPECT_TRUE(text.contains(QStringLiteral("Калибровка ТАЛС35xИ (БПФ)"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("Свободное пространство в контрольных точках")));
    EXPECT_TRUE(text.contains(QStringLiteral("10000.0")));
    EXPECT_EQ(report.qrlKalibrDelta[0]->Text(), QStringLiteral("0.1"))
        << "the offset step shows as the error of every point";

    par->findChild<QPushButton *>(QStringLiteral("bbtnWriteCalibrParam"))->click();
    ASSERT_EQ(dialogs.messages.size(), 1) << dialogs.messages.join('|').toStdString();
    // Writing the calibration parameters reports what was written and the type of calibration.
    EXPECT_TRUE(dialogs.messages[0].startsWith(QStringLiteral("Записано в прибор:\r")));
    EXPECT_TRUE(dialogs.messages[0].contains(QStringLiteral("Тип калибровки: 5 точек")));
    EXPECT_EQ(sim->HoldingRegister(2005), 0) << "five points";
}

// Half-way through a calibration nothing passes for what it is not: points
// not captured show no value and stop the fit, and captures or computed
// coefficients are given up only after a question.
TEST_F(CalibrationRunTest, AHalfDoneCalibrationAsksBeforeAnythingIsLost)
{
    Start();
    auto *par = Open<TFormTalsPar>("actTalsParShow", "FormTalsPar");
    ASSERT_NE(par, nullptr);
    par->findChild<QPushButton *>(QStringLiteral("bbtnReadCalibrParam"))->click();
    ASSERT_TRUE(dialogs.questions.isEmpty()) << "nothing to lose yet";
    const double deviceSlope = Model().KrPer();
    const double deviceOffset = Model().SmPer();
    TCalibrFftPanel *fft = par->FftPanel();
    fft->FivePoints()->click();
    auto reported = [](double set) { return 1.004 * set - 12; };
    // Point numbers start at 1, so the table index is point − 1.
    auto capture = [&](int point) {
        PlaceTarget(reported(Model().CalibrTable.Points[std::size_t(point - 1)].SetValue));
        fft->CaptureButton()->click();
    };
    for (int point : {1, 2, 3})
        capture(point);
    for (int row = 1; row <= 5; ++row)
        EXPECT_EQ(fft->Grid()->item(row, 2)->text().isEmpty(), row > 3) << row;

    // "Вычислить" with two points missing refuses and names them.
    auto *calculate = fft->findChild<QToolButton *>(QStringLiteral("sbCalcCalibr"));
    calculate->click();
    ASSERT_EQ(dialogs.messages.size(), 1);
    EXPECT_TRUE(
        dialogs.messages[0].startsWith(QStringLiteral("Не сняты точки: 4 (4000 мм), 5 (2000 мм).")))
        << dialogs.messages[0].toStdString();
    EXPECT_DOUBLE_EQ(Model().KrPer(), deviceSlope);

    // Two points instead of five would drop the captures: asked, declined.
    fft->TwoPoints()->click();
    ASSERT_EQ(dialogs.questions.size(), 1);
    EXPECT_EQ(dialogs.questions[0],
              QStringLiteral("Снятые точки (1, 2, 3) будут потеряны.\rИзменить число точек?"));
    EXPECT_EQ(Model().CalibrMode(), 5);
    EXPECT_TRUE(fft->FivePoints()->isChecked());

    for (int point : {4, 5})
        capture(point);
    dialogs.messages.clear();
    calculate->click();
    EXPECT_TRUE(dialogs.messages.isEmpty()) << dialogs.messages.join('|').toStdString();
    EXPECT_NEAR(Model().KrPer(), 1 / 1.004, 1e-6);
    const double computed = Model().KrPer();

    // "Начать калибровку" over the captures asks; declined, nothing is read.
    dialogs.questions.clear();
    // Clearing the recorded requests first shows that a declined restart sends nothing to the
    // device.
    sim->ClearRequests();
    par->findChild<QPushButton *>(QStringLiteral("bbtnReadCalibrParam"))->click();
    ASSERT_EQ(dialogs.questions.size(), 1);
    EXPECT_TRUE(dialogs.questions[0].startsWith(QStringLiteral("Начать калибровку заново?")));
    EXPECT_TRUE(sim->Requests().isEmpty());
    EXPECT_DOUBLE_EQ(Model().KrPer(), computed);

    // Closing with the computed coefficients unwritten asks; No keeps the window.
    dialogs.questions.clear();
    EXPECT_FALSE(par->close());
    ASSERT_EQ(dialogs.questions.size(), 1);
    EXPECT_TRUE(dialogs.questions[0].startsWith(
        QStringLiteral("Вычисленные коэффициенты калибровки не записаны в прибор")));
    EXPECT_TRUE(par->isVisible());
    // Yes closes it, and the device's coefficients are shown again.
    dialogs.answers = {TDialogButton::Yes};
    EXPECT_TRUE(par->close());
    QApplication::processEvents();
    // Handling deferred deletes finishes closing the window before the restored coefficients are
    // checked.
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_DOUBLE_EQ(Model().KrPer(), deviceSlope);
    EXPECT_DOUBLE_EQ(Model().SmPer(), deviceOffset);
    EXPECT_NEAR(sim->HoldingSingle(2006), deviceSlope, 1e-6) << "nothing was written";

    // Reopened, "Начать калибровку" with Yes starts the tables afresh.
    par = Open<TFormTalsPar>("actTalsParShow", "FormTalsPar");
    ASSERT_NE(par, nullptr);
    dialogs.answers = {TDialogButton::Yes};
    dialogs.questions.clear();
    par->findChild<QPushButton *>(QStringLiteral("bbtnReadCalibrParam"))->click();
    EXPECT_EQ(dialogs.questions.size(), 1);
    // After Yes, none of the five points is captured any longer.
    EXPECT_FALSE(AnyCalibrPointCaptured(Model().CalibrTable, 5));
    EXPECT_EQ(par->FftPanel()->Grid()->item(1, 2)->text(), QString());
}

TEST_F(CalibrationRunTest, AnMmpCalibrationCorrectsThePhaseCharacteristic)
{
    Start();
    auto *par = Open<TFormTalsPar>("actTalsParShow", "FormTalsPar");
    ASSERT_NE(par, nullptr);
    QTabWidget *pages = par->Pages();
    for (int i = 0; i < pages->count(); ++i)
        if (pages->widget(i)->objectName() == QLatin1String("tsCalibr"))
            pages->setCurrentIndex(i);
    TCalibrMmpPanel *mmp = par->MmpPanel();
    ASSERT_NE(mmp, nullptr);
    // The MMP coefficients start at their typical values.
    ASSERT_TRUE(MmpCoefficientsTypical(Model()));

    const double differences[5] = {1.5, 2.0, -12.5, 3.0, 4.0};
    for (int i = 0; i < 5; ++i) {
        const double set = Model().CalibrTableMMP.Points[std::size_t(i)].SetValue;
        // The target is placed at each set value plus its difference, so the third point reads
        // 12.5 mm short.
        PlaceTarget(set + differences[i]);
        mmp->CaptureButton()->click();
    }
    EXPECT_NEAR(Model().CalibrTableMMP.Points[2].Measured, 6000 - 12.5, 0.01);
    mmp->findChild<QToolButton *>(QStringLiteral("sbtnCorrect"))->click();
    // The correction replaces the outlying −12.5 with +2.5, giving 6002.5.
    EXPECT_NEAR(Model().CalibrTableMMP.Points[2].Measured, 6000 + 2.5, 0.01);

    // The expected values are computed from the corrected table before the click.
    const TMmpResult expected = ComputeMmpCoefficients(Model());
    mmp->findChild<QToolButton *>(QStringLiteral("sbtnCalcMMP"))->click();
    ASSERT_EQ(dialogs.messages.size(), 1);
    EXPECT_TRUE(dialogs.messages[0].startsWith(QStringLiteral("Новые значения\r\nКрутизна ФЧХ: ")));
    EXPECT_DOUBLE_EQ(Model().KrFChH(), expected.KrFChH);
    EXPECT_DOUBLE_EQ(Model().SmFChH(), expected.SmFChH);
    EXPECT_NE(Model().KrFChH(), kTypicalKrFChH);
    // The parameters window shows the new slope.
    auto *edit = par->findChild<QWidget *>(QStringLiteral("enKrFChH"));
    ASSERT_NE(edit, nullptr);
    // The second page of the MMP panel is chosen, and the panel is scrolled into view for the
    // screenshot.
    mmp->Pages()->setCurrentIndex(1);
    mmp->BarChart()->replot();
    par->resize(par->width(), 900);
    QApplication::processEvents();
    auto *scroll = pages->currentWidget()->findChild<QScrollArea *>();
    ASSERT_NE(scroll, nullptr);
    scroll->ensureWidgetVisible(mmp, 0, 0);
    QApplication::processEvents();
    SaveShot(par, QStringLiteral("FormTalsParCalibrMMP"));

    mmp->findChild<QToolButton *>(QStringLiteral("sbtnEditMMP"))->click();
    QApplication::processEvents();
    auto *form =
        qobject_cast<TFormKalibrMMP *>(window->Windows().Find(QStringLiteral("FormKalibrMMP")));
    ASSERT_NE(form, nullptr);
    form->move(0, 0);
    ASSERT_EQ(form->Series()->dataCount(), 5);
    // The errors under the new coefficients, the fitted phase line taken off.
    const std::vector<TCalibrResidual> left = MmpResiduals(Model());
    ASSERT_EQ(left.size(), 5u);
    EXPECT_NEAR(form->Series()->data()->at(2)->value, left[2].Error, 1e-9); // 6000 mm
    // Under the new coefficients the error at 6000 mm is smaller than the corrected 2.5 mm
    // difference.
    EXPECT_LT(std::fabs(left[2].Error), 2.5);
    form->WriteButton()->click();
    // The write adds no message of its own. Afterwards the holding values 3105 and 3107 match the
    // model's MMP slope and offset.
    EXPECT_EQ(dialogs.messages.size(), 1) << dialogs.messages.join('|').toStdString();
    EXPECT_NEAR(sim->HoldingSingle(3105), Model().KrFChH(), 1e-9);
    EXPECT_NEAR(sim->HoldingSingle(3107), Model().SmFChH(), 1e-5);
    SaveShot(form, QStringLiteral("FormKalibrMMP"));

    TRepKalibr &report = app->Reports().Get<TRepKalibr>();
    FillKalibrReport(report, *form);
    const QString text = test::SaveFilledReport(report, QStringLiteral("TRepKalibrMmp"));
    EXPECT_TRUE(text.contains(QStringLiteral("Калибровка ТАЛС35xИ (ММП)"))) << text.toStdString();
}

} // namespace
// "График" of a calibration window the program opened previews the
// calibration report filled from that window.
TEST_F(CalibrationRunTest, TheReportActionPreviewsTheReportOfItsWindow)
{
    // This test sits outside the anonymous namespace but uses the same fixture.
    Start();
    auto *form = Open<TFormKalibrMMP>("actKalibrMMPShow", "FormKalibrMMP");
    ASSERT_NE(form, nullptr);
    // Triggering the report action opens a modal preview, which the helper closes again.
    EXPECT_TRUE(test::TriggerClosingModal(form->findChild<QAction *>(QStringLiteral("actReport"))));
    const TRepKalibr &report = app->Reports().Get<TRepKalibr>();
    EXPECT_EQ(report.Title.Text(), QStringLiteral("Калибровка ТАЛС35xИ (ММП)"));
    // The plant number came from reading the device in Start.
    EXPECT_EQ(report.qrlPlantNumber.Text(), QStringLiteral("1234"));
}

} // namespace tals
