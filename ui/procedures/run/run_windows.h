#pragma once

namespace tals {

class TApplication;

// The current-output run window "FormProgon" and its report.
void RegisterRunWindows(TApplication &app);

} // namespace tals
