// FFT calibration: the table defaults, the current point and the
// capture, the least-squares fit of KrPer and SmPer, the residuals and the
// texts of the grid, without a display.

#include "device/fft_calibration.h"
#include "device/tals352.h"

#include <gtest/gtest.h>

#include <cmath>

namespace tals {
namespace {

// Every point of the table as captured, with the measured values it holds.
void MarkCaptured(TCalibrTable &table)
{
    // Marks every slot of Points as captured, including slots beyond the mode's count. Each
    // Measured keeps whatever it already holds, so on a fresh table every reading equals its set
    // value.
    for (TCalibrPoint &p : table.Points)
        p.Captured = true;
}

// Each test gets a fresh model built over its own TProgramModes. modes must stay declared before
// model, because members are constructed in declaration order and model is built from modes.
class FftCalibrationTest : public ::testing::Test
{
protected:
    TProgramModes modes;
    Ttals352 model{modes};
};

TEST_F(FftCalibrationTest, ANewModelHasTwoPointsWithTheirDefaults)
{
    // The mode code follows the point count: two points give CalibrModeTals 1, while five or three
    // points give 0.
    EXPECT_EQ(model.CalibrMode(), 2);
    EXPECT_EQ(model.CalibrModeTals(), 1);
    EXPECT_DOUBLE_EQ(model.CalibrTable.Points[0].SetValue, 10000);
    EXPECT_DOUBLE_EQ(model.CalibrTable.Points[0].Measured, 10000);
    EXPECT_DOUBLE_EQ(model.CalibrTable.Points[1].SetValue, 2000);
    EXPECT_DOUBLE_EQ(model.CalibrTable.Tolerance, 1000);
    EXPECT_DOUBLE_EQ(model.PrevKrPer, 0);
    EXPECT_DOUBLE_EQ(model.PrevSmPer, 0);
}

// SetCalibrMode(5) loads set values 10000 to 2000 in steps of 2000. A capture of 6300.5 lies
// within the 1000 tolerance of 6000, so it returns point 3 (1-based) and writes Measured of slot
// 2.
TEST_F(FftCalibrationTest, SwitchingTheNumberOfPointsResetsTheTableEachTime)
{
    model.SetCalibrMode(5);
    EXPECT_EQ(model.CalibrModeTals(), 0);
    const double five[5] = {10000, 8000, 6000, 4000, 2000};
    for (int i = 0; i < 5; ++i)
        EXPECT_DOUBLE_EQ(model.CalibrTable.Points[std::size_t(i)].SetValue, five[i]);
    ASSERT_EQ(CaptureCalibrPoint(model.CalibrTable, 5, 6300.5), 3);
    EXPECT_DOUBLE_EQ(model.CalibrTable.Points[2].Measured, 6300.5);

    // Going back to two points zeroes the third slot's set value. Returning to five then reloads
    // the defaults, with Measured equal to SetValue, so the earlier capture is gone.
    model.SetCalibrMode(2);
    EXPECT_EQ(model.CalibrModeTals(), 1);
    EXPECT_DOUBLE_EQ(model.CalibrTable.Points[1].SetValue, 2000);
    EXPECT_DOUBLE_EQ(model.CalibrTable.Points[2].SetValue, 0);
    model.SetCalibrMode(5);
    EXPECT_DOUBLE_EQ(model.CalibrTable.Points[2].Measured, 6000) << "the capture is lost";

    // Mode 3 only stores the number: the five-point table loaded before stays as it was.
    model.SetCalibrMode(3); // stored, nothing else
    EXPECT_EQ(model.CalibrMode(), 3);
    EXPECT_EQ(model.CalibrModeTals(), 0);
    EXPECT_DOUBLE_EQ(model.CalibrTable.Points[2].SetValue, 6000);
}

// CalibrCurrentPoint returns the 1-based point whose set value lies within Tolerance of the
// reading, or 0 for none. With points 10000 and 2000 and a tolerance of 1000, both 9000 and 11000
// count for point 1. 6000 lies in neither window.
TEST_F(FftCalibrationTest, TheToleranceIncludesBothEnds)
{
    const TCalibrTable &t = model.CalibrTable;
    EXPECT_EQ(CalibrCurrentPoint(t, 2, 11000), 1);
    EXPECT_EQ(CalibrCurrentPoint(t, 2, 9000), 1);
    EXPECT_EQ(CalibrCurrentPoint(t, 2, 11000.1), 0);
    EXPECT_EQ(CalibrCurrentPoint(t, 2, 8999.9), 0);
    EXPECT_EQ(CalibrCurrentPoint(t, 2, 1000), 2);
    EXPECT_EQ(CalibrCurrentPoint(t, 2, 3000), 2);
    EXPECT_EQ(CalibrCurrentPoint(t, 2, 3000.1), 0);
    EXPECT_EQ(CalibrCurrentPoint(t, 2, 6000), 0);
}

// The count argument limits the search to points 1..count. 4100 is 100 from point 4's 4000 but is
// missed with a count of 3, and a count of 0 finds nothing at all.
TEST_F(FftCalibrationTest, OnlyPointsInUseAreFound)
{
    model.SetCalibrMode(5);
    EXPECT_EQ(CalibrCurrentPoint(model.CalibrTable, 5, 4100), 4);
    EXPECT_EQ(CalibrCurrentPoint(model.CalibrTable, 3, 4100), 0);
    EXPECT_EQ(CalibrCurrentPoint(model.CalibrTable, 0, 10000), 0);
}

// 9700 lies 300 from point 1 and 200 from point 2, and still gives point 1, so the search takes
// the first match in point order, not the nearest. 8600 is 1400 from 10000, so only point 2, at
// 900 from 9500, matches.
TEST_F(FftCalibrationTest, OfTwoCloseSetValuesTheLowerNumberedPointWins)
{
    model.SetCalibrMode(5);
    model.CalibrTable.Points[1].SetValue = 9500; // within 2 x 1000 of point 1
    EXPECT_EQ(CalibrCurrentPoint(model.CalibrTable, 5, 9700), 1);
    EXPECT_EQ(CalibrCurrentPoint(model.CalibrTable, 5, 8600), 2);
}

// 6000 falls between the windows of 10000 and 2000, so the capture returns 0 and all five Measured
// slots compare equal to the copy. 2000.25 then lands on point 2, which is slot 1.
TEST_F(FftCalibrationTest, ACaptureOutsideEveryToleranceChangesNothing)
{
    const TCalibrTable before = model.CalibrTable;
    EXPECT_EQ(CaptureCalibrPoint(model.CalibrTable, 2, 6000), 0);
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(model.CalibrTable.Points[std::size_t(i)].Measured,
                  before.Points[std::size_t(i)].Measured);
    }
    EXPECT_EQ(CaptureCalibrPoint(model.CalibrTable, 2, 2000.25), 2);
    EXPECT_DOUBLE_EQ(model.CalibrTable.Points[1].Measured, 2000.25);
}

TEST_F(FftCalibrationTest, AFitNeedsEveryPointCaptured)
{
    // Points not captured hold no reading: a fit over them would be made up.
    model.SetCalibrMode(5);
    // On a freshly loaded five-point table no point counts as captured, even though every Measured
    // holds its default.
    EXPECT_EQ(UncapturedCalibrPoints(model.CalibrTable, 5), (QList<int>{1, 2, 3, 4, 5}));
    EXPECT_FALSE(AnyCalibrPointCaptured(model.CalibrTable, 5));
    for (double reading : {10010.0, 8008.0, 6006.0})
        ASSERT_GT(CaptureCalibrPoint(model.CalibrTable, 5, reading), 0);
    EXPECT_TRUE(AnyCalibrPointCaptured(model.CalibrTable, 5));
    // The refusal names each missing point with its set value, and leaves the defaults KrPer 1 and
    // SmPer 0.001 in place.
    const TFftFitOutcome refused = FitFftCalibration(model);
    EXPECT_FALSE(refused.Applied);
    EXPECT_EQ(refused.Refusal, QStringLiteral("Не сняты точки: 4 (4000 мм), 5 (2000 мм).\r"
                                              "Установите их или введите измеренные значения.\r"
                                              "Коэффициенты не изменены."));
    EXPECT_DOUBLE_EQ(model.KrPer(), 1);
    EXPECT_DOUBLE_EQ(model.SmPer(), 0.001);

    // A measured value typed into the grid counts as captured.
    ParseCalibrRow(model.CalibrTable, 4, QStringLiteral("4000"), QStringLiteral("4004"));
    // An empty measured text does not capture point 5. It stays the only point missing until a
    // reading near 2000 is captured.
    ParseCalibrRow(model.CalibrTable, 5, QStringLiteral("2000"), QString());
    EXPECT_EQ(UncapturedCalibrPoints(model.CalibrTable, 5), QList<int>{5});
    ASSERT_GT(CaptureCalibrPoint(model.CalibrTable, 5, 2002), 0);
    // Each reading is 1.001 times its set value, so the fitted slope comes out as 1/1.001.
    const TFftFitOutcome fitted = FitFftCalibration(model);
    EXPECT_TRUE(fitted.Applied) << fitted.Refusal.toStdString();
    EXPECT_NEAR(model.KrPer(), 1 / 1.001, 1e-9);
}

TEST_F(FftCalibrationTest, CapturesEqualToTheSetValuesGiveTheCoefficientsOfANewModelBack)
{
    EXPECT_DOUBLE_EQ(model.KrPer(), 1);
    EXPECT_DOUBLE_EQ(model.SmPer(), 0.001);
    MarkCaptured(model.CalibrTable);
    // With readings equal to set values the fit reproduces the present coefficients. PrevKrPer and
    // PrevSmPer take the values in effect before the fit.
    const TCalibrFit fit = FitFftCalibration(model).Fit;
    EXPECT_TRUE(fit.Ok);
    EXPECT_NEAR(model.KrPer(), 1, 1e-12);
    EXPECT_NEAR(model.SmPer(), 0.001, 1e-9);
    EXPECT_DOUBLE_EQ(model.PrevKrPer, 1);
    EXPECT_DOUBLE_EQ(model.PrevSmPer, 0.001);
    // Residuals cover only the two points in use, sorted by ascending set value, so 2000 comes
    // before 10000.
    const auto points = FftResiduals(model);
    ASSERT_EQ(points.size(), 2u);
    EXPECT_DOUBLE_EQ(points[0].Set, 2000);
    EXPECT_DOUBLE_EQ(points[1].Set, 10000);
    for (const TCalibrResidual &p : points)
        EXPECT_NEAR(p.Error, 0, 1e-9);
}

TEST_F(FftCalibrationTest, TheFitFindsTheLineBehindTheCapturedReadings)
{
    // The transducer's raw estimate runs 2 % short and 15 mm long: raw =
    // (set + 15) / 1.02... expressed through what it reports under the
    // present coefficients KrPer 1.01, SmPer -4.
    model.SetKrPer(1.01);
    model.SetSmPer(-4);
    model.SetCalibrMode(5);
    for (TCalibrPoint &p : model.CalibrTable.Points) {
        // Here raw = (set - 15) / 0.98 and the reading is 1.01 * raw - 4. For set 10000, raw is
        // about 10188.78 and the reading is about 10286.67. The fit must recover set = 0.98 * raw
        // + 15.
        const double raw = (p.SetValue - 15) / 0.98;
        p.Measured = 1.01 * raw - 4;
    }
    MarkCaptured(model.CalibrTable);
    const TCalibrFit fit = FitFftCalibration(model).Fit;
    ASSERT_TRUE(fit.Ok);
    EXPECT_NEAR(model.KrPer(), 0.98, 1e-12);
    EXPECT_NEAR(model.SmPer(), 15, 1e-8);
    // The Prev values keep the coefficients under which the readings were taken. The residuals
    // compare against the new line and come out at zero.
    EXPECT_DOUBLE_EQ(model.PrevKrPer, 1.01);
    EXPECT_DOUBLE_EQ(model.PrevSmPer, -4);
    for (const TCalibrResidual &p : FftResiduals(model))
        EXPECT_NEAR(p.Error, 0, 1e-8) << p.Set;
}

TEST_F(FftCalibrationTest, ResidualsAreTheErrorsLeftUnderThePresentCoefficients)
{
    model.SetCalibrMode(5);
    const double offsets[5] = {2.0, -1.0, 0.5, 3.6, -2.0};
    for (int i = 0; i < 5; ++i)
        model.CalibrTable.Points[std::size_t(i)].Measured += offsets[i];
    // With the Prev coefficients equal to the present ones, each residual is just the offset added
    // to that point's reading.
    model.PrevKrPer = 1;
    model.PrevSmPer = 0.001;
    const auto points = FftResiduals(model);
    ASSERT_EQ(points.size(), 5u);
    // Ascending set value: 2000 (point 5) first.
    EXPECT_DOUBLE_EQ(points[0].Set, 2000);
    // points[0] is set 2000 (point 5, offset -2.0), points[1] is 4000 (offset 3.6) and points[4]
    // is 10000 (offset 2.0).
    EXPECT_NEAR(points[0].Error, -2.0, 1e-9);
    EXPECT_NEAR(points[1].Error, 3.6, 1e-9);
    EXPECT_NEAR(points[4].Error, 2.0, 1e-9);
    // A largest error of 3.6 counts as beyond the fixed range. After point 4 is moved to 4003.4
    // the largest error is 3.4 and is not, so the limit lies between those two.
    EXPECT_TRUE(ResidualsBeyondFixedRange(points));
    model.CalibrTable.Points[3].Measured = 4003.4;
    EXPECT_FALSE(ResidualsBeyondFixedRange(FftResiduals(model)));

    // The report rows come back in point order, from 10000 down to 2000, the reverse of the
    // residual order. Each row carries the reading as Set plus Error.
    const auto rows = CalibrReportRows(points);
    ASSERT_EQ(rows.size(), 5u);
    EXPECT_DOUBLE_EQ(rows[0].Set, 10000);
    EXPECT_NEAR(rows[0].Measured, 10002, 1e-9);
    EXPECT_NEAR(rows[0].Error, 2, 1e-9);
    EXPECT_DOUBLE_EQ(rows[4].Set, 2000);
    EXPECT_NEAR(rows[4].Error, -2, 1e-9);
}

TEST_F(FftCalibrationTest, NoFitMeansNoResiduals)
{
    // A new model has PrevKrPer and PrevSmPer at 0, and that gives no residuals.
    EXPECT_TRUE(FftResiduals(model).empty());
    // The report always has five rows; with no residuals every row is marked not valid.
    const auto rows = CalibrReportRows({});
    ASSERT_EQ(rows.size(), 5u);
    for (const TCalibrReportRow &r : rows)
        EXPECT_FALSE(r.Valid);
}

TEST_F(FftCalibrationTest, ADegenerateTableChangesNoCoefficient)
{
    model.SetKrPer(1.2);
    model.SetSmPer(7);
    // Two equal readings for different set values give no slope, so the fit is not Ok and both
    // coefficients stay. PrevKrPer is still updated.
    model.CalibrTable.Points[0].Measured = 5000;
    model.CalibrTable.Points[1].Measured = 5000;
    MarkCaptured(model.CalibrTable);
    EXPECT_FALSE(FitFftCalibration(model).Fit.Ok);
    EXPECT_DOUBLE_EQ(model.KrPer(), 1.2);
    EXPECT_DOUBLE_EQ(model.SmPer(), 7);
    EXPECT_DOUBLE_EQ(model.PrevKrPer, 1.2) << "the copy is taken before the fit";

    model.SetCalibrMode(1); // fewer than two points
    EXPECT_FALSE(FitFftCalibration(model).Fit.Ok);
    EXPECT_DOUBLE_EQ(model.KrPer(), 1.2);
}

// Readings are (set - 500) * 0.5, so the line is set = 2 * reading + 500. The fit succeeds with
// slope 2, but the slope is refused and neither coefficient moves, offset included.
TEST_F(FftCalibrationTest, ASlopeOutsideItsRangeLeavesBothCoefficientsAndSaysWhy)
{
    // Slope 2 and an offset of 500 mm needed: the half fit would move SmPer alone.
    model.CalibrTable.Points[0].Measured = (10000 - 500) * 0.5;
    model.CalibrTable.Points[1].Measured = (2000 - 500) * 0.5;
    MarkCaptured(model.CalibrTable);
    const TFftFitOutcome outcome = FitFftCalibration(model);
    ASSERT_TRUE(outcome.Fit.Ok);
    EXPECT_NEAR(outcome.Fit.Slope, 2, 1e-9);
    EXPECT_FALSE(outcome.Applied);
    EXPECT_DOUBLE_EQ(model.KrPer(), 1);
    EXPECT_DOUBLE_EQ(model.SmPer(), 0.001);
    EXPECT_TRUE(
        outcome.Refusal.startsWith(QStringLiteral("Крутизна характеристики преобразования = 2")))
        << outcome.Refusal.toStdString();
    EXPECT_TRUE(outcome.Refusal.contains(QStringLiteral("вне диапазона от 0")));
    EXPECT_TRUE(outcome.Refusal.contains(QStringLiteral("Коэффициенты не изменены")));
}

TEST_F(FftCalibrationTest, ComputingTwiceOverTheSameCapturesGivesTheSingleFit)
{
    model.SetKrPer(1.01);
    model.SetSmPer(-4);
    model.SetCalibrMode(5);
    for (TCalibrPoint &p : model.CalibrTable.Points)
        p.Measured = 1.01 * ((p.SetValue - 15) / 0.98) - 4;
    MarkCaptured(model.CalibrTable);
    // The first fit over these captures is not a repeat. Its results are kept for comparison with
    // the second.
    EXPECT_FALSE(FitFftCalibration(model).Repeated);
    const double slope = model.KrPer();
    const double offset = model.SmPer();
    // A second click corrects nothing again: the captures were taken under 1.01 / -4.
    const TFftFitOutcome again = FitFftCalibration(model);
    EXPECT_TRUE(again.Repeated);
    EXPECT_TRUE(again.Applied);
    EXPECT_DOUBLE_EQ(model.KrPer(), slope);
    EXPECT_DOUBLE_EQ(model.SmPer(), offset);
    EXPECT_NEAR(model.KrPer(), 0.98, 1e-12);
    EXPECT_DOUBLE_EQ(model.PrevKrPer, 1.01);
    for (const TCalibrResidual &p : FftResiduals(model))
        EXPECT_NEAR(p.Error, 0, 1e-8) << p.Set;

    // A new capture starts from the coefficients in effect now.
    model.SetKrPer(0.98);
    model.CalibrTable.Points[0].Measured += 1;
    EXPECT_FALSE(FitFftCalibration(model).Repeated);
    EXPECT_DOUBLE_EQ(model.PrevKrPer, 0.98);
}

TEST_F(FftCalibrationTest, GridTexts)
{
    // Set values print with no decimals and measured values with one, rounded, so 2003.26 prints
    // as 2003.3.
    EXPECT_EQ(CalibrSetText(10000), QStringLiteral("10000"));
    EXPECT_EQ(CalibrMeasuredText(10000), QStringLiteral("10000.0"));
    EXPECT_EQ(CalibrMeasuredText(2003.26), QStringLiteral("2003.3"));
    // Each comma becomes a point, even when the result is not a valid number.
    EXPECT_EQ(NormaliseDecimalText(QStringLiteral("12,5")), QStringLiteral("12.5"));
    EXPECT_EQ(NormaliseDecimalText(QStringLiteral("1,2.5")), QStringLiteral("1.2.5"));

    TCalibrTable table = model.CalibrTable;
    // Row 1 maps to slot 0.
    ParseCalibrRow(table, 1, QStringLiteral("9000"), QStringLiteral("9001.5"));
    EXPECT_DOUBLE_EQ(table.Points[0].SetValue, 9000);
    EXPECT_DOUBLE_EQ(table.Points[0].Measured, 9001.5);
    // A set text that does not parse leaves 9000 in place. The measured text with a bracketed
    // difference still leaves 9001.5.
    ParseCalibrRow(table, 1, QStringLiteral("abc"), QStringLiteral("9001.5 [+1.5]"));
    EXPECT_DOUBLE_EQ(table.Points[0].SetValue, 9000);
    EXPECT_DOUBLE_EQ(table.Points[0].Measured, 9001.5);
    // Row 7 lies beyond the table; the call must simply return.
    ParseCalibrRow(table, 7, QStringLiteral("1"), QStringLiteral("1")); // ignored
}

} // namespace
} // namespace tals
