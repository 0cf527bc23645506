/*
 * Registers the factories of the readings window and the communications window, then hands the
 * remaining windows to their own registration functions. The readings window gets the model, the
 * program modes, a port status query and the spectrum recording.
 */
#include "ui/program/view_windows.h"

#include "link/line.h"
#include "ui/application/application.h"
#include "ui/application/main_window.h"
#include "ui/communications/form_req_ans.h"
#include "ui/compare/compare_windows.h"
#include "ui/echo/array_windows.h"
#include "ui/parameters/form_tals_par.h"
#include "ui/readings/form_tals352i.h"
#include "ui/trend/trend_windows.h"

#include <memory>

namespace tals {

void RegisterViewWindows(TApplication &app)
{
    app.SetWindowFactory(QStringLiteral("FormTals352I"), [&app](TMainWindow &main) -> QWidget * {
        if (!app.Model())
            return nullptr;
        auto *window = new TFormTals352I(*app.Model(), app.Modes(), main);
        window->SetPortStatusQuery([&app] { return app.Link().PortStatus(); });
        window->SetEchoCurves(&app.SpectrumRecording());
        return window;
    });

    // Made once at registration and captured by value, so every FormReqAns window shares the same
    // counters and the same link view.
    auto counters = std::make_shared<TExchangeCounters>();
    std::shared_ptr<TTransmitterReqAnsLink> link;
    // Without a line at registration the link stays empty.
    if (TLine *line = app.Line())
        link = std::make_shared<TTransmitterReqAnsLink>(*line);
    app.SetWindowFactory(QStringLiteral("FormReqAns"),
                         [counters, link](TMainWindow &) -> QWidget * {
                             // With no link, the factory returns null.
                             if (!link)
                                 return nullptr;
                             return new TFormReqAns(*link, *counters);
                         });

    RegisterParametersWindow(app);
    RegisterTrendWindows(app);
    RegisterArrayWindows(app);
    RegisterCompareWindow(app);
}

} // namespace tals
