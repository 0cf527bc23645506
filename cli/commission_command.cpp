/*
 * Reads the [Recipe] section of an INI file into a TSetupPlan and checks it twice: offline in
 * CheckRecipe, against a default model, before any port is opened, then in Commission against the
 * registers read from the device. Only when both lists are empty does RunSetup write the values;
 * each outcome is printed, and a certificate in JSON or as the wizard's PDF page is saved when
 * asked. ReadRecipe serves both phases, so the same file gives the same plan and the same file
 * problems. The exit status is kExitOk only when the certificate, if asked, was saved and
 * SetupSucceeded accepts the outcomes.
 */
#include "cli/commission_command.h"

#include "cli/cli_options.h"
#include "cli/cli_session.h"
#include "cli/value_text.h"
#include "device/command_table.h"
#include "device/commissioning.h"
#include "device/program_modes.h"
#include "device/tals352.h"
#include "platform/ini_file.h"
#include "platform/number_format.h"
#include "ui/reports/rep_commissioning.h"

#include <QApplication>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTextStream>
#include <QThread>

#include <algorithm>

namespace tals::cli {

namespace {

// The section every lookup of the recipe reads.
const QString kSection = QStringLiteral("Recipe");

// The recipe as a plan; problems found in it go to `problems`.
TSetupPlan ReadRecipe(const QString &path, QStringList &problems)
{
    // A missing file or section returns an empty plan with one problem; the final "recipe is
    // empty" test is then skipped because problems is no longer empty.
    TSetupPlan plan;
    if (!QFileInfo(path).isFile()) {
        problems << QStringLiteral("%1: файл не найден").arg(path);
        return plan;
    }
    TIniFile ini(path);
    if (!ini.SectionExists(kSection)) {
        problems << QStringLiteral("%1: нет раздела [Recipe]").arg(path);
        return plan;
    }
    // Reads the key's text and converts it with toInt; a non-number or a value out of range adds a
    // problem and yields nullopt. NewAddress=300 gives "NewAddress: нужно целое число от 1 до 247"
    // and leaves NewAddress unset.
    auto integer = [&](const QString &key, int min, int max) -> std::optional<int> {
        bool ok = false;
        const int value = ini.ReadString(kSection, key, QString()).toInt(&ok);
        if (!ok || value < min || value > max) {
            problems
                << QStringLiteral("%1: нужно целое число от %2 до %3").arg(key).arg(min).arg(max);
            return std::nullopt;
        }
        return value;
    };
    // NewAddress and PlantNumber are plan fields of their own; any other key must name a property
    // listed in SetupRegisters, or it is reported as not settable by a recipe.
    for (const QString &key : ini.ReadSection(kSection)) {
        if (key == QLatin1String("NewAddress")) {
            plan.NewAddress = integer(key, 1, 247);
            continue;
        }
        if (key == QLatin1String("PlantNumber")) {
            plan.PlantNumber = integer(key, 0, 65535);
            continue;
        }
        const TPropertyInfo *p = FindProperty(key);
        if (!p || std::find(SetupRegisters().begin(), SetupRegisters().end(), p->Id) ==
                      SetupRegisters().end()) {
            problems << QStringLiteral("%1: не задаётся рецептом").arg(key);
            continue;
        }
        const QString text = ini.ReadString(kSection, key, QString());
        // The value is parsed by the property's type; the failure text says "число" for a real
        // property and "целое число" for an integer one.
        const std::optional<double> value = ParseValue(*p, text);
        if (!value) {
            problems << QStringLiteral("%1: значение \"%2\" не %3")
                            .arg(key, text,
                                 p->IsReal() ? QStringLiteral("число")
                                             : QStringLiteral("целое число"));
            continue;
        }
        plan.Values.push_back({p->Id, *value});
    }
    // Reported only when no key gave anything and nothing else went wrong, so a section whose keys
    // all failed shows their own problems instead.
    if (plan.Values.empty() && !plan.PlantNumber && !plan.NewAddress && problems.isEmpty())
        problems << QStringLiteral("%1: рецепт пуст").arg(path);
    return plan;
}

QJsonObject CertificateJson(const Ttals352 &model, const std::vector<TSetupOutcome> &outcomes)
{
    // One object per outcome with the value before, the one wanted, the one read back, whether it
    // was written and confirmed, and the failure text; the device's identity comes from the model
    // as read before the set-up.
    QJsonArray values;
    for (const TSetupOutcome &o : outcomes)
        values.append(QJsonObject{{QStringLiteral("name"), o.Name},
                                  {QStringLiteral("caption"), o.Caption},
                                  {QStringLiteral("before"), o.Before},
                                  {QStringLiteral("set"), o.Wanted},
                                  {QStringLiteral("read_back"), o.ReadBack},
                                  {QStringLiteral("written"), o.Written},
                                  {QStringLiteral("confirmed"), o.Confirmed},
                                  {QStringLiteral("failure"), o.Failure}});
    TTals35xISignature s;
    model.GetSignature(s);
    // The time is the local current time in ISO form; "succeeded" is the same verdict that decides
    // the exit status.
    return QJsonObject{{QStringLiteral("time"), QDateTime::currentDateTime().toString(Qt::ISODate)},
                       {QStringLiteral("address"), int(model.SystemAddress())},
                       {QStringLiteral("plant_number"), int(model.PlantNumber())},
                       {QStringLiteral("device"), s.DeviceName.trimmed()},
                       {QStringLiteral("hard_version"), int(model.HardVersionNumber())},
                       {QStringLiteral("soft_version"), int(model.SoftVersionNumber())},
                       {QStringLiteral("values"), values},
                       {QStringLiteral("succeeded"), SetupSucceeded(outcomes)}};
}

bool SaveJsonCertificate(const QString &path, const Ttals352 &model,
                         const std::vector<TSetupOutcome> &outcomes)
{
    // The file is truncated on open; a failed open or a negative write count gives false.
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) &&
           file.write(QJsonDocument(CertificateJson(model, outcomes)).toJson()) >= 0;
}

// The same page the set-up wizard prints; the check of the readings is the
// wizard's own step, so the page says it was not made here.
bool SavePdfCertificate(const QString &path, const Ttals352 &model,
                        const std::vector<TSetupOutcome> &outcomes)
{
    // The identity is taken from the model before the outcomes are attached, and the page is
    // filled and saved by the wizard's report class.
    TCommissioningRecord record;
    TakeIdentity(record, model);
    record.Values = outcomes;
    TRepCommissioning report;
    report.Fill(record);
    return report.SaveToPdf(path);
}

} // namespace

