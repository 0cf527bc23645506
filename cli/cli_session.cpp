/*
 * TCliSession wires the device model Ttals352, its link TTals352Link and a TLine into one exchange
 * path: Open builds them in that order, hands the link to the line and starts it, and Execute
 * sends one command code through the line's scheduler, keeping the outcome in m_last for
 * LastResult, LastOutcome and LastFailure. With --simulate a simulated transducer is started first
 * and its pseudo-terminal path replaces --port. Model() dereferences m_model, so it needs Open to
 * have got that far; Execute before the line exists returns a default TExchangeOutcome.
 */
#include "cli/cli_session.h"

#include "cli/cli_options.h"
#include "device/command_table.h"
#include "device/tals352.h"
#include "link/port_watch.h"
#include "link/request_devices.h"
#include "link/tals352_link.h"
#include "platform/paths.h"
#include "sim/sim_transducer.h"

namespace tals::cli {

// TimerPolls is off because the tool's commands drive each exchange themselves; Baud 0 is passed
// through unchanged.
TLineOptions CliLineOptions(const TCliOptions &options, const QString &port)
{
    TLineOptions line;
    line.StartDir = StartDir();
    line.Port = port;
    line.Baud = options.Baud;
    line.TimerPolls = false;
    return line;
}

// Port "COM3" with reason "busy" gives "Ошибка активации порта :COM3 busy"; with no reason the
// text ends at the port.
QString PortOpenFailureText(const TPortOpenResult &opened)
{
    QString text = QStringLiteral("Ошибка активации порта :") + opened.Port;
    if (!opened.Reason.isEmpty())
        text += QLatin1Char(' ') + opened.Reason;
    return text;
}

TCliSession::TCliSession(const TCliOptions &options) : m_options(options) {}

TCliSession::~TCliSession()
{
    // Member order alone would already destroy m_line before m_simulator; the explicit reset makes
    // sure the line is gone before the simulator's Stop is called.
    m_line.reset();
    if (m_simulator)
        m_simulator->Stop();
}

std::unique_ptr<TSimTransducer> StartSimulatedLine(const QList<int> &addresses, QString &error)
{
    // Device i takes addresses[i]: {3, 7} gives two devices answering at 3 and 7. Each address is
    // cast to quint8 here with no range check.
    auto simulator = std::make_unique<TSimTransducer>();
    QString why;
    if (!simulator->Start(&why)) {
        error = QStringLiteral("Имитатор прибора не запущен: ") + why;
        return nullptr;
    }
    simulator->SetDeviceCount(int(addresses.size()));
    for (int i = 0; i < addresses.size(); ++i)
        simulator->Device(i).SetAddress(quint8(addresses[i]));
    return simulator;
}

bool TCliSession::Open(QString &error)
{
    QString port = m_options.Port;
    if (m_options.Simulate) {
        m_simulator = StartSimulatedLine({m_options.Address}, error);
        if (!m_simulator)
            return false;
        port = m_simulator->PortPath();
    }

    // The model takes the --address before the link and the line are built around it, so the first
    // exchange already goes to that address.
    m_model = std::make_unique<Ttals352>(m_modes);
    m_model->SetErrorMax(1);
    m_model->SetSystemAddress(quint8(m_options.Address));
    m_link = std::make_unique<TTals352Link>(*m_model);

    // As in the program, ComPort.ini and the exchange journal belong to the
    // start directory; the tool's port and speed replace ComPort.ini's
    // before the first open, so the port ComPort.ini names is never touched.
    TLineOptions options = CliLineOptions(m_options, port);
    options.Devices = {m_link.get()};
    // The start directory is created before the line starts, since ComPort.ini and the exchange
    // journal are looked for there.
    ForceDirectories(options.StartDir);
    m_line = std::make_unique<TLine>();
    const TPortOpenResult opened = m_line->Start(options);
    // SettingsFailed is tested before the result's truth, so a port that opened but refused its
    // settings gets "Порт PORT: reason" rather than the open-failure text.
    if (opened.SettingsFailed) {
        error = QStringLiteral("Порт %1: %2").arg(port, opened.Reason);
        return false;
    }
    if (!opened) {
        error = PortOpenFailureText(opened);
        return false;
    }
    m_openWarning = opened.Warning;
    return true;
}

TExchangeOutcome TCliSession::Execute(quint8 code, bool polling)
{
    // The polling flag goes to the scheduler, which for a polling caller tries a lost port again
    // at most once a second.
    m_last = m_line ? m_line->Scheduler().ExecuteCommand(code, polling) : TExchangeOutcome();
    return m_last;
}

bool TCliSession::ExecuteWithRetries(quint8 code, int attempts)
{
    // Stops at the first success. With attempts 5 and every exchange failing, five are sent and
    // m_last keeps the fifth outcome for LastFailure; attempts 0 or less sends nothing, returns
    // false and leaves m_last as it was.
    for (int k = 1; k <= attempts; ++k)
        if (Execute(code).Ok())
            return true;
    return false;
}

QString TCliSession::LastFailure() const
{
    // Order of causes: a lost port first, then Result -1 with no model text or error code 0 as "no
    // answer", else the model's own error text.
    if (m_last.Ok())
        return QString();
    if (m_line && m_line->PortWatch().Lost())
        return PortLostText() + QStringLiteral(": ") + m_line->PortWatch().Reason();
    const QString text = m_model ? m_model->ErrorText() : QString();
    if (m_last.Result == -1 && (text.isEmpty() || m_model->ErrorCode() == 0))
        return QStringLiteral("Нет ответа от устройства");
    return text;
}

bool TCliSession::OpenFullAccess()
{
    // The model is switched first; only the WritePassword exchange that follows reaches the
    // device, with up to five tries.
    m_model->OpenFullAccess();
    return ExecuteWithRetries(cmd::WritePassword);
}

bool TCliSession::CloseFullAccess()
{
    m_model->CloseFullAccess();
    return ExecuteWithRetries(cmd::WritePassword);
}

} // namespace tals::cli
