#include "ui/echo/array_windows.h"

#include "device/spectrum_recording.h"
#include "storage/archive.h"
#include "ui/application/application.h"
#include "ui/echo/array_readout.h"
#include "ui/echo/form_nevyzka.h"
#include "ui/echo/form_signal.h"
#include "ui/echo/form_spectrum.h"
#include "ui/reports/rep_graph.h"
#include "ui/reports/reports.h"

namespace tals {

void RegisterArrayWindows(TApplication &app)
{
    app.SetArrayReadout(std::make_unique<TDeviceArrayReadout>(app));
    app.SetWindowFactory(QStringLiteral("FormSpectrum"), [&app](TMainWindow &) -> QWidget * {
        if (!app.Model())
            return nullptr;
        auto dayFolder = [&app] {
            return app.Archive() ? app.Archive()->DayFolder(Now()) : QString();
        };
        return new TFormSpectrum(*app.Model(), app.Reports().Get<TRepGraph>(),
                                 &app.SpectrumRecording(), dayFolder);
    });
    app.SetWindowFactory(QStringLiteral("FormSignal"), [&app](TMainWindow &) -> QWidget * {
        return app.Model() ? new TFormSignal(*app.Model(), app.Reports().Get<TRepGraph>())
                           : nullptr;
    });
    app.SetWindowFactory(QStringLiteral("FormNevyzka"), [&app](TMainWindow &) -> QWidget * {
        return app.Model() ? new TFormNevyzka(*app.Model(), app.Reports().Get<TRepGraph>())
                           : nullptr;
    });
}

} // namespace tals
