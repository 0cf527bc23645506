#include "ui/procedures/run/run_windows.h"

#include "link/request_devices.h"
#include "ui/application/application.h"
#include "ui/main/form_main.h"
#include "ui/procedures/run/form_progon.h"
#include "ui/procedures/run/rep_progon.h"
#include "ui/procedures/run/run_report.h"
#include "ui/reports/reports.h"

#include <algorithm>

namespace tals {

void RegisterRunWindows(TApplication &app)
{
    app.SetWindowFactory(QStringLiteral("FormProgon"), [&app](TFormMain &main) -> QWidget * {
        if (!app.Model())
            return nullptr;
        TFormMain *owner = &main;
        TProgonHost host{[owner](const QString &name) { return owner->ExecuteAction(name); },
                         [owner] { return owner->IsPolling(); },
                         [owner] { owner->RefreshAllWindows(); },
                         [&app] {
                             // Each tick serves one enabled device of the list in turn.
                             int enabled = 0;
                             if (TRequestDevices *scheduler = app.Scheduler())
                                 for (const TListDevice &d : scheduler->Devices())
                                     enabled += d.Enabled ? 1 : 0;
                             return app.Link().PollTimer().Interval() * std::max(1, enabled);
                         }};
        auto show = [&app](TFormProgon &window) {
            TRepProgon &report = app.Reports().Get<TRepProgon>();
            FillProgonReport(report, window);
            report.Preview(&window);
        };
        return new TFormProgon(*app.Model(), app.Input(), std::move(host), std::move(show));
    });
}

} // namespace tals
