#include "ui/application/application.h"

#include "device/spectrum_recording.h"
#include "device/tals352.h"
#include "link/line.h"
#include "link/request_devices.h"
#include "link/tals352_link.h"
#include "platform/dialogs.h"
#include "platform/log.h"
#include "platform/paths.h"
#include "sim/line_layout.h"
#include "sim/sim_transducer.h"
#include "storage/archive.h"
#include "storage/archive_retention.h"
#include "storage/archive_settings.h"
#include "storage/reading_archive.h"
#include "ui/application/central_objects.h"
#include "ui/application/event_loop_clock.h"
#include "ui/application/window_position.h"
#include "ui/reports/reports.h"

#include <QCoreApplication>
#include <QDir>

namespace tals {

TApplication::TApplication(const QStringList &arguments)
{
    // The archive settings come first once the archive exists.

    // The switches are evaluated before any window exists; every argument counts,
    // the folder options are the platform's.
    QStringList rest = arguments;
    const bool pathsOk = ApplyPathOptions(rest);
    m_options = ParseCommandLine(rest, m_modes);
    if (!pathsOk)
        m_options.Errors << QStringLiteral("--start-dir/--program-dir: нет папки");

    // The start folder (INI with WndPos.ini, Timer.ini, ComPort.ini) and the
    // program's own folder are recorded now.
    m_startDir = tals::StartDir();
    m_programDir = tals::ProgramDir();

    m_clock = std::make_unique<TEventLoopClock>();
}

TApplication::~TApplication()
{
    // The link stops after the main window has gone; the model outlives it.
    m_arrayReadout.reset();
    m_parameterFiles.reset();
    m_link.reset();
    if (m_line)
        m_line->Stop();
    m_pollSelection.reset();
    m_line.reset();
    if (m_simulator)
        m_simulator->Stop();
    m_simulator.reset();
    m_device.reset();
    m_linkDevice.reset();
    m_model.reset();
    m_archive.reset();
    // The counts of repeated journal lines not yet written.
    FlushJournalRepeats();
}

void TApplication::Start()
{
    if (m_line)
        return;
    // 1. The archive root from bde.ini; a relative root lies in the start folder.
    TArchiveSettings archiveSettings = LoadArchiveSettings(m_startDir);
    archiveSettings.dbPath = QDir(m_startDir).filePath(archiveSettings.dbPath);
    // A root the archive cannot use is refused once, here; the default takes it.
    QStringList problems = archiveSettings.Problems;
    if (const QString why = ArchiveRootProblem(archiveSettings.dbPath); !why.isEmpty()) {
        const QString fallback = QDir(m_startDir).filePath(QStringLiteral("DATA"));
        problems << QStringLiteral("INI/bde.ini: dbPath %1 не годится для архива (%2); архив "
                                   "ведётся в %3")
                        .arg(archiveSettings.dbPath, why, fallback);
        archiveSettings.dbPath = fallback;
    }
    if (!problems.isEmpty())
        Dialogs().Message(problems.join(QLatin1Char('\n')), TDialogIcon::Warning);
    m_archive = std::make_unique<TArchive>(archiveSettings.dbPath);
    m_archive->SetFaultMessage(
        [](const QString &text) { Dialogs().Message(text, TDialogIcon::Error); });
    // The program keeps every day unless bde.ini sets KeepDays or MinFreeMB.
    const TRetentionPolicy policy = RetentionPolicyOf(archiveSettings, 0, 0);
    if (policy.Active())
        m_archive->SetRetention(
            std::make_unique<TArchiveRetention>(archiveSettings.dbPath, policy));
    SetJournalBounds(JournalBoundsOf(policy));

    // 2. The command line was evaluated at construction.

    // 3. The device model with its typical values; a single failure is reported.
    m_model = std::make_unique<Ttals352>(m_modes);
    m_model->SetErrorMax(1);
    m_linkDevice = std::make_unique<TTals352Link>(*m_model);

    // 4. The link: poll timer, device list, port, worker, journal.
    QString port = m_options.Port;
    if (m_options.Simulate) {
        m_simulator = std::make_unique<TSimTransducer>();
        LayOutSimLine(*m_simulator, m_options.simulatedDevices, m_options.simulatedNamed);
        QString error;
        if (m_simulator->Start(&error)) {
            port = m_simulator->PortPath();
        } else {
            Dialogs().Message(QStringLiteral("Имитатор прибора не запущен: ") + error);
            m_simulator.reset();
        }
    }
    m_line = std::make_unique<TLine>();
    TLineOptions options;
    options.StartDir = m_startDir;
    options.Devices = {m_linkDevice.get()};
    // A port of the program's own replaces ComPort.ini's before the first
    // open, so the configured device is never touched.
    options.Port = port;
    const TPortOpenResult opened = m_line->Start(options);
    if (!opened)
        Dialogs().Message(opened.Message(), TDialogIcon::Error, AttentionCaption());
    else if (!opened.Warning.isEmpty()) // open, but the driver refused the RS-485 mode
        Dialogs().Message(opened.Warning, TDialogIcon::Warning, AttentionCaption());
    // The archive takes each poll on the thread that made it, off the
    // user-interface thread while polling.
    QObject::connect(
        m_line.get(), &TLine::Polled, m_line.get(),
        [archive = m_archive.get()](const TPolledValue &value) {
            AppendReadings(*archive, value.Readings);
        },
        Qt::DirectConnection);
    if (TTransmitter *transmitter = m_line->Transmitter())
        transmitter->SetSetupDialogHook(&EditPortSettings);

    // 5. The report objects.
    Reports();

    m_device = std::make_unique<TTals352Device>(*m_model);
    auto link = std::make_unique<TLineLink>(*m_line, m_linkDevice.get());
    link->SetOpenFailure(opened ? QString() : opened.Reason);
    if (m_simulator)
        link->SetSimulatedPort(port);
    m_link = std::move(link);
    m_input = std::make_unique<TWidgetUserInput>();
    m_parameterFiles = std::make_unique<TModelParameterFiles>(*m_model);
    m_pollSelection = std::make_unique<TSchedulerPollSelection>(m_line->Scheduler());

    SetWindowFactory(
        QStringLiteral("FormSelectCMD"),
        [this](TMainWindow &) -> QWidget * {
            auto *window = new TFormSelectCMD(*m_pollSelection, m_modes);
            RestoreWindowPlacement(*window, m_startDir);
            const QString startDir = m_startDir;
            QObject::connect(window, &TFormSelectCMD::Closing, window,
                             [startDir](QWidget *w) { SaveWindowPlacement(*w, startDir); });
            return window;
        },
        [](QWidget *window) {
            if (auto *select = qobject_cast<TFormSelectCMD *>(window))
                select->Refresh();
        });
}

TRequestDevices *TApplication::Scheduler()
{
    return m_line ? &m_line->Scheduler() : nullptr;
}

TReports &TApplication::Reports()
{
    if (!m_reports)
        m_reports = std::make_unique<TReports>();
    return *m_reports;
}

TSpectrumRecording &TApplication::SpectrumRecording()
{
    if (!m_spectrumRecording)
        m_spectrumRecording = std::make_unique<TSpectrumRecording>();
    return *m_spectrumRecording;
}

QString TApplication::TimerIniPath() const
{
    return IniFilePath(m_startDir, QStringLiteral("Timer.ini"));
}

void TApplication::SetDevice(std::unique_ptr<TMainDevice> device)
{
    if (device)
        m_device = std::move(device);
}

void TApplication::SetLink(std::unique_ptr<TDeviceLink> link)
{
    if (link)
        m_link = std::move(link);
}

void TApplication::SetInput(std::unique_ptr<TUserInput> input)
{
    if (input)
        m_input = std::move(input);
}

void TApplication::SetClock(std::unique_ptr<TWaitClock> clock)
{
    if (clock)
        m_clock = std::move(clock);
}

void TApplication::SetParameterFiles(std::unique_ptr<TParameterFiles> files)
{
    m_parameterFiles = std::move(files);
}

void TApplication::SetArrayReadout(std::unique_ptr<TArrayReadout> readout)
{
    m_arrayReadout = std::move(readout);
}

void TApplication::SetWindowFactory(const QString &name, TWindowFactory factory,
                                    TWindowRefresher refresher)
{
    m_factories[name] = {std::move(factory), std::move(refresher)};
}

} // namespace tals
