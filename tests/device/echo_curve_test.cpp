// The echo curve in the core: its decibels, another curve aligned by distance,
// the marks taken from the model, the peak search and the bounded recording.

#include "device/bad_zone_draft.h"
#include "device/echo_curve.h"
#include "device/echo_markers.h"
#include "device/program_modes.h"
#include "device/spectrum_peaks.h"
#include "device/spectrum_recording.h"
#include "device/tals352.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace tals {
namespace {

TEchoCurve Curve(const TSweepScale &scale, std::vector<double> values)
{
    TEchoCurve c;
    c.Scale = scale;
    c.Values = std::move(values);
    return c;
}

TEST(EchoCurveTest, DecibelsRelativeToTheLargestValue)
{
    const TEchoCurve c = Curve({1, 1000, 1}, {100, 10, 0, 1, -3});
    const std::vector<double> db = c.Decibels();
    EXPECT_DOUBLE_EQ(db[0], 0);
    EXPECT_DOUBLE_EQ(db[1], -10);
    EXPECT_TRUE(std::isnan(db[2]));
    EXPECT_DOUBLE_EQ(db[3], -20);
    EXPECT_TRUE(std::isnan(db[4]));
    for (double v : Curve({1, 1000, 1}, {0, 0}).Decibels())
        EXPECT_TRUE(std::isnan(v));
}

// A reference read with twice the KrPer lies at twice the distance per bin:
// its bin 10 is compared with bin 21 of the curve... at the same millimetres.
TEST(EchoCurveTest, AlignedByDistanceWhenKrPerDiffers)
{
    std::vector<double> values(64, 1.0);
    values[10] = 100; // the echo at bin 10 of the reference's scale
    const TEchoCurve reference = Curve({1.0, 1000, 1}, values);
    const TSweepScale onto{0.5, 1000, 1}; // half the distance per bin
    const std::vector<double> aligned = AlignedDecibels(reference, onto, 64);
    // Reference bin 10 is at 21 half-bins of KrPer 1: 21 half-bins of 0.5 -> bin 20.5 of onto.
    const double mm = reference.Scale.BinToMm(10);
    const double bin = onto.MmToBin(mm);
    EXPECT_DOUBLE_EQ(bin, 20.5);
    EXPECT_NEAR(aligned[20], aligned[21], 1e-9); // symmetric around 20.5
    EXPECT_GT(aligned[20], -20.0);
    EXPECT_DOUBLE_EQ(aligned[40], -20.0);
    // The same scale aligns bin on bin.
    const std::vector<double> same = AlignedDecibels(reference, reference.Scale, 64);
    EXPECT_DOUBLE_EQ(same[10], 0);
    EXPECT_DOUBLE_EQ(same[11], -20);
    // Beyond the reference's last bin there is nothing to compare.
    EXPECT_TRUE(std::isnan(AlignedDecibels(reference, {4.0, 1000, 1}, 64)[40]));
}

// A curve aligned onto a scale equal to its own but for the last bit of
// KrPer (as a value read back from a file may be) keeps its first and last
// bins: a bin a rounding error outside the curve is still the curve's.
TEST(EchoCurveTest, AlignedOntoAnAlmostEqualScaleKeepsTheEdgeBins)
{
    std::vector<double> values(512);
    for (std::size_t i = 0; i < values.size(); ++i)
        values[i] = 1.0 + double(i % 7);
    const TEchoCurve curve = Curve({1.0, 1000, 1}, values);
    const std::vector<double> own = curve.Decibels();
    for (const double krPer : {std::nextafter(1.0, 0.0), std::nextafter(1.0, 2.0)}) {
        const std::vector<double> aligned = AlignedDecibels(curve, {krPer, 1000, 1}, 512);
        for (std::size_t i = 0; i < aligned.size(); ++i)
            ASSERT_NEAR(aligned[i], own[i], 1e-9)
                << "bin " << i << " of KrPer 1 " << (krPer < 1 ? "- 1 ulp" : "+ 1 ulp");
    }
    // A bin really outside the curve stays empty.
    EXPECT_TRUE(std::isnan(AlignedDecibels(curve, {0.99, 1000, 1}, 512)[0]));
}

TEST(EchoMarkersTest, TakenFromTheModel)
{
    TProgramModes modes;
    Ttals352 model(modes);
    model.SetHmax(12000);
    model.SetLmax(11000);
    model.SetMUP(35);
    model.SetFreqBeg(6);
    model.Distance().SetValue(TVariant(5500.0));
    model.SetCountBadZones(3);
    model.BadZone(1).NearBound.SetValue(TVariant(5000.0));
    model.BadZone(1).FarBound.SetValue(TVariant(6000.0));
    model.BadZone(2).NearBound.SetValue(TVariant(0.0)); // zero width: not in use
    model.BadZone(2).FarBound.SetValue(TVariant(0.0));
    model.BadZone(3).NearBound.SetValue(TVariant(9000.0)); // given far to near
    model.BadZone(3).FarBound.SetValue(TVariant(8000.0));
    model.BadZone(4).NearBound.SetValue(TVariant(100.0)); // beyond CountBadZones
    model.BadZone(4).FarBound.SetValue(TVariant(200.0));

    const TEchoMarkers m = EchoMarkersOf(model);
    EXPECT_DOUBLE_EQ(m.DistanceMm, 5500);
    EXPECT_DOUBLE_EQ(m.HmaxMm, 12000);
    EXPECT_DOUBLE_EQ(m.LmaxDistanceMm, 1000);
    EXPECT_DOUBLE_EQ(m.ThresholdDb, -35);
    EXPECT_DOUBLE_EQ(m.FirstBin, 6);
    ASSERT_EQ(m.BadZones.size(), 2u);
    EXPECT_EQ(m.BadZones[0].Number, 1);
    EXPECT_DOUBLE_EQ(m.BadZones[0].NearMm, 5000);
    EXPECT_DOUBLE_EQ(m.BadZones[0].FarMm, 6000);
    EXPECT_EQ(m.BadZones[1].Number, 3);
    EXPECT_DOUBLE_EQ(m.BadZones[1].NearMm, 8000);
    EXPECT_DOUBLE_EQ(m.BadZones[1].FarMm, 9000);
}

// Local maxima above the noise floor, strongest first, a few bins apart; a
// shoulder next to a peak and the noise itself are not listed.
TEST(SpectrumPeaksTest, StrongestLocalMaximaAboveTheFloor)
{
    std::vector<double> db(100, -40.0);
    for (int i = 0; i < 100; i += 2)
        db[std::size_t(i)] = -39.0; // ripple of the noise: local maxima 1 dB up
    db[30] = 0;                     // the surface
    db[31] = -3;
    db[32] = -2;  // a shoulder two bins on: too close to count
    db[70] = -12; // a false echo
    db[90] = std::nan("");
    db[50] = -30; // 10 dB over the floor
    const std::vector<TSpectrumPeak> peaks = FindPeaks(db);
    ASSERT_EQ(peaks.size(), 3u);
    EXPECT_EQ(peaks[0].Bin, 30);
    EXPECT_DOUBLE_EQ(peaks[0].Decibels, 0);
    EXPECT_EQ(peaks[1].Bin, 70);
    EXPECT_EQ(peaks[2].Bin, 50);

    TPeakSearch two;
    two.MaxCount = 2;
    EXPECT_EQ(FindPeaks(db, two).size(), 2u);
    EXPECT_TRUE(FindPeaks(std::vector<double>(10, std::nan(""))).empty());
    EXPECT_DOUBLE_EQ(NoiseFloorDb({-1, -5, -3}), -3);
}

// Absolute levels: a surface of 1000 over a noise of 2 with a false echo of
// 100 at another bin; the margins follow the raw values, not the maximum.
TEST(SpectrumPeaksTest, EchoStrengthInDecibelsOfTheRawValues)
{
    std::vector<double> values(200);
    for (std::size_t i = 0; i < values.size(); ++i)
        values[i] = i % 2 ? 2.0 : 2.5; // the noise, about 3.5 dB
    values[60] = 1000;                 // 30 dB
    values[61] = 300;
    values[120] = 4000; // a stronger obstacle, 36 dB
    struct TCase
    {
        const char *what;
        double readingBin;
        int surface;
        double level;
    };
    const TCase cases[] = {
        {"reading at the surface", 60, 60, 30},
        {"reading half a bin off", 60.4, 60, 30},
        {"reading at the obstacle", 120, 120, 10 * std::log10(4000.0)},
        {"no reading: the strongest", std::nan(""), 120, 10 * std::log10(4000.0)},
        {"reading where no peak is: the strongest", 20, 120, 10 * std::log10(4000.0)},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.what);
        const TEchoStrength s = EchoStrengthOf(values, c.readingBin, 20);
        EXPECT_EQ(s.SurfaceBin, c.surface);
        EXPECT_NEAR(s.SurfaceDb, c.level, 1e-9);
        // The median of the noise bins, the peaks' flanks left out.
        EXPECT_NEAR(s.NoiseDb, 10 * std::log10(2.5), 1e-9);
        EXPECT_NEAR(s.OverNoiseDb, c.level - 10 * std::log10(2.5), 1e-9);
        // The threshold stands MUP (20) dB under the largest value, 36 dB.
        EXPECT_NEAR(s.OverThresholdDb, c.level - (10 * std::log10(4000.0) - 20), 1e-9);
    }
    // Scaling every value moves the levels, not the margins.
    std::vector<double> weaker = values;
    for (double &v : weaker)
        v /= 10;
    const TEchoStrength w = EchoStrengthOf(weaker, 60, 20);
    EXPECT_NEAR(w.SurfaceDb, 20, 1e-9);
    EXPECT_NEAR(w.OverNoiseDb, EchoStrengthOf(values, 60, 20).OverNoiseDb, 1e-9);
    const TEchoStrength none = EchoStrengthOf(std::vector<double>(50, 0.0), 10, 20);
    EXPECT_EQ(none.SurfaceBin, -1);
    EXPECT_TRUE(std::isnan(none.OverNoiseDb));
}

