/*
 * Runs the device array readouts (signal, spectrum, residual) through TArrayReader over the
 * application's link and writes results as numbered text dumps in the archive's day folder. Signal
 * and spectrum dumps each keep a counter within a series named by the series' start time, and the
 * first dump of a series also writes a device report numbered 0. Spectrum readouts also read the
 * readings block right after the array and add the curve to the spectrum recording, reading the
 * device's marks once first. Retries and follow-up actions go through the main window only when it
 * is set.
 */
#include "ui/echo/array_readout.h"

#include "device/answer_parser.h"
#include "device/array_dumps.h"
#include "device/command_table.h"
#include "device/echo_curve.h"
#include "device/spectrum_recording.h"
#include "device/tals352.h"
#include "platform/codepage.h"
#include "platform/date_time.h"
#include "platform/dialogs.h"
#include "platform/log.h"
#include "platform/number_format.h"
#include "platform/paths.h"
#include "protocol/frame.h"
#include "storage/archive.h"
#include "ui/application/application.h"
#include "ui/application/main_window.h"

#include <QFile>
#include <QFileInfo>

#include <cmath>
#include <exception>

namespace tals {

namespace {

// Appends the lines, each ended by CR LF, in one write; creates the file when missing.
bool AppendLines(const QString &path, const QStringList &lines)
{
    // Lines are converted by ToCp1251 and joined with CR LF before the file is opened, so a failed
    // open writes nothing.
    QByteArray bytes;
    for (const QString &line : lines) {
        bytes += ToCp1251(line);
        bytes += "\r\n";
    }
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Append))
        return false;
    const bool ok = file.write(bytes) == bytes.size();
    file.close();
    // Success needs every byte written and no error after close, which flushes the buffer.
    return ok && file.error() == QFileDevice::NoError;
}

} // namespace

TDeviceArrayReadout::TDeviceArrayReadout(TApplication &app) : m_app(app)
{
    ResetSeries();
}

void TDeviceArrayReadout::ResetSeries()
{
    // The dump names carry the series to the second: a series begun within
    // the second of one that has dumps would append to its files, so it
    // starts on the next second instead.
    const auto wholeSeconds = [](TDateTime t) { return std::llround(t * MSecsPerDay) / 1000; };
    // Example: the last series began at 12:00:05 and has dumps, and the reset happens at
    // 12:00:05.4, so the new series is 12:00:06. With both counters at zero, Now() is kept as it
    // is.
    TDateTime series = Now();
    const bool dumped = m_signalCounter > 0 || m_spectrumCounter > 0;
    if (dumped && wholeSeconds(series) <= wholeSeconds(m_signalSeries))
        series = double(wholeSeconds(m_signalSeries) + 1) / SecondsPerDay;
    m_signalCounter = 0;
    m_spectrumCounter = 0;
    m_signalSeries = series;
    m_spectrumSeries = series;
}

void TDeviceArrayReadout::RunAction(const QString &name)
{
    if (m_main)
        m_main->ExecuteAction(name);
}

TArrayReadResult TDeviceArrayReadout::ReadDeviceArray()
{
    Ttals352 *model = m_app.Model();
    // Without a model the readout fails with status 666 and a failure text.
    if (!model)
        return {666, QStringLiteral("Чтение массива не завершено")};
    TArrayReader reader(*model, m_app.Modes(),
                        [this](quint8 code) { return m_app.Link().ExecuteCommand(code).Result; });
    // Retries are offered only while a main window is set.
    if (TMainWindow *main = m_main)
        reader.SetRetry([main](quint8 code, const QString &text, int attempts) {
            return main->ExecuteWithRetries(code, text, attempts);
        });
    TUserInput &input = m_app.Input();
    reader.SetProgress([&input](const QString &text, int position,
                                int count) { input.ShowProgress(text, position, count); },
                       [&input] { input.CloseProgress(); });
    return reader.Read();
}

