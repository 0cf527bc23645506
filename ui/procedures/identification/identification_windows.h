#pragma once

namespace tals {

class TApplication;

// Registers the factories of the identification window "FormSignature" and
// the about window "FormAbout" with the started application. Call after
// TApplication::Start and before the main window.
void RegisterIdentificationWindows(TApplication &app);

} // namespace tals
