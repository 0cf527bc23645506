#pragma once

// Filling the printed report of the current-output run from its window.

namespace tals {

class TFormProgon;
class TRepProgon;

// Title, the transducer's identity and coefficients, the five run rows and
// the run chart as the window shows it.
void FillProgonReport(TRepProgon &report, TFormProgon &window);

} // namespace tals