void TDeviceArrayReadout::ReadSignal(bool interactive)
{
    if (!m_app.Model())
        return;
    m_app.Model()->SetControlCommand(1);
    // Taken before the read, so a stop counted during the readout shows as a difference below.
    const int stops = m_app.Modes().StopCount;
    const TArrayReadResult result = ReadDeviceArray();
    // A failed readout still leaves a dump of what the array holds.
    DumpSignal(interactive);
    if (!interactive) {
        // The periodic readout also reads the spectrum while it is recorded,
        // unless the operator stopped it.
        if (m_app.SpectrumRecording().Active() && m_app.Modes().StopCount == stops)
            ReadRecordedSpectrum();
        return;
    }
    RunAction(QStringLiteral("actSignalShow"));
    Dialogs().Message(result.Text,
                      result.Status == 0 ? TDialogIcon::Information : TDialogIcon::Warning);
    if (result.Status == 0)
        RunAction(QStringLiteral("actSignalShow"));
}

void TDeviceArrayReadout::ReadSpectrum()
{
    if (!m_app.Model())
        return;
    m_app.Model()->SetControlCommand(2);
    const TArrayReadResult result = ReadDeviceArray();
    // A failed spectrum readout gives a warning and leaves neither dump nor curve, unlike the
    // signal readout.
    if (result.Status != 0) {
        Dialogs().Message(result.Text, TDialogIcon::Warning);
        return;
    }
    TEchoCurve curve = CurveWithItsReading();
    // The dump carries the reading only when the readings block was read, that is, when the
    // curve's distance is not NaN.
    DumpSpectrum(true, std::isfinite(curve.Distance));
    m_app.SpectrumRecording().Add(std::move(curve));
    Dialogs().Message(result.Text, TDialogIcon::Information);
    RunAction(QStringLiteral("actSpectrumShow"));
}

void TDeviceArrayReadout::ReadRecordedSpectrum()
{
    // Reached only from ReadSignal, after it has checked the model.
    m_app.Model()->SetControlCommand(2);
    if (ReadDeviceArray().Status != 0)
        return; // no dump and no curve, as for a failed interactive readout
    TEchoCurve curve = CurveWithItsReading();
    DumpSpectrum(false, std::isfinite(curve.Distance));
    m_app.SpectrumRecording().Add(std::move(curve));
}

TMarksRead TDeviceArrayReadout::ReadMarks()
{
    TMarksRead read;
    if (!m_app.Model())
        return read;
    auto ok = [this](quint8 code) { return m_app.Link().ExecuteCommand(code).Result == 0; };
    read.Zones = ok(cmd::ReadBadZones);
    read.Limits = ok(cmd::ReadUserRegisters);
    // MUP and FreqBeg are service registers of the second group.
    read.Threshold = read.FirstBin = ok(cmd::ReadServiceRegisters2);
    // Set even when some reads failed, so later curves do not read the marks again.
    m_marksRead = true;
    m_app.SpectrumRecording().SetMarksRead(read);
    return read;
}

TEchoCurve TDeviceArrayReadout::CurveWithItsReading()
{
    // The first curve of a session is drawn against the device's own marks.
    if (!m_marksRead)
        ReadMarks();
    // The readings block right after the array, so that the curve's marker is
    // the distance of its own moment, not that of a poll seconds before.
    const bool read = m_app.Link().ExecuteCommand(cmd::ReadReadings).Result == 0;
    if (read)
        m_app.Link().PublishReadings(cmd::ReadReadings);
    // The curve takes its time stamp from Now(), after the readings command.
    TEchoCurve curve = EchoCurveOf(*m_app.Model(), Now());
    if (!read)
        curve.Distance = qQNaN();
    return curve;
}

void TDeviceArrayReadout::ReadResidual()
{
    if (!m_app.Model())
        return;
    m_app.Model()->SetControlCommand(4);
    const TArrayReadResult result = ReadDeviceArray();
    Dialogs().Message(result.Text,
                      result.Status == 0 ? TDialogIcon::Information : TDialogIcon::Warning);
    if (result.Status == 0)
        RunAction(QStringLiteral("actNevyzkaShow"));
}

