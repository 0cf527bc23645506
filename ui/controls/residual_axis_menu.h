#pragma once

// The left axis of a residual chart ("Разброс"): its pop-up menu, automatic
// or fixed at -3.5 ... +3.5, and the rule that chooses between the two.

#include <functional>

class QCustomPlot;

namespace tals {

void AddResidualAxisMenu(QCustomPlot *chart,
                         const std::function<void(bool automatic)> &setAutomatic);

// Fixed until a point lies beyond the fixed range, automatic from then on;
// the operator's choice in the menu stands.
class TResidualAxis
{
public:
    bool Automatic() const { return m_automatic; }
    void Choose(bool automatic)
    {
        m_automatic = automatic;
        m_pinned = !automatic;
    }
    void Follow(bool beyondFixedRange)
    {
        if (beyondFixedRange && !m_pinned)
            m_automatic = true;
    }

private:
    bool m_automatic = false;
    bool m_pinned = false; // the fixed range chosen in the menu
};

} // namespace tals