// The vertex of the parabola through the top bin and its neighbours.
TEST(SpectrumPeaksTest, PeakInterpolatedBetweenBins)
{
    struct TCase
    {
        std::vector<double> db;
        int bin;
        double expected;
    };
    const TCase cases[] = {
        {{-10, -1, 0, -1, -10}, 2, 2},                                 // symmetric
        {{-10, -4, 0, -1, -10}, 2, 2 + 0.5 * (-4 + 1) / (-4 - 0 - 1)}, // leans right
        {{-10, -1, 0, -4, -10}, 2, 2 - 0.3},                           // leans left
        {{0, -1, -2}, 0, 0},                                           // at the edge
        {{-1, 0, 0, -1}, 1, 1.5},      // a flat top: between its bins
        {{-3, -3, -3}, 1, 1},          // flat: the bin
        {{std::nan(""), 0, -1}, 1, 1}, // a neighbour without value
    };
    for (const TCase &c : cases)
        EXPECT_NEAR(InterpolatedPeakBin(c.db, c.bin), c.expected, 1e-12) << c.bin;
    // A Gaussian echo between bins 40 and 41 is found within a tenth of a bin.
    std::vector<double> gauss(80);
    for (std::size_t i = 0; i < gauss.size(); ++i)
        gauss[i] = -0.5 * std::pow((double(i) - 40.3) / 1.5, 2) * 10 / std::log(10.0);
    EXPECT_NEAR(InterpolatedPeakBin(gauss, 40), 40.3, 1e-9); // a parabola in dB exactly
}

