/*
 * Finds and ranks the peaks of a spectrum curve and measures the surface echo against them.
 * NoiseFloorDb takes the median of a curve's finite dB values. FindPeaks keeps local maxima that
 * stand a margin above that floor, sorts them strongest first and keeps each one that is far
 * enough from every peak already kept. EchoStrengthOf turns raw values into dB, runs that search
 * with no count limit, takes the noise from the bins away from every peak and picks the peak at
 * the reading. InterpolatedPeakBin refines a chosen bin to a fractional position.
 */
#include "device/spectrum_peaks.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>

namespace tals {

double NoiseFloorDb(const std::vector<double> &decibels)
{
    std::vector<double> finite;
    finite.reserve(decibels.size());
    for (double v : decibels)
        if (std::isfinite(v))
            finite.push_back(v);
    if (finite.empty())
        return std::numeric_limits<double>::quiet_NaN();
    // For an even count this is the upper of the two middle values, not their mean: with four
    // finite values, index 2 holds the third smallest. nth_element reorders only the local copy.
    const auto middle = finite.begin() + std::ptrdiff_t(finite.size() / 2);
    std::nth_element(finite.begin(), middle, finite.end());
    return *middle;
}

std::vector<TSpectrumPeak> FindPeaks(const std::vector<double> &decibels, const TPeakSearch &search)
{
    const double floor = NoiseFloorDb(decibels);
    if (!std::isfinite(floor))
        return {};
    const int n = int(decibels.size());
    // A bin without a value counts as lower than any with one.
    auto at = [&](int i) {
        if (i < 0 || i >= n || !std::isfinite(decibels[std::size_t(i)]))
            return -std::numeric_limits<double>::infinity();
        return decibels[std::size_t(i)];
    };
    std::vector<TSpectrumPeak> candidates;
    // Any bin left NaN by the caller reads as minus infinity through at(), so it can neither be a
    // peak nor block a neighbour from being one.
    for (int i = 0; i < n; ++i) {
        const double v = at(i);
        // Strictly above the left neighbour and not below the right: a flat
        // top counts once, at its first bin.
        if (std::isfinite(v) && v >= floor + search.AboveFloorDb && v > at(i - 1) && v >= at(i + 1))
            candidates.push_back({i, v});
    }
    // A stable sort keeps equal levels in bin order, so on a tie the earlier bin wins the greedy
    // pass below.
    std::stable_sort(
        candidates.begin(), candidates.end(),
        [](const TSpectrumPeak &a, const TSpectrumPeak &b) { return a.Decibels > b.Decibels; });
    std::vector<TSpectrumPeak> peaks;
    // Greedy thinning, checked only against peaks already kept: with MinSeparation 4 and
    // candidates at bins 10 (-3 dB), 12 (-5 dB) and 20 (-8 dB), bin 10 is kept, 12 is dropped (2
    // bins away) and 20 is kept.
    for (const TSpectrumPeak &c : candidates) {
        // A MaxCount of zero or less returns no peaks.
        if (int(peaks.size()) >= search.MaxCount)
            break;
        const bool apart = std::all_of(peaks.begin(), peaks.end(), [&](const TSpectrumPeak &p) {
            return std::abs(p.Bin - c.Bin) >= search.MinSeparation;
        });
        if (apart)
            peaks.push_back(c);
    }
    return peaks;
}

TEchoStrength EchoStrengthOf(const std::vector<double> &values, double readingBin, double mup,
                             const TPeakSearch &search)
{
    TEchoStrength strength;
    double maximum = 0;
    for (double v : values)
        maximum = std::max(maximum, v);
    // An empty curve, or one with no positive value, returns the default strength: bin -1 and
    // every level NaN. NaN values never raise the maximum.
    if (!(maximum > 0))
        return strength;
    // Bins at or below zero have no logarithm and stay NaN, which FindPeaks treats as lower than
    // any value.
    std::vector<double> absolute(values.size(), std::numeric_limits<double>::quiet_NaN());
    for (std::size_t i = 0; i < values.size(); ++i)
        if (values[i] > 0)
            absolute[i] = 10 * std::log10(values[i]);
    // Every peak the search can tell apart, so that none counts as noise.
    TPeakSearch all = search;
    all.MaxCount = int(values.size());
    const std::vector<TSpectrumPeak> peaks = FindPeaks(absolute, all);
    std::vector<double> outside;
    // A bin counts as near a peak when it lies fewer than MinSeparation bins from it. NaN bins are
    // still collected here, but NoiseFloorDb drops them; if every bin is near a peak, NoiseDb and
    // OverNoiseDb stay NaN.
    for (std::size_t i = 0; i < absolute.size(); ++i) {
        const bool nearPeak = std::any_of(peaks.begin(), peaks.end(), [&](const TSpectrumPeak &p) {
            return std::abs(p.Bin - int(i)) < search.MinSeparation;
        });
        if (!nearPeak)
            outside.push_back(absolute[i]);
    }
    strength.NoiseDb = NoiseFloorDb(outside);
    if (peaks.empty())
        return strength;
    // The peaks come strongest first, so the front is the strongest.
    const TSpectrumPeak *surface = &peaks.front();
    // The strict comparison keeps the stronger peak when two lie equally far from the reading.
    if (std::isfinite(readingBin)) {
        for (const TSpectrumPeak &p : peaks)
            if (std::abs(p.Bin - readingBin) < std::abs(surface->Bin - readingBin))
                surface = &p;
        // With the reading at bin 50.3, a nearest peak at bin 58 and MinSeparation 4, the gap of
        // 7.7 bins is too large, so the strongest peak is used instead.
        if (std::abs(surface->Bin - readingBin) > search.MinSeparation)
            surface = &peaks.front(); // no peak at the reading: the strongest
    }
    strength.SurfaceBin = surface->Bin;
    strength.SurfaceDb = surface->Decibels;
    strength.OverNoiseDb = strength.SurfaceDb - strength.NoiseDb;
    // The threshold is the curve's maximum in dB minus MUP: a maximum of 1e6 gives 60 dB, so with
    // MUP 20 the threshold is 40 dB, and a surface at 52 dB stands 12 dB over it.
    strength.OverThresholdDb = strength.SurfaceDb - (10 * std::log10(maximum) - mup);
    return strength;
}

double InterpolatedPeakBin(const std::vector<double> &decibels, int bin)
{
    const int n = int(decibels.size());
    // An edge bin lacks a neighbour on one side, so it is returned unchanged.
    if (bin <= 0 || bin >= n - 1)
        return bin;
    const double a = decibels[std::size_t(bin - 1)];
    const double b = decibels[std::size_t(bin)];
    const double c = decibels[std::size_t(bin + 1)];
    const double curvature = a - 2 * b + c;
    // The curvature must be negative, so that the parabola opens downward; a flat or rising triple
    // has no vertex to use.
    if (!std::isfinite(a) || !std::isfinite(b) || !std::isfinite(c) || !(curvature < 0))
        return bin;
    // With a = -6, b = -3 and c = -4, the curvature is -4 and the offset is 0.5 · (-2) / (-4) =
    // 0.25. The result moves toward the higher neighbour.
    return bin + 0.5 * (a - c) / curvature;
}

} // namespace tals
