/*
 * Keeps an editable draft of the bad zones, with undo. The draft holds three lists: the zones as
 * last loaded (m_held), the edited list (m_zones) and snapshots of earlier edited lists
 * (m_history). Add, Replace and Remove take a snapshot through BeginChange before changing
 * anything; SetBounds does not. Changes compares the edited list with the loaded one position by
 * position, and ApplyTo writes the draft into the model and reloads it, so the applied zones
 * become the new baseline. ProposeBadZones derives candidate zones from the peaks of an echo
 * curve.
 */
#include "device/bad_zone_draft.h"

#include "device/echo_curve.h"
#include "device/echo_markers.h"
#include "device/spectrum_peaks.h"
#include "device/tals352.h"

#include <algorithm>
#include <cmath>

namespace tals {

void TBadZoneDraft::Load(const Ttals352 &model)
{
    // The zones in use as the marks take them, with their speeds.
    std::vector<TDraftZone> zones;
    // The zones are taken in marker order, and each one's speeds come from the model zone of the
    // same number.
    for (const TBadZoneSpan &span : EchoMarkersOf(model).BadZones) {
        const TBadZone &zone = model.BadZones().Zone(span.Number);
        zones.push_back({span.NearMm, span.FarMm, zone.FillSpeed.Output().ToDouble(),
                         zone.DrainSpeed.Output().ToDouble()});
    }
    Load(std::move(zones));
}

void TBadZoneDraft::Load(std::vector<TDraftZone> zones)
{
    if (int(zones.size()) > kMaxZones)
        zones.resize(kMaxZones);
    // Loading sets a new baseline and clears the history, so Undo never goes back past a load.
    m_held = zones;
    m_zones = std::move(zones);
    m_history.clear();
}

int TBadZoneDraft::Add(double aMm, double bMm)
{
    // The bounds may come in either order, and near is clamped at 0: Add(500, 200) gives 200..500
    // and Add(-50, 10) gives 0..10.
    const double nearMm = std::max(0.0, std::min(aMm, bMm));
    const double farMm = std::max(aMm, bMm);
    // A full draft, a zone narrower than kMinWidthMm or a NaN bound (the negated test fails on
    // NaN) is rejected with -1, and no snapshot is taken.
    if (int(m_zones.size()) >= kMaxZones || !(farMm - nearMm >= kMinWidthMm))
        return -1;
    BeginChange();
    m_zones.push_back({nearMm, farMm});
    return int(m_zones.size()) - 1;
}

void TBadZoneDraft::Replace(std::vector<TDraftZone> zones)
{
    BeginChange();
    if (int(zones.size()) > kMaxZones)
        zones.resize(kMaxZones);
    m_zones = std::move(zones);
}

bool TBadZoneDraft::Remove(int index)
{
    if (index < 0 || index >= int(m_zones.size()))
        return false;
    BeginChange();
    m_zones.erase(m_zones.begin() + index);
    return true;
}

void TBadZoneDraft::BeginChange()
{
    m_history.push_back(m_zones);
}

void TBadZoneDraft::SetBounds(int index, double aMm, double bMm)
{
    if (index < 0 || index >= int(m_zones.size()))
        return;
    double nearMm = std::max(0.0, std::min(aMm, bMm));
    double farMm = std::max(aMm, bMm);
    // Far is pushed out to keep the minimum width instead of rejecting the change.
    farMm = std::max(farMm, nearMm + kMinWidthMm);
    m_zones[std::size_t(index)].NearMm = nearMm;
    m_zones[std::size_t(index)].FarMm = farMm;
}

bool TBadZoneDraft::Undo()
{
    if (m_history.empty())
        return false;
    m_zones = std::move(m_history.back());
    m_history.pop_back();
    return true;
}

std::vector<TZoneChange> TBadZoneDraft::Changes() const
{
    std::vector<TZoneChange> changes;
    const std::size_t n = std::max(m_held.size(), m_zones.size());
    // Zones are compared by position and numbered from 1: removing the first of three zones
    // reports zones 1 and 2 as changed and zone 3 as removed.
    for (std::size_t i = 0; i < n; ++i) {
        const int number = int(i) + 1;
        if (i >= m_held.size())
            changes.push_back({TZoneChange::Added, number, {}, m_zones[i]});
        else if (i >= m_zones.size())
            changes.push_back({TZoneChange::Removed, number, m_held[i], {}});
        else if (!(m_held[i] == m_zones[i]))
            changes.push_back({TZoneChange::Changed, number, m_held[i], m_zones[i]});
    }
    return changes;
}

void TBadZoneDraft::ApplyTo(Ttals352 &model)
{
    // The device count is never written below 1; slots past the draft are reset to their typical
    // values.
    model.SetCountBadZones(quint16(std::max<std::size_t>(1, m_zones.size())));
    for (int z = 1; z <= kMaxZones; ++z) {
        TBadZone &zone = model.BadZone(z);
        if (z <= int(m_zones.size())) {
            const TDraftZone &d = m_zones[std::size_t(z - 1)];
            zone.NearBound.SetValue(TVariant(d.NearMm));
            zone.FarBound.SetValue(TVariant(d.FarMm));
            zone.FillSpeed.SetValue(TVariant(d.FillSpeed));
            zone.DrainSpeed.SetValue(TVariant(d.DrainSpeed));
        } else {
            zone.SetTypical();
        }
    }
    Load(model);
}

std::vector<TDraftZone> ProposeBadZones(const TEchoCurve &map, double mup, double hmaxMm)
{
    const std::vector<double> db = map.Decibels();
    const int n = int(db.size());
    if (n == 0 || !map.Scale.Valid())
        return {};
    // Bins at or above -mup dB count as strong; peaks at or below hmax's bin minus one are
    // skipped.
    const double threshold = -mup;
    const double bottomBin = map.Scale.MmToBin(hmaxMm) - 1;
    TPeakSearch search;
    search.MaxCount = n;
    struct TSpan
    {
        double Near, Far;
        int Rank; // 0 the strongest
    };
    std::vector<TSpan> spans;
    auto above = [&](int i) {
        return i >= 0 && i < n && std::isfinite(db[std::size_t(i)]) &&
               db[std::size_t(i)] >= threshold;
    };
    for (const TSpectrumPeak &p : FindPeaks(db, search)) {
        if (p.Decibels < threshold || p.Bin >= bottomBin)
            continue;
        // Each span grows over neighbouring finite bins above the threshold and is then widened by
        // one bin on each side, with near clamped at 0.
        int left = p.Bin, right = p.Bin;
        while (above(left - 1))
            --left;
        while (above(right + 1))
            ++right;
        spans.push_back({std::max(0.0, map.Scale.BinToMm(left - 1)), map.Scale.BinToMm(right + 1),
                         int(spans.size())});
    }
    // Merged when the gap between two is under a bin.
    std::sort(spans.begin(), spans.end(),
              [](const TSpan &a, const TSpan &b) { return a.Near < b.Near; });
    // One bin's width in mm, used as the merge gap.
    const double bin = map.Scale.BinToMm(1) - map.Scale.BinToMm(0);
    std::vector<TSpan> merged;
    for (const TSpan &s : spans) {
        if (!merged.empty() && s.Near - merged.back().Far < bin) {
            merged.back().Far = std::max(merged.back().Far, s.Far);
            // A merged span keeps the better rank of its parts.
            merged.back().Rank = std::min(merged.back().Rank, s.Rank);
        } else {
            merged.push_back(s);
        }
    }
    // The strongest kMaxZones spans are kept, then put back in order of distance.
    std::sort(merged.begin(), merged.end(),
              [](const TSpan &a, const TSpan &b) { return a.Rank < b.Rank; });
    if (int(merged.size()) > TBadZoneDraft::kMaxZones)
        merged.resize(TBadZoneDraft::kMaxZones);
    std::sort(merged.begin(), merged.end(),
              [](const TSpan &a, const TSpan &b) { return a.Near < b.Near; });
    std::vector<TDraftZone> zones;
    for (const TSpan &s : merged)
        zones.push_back({s.Near, s.Far});
    return zones;
}

} // namespace tals
