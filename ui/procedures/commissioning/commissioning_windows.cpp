/*
 * Registers the factory that builds the set-up wizard for the main window; it yields no window
 * while the application has no device model, since the wizard binds to that model when built.
 */
#include "ui/procedures/commissioning/commissioning_windows.h"

#include "ui/application/application.h"
#include "ui/application/main_window.h"
#include "ui/procedures/commissioning/form_commissioning.h"

namespace tals {

void RegisterCommissioningWindows(TApplication &app)
{
    app.SetWindowFactory(QStringLiteral("FormCommissioning"),
                         [&app](TMainWindow &main) -> QWidget * {
                             if (!app.Model())
                                 return nullptr;
                             return new TFormCommissioning(app, main);
                         });
}

} // namespace tals