// The zones edited on the curve: taken from the model's zones in use, made,
// changed and deleted with undo, compared zone by zone, put back whole.
TEST(BadZoneDraftTest, EditedUndoneComparedAndPutIntoTheModel)
{
    TProgramModes modes;
    Ttals352 model(modes);
    model.SetCountBadZones(3);
    model.BadZone(1).NearBound.SetValue(TVariant(7000.0));
    model.BadZone(1).FarBound.SetValue(TVariant(8000.0));
    model.BadZone(1).FillSpeed.SetValue(TVariant(5.0));
    // Zone 2 has no width, zone 3 its bounds the wrong way round.
    model.BadZone(3).NearBound.SetValue(TVariant(13000.0));
    model.BadZone(3).FarBound.SetValue(TVariant(12000.0));
    model.BadZone(4).NearBound.SetValue(TVariant(20000.0)); // beyond the count
    model.BadZone(4).FarBound.SetValue(TVariant(21000.0));
    TBadZoneDraft draft;
    draft.Load(model);
    ASSERT_EQ(draft.Zones().size(), 2u);
    EXPECT_EQ(draft.Zones()[0], (TDraftZone{7000, 8000, 5, 100}));
    EXPECT_EQ(draft.Zones()[1], (TDraftZone{12000, 13000, 100, 100}));
    EXPECT_FALSE(draft.Changed());
    EXPECT_FALSE(draft.CanUndo());

    EXPECT_EQ(draft.Add(2000.5, 2000), -1); // narrower than a millimetre: a click
    EXPECT_EQ(draft.Add(3000, 2500), 2);    // either way round
    EXPECT_EQ(draft.Zones()[2], (TDraftZone{2500, 3000, 100, 100}));
    draft.BeginChange();
    draft.SetBounds(0, 8500, -100); // clamped at the flange
    EXPECT_EQ(draft.Zones()[0].NearMm, 0);
    EXPECT_EQ(draft.Zones()[0].FarMm, 8500);
    draft.SetBounds(0, 6000, 6000); // kept a millimetre wide
    EXPECT_EQ(draft.Zones()[0].FarMm, 6001);
    EXPECT_TRUE(draft.Remove(1));
    EXPECT_FALSE(draft.Remove(7));
    EXPECT_EQ(draft.Add(100, 200), 2);
    EXPECT_EQ(draft.Add(300, 400), 3);
    EXPECT_EQ(draft.Add(500, 600), 4);
    EXPECT_EQ(draft.Add(700, 800), -1); // five at most

    const std::vector<TZoneChange> changes = draft.Changes();
    ASSERT_EQ(changes.size(), 5u);
    EXPECT_EQ(changes[0].Kind, TZoneChange::Changed);
    EXPECT_EQ(changes[0].Before, (TDraftZone{7000, 8000, 5, 100}));
    EXPECT_EQ(changes[0].After.FarMm, 6001);
    EXPECT_EQ(changes[1].Kind, TZoneChange::Changed); // zone 2 is the one made first now
    EXPECT_EQ(changes[2].Kind, TZoneChange::Added);
    EXPECT_EQ(changes[4].Number, 5);

    // Undo step by step: the three added, the deletion, the drag, the first zone.
    for (int i = 0; i < 6; ++i)
        EXPECT_TRUE(draft.Undo()) << i;
    EXPECT_FALSE(draft.Changed());
    EXPECT_FALSE(draft.Undo());

    // Into the model: zones 1 and 2 in use, the rest of no width.
    draft.Remove(1);
    draft.ApplyTo(model);
    EXPECT_EQ(model.CountBadZones(), 1);
    EXPECT_EQ(model.BadZone(1).FillSpeed.Output().ToDouble(), 5);
    EXPECT_EQ(model.BadZone(4).FarBound.Output().ToDouble(), 0);
    EXPECT_FALSE(draft.Changed());
    EXPECT_FALSE(draft.CanUndo());
    draft.Remove(0);
    draft.ApplyTo(model);
    EXPECT_EQ(model.CountBadZones(), 1); // the device counts one zone at least
    EXPECT_EQ(model.BadZone(1).FarBound.Output().ToDouble(), 0);
    EXPECT_TRUE(draft.Zones().empty());
}

