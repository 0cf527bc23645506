#pragma once

namespace tals {

class TApplication;

// Registers the factories of the readings window "FormTals352I", the
// communications window "FormReqAns", the parameters window "FormTalsPar",
// the trend and array windows and the comparison window "FormCompare" with
// the started application (the array windows with the array readout). The exchange
// counters and the link view they need live in the factories, so they last for
// the whole run. Call after TApplication::Start and before the main window.
void RegisterViewWindows(TApplication &app);

} // namespace tals
