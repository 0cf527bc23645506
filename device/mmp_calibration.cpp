/*
 * Corrects the phase coefficients KrFChH and SmFChH from the MMP table. The guided wavelength
 * turns each point's distance error into a phase error, and a least-squares line of phase error
 * against set value gives the corrections, which are added to the coefficients the captures were
 * taken under. ComputeMmpCalibration refuses while a point is uncaptured, lets MmpFitBase choose
 * the starting coefficients, then sets both through SetCalibrCoefficients. MmpResiduals and
 * MmpComputationChangesNothing read the same base to show what the captures would read now and
 * whether computing again would move anything. The remaining functions build messages, reset to
 * typical values, and shift or format table entries.
 */
#include "device/mmp_calibration.h"

#include "device/fft_calibration.h"
#include "device/tals352.h"
#include "platform/number_format.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace tals {

TMmpWavelengths MmpWavelengths(double freqNes, double freqDev, double dpg, double radius)
{
    TMmpWavelengths w;
    // Frequencies arrive in MHz and are scaled to Hz, and the mid-sweep frequency FreqNes +
    // FreqDev / 2 is used. With the table defaults 9072 and about 1056.77 MHz and DPG 1.00059, Gas
    // comes to about 31.2 mm.
    w.Gas = kLightSpeedMm / std::sqrt(dpg) / (freqNes * 1e6 + freqDev * 1e6 / 2);
    // With the default radius of 30000 mm, Critical is 102600 mm.
    w.Critical = 3.42 * radius;
    const double ratio = w.Gas / w.Critical;
    // Guided exceeds Gas by the factor 1 / sqrt(1 - ratio^2). With a 30000 mm radius the ratio is
    // about 0.0003, so Guided is practically Gas.
    w.Guided = w.Gas / std::sqrt(1 - ratio * ratio);
    return w;
}

std::vector<double> MmpPhaseErrors(const TCalibrTable &table, int count, double guided)
{
    std::vector<double> errors;
    const int n = CalibrPointCount(count);
    for (int i = 0; i < n; ++i) {
        const TCalibrPoint &p = table.Points[std::size_t(i)];
        // Example: a point measured 3 mm beyond its set value, with Guided 31.2 mm, gives 4 * pi *
        // 3 / 31.2, about 1.21 rad.
        errors.push_back(4 * std::numbers::pi * (p.Measured - p.SetValue) / guided);
    }
    return errors;
}

TMmpLine MmpPhaseLine(const TCalibrTable &table, int count, double guided)
{
    // The count is clamped once and passed on as n, so the set values and the phase errors have
    // the same length.
    const int n = CalibrPointCount(count);
    std::vector<double> set;
    for (int i = 0; i < n; ++i)
        set.push_back(table.Points[std::size_t(i)].SetValue);
    const TCalibrFit fit = FitLine(set, MmpPhaseErrors(table, n, guided));
    // A degenerate fit gives a zero line, so the corrected coefficients equal the starting ones.
    if (!fit.Ok)
        return {};
    return {fit.Slope, fit.Offset};
}

namespace {

// Shared by the present-coefficient computation, the repeated-computation check and the applied
// computation; it adds the phase line to whichever starting coefficients it is given.
TMmpResult CorrectedCoefficients(const Ttals352 &model, double slope, double offset)
{
    const TMmpWavelengths w =
        MmpWavelengths(model.FreqNes(), model.FreqDev(), model.DPG(), model.Radius());
    const TMmpLine line = MmpPhaseLine(model.CalibrTableMMP, model.CalibrModeMMP(), w.Guided);
    return {slope + line.Slope, offset + line.Offset};
}

} // namespace

TMmpResult ComputeMmpCoefficients(const Ttals352 &model)
{
    // Starts from the present coefficients every time, without consulting MmpFitBase.
    return CorrectedCoefficients(model, model.KrFChH(), model.SmFChH());
}

std::vector<TCalibrResidual> MmpResiduals(const Ttals352 &model)
{
    std::vector<TCalibrResidual> points;
    const TCalibrTable &table = model.CalibrTableMMP;
    const int n = CalibrPointCount(model.CalibrModeMMP());
    // A residual needs every point in use, so nothing is charted until all of them are captured.
    if (!UncapturedCalibrPoints(table, n).isEmpty())
        return points;
    // The captures were taken under the coefficients the last computation
    // over them started from; any other table under the present ones.
    const TCalibrFitBase &base = model.MmpFitBase;
    const bool covered = base.Covers(table, model.CalibrModeMMP());
    // dk and db are how far the coefficients have moved since the captures. For a table the base
    // does not cover they are 0, and each residual is just measured minus set.
    const double dk = covered ? model.KrFChH() - base.Slope : 0;
    const double db = covered ? model.SmFChH() - base.Offset : 0;
    const TMmpWavelengths w =
        MmpWavelengths(model.FreqNes(), model.FreqDev(), model.DPG(), model.Radius());
    // Converts radians back to mm, the inverse of the factor in MmpPhaseErrors.
    const double mmPerRadian = w.Guided / (4 * std::numbers::pi);
    for (int i = 0; i < n; ++i) {
        const TCalibrPoint &p = table.Points[std::size_t(i)];
        points.push_back(
            {p.SetValue, p.Measured - p.SetValue - mmPerRadian * (dk * p.SetValue + db)});
    }
    // std::sort is not stable, so points with equal set values may come out in any order.
    std::sort(points.begin(), points.end(),
              [](const TCalibrResidual &a, const TCalibrResidual &b) { return a.Set < b.Set; });
    return points;
}