// ---- dumps ----

QString TDeviceArrayReadout::DumpPath(const QString &prefix, TDateTime series, int counter) const
{
    // The folder and the date in the name come from the current day, and only the time comes from
    // the series, so a series that crosses midnight continues in the next day's folder. The name
    // is prefix, date, "_", six-digit series time, "_", four-digit counter and ".txt"; counter 3
    // gives "0003".
    const TDateTime now = Now();
    const QString root = m_app.Archive() ? m_app.Archive()->Root() : StartDir();
    const QString folder =
        m_app.Archive() ? m_app.Archive()->DayFolder(now) : JoinPath(root, FileDate8(now));
    const QString name =
        prefix + FileDate8(now) + QLatin1Char('_') + FileTime6(series) + QLatin1Char('_') +
        QStringLiteral("%1").arg(counter, 4, 10, QLatin1Char('0')) + QStringLiteral(".txt");
    return JoinPath(FindPathNoCase(folder), name);
}

void TDeviceArrayReadout::ReportDumpFailure(const QString &path, bool interactive)
{
    // Interactive readouts show the failure in a message box; periodic ones only add a black-box
    // line, so no box interrupts them.
    const QString text = QStringLiteral("Не удалось записать файл массива\r") + path;
    if (interactive)
        Dialogs().Message(text, TDialogIcon::Warning);
    else
        AddBlackBoxLine(QStringLiteral("Не удалось записать файл массива ") + path);
}

QString TDeviceArrayReadout::WriteDump(const QString &prefix, TDateTime series, int counter,
                                       const QStringList &lines, bool interactive)
{
    const QString path = DumpPath(prefix, series, counter);
    bool ok = ForceDirectories(QFileInfo(path).absolutePath());
    // Counter 1 is the first dump of the series, so its report, numbered 0, is rewritten from
    // scratch before the dump itself.
    if (ok && counter == 1) {
        // The device report opens each series, created anew.
        const QString report = DumpPath(prefix, series, 0);
        QFile::remove(report);
        ok = AppendLines(report, DeviceReportLines());
    }
    // A failure to create the folder or the report skips the dump and is reported under the dump's
    // path.
    ok = ok && AppendLines(path, lines);
    if (!ok) {
        ReportDumpFailure(path, interactive);
        // An empty path tells the caller that nothing was written.
        return {};
    }
    return path;
}

QString TDeviceArrayReadout::DumpSignal(bool interactive)
{
    if (!m_app.Model())
        return {};
    // The counter advances even when writing fails, so the next dump takes the next number and the
    // report is not rewritten.
    ++m_signalCounter;
    return WriteDump(QStringLiteral("Signal_"), m_signalSeries, m_signalCounter, SignalDumpLines(),
                     interactive);
}

QString TDeviceArrayReadout::DumpSpectrum(bool interactive, bool withReading)
{
    if (!m_app.Model())
        return {};
    // Counted apart from signal dumps, so each prefix numbers its own files within the shared
    // series time.
    ++m_spectrumCounter;
    return WriteDump(QStringLiteral("Spectrum_"), m_spectrumSeries, m_spectrumCounter,
                     SpectrumDumpLines(withReading), interactive);
}

QStringList TDeviceArrayReadout::SignalDumpLines() const
{
    return tals::SignalDumpLines(*m_app.Model());
}

QStringList TDeviceArrayReadout::SpectrumDumpLines(bool withReading) const
{
    return withReading ? tals::SpectrumDumpLinesWithReading(*m_app.Model())
                       : tals::SpectrumDumpLines(*m_app.Model());
}

QStringList TDeviceArrayReadout::DeviceReportLines() const
{
    return tals::DeviceReportLines(*m_app.Model());
}

} // namespace tals
