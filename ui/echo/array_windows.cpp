/*
 * Installs the array readout and registers factories for three array windows with the application.
 * Each factory returns null when the application has no model, so none of these windows opens
 * without one. The spectrum window also gets two device commands, reading the marks and writing
 * the bad zones. Both run inside WithPollingPaused, so the main window's polling is suspended
 * while they talk to the device.
 */
#include "ui/echo/array_windows.h"

#include "device/command_table.h"
#include "device/spectrum_recording.h"
#include "device/tals352.h"
#include "storage/archive.h"
#include "ui/application/application.h"
#include "ui/application/main_window.h"
#include "ui/echo/array_readout.h"
#include "ui/echo/form_nevyzka.h"
#include "ui/echo/form_signal.h"
#include "ui/echo/form_spectrum.h"
#include "ui/reports/rep_graph.h"
#include "ui/reports/reports.h"

namespace tals {

namespace {

// Polling stays off while the window's own commands run.
void WithPollingPaused(TMainWindow &main, const std::function<void()> &run)
{
    // The earlier state is remembered so that a window used while polling is off does not switch
    // polling on afterwards.
    const bool polling = main.IsPolling();
    if (polling)
        main.PausePolling();
    run();
    if (polling)
        main.ResumePolling();
}

} // namespace

void RegisterArrayWindows(TApplication &app)
{
    app.SetArrayReadout(std::make_unique<TDeviceArrayReadout>(app));
    app.SetWindowFactory(QStringLiteral("FormSpectrum"), [&app](TMainWindow &main) -> QWidget * {
        if (!app.Model())
            return nullptr;
        // Evaluated each time the form asks for it, so the day folder follows the current date. It
        // is empty when there is no archive.
        auto dayFolder = [&app] {
            return app.Archive() ? app.Archive()->DayFolder(Now()) : QString();
        };
        auto *form = new TFormSpectrum(*app.Model(), app.Reports().Get<TRepGraph>(),
                                       &app.SpectrumRecording(), dayFolder);
        TEchoDeviceCommands commands;
        // Only a TDeviceArrayReadout has ReadMarks. With any other readout installed, the command
        // does nothing.
        commands.ReadMarks = [&app, &main] {
            if (auto *readout = dynamic_cast<TDeviceArrayReadout *>(app.ArrayReadout()))
                WithPollingPaused(main, [readout] { readout->ReadMarks(); });
        };
        commands.WriteZones = [&app, &main](const TBadZoneDraft &draft) {
            Ttals352 *model = app.Model();
            if (!model)
                return false;
            // held keeps the zones the model had before the draft overwrites them, so they can be
            // put back if the write fails.
            TBadZoneDraft held;
            held.Load(*model);
            TBadZoneDraft written = draft;
            written.ApplyTo(*model);
            bool ok = false;
            WithPollingPaused(main, [&] {
                // Makes up to 5 attempts. ok stays false when every attempt fails.
                ok = main.ExecuteWithRetries(
                    cmd::WriteBadZones, QStringLiteral("Записать информацию о плохих зонах"), 5);
            });
            if (!ok)
                held.ApplyTo(*model); // the model keeps what the device holds
            // Runs on success and on failure alike, because in either case the model's zones may
            // have changed since the windows last drew them.
            main.RefreshAllWindows();
            return ok;
        };
        form->SetDeviceCommands(std::move(commands));
        return form;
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