bool MmpComputationChangesNothing(const Ttals352 &model)
{
    const TCalibrFitBase &base = model.MmpFitBase;
    // Outside the covered table a computation would start from the present coefficients and add a
    // new line, so it is reported as changing them.
    if (!base.Covers(model.CalibrTableMMP, model.CalibrModeMMP()))
        return false;
    const TMmpResult again = CorrectedCoefficients(model, base.Slope, base.Offset);
    // The comparison is in float, so differences finer than single precision, the encoding of both
    // registers, are ignored.
    return float(again.KrFChH) == float(model.KrFChH()) &&
           float(again.SmFChH) == float(model.SmFChH());
}

TMmpComputation ComputeMmpCalibration(Ttals352 &model)
{
    TMmpComputation c;
    // While the refusal is non-empty nothing is computed, and MmpFitBase is not started.
    c.Refusal = UncapturedCalibrRefusal(model.CalibrTableMMP, model.CalibrModeMMP());
    if (!c.Refusal.isEmpty())
        return c;
    const TCalibrFitBase &base = model.MmpFitBase;
    c.Repeated = model.MmpFitBase.Start(model.CalibrTableMMP, model.CalibrModeMMP(), model.KrFChH(),
                                        model.SmFChH());
    // The correction is added to the base coefficients, not the present ones, so a second click
    // over the same table gives the same result instead of doubling it.
    c.Result = CorrectedCoefficients(model, base.Slope, base.Offset);
    c.Refusal = SetCalibrCoefficients(
        model, {TProp::KrFChH, QStringLiteral("Крутизна ФЧХ"), c.Result.KrFChH},
        {TProp::SmFChH, QStringLiteral("Смещение ФЧХ"), c.Result.SmFChH});
    c.Applied = c.Refusal.isEmpty();
    return c;
}

bool MmpCoefficientsTypical(const Ttals352 &model)
{
    // Both must lie within 1e-7 of their typical values; either one off makes the pair not
    // typical.
    return std::fabs(model.KrFChH() - kTypicalKrFChH) <= 1e-7 &&
           std::fabs(model.SmFChH() - kTypicalSmFChH) <= 1e-7;
}

QString MmpNotTypicalQuestion(double krFChH, double smFChH)
{
    return QStringLiteral("Значение крутизны или смещения ФЧХ отличаются от типовых!!!\r\n\r\n"
                          "Крутизна ФЧХ\r\nТиповое значение: ") +
           FloatToStr(kTypicalKrFChH) + QStringLiteral("\r\n") +
           QStringLiteral("Текущее значение: ") + FloatToStr(krFChH) + QStringLiteral("\r\n\r\n") +
           QStringLiteral("Смещение ФЧХ: ") + QStringLiteral("\r\n") +
           QStringLiteral("Типовое значение: ") + FloatToStr(kTypicalSmFChH) +
           QStringLiteral("\r\n") + QStringLiteral("Текущее значение: ") + FloatToStr(smFChH) +
           QStringLiteral("\r\n\r\n") + QStringLiteral("Продолжить вычисление?");
}

QString MmpNewValuesMessage(const TMmpResult &result)
{
    return QStringLiteral("Новые значения\r\nКрутизна ФЧХ: ") + FloatToStr(result.KrFChH) +
           QStringLiteral("\r\n") + QStringLiteral("Смещение ФЧХ: ") + FloatToStr(result.SmFChH);
}

QString MmpTypicalValuesQuestion()
{
    return QStringLiteral("Установить типовые значения:\r\nКрутизны и смещения ФЧХ,\r\n"
                          "Таблицы свободного пространства?");
}

void SetMmpTypicalValues(Ttals352 &model)
{
    model.SetKrFChH(kTypicalKrFChH);
    model.SetSmFChH(kTypicalSmFChH);
    // The MMP table is reset to its five-point defaults, whatever CalibrModeMMP was.
    Ttals352::ResetCalibrTable(model.CalibrTableMMP, 5);
}

int CorrectMmpTable(TCalibrTable &table, int count)
{
    const int n = CalibrPointCount(count);
    // Points equal to their set value count as not above.
    int above = 0;
    int notAbove = 0;
    for (int i = 0; i < n; ++i) {
        const TCalibrPoint &p = table.Points[std::size_t(i)];
        if (p.Measured > p.SetValue)
            ++above;
        else
            ++notAbove;
    }
    int moved = 0;
    for (int i = 0; i < n; ++i) {
        TCalibrPoint &p = table.Points[std::size_t(i)];
        // The branch uses the counts from the first pass, so moving points does not switch it
        // mid-loop. Example: 3 above and 2 not above moves every point below its set value up by
        // 15. Equal counts move the points above down instead, and points equal to their set value
        // never move.
        if (notAbove < above && p.Measured < p.SetValue) {
            p.Measured += kMmpCorrectionStep;
            ++moved;
        } else if (notAbove >= above && p.Measured > p.SetValue) {
            p.Measured -= kMmpCorrectionStep;
            ++moved;
        }
    }
    return moved;
}

QString MmpMeasuredText(double set, double measured)
{
    // A zero difference gets no sign, which gives "[0.0]".
    const double difference = measured - set;
    QString sign;
    if (difference < 0)
        sign = QStringLiteral("-");
    else if (difference > 0)
        sign = QStringLiteral("+");
    // The bracket shows the absolute difference with the sign prefixed, to one decimal.
    return CalibrMeasuredText(measured) + QStringLiteral(" [") + sign +
           FloatToStrF(std::fabs(difference), ffFixed, 9, 1) + QStringLiteral("]");
}

} // namespace tals
