/*
 * Runs the FFT calibration over the model's table: it works out which point a reading lands on,
 * stores captures, and refits KrPer and SmPer by least squares. FitFftCalibration is the main
 * path. It refuses while a point in use is uncaptured, lets FftFitBase settle which coefficients
 * the captures were taken under, and maps every measured value back to its raw value through them.
 * It then fits set value against raw value and writes both results through SetCalibrCoefficients,
 * which checks both ranges before setting either. The residual and report helpers read the same
 * table with the present and previous coefficients, and the text helpers format and parse grid
 * cells.
 */
#include "device/fft_calibration.h"

#include "device/tals352.h"
#include "platform/format_settings.h"
#include "platform/number_format.h"

#include <algorithm>
#include <cmath>

namespace tals {

int CalibrPointCount(int count)
{
    // Negative counts give 0 points and counts above 5 give 5, so every loop over table.Points
    // below touches only indices 0..4.
    return std::clamp(count, 0, 5);
}

int CalibrCurrentPoint(const TCalibrTable &table, int count, double reading)
{
    const int n = CalibrPointCount(count);
    // Points are tried in order and the first match wins, so when tolerance windows overlap the
    // lower-numbered point takes the reading. Example: set values 10000 and 10050, tolerance 100,
    // reading 10030 gives point 1.
    for (int i = 0; i < n; ++i) {
        const double set = table.Points[std::size_t(i)].SetValue;
        if (set - table.Tolerance <= reading && reading <= set + table.Tolerance)
            return i + 1;
    }
    return 0;
}

int CaptureCalibrPoint(TCalibrTable &table, int count, double reading)
{
    // The result is 1-based; nothing is written when it is 0, otherwise it is turned back into an
    // index.
    const int point = CalibrCurrentPoint(table, count, reading);
    if (point > 0) {
        table.Points[std::size_t(point - 1)].Measured = reading;
        table.Points[std::size_t(point - 1)].Captured = true;
    }
    return point;
}

TCalibrFit FitLine(const std::vector<double> &x, const std::vector<double> &y)
{
    TCalibrFit fit;
    // Entries past the end of the shorter vector are ignored.
    const std::size_t n = std::min(x.size(), y.size());
    if (n < 2)
        return fit;
    double sumX = 0;
    double sumY = 0;
    for (std::size_t i = 0; i < n; ++i) {
        sumX += x[i];
        sumY += y[i];
    }
    const double meanX = sumX / double(n);
    const double meanY = sumY / double(n);
    // sxy multiplies plain y[i] instead of y[i] - meanY; both give the same sum because the
    // deviations of x add up to zero.
    double sxx = 0;
    double sxy = 0;
    for (std::size_t i = 0; i < n; ++i) {
        sxx += (x[i] - meanX) * (x[i] - meanX);
        sxy += y[i] * (x[i] - meanX);
    }
    // All x equal gives sxx 0, a vertical line; the fit is returned with Ok false and zero slope
    // and offset.
    if (sxx == 0 || !std::isfinite(sxx))
        return fit;
    fit.Slope = sxy / sxx;
    // The line passes through the mean point. Example: x 1,2,3 and y 2,4,6 give meanX 2, meanY 4,
    // sxx 2, sxy 4, so slope 2 and offset 0.
    fit.Offset = meanY - fit.Slope * meanX;
    fit.Ok = std::isfinite(fit.Slope) && std::isfinite(fit.Offset);
    return fit;
}

TCalibrFit FitCalibrLine(const TCalibrTable &table, int count, double slope, double offset)
{
    // A zero slope would divide by zero in the raw values, so it yields an empty fit with Ok
    // false.
    if (slope == 0)
        return {};
    std::vector<double> raw;
    std::vector<double> set;
    for (int i = 0; i < CalibrPointCount(count); ++i) {
        const TCalibrPoint &p = table.Points[std::size_t(i)];
        // Inverts measured = slope * raw + offset. Example: slope 1.01, offset 2, measured 10102
        // gives raw 10000.
        raw.push_back((p.Measured - offset) / slope);
        set.push_back(p.SetValue);
    }
    return FitLine(raw, set);
}

TFftFitOutcome FitFftCalibration(Ttals352 &model)
{
    TFftFitOutcome outcome;
    // The refusal is checked first, so FftFitBase and the previous coefficients stay untouched
    // while any point in use is uncaptured.
    outcome.Refusal = UncapturedCalibrRefusal(model.CalibrTable, model.CalibrMode());
    if (!outcome.Refusal.isEmpty())
        return outcome;
    // base refers to model.FftFitBase, so the reads after Start see the slope and offset Start
    // leaves there.
    const TCalibrFitBase &base = model.FftFitBase;
    outcome.Repeated =
        model.FftFitBase.Start(model.CalibrTable, model.CalibrMode(), model.KrPer(), model.SmPer());
    // The residual chart shows the captures under the coefficients they were taken with.
    model.PrevKrPer = base.Slope;
    model.PrevSmPer = base.Offset;
    // Raw values are recovered with the base coefficients, so computing again over the same
    // captures starts from the same point instead of applying the correction on top of itself.
    outcome.Fit = FitCalibrLine(model.CalibrTable, model.CalibrMode(), base.Slope, base.Offset);
    // A degenerate fit returns with Applied false and an empty Refusal; PrevKrPer and PrevSmPer
    // have already been updated by then.
    if (!outcome.Fit.Ok)
        return outcome;
    outcome.Refusal = SetCalibrCoefficients(
        model,
        {TProp::KrPer, QStringLiteral("Крутизна характеристики преобразования"), outcome.Fit.Slope},
        {TProp::SmPer, QStringLiteral("Смещение нуля"), outcome.Fit.Offset});
    // Applied is true only when both coefficients passed their range checks and were set.
    outcome.Applied = outcome.Refusal.isEmpty();
    return outcome;
}

QString SetCalibrCoefficients(Ttals352 &model, const TCalibrCoefficient &slope,
                              const TCalibrCoefficient &offset)
{
    // Both coefficients are checked before either is set, so a refusal never leaves one of them
    // changed.
    for (const TCalibrCoefficient *c : {&slope, &offset}) {
        const double minimum = model.PropertyMin(c->Property);
        const double maximum = model.PropertyMax(c->Property);
        // The negated form also refuses NaN, which fails every comparison.
        if (!(c->Value >= minimum && c->Value <= maximum))
            return QStringLiteral("%1 = %2 вне диапазона от %3 до %4.\rКоэффициенты не изменены.")
                .arg(c->Name, FloatToStrF(c->Value, ffGeneral, 15, 0),
                     FloatToStrF(minimum, ffGeneral, 15, 0),
                     FloatToStrF(maximum, ffGeneral, 15, 0));
    }
    model.SetPropertyFromDouble(slope.Property, slope.Value);
    model.SetPropertyFromDouble(offset.Property, offset.Value);
    return QString();
}

std::vector<TCalibrResidual> CalibrResiduals(const TCalibrTable &table, int count, double kr,
                                             double sm, double prevKr, double prevSm)
{
    std::vector<TCalibrResidual> points;
    // prevKr 0 would be a division by zero, and it marks that no fit has happened yet, so no
    // points are returned.
    if (prevKr == 0)
        return points;
    const int n = CalibrPointCount(count);
    for (int i = 0; i < n; ++i) {
        const TCalibrPoint &p = table.Points[std::size_t(i)];
        // Each capture goes back to raw through the previous coefficients and forward through the
        // present ones, and the set value is subtracted. Example: prevKr 1, prevSm 0, kr 1.01, sm
        // 0, measured 10000, set 10100 gives an error of 0.
        points.push_back({p.SetValue, sm + kr * (p.Measured - prevSm) / prevKr - p.SetValue});
    }
    // The stable sort keeps points with equal set values in table order.
    std::stable_sort(
        points.begin(), points.end(),
        [](const TCalibrResidual &a, const TCalibrResidual &b) { return a.Set < b.Set; });
    return points;
}

std::vector<TCalibrResidual> FftResiduals(const Ttals352 &model)
{
    return CalibrResiduals(model.CalibrTable, model.CalibrMode(), model.KrPer(), model.SmPer(),
                           model.PrevKrPer, model.PrevSmPer);
}

bool ResidualsBeyondFixedRange(const std::vector<TCalibrResidual> &points)
{
    return std::any_of(points.begin(), points.end(), [](const TCalibrResidual &p) {
        // The comparison is strict, so an error of exactly 3.5 mm counts as inside the fixed
        // range.
        return std::fabs(p.Error) > kResidualFixedRange;
    });
}

std::vector<TCalibrReportRow> CalibrReportRows(const std::vector<TCalibrResidual> &points)
{
    // A copy is sorted by descending set value so that row 1 holds the largest set value; the
    // caller's vector is left as it was.
    std::vector<TCalibrResidual> sorted = points;
    std::stable_sort(
        sorted.begin(), sorted.end(),
        [](const TCalibrResidual &a, const TCalibrResidual &b) { return a.Set > b.Set; });
    // There are always five rows. With more points only the five largest set values appear; with
    // fewer, the remaining rows keep Valid false.
    std::vector<TCalibrReportRow> rows(5);
    for (std::size_t k = 0; k < rows.size() && k < sorted.size(); ++k)
        rows[k] = {true, sorted[k].Set, sorted[k].Set + sorted[k].Error, sorted[k].Error};
    return rows;
}

QString CalibrSetText(double value)
{
    return FloatToStrF(value, ffFixed, 9, 0);
}

QString CalibrMeasuredText(double value)
{
    return FloatToStrF(value, ffFixed, 9, 1);
}

QString NormaliseDecimalText(const QString &text)
{
    QString result = text;
    const QChar separator = FormatSettings().DecimalSeparator;
    // Each character is replaced only at its first occurrence. The search for ',' runs after '.'
    // has been replaced, so it can find that replacement, for instance when the separator is ','.
    for (QChar c : {QLatin1Char('.'), QLatin1Char(',')}) {
        const qsizetype at = result.indexOf(c);
        if (at >= 0)
            result[at] = separator;
    }
    return result;
}

void ParseCalibrRow(TCalibrTable &table, int point, const QString &setText,
                    const QString &measuredText)
{
    // point is 1-based; anything outside 1..Points.size() is ignored.
    if (point < 1 || point > int(table.Points.size()))
        return;
    TCalibrPoint &p = table.Points[std::size_t(point - 1)];
    double value = p.SetValue;
    // SetValue changes only when the text parses; Captured is left alone by the set value.
    if (TryStrToFloat(setText, value))
        p.SetValue = value;
    value = p.Measured;
    if (TryStrToFloat(measuredText, value)) {
        p.Measured = value;
        p.Captured = true; // a value typed in counts as captured
    }
}

QList<int> UncapturedCalibrPoints(const TCalibrTable &table, int count)
{
    QList<int> points;
    const int n = CalibrPointCount(count);
    // Point numbers are 1-based, matching CalibrCurrentPoint and the refusal text.
    for (int i = 0; i < n; ++i)
        if (!table.Points[std::size_t(i)].Captured)
            points << i + 1;
    return points;
}

bool AnyCalibrPointCaptured(const TCalibrTable &table, int count)
{
    // True when at least one point in use is captured; with a count of 0 both sides are 0 and the
    // result is false.
    return UncapturedCalibrPoints(table, count).size() < CalibrPointCount(count);
}

QString UncapturedCalibrRefusal(const TCalibrTable &table, int count)
{
    const QList<int> points = UncapturedCalibrPoints(table, count);
    // An empty string is the success signal callers test with isEmpty.
    if (points.isEmpty())
        return QString();
    QStringList names;
    // Each missing point is listed with its number and its set value in whole millimetres.
    for (int point : points)
        names << QStringLiteral("%1 (%2 мм)")
                     .arg(point)
                     .arg(CalibrSetText(table.Points[std::size_t(point - 1)].SetValue));
    return QStringLiteral("Не сняты точки: %1.\rУстановите их или введите измеренные значения.\r"
                          "Коэффициенты не изменены.")
        .arg(names.join(QStringLiteral(", ")));
}

} // namespace tals
