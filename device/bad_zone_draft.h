#pragma once

// The bad zones as the technician edits them on the echo curve before they
// are written: made, moved, widened and deleted there, each change undoable,
// compared with the zones the model holds. Widget-free.

#include <vector>

namespace tals {

class Ttals352;
struct TEchoCurve;

struct TDraftZone
{
    double NearMm = 0;
    double FarMm = 0;
    double FillSpeed = 100; // mm/s, kept with the zone
    double DrainSpeed = 100;

    bool operator==(const TDraftZone &) const = default;
};

// One difference between the zones held and the draft, by zone number.
struct TZoneChange
{
    enum TKind { Added, Changed, Removed };
    TKind Kind = Added;
    int Number = 0;    // 1 to 5
    TDraftZone Before; // Changed, Removed
    TDraftZone After;  // Added, Changed
};

class TBadZoneDraft
{
public:
    static constexpr int kMaxZones = 5;
    // Narrower zones are not made by a drag (a click is no zone).
    static constexpr double kMinWidthMm = 1;

    // Starts anew from the model's zones in use (1 to CountBadZones, each of
    // non-zero width); the undo history goes.
    void Load(const Ttals352 &model);
    // The same from given zones.
    void Load(std::vector<TDraftZone> zones);

    const std::vector<TDraftZone> &Zones() const { return m_zones; }
    const std::vector<TDraftZone> &Held() const { return m_held; }
    bool Changed() const { return m_zones != m_held; }

    // A new zone between the two distances (in any order); its index, -1
    // when five zones exist or it is narrower than kMinWidthMm.
    int Add(double aMm, double bMm);
    // Replaces the draft by these zones (at most five), one undoable change.
    void Replace(std::vector<TDraftZone> zones);
    // Deletes zone index; false for no such zone.
    bool Remove(int index);
    // A drag starts: the zones before it are what Undo goes back to.
    void BeginChange();
    // The zone's bounds during a drag, in any order, clamped at 0 and kept
    // at least kMinWidthMm wide.
    void SetBounds(int index, double aMm, double bMm);
    // Back to the zones before the last change; false when there is none.
    bool Undo();
    bool CanUndo() const { return !m_history.empty(); }

    // Zone by zone number, what writing the draft would change.
    std::vector<TZoneChange> Changes() const;
    // Puts the draft into the model: CountBadZones the zones made (at least
    // 1, as the device takes it), the bounds and speeds of each, the unused
    // zones 0, 0 with the typical speeds. The draft is then what is held.
    void ApplyTo(Ttals352 &model);

private:
    std::vector<TDraftZone> m_held;
    std::vector<TDraftZone> m_zones;
    std::vector<std::vector<TDraftZone>> m_history;
};

// Zones around the echoes of an empty tank's map that stand above the
// interference threshold (MUP dB under its largest value): each from where
// the echo rises over the threshold to where it falls under it, a bin wider
// on either side; zones closer than a bin merged; the strongest five; the
// bottom's echo (a bin short of Hmax and beyond) left out. In the order of
// distance, with the typical speeds.
std::vector<TDraftZone> ProposeBadZones(const TEchoCurve &map, double mup, double hmaxMm);

} // namespace tals