// The zones an empty tank's map proposes: one around each echo above the
// threshold, neighbours closer than a bin merged, the bottom left out, the
// strongest five.
TEST(BadZoneDraftTest, ProposedAroundTheEchoesOfTheEmptyTankMap)
{
    const TSweepScale scale{1, 1000, 1}; // about 150 mm per bin
    auto map = [&](std::initializer_list<std::pair<int, double>> echoes) {
        std::vector<double> values(200, 1.0);
        for (auto [bin, db] : echoes) {
            values[std::size_t(bin)] = std::pow(10.0, db / 10);
            // Flanks 3 dB down on either side.
            values[std::size_t(bin - 1)] = values[std::size_t(bin + 1)] =
                std::pow(10.0, (db - 3) / 10);
        }
        return Curve(scale, values);
    };
    const double hmax = scale.BinToMm(150);
    // The bottom at bin 150 (44 dB, the largest), bin 40 at 40 dB, bin 90 at
    // 25 dB (-19), bin 120 at 15 dB (-29, under a threshold of -20).
    std::vector<TDraftZone> zones =
        ProposeBadZones(map({{40, 40}, {90, 25}, {120, 15}, {150, 44}}), 20, hmax);
    ASSERT_EQ(zones.size(), 2u);
    EXPECT_NEAR(zones[0].NearMm, scale.BinToMm(38), 1e-9); // the flanks, a bin wider
    EXPECT_NEAR(zones[0].FarMm, scale.BinToMm(42), 1e-9);
    EXPECT_NEAR(zones[1].NearMm, scale.BinToMm(89), 1e-9); // no flank over the threshold
    EXPECT_EQ(zones[1].FillSpeed, 100);
    // A lower threshold takes bin 120 in.
    EXPECT_EQ(ProposeBadZones(map({{40, 40}, {90, 25}, {120, 15}}), 30, hmax).size(), 3u);
    // Two echoes four bins apart: their zones meet, one zone.
    zones = ProposeBadZones(map({{40, 40}, {44, 38}}), 20, hmax);
    ASSERT_EQ(zones.size(), 1u);
    EXPECT_NEAR(zones[0].NearMm, scale.BinToMm(38), 1e-9);
    EXPECT_NEAR(zones[0].FarMm, scale.BinToMm(46), 1e-9);
    // Seven echoes: the strongest five, in the order of distance.
    zones = ProposeBadZones(
        map({{20, 30}, {35, 40}, {50, 31}, {65, 39}, {80, 32}, {95, 38}, {110, 37}}), 20, hmax);
    ASSERT_EQ(zones.size(), 5u);
    for (int bin : {35, 65, 95, 110}) // 20 (30 dB) and 50 (31 dB) left out, 80 (32 dB) in
        EXPECT_TRUE(std::any_of(zones.begin(), zones.end(), [&](const TDraftZone &z) {
            return z.NearMm < scale.BinToMm(bin) && z.FarMm > scale.BinToMm(bin);
        })) << bin;
    EXPECT_TRUE(std::is_sorted(zones.begin(), zones.end(),
                               [](const auto &a, const auto &b) { return a.NearMm < b.NearMm; }));
    EXPECT_TRUE(ProposeBadZones(Curve(scale, std::vector<double>(200, 0.0)), 20, hmax).empty());
}