bool IsPdf(const QString &certificate)
{
    // The suffix is compared case-insensitively, so "cert.PDF" counts; main uses this same test to
    // decide whether to build a QApplication.
    return QFileInfo(certificate).suffix().compare(QLatin1String("pdf"), Qt::CaseInsensitive) == 0;
}

QStringList CheckRecipe(const TCliOptions &options)
{
    QStringList problems;
    const TSetupPlan plan = ReadRecipe(options.Recipe, problems);
    // The fixed ranges now; those that follow the device's registers once read.
    TProgramModes modes;
    // A model built from default modes and never read from a device; SetupPlanProblems checks the
    // plan against its values, which settles the fixed ranges.
    const Ttals352 typical(modes);
    TSetupPlan fixed = plan;
    // Lmax is dropped when the recipe sets no Hmax, so its range is left for Commission, where the
    // device's registers are read. A recipe with Lmax and Hmax checks both here; one with Lmax
    // alone checks no Lmax here.
    fixed.Values.erase(std::remove_if(fixed.Values.begin(), fixed.Values.end(),
                                      [&](const TSetupValue &v) {
                                          return v.Property == TProp::Lmax &&
                                                 !std::any_of(plan.Values.begin(),
                                                              plan.Values.end(),
                                                              [](const TSetupValue &h) {
                                                                  return h.Property == TProp::Hmax;
                                                              });
                                      }),
                       fixed.Values.end());
    problems << SetupPlanProblems(typical, fixed);
    // Any certificate suffix other than .json or .pdf, in either case, is a usage problem.
    if (!options.Certificate.isEmpty() && !IsPdf(options.Certificate) &&
        QFileInfo(options.Certificate)
                .suffix()
                .compare(QLatin1String("json"), Qt::CaseInsensitive) != 0)
        problems << QStringLiteral("--certificate: свидетельство - файл .json или .pdf");
    // The page is painted with the widgets' classes, which main() provides for a
    // PDF; found out before anything is sent, not after the set-up.
    if (IsPdf(options.Certificate) && !qobject_cast<QApplication *>(QCoreApplication::instance()))
        problems << QStringLiteral("--certificate: PDF здесь не может быть построен");
    return problems;
}

