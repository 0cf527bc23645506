#pragma once

namespace tals {

class TApplication;

// Registers the factory of the bus scan "FormScan" with the started
// application. Call after TApplication::Start and before the main window.
void RegisterScanWindows(TApplication &app);

} // namespace tals
