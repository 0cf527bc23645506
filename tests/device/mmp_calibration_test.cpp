// MMP calibration: wavelengths, phase errors, the correction of
// KrFChH and SmFChH, "Исправить +/-15", the typical values and the texts.

#include "device/fft_calibration.h"
#include "device/mmp_calibration.h"
#include "device/tals352.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace tals {
namespace {

class MmpCalibrationTest : public ::testing::Test
{
protected:
    // Values go to points in order from the first. Each Measured becomes SetValue plus the
    // difference, and the point is marked captured. The list must not be longer than the table.
    void SetDifferences(std::initializer_list<double> differences)
    {
        int i = 0;
        for (double d : differences) {
            TCalibrPoint &p = model.CalibrTableMMP.Points[std::size_t(i++)];
            p.Measured = p.SetValue + d;
            p.Captured = true;
        }
    }
    // Takes a 1-based point number.
    double Difference(int point) const
    {
        const TCalibrPoint &p = model.CalibrTableMMP.Points[std::size_t(point - 1)];
        return p.Measured - p.SetValue;
    }
    TProgramModes modes;
    Ttals352 model{modes};
};

TEST_F(MmpCalibrationTest, ANewModelHasFiveTypicalPoints)
{
    EXPECT_EQ(model.CalibrModeMMP(), 5);
    EXPECT_DOUBLE_EQ(model.CalibrTableMMP.Points[4].SetValue, 2000);
    EXPECT_DOUBLE_EQ(model.CalibrTableMMP.Tolerance, 1000);
    EXPECT_DOUBLE_EQ(model.KrFChH(), kTypicalKrFChH);
    EXPECT_DOUBLE_EQ(model.SmFChH(), kTypicalSmFChH);
    EXPECT_TRUE(MmpCoefficientsTypical(model));
}

// Setting the count reloads the table even when it equals the present count, so point 3's
// difference of -11 becomes 0.
TEST_F(MmpCalibrationTest, SettingTheNumberAlwaysResetsTheTable)
{
    SetDifferences({3, 4, -11, 2, 5});
    model.SetCalibrModeMMP(5);
    EXPECT_DOUBLE_EQ(Difference(3), 0);
    model.SetCalibrModeMMP(2);
    EXPECT_DOUBLE_EQ(model.CalibrTableMMP.Points[1].SetValue, 2000);
}

TEST_F(MmpCalibrationTest, WavelengthsOfTheWorkedExample)
{
    // The arguments match the FreqNes, FreqDev, DPG and Radius values the later tests set. Only
    // Critical is exact; the other two are checked to within 0.005.
    const TMmpWavelengths w = MmpWavelengths(10000, 1000, 1, 20);
    EXPECT_NEAR(w.Gas, 28.55, 0.005);
    EXPECT_DOUBLE_EQ(w.Critical, 68.4);
    EXPECT_NEAR(w.Guided, 31.42, 0.005);
}

TEST_F(MmpCalibrationTest, EqualValuesKeepTheCoefficients)
{
    // Default readings equal their set values, so every phase error is zero and the fitted line
    // adds nothing.
    model.SetKrFChH(0.01);
    model.SetSmFChH(-3);
    const TMmpResult r = ComputeMmpCoefficients(model);
    EXPECT_DOUBLE_EQ(r.KrFChH, 0.01);
    EXPECT_DOUBLE_EQ(r.SmFChH, -3);
}

TEST_F(MmpCalibrationTest, ThePhaseLineIsAddedToThePresentCoefficients)
{
    model.SetFreqNes(10000);
    model.SetFreqDev(1000);
    model.SetDPG(1);
    model.SetRadius(20);
    // A difference d corresponds to a phase error of 4π·d / guided; each reading is built from the
    // wanted error the other way round.
    const double guided = MmpWavelengths(10000, 1000, 1, 20).Guided;
    // Phase errors on the line r = 2e-4 s - 0.5.
    for (TCalibrPoint &p : model.CalibrTableMMP.Points) {
        const double r = 2e-4 * p.SetValue - 0.5;
        p.Measured = p.SetValue + r * guided / (4 * std::numbers::pi);
    }
    const std::vector<double> r = MmpPhaseErrors(model.CalibrTableMMP, 5, guided);
    ASSERT_EQ(r.size(), 5u);
    // For the first point, 2e-4 * 10000 - 0.5 = 1.5.
    EXPECT_NEAR(r[0], 1.5, 1e-9);
    const TMmpLine line = MmpPhaseLine(model.CalibrTableMMP, 5, guided);
    EXPECT_NEAR(line.Slope, 2e-4, 1e-12);
    EXPECT_NEAR(line.Offset, -0.5, 1e-9);
    // The line's slope and offset are added to the present coefficients, here the typical ones.
    const TMmpResult result = ComputeMmpCoefficients(model);
    EXPECT_NEAR(result.KrFChH, kTypicalKrFChH + 2e-4, 1e-12);
    EXPECT_NEAR(result.SmFChH, kTypicalSmFChH - 0.5, 1e-9);
}

// After the computation the points read as they will under the new
// coefficients, and computing again over them would change nothing.
TEST_F(MmpCalibrationTest, ResidualsFollowTheNewCoefficientsAndARepeatChangesNothing)
{
    model.SetFreqNes(10000);
    model.SetFreqDev(1000);
    model.SetDPG(1);
    model.SetRadius(20);
    SetDifferences({-7.2, -7.4, -7.5, -7.6, -7.7});
    // With one point not captured, MmpResiduals returns nothing and the computation is refused
    // before any coefficient moves.
    model.CalibrTableMMP.Points[4].Captured = false;
    EXPECT_TRUE(MmpResiduals(model).empty()) << "a point not captured";
    const TMmpComputation refused = ComputeMmpCalibration(model);
    EXPECT_FALSE(refused.Applied);
    EXPECT_TRUE(refused.Refusal.startsWith(QStringLiteral("Не сняты точки: 5 (2000 мм)")))
        << refused.Refusal.toStdString();
    EXPECT_TRUE(MmpCoefficientsTypical(model));

    SetDifferences({-7.2, -7.4, -7.5, -7.6, -7.7});
    const std::vector<TCalibrResidual> before = MmpResiduals(model);
    ASSERT_EQ(before.size(), 5u);
    // Residuals ascend by set value, so the first is point 5 with its difference of -7.7.
    EXPECT_NEAR(before[0].Error, -7.7, 1e-9) << "ascending set value: 2000 first";
    EXPECT_FALSE(MmpComputationChangesNothing(model));
    ASSERT_TRUE(ComputeMmpCalibration(model).Applied);
    for (const TCalibrResidual &r : MmpResiduals(model))
        EXPECT_LT(std::fabs(r.Error), 0.1) << r.Set;
    // Once applied, recomputing over the same readings would give the coefficients now in effect.
    EXPECT_TRUE(MmpComputationChangesNothing(model));

    // Moved by hand since, the coefficients would change again.
    model.SetSmFChH(model.SmFChH() + 0.5);
    EXPECT_FALSE(MmpComputationChangesNothing(model));
}

// The slope would fit; the offset does not, so neither is set.
TEST_F(MmpCalibrationTest, AnOffsetOutsideItsRangeLeavesBothCoefficientsAndSaysWhy)
{
    model.SetFreqNes(10000);
    model.SetFreqDev(1000);
    model.SetDPG(1);
    model.SetRadius(20);
    const double guided = MmpWavelengths(10000, 1000, 1, 20).Guided;
    for (TCalibrPoint &p : model.CalibrTableMMP.Points) {
        // The offset part of -2000 plus the typical offset gives about -2002. That lies outside
        // -1000..1000, so KrFChH is computed but not applied.
        p.Measured = p.SetValue + (1e-4 * p.SetValue - 2000) * guided / (4 * std::numbers::pi);
        p.Captured = true;
    }
    const TMmpComputation c = ComputeMmpCalibration(model);
    EXPECT_FALSE(c.Applied);
    EXPECT_NEAR(c.Result.KrFChH, kTypicalKrFChH + 1e-4, 1e-9);
    EXPECT_DOUBLE_EQ(model.KrFChH(), kTypicalKrFChH);
    EXPECT_DOUBLE_EQ(model.SmFChH(), kTypicalSmFChH);
    EXPECT_TRUE(c.Refusal.startsWith(QStringLiteral("Смещение ФЧХ = -2002")))
        << c.Refusal.toStdString();
    EXPECT_TRUE(c.Refusal.contains(QStringLiteral("вне диапазона от -1000 до 1000")));
    EXPECT_TRUE(c.Refusal.endsWith(QStringLiteral("Коэффициенты не изменены.")));
}

TEST_F(MmpCalibrationTest, FewerThanTwoPointsGiveZeroCorrections)
{
    SetDifferences({3, 4, -11, 2, 5});
    // A count of 1 yields a zero slope and offset whatever the readings.
    const TMmpLine line = MmpPhaseLine(model.CalibrTableMMP, 1, 31.4);
    EXPECT_EQ(line.Slope, 0);
    EXPECT_EQ(line.Offset, 0);
}

TEST_F(MmpCalibrationTest, CorrectionLiftsTheOnePointBelow)
{
    SetDifferences({3, 4, -11, 2, 5});
    // The difference of -11 is lifted by 15 to 4 and the other points stay. The return value is
    // the number of points moved.
    EXPECT_EQ(CorrectMmpTable(model.CalibrTableMMP, 5), 1);
    const double expected[5] = {3, 4, 4, 2, 5};
    for (int i = 1; i <= 5; ++i)
        EXPECT_DOUBLE_EQ(Difference(i), expected[i - 1]) << i;
}

TEST_F(MmpCalibrationTest, CorrectionLowersThePointsAboveWhenTheEqualOneTipsTheCount)
{
    // The differences 6 and 8 are each lowered by 15, to -9 and -7, while -3, 0 and -2 stay. Two
    // points are moved.
    SetDifferences({6, -3, 0, 8, -2});
    EXPECT_EQ(CorrectMmpTable(model.CalibrTableMMP, 5), 2);
    const double expected[5] = {-9, -3, 0, -7, -2};
    for (int i = 1; i <= 5; ++i)
        EXPECT_DOUBLE_EQ(Difference(i), expected[i - 1]) << i;
}

TEST_F(MmpCalibrationTest, TypicalValuesRestoreCoefficientsAndTable)
{
    model.SetKrFChH(0.5);
    model.SetSmFChH(10);
    SetDifferences({1, 2, 3, 4, 5});
    EXPECT_FALSE(MmpCoefficientsTypical(model));
    // Restores both typical coefficients and sets every difference back to zero.
    SetMmpTypicalValues(model);
    EXPECT_TRUE(MmpCoefficientsTypical(model));
    for (int i = 1; i <= 5; ++i)
        EXPECT_DOUBLE_EQ(Difference(i), 0);
    // A KrFChH off by 5e-8 still counts as typical; an offset of 2e-7 does not.
    model.SetKrFChH(kTypicalKrFChH + 5e-8);
    EXPECT_TRUE(MmpCoefficientsTypical(model));
    model.SetKrFChH(kTypicalKrFChH + 2e-7);
    EXPECT_FALSE(MmpCoefficientsTypical(model));
}

TEST_F(MmpCalibrationTest, TextsOfTheQuestionsAndTheGrid)
{
    EXPECT_EQ(MmpNotTypicalQuestion(0.001, -2.5),
              QStringLiteral("Значение крутизны или смещения ФЧХ отличаются от типовых!!!\r\n\r\n"
                             "Крутизна ФЧХ\r\nТиповое значение: -0.00015\r\n"
                             "Текущее значение: 0.001\r\n\r\nСмещение ФЧХ: \r\n"
                             "Типовое значение: -2.75\r\nТекущее значение: -2.5\r\n\r\n"
                             "Продолжить вычисление?"));
    EXPECT_EQ(MmpNewValuesMessage({0.25, -3}),
              QStringLiteral("Новые значения\r\nКрутизна ФЧХ: 0.25\r\nСмещение ФЧХ: -3"));
    // The reading prints with one decimal, followed by the signed difference in brackets; a zero
    // difference prints without a sign.
    EXPECT_EQ(MmpMeasuredText(8000, 8003), QStringLiteral("8003.0 [+3.0]"));
    EXPECT_EQ(MmpMeasuredText(6000, 5989), QStringLiteral("5989.0 [-11.0]"));
    EXPECT_EQ(MmpMeasuredText(2000, 2000), QStringLiteral("2000.0 [0.0]"));
}

} // namespace
} // namespace tals
