/*
 * Registers the factories of the distances and tube test windows. Each test object is made once at
 * registration and captured by both the factory and every window it creates, so its state outlives
 * a closed window. Both factories return nullptr while the application has no model. The tube
 * window gets a callback that fills the shared tube report and previews it over the active window.
 */
#include "ui/procedures/acceptance/acceptance_windows.h"

#include "device/test_distances.h"
#include "device/test_tube.h"
#include "ui/application/application.h"
#include "ui/application/main_window.h"
#include "ui/procedures/acceptance/acceptance_reports.h"
#include "ui/procedures/acceptance/form_test_distances.h"
#include "ui/procedures/acceptance/form_test_tube.h"
#include "ui/procedures/acceptance/rep_test_tube.h"
#include "ui/reports/reports.h"

#include <QApplication>

#include <memory>

namespace tals {

void RegisterAcceptanceWindows(TApplication &app)
{
    auto distances = std::make_shared<TTestDistances>();
    app.SetWindowFactory(
        QStringLiteral("FormTestDistances"), [&app, distances](TMainWindow &) -> QWidget * {
            if (!app.Model())
                return nullptr;
            return new TFormTestDistances(*app.Model(), *distances, app.Input(), app.ProgramDir());
        });

    auto tube = std::make_shared<TTestTube>();
    app.SetWindowFactory(QStringLiteral("FormTestTube"), [&app, tube](TMainWindow &) -> QWidget * {
        if (!app.Model())
            return nullptr;
        // The callback takes the report from the application's report store at each call rather
        // than holding one.
        auto show = [&app](const TTubeReport &data) {
            TRepTestTube &report = app.Reports().Get<TRepTestTube>();
            FillTubeReport(report, data);
            report.Preview(QApplication::activeWindow());
        };
        return new TFormTestTube(*app.Model(), *tube, app.Input(), app.ProgramDir(),
                                 std::move(show));
    });
}

} // namespace tals