TEST(SpectrumRecordingTest, KeepsCurvesWhileOnUpToItsBound)
{
    TSpectrumRecording recording(3);
    QSignalSpy added(&recording, &TSpectrumRecording::Added);
    EXPECT_FALSE(recording.Add(Curve({}, {1})));
    EXPECT_EQ(recording.Count(), 0);

    recording.Start();
    for (int i = 1; i <= 5; ++i) {
        TEchoCurve c = Curve({}, {double(i)});
        c.Time = i;
        EXPECT_TRUE(recording.Add(std::move(c)));
    }
    EXPECT_EQ(added.count(), 5);
    ASSERT_EQ(recording.Count(), 3); // the oldest went first
    EXPECT_EQ(recording.At(0).Time, 3);
    EXPECT_EQ(recording.At(2).Time, 5);

    recording.Stop();
    EXPECT_FALSE(recording.Add(Curve({}, {9})));
    EXPECT_EQ(recording.Count(), 3);
    recording.Start(); // a new series
    EXPECT_EQ(recording.Count(), 0);

    std::vector<TEchoCurve> loaded;
    for (int i = 0; i < 4; ++i)
        loaded.push_back(Curve({}, {double(i)}));
    recording.Assign(std::move(loaded));
    ASSERT_EQ(recording.Count(), 3);
    EXPECT_EQ(recording.At(0).Values[0], 1); // the newest three of a longer series
}

} // namespace
} // namespace tals
