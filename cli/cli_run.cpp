/*
 * RunCli is the tool's one entry point: it parses the command line, answers --help and --version,
 * points the program's folders at the start and program directories, and runs paths and archive
 * before any check or session. Every other command has its file or arguments checked by
 * CheckBeforeSending first, so a bad input ends with kExitUsage and nothing sent. Station is
 * handed the options alone; the remaining commands share one TCliSession, opened once and passed
 * to the command function, whose exit status RunCli returns.
 */
#include "cli/cli_run.h"

#include "cli/archive_command.h"
#include "cli/array_commands.h"
#include "cli/cli_options.h"
#include "cli/cli_session.h"
#include "cli/commission_command.h"
#include "cli/line_commands.h"
#include "cli/register_commands.h"
#include "platform/paths.h"
#include "platform/user_folders.h"
#include "station/station.h"

#include <QTextStream>

namespace tals::cli {

namespace {

// Prints the message and a pointer to --help on err, then returns kExitUsage so each caller can
// return its result directly.
int Usage(QTextStream &err, const QString &message)
{
    err << "tals35xi-cli: " << message << '\n' << QStringLiteral("Справка: tals35xi-cli --help\n");
    return kExitUsage;
}

// The problems found before anything is sent, or none.
QStringList CheckBeforeSending(const TCliOptions &o)
{
    // Only commands that take an input file, name arguments or options with their own rules are
    // checked here; every other command passes with an empty list. Set also gets Full, which
    // changes which names it accepts.
    switch (o.Command) {
    case TCommand::WriteAll:
        return CheckParameterFile(o.In);
    case TCommand::Get:
        return CheckGetArguments(o.Arguments);
    case TCommand::Set:
        return CheckSetArguments(o.Arguments, o.Full);
    case TCommand::Station:
        return CheckStationOptions(o);
    case TCommand::Commission:
        return CheckRecipe(o);
    default:
        return {};
    }
}

// Runs after ApplyPathOptions, so it prints the folders and INI paths as --start-dir and
// --program-dir left them.
void PrintPaths(QTextStream &out)
{
    out << "start-dir=" << StartDir() << '\n'
        << "program-dir=" << ProgramDir() << '\n'
        << "shared-data-dir=" << SharedDataDir() << '\n'
        << "parameters-ini=" << ProgramDataIniPath(QStringLiteral("Parameters.ini")) << '\n'
        << "com-port-ini=" << StartIniPath(QStringLiteral("ComPort.ini")) << '\n';
}

} // namespace

int RunCli(const QStringList &arguments, QTextStream &out, QTextStream &err)
{
    const TCliOptions options = ParseCliArguments(arguments);
    // Help and version are tested before Error, so a command line that sets ShowHelp together with
    // an error still prints the help and exits with kExitOk.
    if (options.ShowHelp) {
        out << CliHelpText();
        return kExitOk;
    }
    if (options.ShowVersion) {
        out << CliVersionText();
        return kExitOk;
    }
    if (!options.Error.isEmpty())
        return Usage(err, options.Error);

    // The same folders as the program: ComPort.ini and the exchange journal
    // in the start directory, the fault journal in the program's folder.
    QStringList rest = arguments;
    // UseDefaultFolders and ApplyPathOptions work on a copy, leaving `arguments` as parsed; a
    // false return from ApplyPathOptions becomes a usage error about the folder options.
    UseDefaultFolders(rest);
    if (!ApplyPathOptions(rest))
        return Usage(err, QStringLiteral("--start-dir/--program-dir: нет папки"));

    // Paths and Archive return here, before the checks and before any session is built.
    switch (options.Command) {
    case TCommand::Paths:
        PrintPaths(out);
        return kExitOk;
    case TCommand::Archive:
        return PrintArchive(options, out, err);
    default:
        break;
    }
    if (const QStringList problems = CheckBeforeSending(options); !problems.isEmpty()) {
        // Each problem goes on its own indented line: "a" and "b" print as "tals35xi-cli: a", then
        // "  b".
        err << "tals35xi-cli: " << problems.join(QStringLiteral("\n  ")) << '\n';
        return kExitUsage;
    }

    if (options.Command == TCommand::Station)
        return Station(options, out, err);

    // The session keeps a reference to options, which lives until RunCli returns, longer than the
    // session.
    TCliSession session(options);
    QString error;
    if (!session.Open(error)) {
        err << "tals35xi-cli: " << error << '\n';
        return kExitDeviceFailure;
    }
    // A warning from the opened port does not stop the command; it is printed and the command
    // still runs.
    if (!session.OpenWarning().isEmpty())
        err << "tals35xi-cli: " << session.OpenWarning() << '\n';
    switch (options.Command) {
    case TCommand::Identify:
        return Identify(session, options, out, err);
    case TCommand::ReadAll:
        return ReadAll(session, options, out, err);
    case TCommand::WriteAll:
        return WriteAll(session, options, out, err);
    case TCommand::Get:
        return Get(session, options, out, err);
    case TCommand::Set:
        return Set(session, options, out, err);
    case TCommand::Commission:
        return Commission(session, options, out, err);
    case TCommand::Poll:
        return Poll(session, options, out, err);
    case TCommand::Scan:
        return Scan(session, options, out, err);
    case TCommand::Assign:
        return Assign(session, options, out, err);
    case TCommand::Signal:
        return Signal(session, options, out, err);
    case TCommand::Spectrum:
        return Spectrum(session, options, out, err);
    // Every other command returned earlier, so only TCommand::None reaches this, after the port
    // was already opened.
    default:
        return Usage(err, QStringLiteral("Не указана команда"));
    }
}

} // namespace tals::cli
