#include "ui/procedures/scan/scan_windows.h"

#include "ui/application/application.h"
#include "ui/application/main_window.h"
#include "ui/procedures/scan/form_scan.h"

namespace tals {

void RegisterScanWindows(TApplication &app)
{
    app.SetWindowFactory(QStringLiteral("FormScan"), [&app](TMainWindow &main) -> QWidget * {
        if (!app.Model())
            return nullptr;
        auto *window = new TFormScan(
            *app.Model(), [&app](quint8 code) { return app.Link().ExecuteCommand(code).Result; },
            main);
        // Before the first answer the estimate assumes silence: the whole read time-out.
        window->Scanner().SetWorstCaseCommandMs(app.Link().SilentCommandMs());
        return window;
    });
}

} // namespace tals
