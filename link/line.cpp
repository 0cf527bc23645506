/*
 * Starts and stops one serial line with its transmitter, request scheduler, exchange journal and
 * fault journal. Start first stops any running line, then loads ComPort.ini, lays the caller's
 * port, rate and Configure hook over those settings, and opens the port. Exceptions are caught and
 * turned into the returned TPortOpenResult. The scheduler and the journal start even when the port
 * did not open.
 */
#include "link/line.h"

#include "link/request_devices.h"
#include "platform/paths.h"

namespace tals {

namespace {

// A port and bit rate of the caller's own on the transmitter before its first
// open, so that the port ComPort.ini names is never touched then.
void ApplyPortOptions(TTransmitter &transmitter, const QString &port, int baud)
{
    if (!port.isEmpty())
        transmitter.SetPort(port);
    // Zero or a negative rate keeps the rate loaded from ComPort.ini.
    if (baud <= 0)
        return;
    TBaudRate rate = TBaudRate::brCustom;
    // A rate that StrToBaudRate maps to a standard enumerator is set as that enumerator; one it
    // rejects or maps to brCustom is set as a custom rate of that number.
    if (StrToBaudRate(QString::number(baud), rate) && rate != TBaudRate::brCustom) {
        transmitter.SetBaudRate(rate);
    } else {
        transmitter.SetBaudRate(TBaudRate::brCustom);
        transmitter.SetCustomBaudRate(baud);
    }
}

} // namespace

TLine::TLine() : m_scheduler(std::make_unique<TRequestDevices>(*this))
{
    // The fault journal hears of everything first, on the exchanging thread.
    connect(
        this, &TLine::Exchanged, this,
        [this](quint8 address, const TExchangeOutcome &outcome) {
            m_faultJournal.Exchanged(address, outcome);
        },
        Qt::DirectConnection);
    connect(
        this, &TLine::PortChanged, this,
        [this](const TPortEvent &event) { m_faultJournal.PortChanged(event); },
        Qt::DirectConnection);
}

TLine::~TLine()
{
    // Destroying the line also closes its port and its journal.
    Stop();
}

TPortOpenResult TLine::Start(const TLineOptions &options)
{
    // Calling Start again is allowed, because the previous transmitter is closed before a new one
    // is made.
    Stop();
    m_options = options;
    if (m_options.StartDir.isEmpty())
        m_options.StartDir = StartDir();
    m_faultJournal.SetFile(m_options.FaultJournal);
    m_portWatch.Reset();

    TPortOpenResult opened;
    m_transmitter = std::make_unique<TTransmitter>();
    m_transmitter->SetName(QStringLiteral("Transmitter"));
    m_transmitter->SetIniFileName(IniFilePath(m_options.StartDir, QStringLiteral("ComPort.ini")));
    try {
        // A failed settings load is ignored, so the defaults and the caller's options still apply.
        try {
            m_transmitter->LoadSettings();
        } catch (...) {
        }
        ApplyPortOptions(*m_transmitter, m_options.Port, m_options.Baud);
        if (m_options.Configure)
            m_options.Configure(*m_transmitter);
        opened = m_transmitter->Open();
    } catch (const ESerialError &e) {
        // An exception here sets SettingsFailed, and only a plain open failure without it can
        // start the port watch below.
        opened.SettingsFailed = true;
        opened.SerialError = e.Code();
        opened.SystemError = e.WinCode();
        opened.Reason = e.Reason().isEmpty() ? e.Text() : e.Reason();
    } catch (const std::exception &e) {
        opened.SettingsFailed = true;
        opened.Reason = QString::fromLocal8Bit(e.what());
    } catch (...) {
        opened.SettingsFailed = true;
    }
    // The port is read after the options are applied, so it names the port that was actually
    // tried.
    opened.Port = m_transmitter->Port();

    m_scheduler->StartLink(m_options);
    m_journal.Open(m_options.JournalDir.isEmpty() ? m_options.StartDir : m_options.JournalDir,
                   m_options.Clock);
    // An unattended line waits for its port as for one that went away.
    if (!opened && !opened.SettingsFailed && m_options.WaitForPort &&
        m_portWatch.MarkLost(opened.Reason))
        emit PortChanged({true, opened.Port, opened.Reason});
    return opened;
}

void TLine::Stop()
{
    // The scheduler stops first; the transmitter is closed and destroyed only after that.
    m_scheduler->StopLink();
    m_journal.Close();
    if (m_transmitter) {
        m_transmitter->Close();
        m_transmitter.reset();
    }
}

} // namespace tals
