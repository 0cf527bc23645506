#pragma once

// The strongest echoes of a spectrum: local maxima that stand above the
// noise floor, at least a few bins apart, strongest first. Widget-free.

#include <limits>
#include <vector>

namespace tals {

struct TSpectrumPeak
{
    int Bin = 0;
    double Decibels = 0; // relative to the curve's largest value
};

struct TPeakSearch
{
    int MaxCount = 8;        // peaks listed at most
    int MinSeparation = 4;   // bins between two listed peaks, at least
    double AboveFloorDb = 6; // a peak stands this far above the noise floor
};

// The noise floor of a curve in dB: the median of its finite values (NaN
// when it has none).
double NoiseFloorDb(const std::vector<double> &decibels);

// The peaks of a curve given in dB per bin (NaN for a bin without a value).
std::vector<TSpectrumPeak> FindPeaks(const std::vector<double> &decibels,
                                     const TPeakSearch &search = {});

// The surface echo's strength on a curve, in dB of the raw values (10 lg):
// its level, the noise floor (the median of the bins outside every peak) and
// how far it stands above the noise and above the interference threshold
// (MUP dB under the curve's largest value). NaN where there is nothing.
struct TEchoStrength
{
    int SurfaceBin = -1; // the peak nearest the reading, else the strongest; -1 none
    double SurfaceDb = std::numeric_limits<double>::quiet_NaN();
    double NoiseDb = std::numeric_limits<double>::quiet_NaN();
    double OverNoiseDb = std::numeric_limits<double>::quiet_NaN();
    double OverThresholdDb = std::numeric_limits<double>::quiet_NaN();
};

// values: the raw curve; readingBin: the bin of the distance read with it
// (NaN when none).
TEchoStrength EchoStrengthOf(const std::vector<double> &values, double readingBin, double mup,
                             const TPeakSearch &search = {});

// The peak's position between bins: the vertex of the parabola through the
// bin and its two neighbours (in dB); the bin itself at an edge or a flat top.
double InterpolatedPeakBin(const std::vector<double> &decibels, int bin);

} // namespace tals
