/*
 * Turns the device's spectrum into an echo curve and its values into decibels below the curve's
 * strongest bin. Those decibels can be resampled onto another sweep's bins by way of millimetres,
 * so two curves share one axis. The model's sweep scale and spectrum are copied into the curve,
 * which keeps them after later reads.
 */
#include "device/echo_curve.h"

#include "device/tals352.h"

#include <algorithm>
#include <cmath>

namespace tals {

double TEchoCurve::Maximum() const
{
    // Starting at 0 makes the maximum of an empty or non-positive curve 0.
    double maximum = 0;
    for (double v : Values)
        maximum = std::max(maximum, v);
    return maximum;
}

std::vector<double> TEchoCurve::Decibels() const
{
    const double maximum = Maximum();
    std::vector<double> result(Values.size(), qQNaN());
    // With no positive maximum every bin stays NaN; bins at 0 or below stay NaN too. A value half
    // the maximum gives about -3 dB.
    if (!(maximum > 0))
        return result;
    for (std::size_t i = 0; i < Values.size(); ++i)
        if (Values[i] > 0)
            result[i] = 10 * std::log10(Values[i] / maximum);
    return result;
}

std::vector<double> AlignedDecibels(const TEchoCurve &curve, const TSweepScale &onto, int bins)
{
    std::vector<double> result(std::size_t(std::max(0, bins)), qQNaN());
    const std::vector<double> own = curve.Decibels();
    const int n = int(own.size());
    if (n == 0 || !curve.Scale.Valid() || !onto.Valid())
        return result;
    // A bin a rounding error outside the curve's first or last bin is still
    // that bin (the millimetres' round trip is not exact).
    constexpr double kEdge = 1e-9;
    for (int j = 0; j < bins; ++j) {
        // Each target bin goes to mm and back to a fractional bin of this curve. For example, b =
        // 3.25 gives own[3] + 0.25 × (own[4] − own[3]); a NaN neighbour leaves NaN unless b falls
        // exactly on a bin.
        double b = curve.Scale.MmToBin(onto.BinToMm(j));
        if (!(b >= -kEdge) || b > n - 1 + kEdge)
            continue;
        b = std::clamp(b, 0.0, double(n - 1));
        // i is capped at n-2 so that i+1 exists; a single-bin curve uses its one value.
        const int i = std::min(int(b), n - 2 >= 0 ? n - 2 : 0);
        const double t = b - i;
        const double a = own[std::size_t(i)];
        const double c = n > 1 ? own[std::size_t(i + 1)] : a;
        if (t == 0)
            result[std::size_t(j)] = a;
        else if (std::isfinite(a) && std::isfinite(c))
            result[std::size_t(j)] = a + (c - a) * t;
    }
    return result;
}

TSweepScale SweepScaleOf(const Ttals352 &model)
{
    return TSweepScale{model.KrPer(), model.FreqDev(), model.DPG()};
}

TEchoCurve EchoCurveOf(const Ttals352 &model, TDateTime time)
{
    TEchoCurve curve;
    curve.Time = time;
    curve.PlantNumber = model.PlantNumber();
    curve.Scale = SweepScaleOf(model);
    curve.Distance = model.Distance().Output().ToDouble();
    curve.Values.assign(model.SpectrumArray.begin(), model.SpectrumArray.end());
    return curve;
}

} // namespace tals
