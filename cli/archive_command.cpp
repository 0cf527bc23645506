/*
 * Prints the readings of one archive quantity over a time range, as CSV or as one compact JSON
 * object per line. PrintArchive checks the quantity name with ArchiveName and the --from and --to
 * text with ParseTime. It then builds an envelope request and reads it from the archive root,
 * which is the given folder, else dbPath from bde.ini, else DATA under the start directory. With a
 * step it writes min, max, mean and count for each point; without one it writes only the mean.
 * Damaged days are reported to err and change the exit code.
 */
#include "cli/archive_command.h"

#include "cli/cli_options.h"
#include "platform/ini_file.h"
#include "platform/paths.h"
#include "storage/archive.h"
#include "storage/archive_envelope.h"
#include "storage/trend_csv.h"

#include <QDateTime>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTextStream>

namespace tals::cli {

namespace {

// "YYYY-MM-DD hh:mm:ss" (or with "T"), local time.
bool ParseTime(const QString &text, TDateTime &dt)
{
    // Formats are tried in this order and the first that parses wins; the date-only form gives
    // midnight of that day.
    for (const char *format :
         {"yyyy-MM-dd HH:mm:ss", "yyyy-MM-ddTHH:mm:ss", "yyyy-MM-dd HH:mm", "yyyy-MM-dd"}) {
        const QDateTime q = QDateTime::fromString(text, QLatin1String(format));
        if (q.isValid()) {
            dt = FromQDateTime(q);
            return true;
        }
    }
    return false;
}

// The archive root as the program finds it: dbPath of INI/bde.ini under the
// start directory, or <start directory>/DATA; the file is only read.
QString ArchiveRoot(const TCliOptions &options)
{
    if (!options.ArchiveDir.isEmpty())
        return options.ArchiveDir;
    const QString path = StartIniPath(QStringLiteral("bde.ini"));
    const QString root =
        TIniFile(path).ReadString(QStringLiteral("BDE"), QStringLiteral("dbPath"), QString());
    // A missing or blank dbPath falls back to the DATA folder.
    return root.trimmed().isEmpty() ? JoinPath(StartDir(), QStringLiteral("DATA")) : root;
}

QString Number(double v)
{
    // The shortest text that reads back as the same double, so CSV values neither lose precision
    // nor gain trailing digits.
    return QString::number(v, 'g', QLocale::FloatingPointShortest);
}

QString Time(TDateTime dt)
{
    QString text = IsoDateTime(dt);
    // Puts a space after the ten-character date, so printed times use the same "date time" form
    // that --from and --to accept.
    text[10] = QLatin1Char(' ');
    return text;
}

} // namespace

int PrintArchive(const TCliOptions &options, QTextStream &out, QTextStream &err)
{
    const QString name = ArchiveName(options.Name);
    if (name.isEmpty()) {
        err << "tals35xi-cli: " << QStringLiteral("Неизвестная величина архива: ") << options.Name
            << '\n';
        return kExitUsage;
    }
    TEnvelopeRequest request;
    request.Name = name;
    if (!ParseTime(options.FromText, request.From) || !ParseTime(options.ToText, request.To) ||
        request.To < request.From) {
        err << "tals35xi-cli: "
            << QStringLiteral("Неверный диапазон: нужно --from \"ГГГГ-ММ-ДД чч:мм:сс\" не позже "
                              "--to")
            << '\n';
        return kExitUsage;
    }
    // The step is given in seconds and the request takes it in days, so --step 3600 becomes
    // 3600/86400 = 1/24; a step of 0 stays 0.
    request.Step = options.Step / SecondsPerDay;
    request.Now = Now();
    request.Exact = true;

    const TArchive archive(ArchiveRoot(options));
    const TEnvelope envelope = ReadEnvelope(archive, request);
    // The step decides the columns: aggregated fields per step, or a single value taken from the
    // point's mean.
    const bool steps = options.Step > 0;
    if (!options.Json)
        out << (steps ? "time,min,max,mean,count\n" : "time,value\n");
    for (const TEnvelopePoint &p : envelope.Points) {
        if (options.Json) {
            QJsonObject o{{QStringLiteral("time"), Time(p.Start)}};
            if (steps) {
                o.insert(QStringLiteral("min"), p.Min);
                o.insert(QStringLiteral("max"), p.Max);
                o.insert(QStringLiteral("mean"), p.Mean);
                o.insert(QStringLiteral("count"), p.Count);
            } else {
                o.insert(QStringLiteral("value"), p.Mean);
            }
            out << QString::fromUtf8(QJsonDocument(o).toJson(QJsonDocument::Compact)) << '\n';
        } else if (steps) {
            out << Time(p.Start) << ',' << Number(p.Min) << ',' << Number(p.Max) << ','
                << Number(p.Mean) << ',' << p.Count << '\n';
        } else {
            out << Time(p.Start) << ',' << Number(p.Mean) << '\n';
        }
    }
    // A damaged day is not an empty one: named, and the run fails.
    for (const TDamagedDay &d : envelope.Damaged)
        err << "tals35xi-cli: "
            << QStringLiteral("День %1 повреждён (%2): %3")
                   .arg(ToQDate(d.Day).toString(QStringLiteral("dd.MM.yyyy")), name, d.Reason)
            << '\n';
    // Points are printed even when days are damaged; only the exit code tells the caller the
    // output has gaps.
    return envelope.Damaged.empty() ? kExitOk : kExitDeviceFailure;
}

} // namespace tals::cli
