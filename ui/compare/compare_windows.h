#pragma once

namespace tals {

class TApplication;

// Registers the factory of the comparison window "FormCompare", which the
// main window fills with each comparison made.
void RegisterCompareWindow(TApplication &app);

} // namespace tals
