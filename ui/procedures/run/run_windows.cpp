/*
 * Registers the "FormProgon" window factory. Each window is built over the application's model and
 * input, and each report request fills the shared run report from that window and previews it over
 * the window.
 */
#include "ui/procedures/run/run_windows.h"

#include "ui/application/application.h"
#include "ui/application/main_window.h"
#include "ui/procedures/run/form_progon.h"
#include "ui/procedures/run/rep_progon.h"
#include "ui/procedures/run/run_report.h"
#include "ui/reports/reports.h"

namespace tals {

void RegisterRunWindows(TApplication &app)
{
    app.SetWindowFactory(QStringLiteral("FormProgon"), [&app](TMainWindow &main) -> QWidget * {
        // Without a loaded model the factory makes no window and returns null.
        if (!app.Model())
            return nullptr;
        auto *window = new TFormProgon(*app.Model(), app.Input(), main);
        QObject::connect(window, &TFormProgon::ReportRequested, window, [&app, window] {
            TRepProgon &report = app.Reports().Get<TRepProgon>();
            FillProgonReport(report, *window);
            report.Preview(window);
        });
        return window;
    });
}

} // namespace tals