int Commission(TCliSession &session, const TCliOptions &options, QTextStream &out, QTextStream &err)
{
    QStringList problems;
    // The file's problems are gathered now but reported only after the device reads, together with
    // those against the device's own values.
    const TSetupPlan plan = ReadRecipe(options.Recipe, problems);
    Ttals352 &model = session.Model();
    // The device's values first: what differs and the limits that follow them.
    for (quint8 code :
         {cmd::ReadSignature1, cmd::ReadUserRegisters, cmd::ReadCommonServiceRegisters}) {
        // A read still failing after five tries ends the command with kExitDeviceFailure before
        // any write.
        if (!session.ExecuteWithRetries(code)) {
            err << QStringLiteral("Прибор не ответил: %1\n").arg(session.LastFailure());
            return kExitDeviceFailure;
        }
    }
    problems << SetupPlanProblems(model, plan);
    // Any problem, from the file or from the device's values, ends with kExitUsage and nothing
    // written.
    if (!problems.isEmpty()) {
        for (const QString &p : problems)
            err << p << '\n';
        err << QStringLiteral("Ничего не записано\n");
        return kExitUsage;
    }
    TSetupSteps steps;
    // Every exchange of the set-up goes through ExecuteWithRetries; each wait blocks this thread
    // with msleep.
    steps.Execute = [&session](quint8 code) { return session.ExecuteWithRetries(code); };
    steps.Wait = [](int ms) { QThread::msleep(ulong(ms)); };
    const std::vector<TSetupOutcome> outcomes = RunSetup(model, plan, steps);
    // Tab-separated name, value before, value wanted and the verdict, numbers in general form with
    // up to 15 digits; confirmed values say written or unchanged, the rest carry their failure,
    // which is repeated on err.
    for (const TSetupOutcome &o : outcomes) {
        out << o.Name << '\t' << FloatToStrF(o.Before, ffGeneral, 15, 0) << '\t'
            << FloatToStrF(o.Wanted, ffGeneral, 15, 0) << '\t'
            << (o.Confirmed
                    ? (o.Written ? QStringLiteral("записано") : QStringLiteral("без изменений"))
                    : o.Failure)
            << '\n';
        if (!o.Confirmed)
            err << QStringLiteral("%1: не подтверждено: %2\n").arg(o.Name, o.Failure);
    }
    // The certificate is saved even when some values were not confirmed; failing to save it
    // returns kExitDeviceFailure whatever the set-up came to.
    if (!options.Certificate.isEmpty() &&
        !(IsPdf(options.Certificate) ? SavePdfCertificate(options.Certificate, model, outcomes)
                                     : SaveJsonCertificate(options.Certificate, model, outcomes))) {
        err << QStringLiteral("Свидетельство не записано: %1\n").arg(options.Certificate);
        return kExitDeviceFailure;
    }
    return SetupSucceeded(outcomes) ? kExitOk : kExitDeviceFailure;
}

} // namespace tals::cli
