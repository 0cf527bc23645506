/*
 * Implements the operator procedures that the action table's Procedure rows call. These are device
 * commands with retries and progress, the read-all and write-all groups, comparisons of the
 * program model with the device or of two parameter files, and entry dialogs that store a value
 * into a named device property before sending the matching command. Every command helper passes
 * through Retry. Retry clears the stop flag, shows progress for each attempt and counts runs in
 * which the device never answered; RunGroup reads that count to offer stopping a group early.
 * Procedures often chain further work by executing other actions by name through the main window
 * and then refresh all windows. Compare and write-all read the device into a separate Ttals352
 * copy, so the shown model stays the source of the values.
 */
#include "ui/main/operator_procedures.h"

#include "device/command_table.h"
#include "device/tals352.h"
#include "device/write_differences.h"
#include "platform/dialogs.h"
#include "platform/format_settings.h"
#include "platform/number_format.h"
#include "storage/parameter_file.h"
#include "ui/application/application.h"
#include "ui/application/main_window.h"

#include <QDateTime>
#include <QFileInfo>

#include <QVariant>
#include <QWidget>

#include <algorithm>
#include <cmath>
#include <iterator>
#include <vector>

namespace tals {

namespace {

// Pause after the broadcast of a new address, before it is read back.
constexpr int kAddressSettleMs = 500;

// The change commands: operator entry into one model property.
struct TChangeDef
{
    // Name of the change row; ChangeValue compares it as text with the name that WithName passes.
    const char *action;
    const char *prompt;
    const char *property;
    int decimals; // -1: integer entry
    // Bounds of the entry dialog. For integer entry they are cast to int, so they must be whole
    // numbers within int range.
    double minimum;
    double maximum;
};

// One row per change action. For example, actCountBadZonesChange asks for an integer from 0 to 5,
// while actKrFChHChange asks for a number in -2..2 with 8 decimals.
const TChangeDef kChanges[] = {
    {"actKrPerChange", "Крутизну характеристики преобразования", "KrPer", 3, -1e9, 1e9},
    {"actSmPerChange", "Смещение нуля", "SmPer", 3, -1e9, 1e9},
    {"actKrFChHChange", "Крутизну ФЧХ", "KrFChH", 8, -2, 2},
    {"actSmFChHChange", "Смещение ФЧХ", "SmFChH", 3, -1000, 1000},
    {"actODPMChange", "Относительная диэлектрическая проницаемость материала [1 ... 100]", "ODPM",
     1, 1, 100},
    {"actCountBadZonesChange", "Количество плохих зон", "CountBadZones", -1, 0, 5},
};

// Always run by AllRead, signature first.
const char *const kReadAllSteps[] = {"actSignatureRead", "actReadUserRegisters1"};
// Appended after the basic steps only in full-access mode. actPasswordOn comes first, so the
// device's full access is open before the service groups are read.
const char *const kReadAllServiceSteps[] = {"actPasswordOn",
                                            "actReadInformationRegisters",
                                            "actReadCommonServiceRegisters",
                                            "actReadServiceRegisters1",
                                            "actReadServiceRegisters2",
                                            "actReadFunctionalRegisters",
                                            "actCountBadZonesRead",
                                            "actBadZonesRead"};

QString EntryCaption()
{
    return QStringLiteral("Введите");
}

QString PasswordText()
{
    // Used both as the retry progress text and as the failure message of the password command.
    return QStringLiteral("Записать пароль");
}

// A device value as an integer for an entry dialog; a value that is no finite
// number or lies outside int gives `fallback`.
int IntegerOf(double value, int fallback = 0)
{
    // The bounds are inclusive and the cast truncates toward zero. For example, 12.7 gives 12 and
    // -0.5 gives 0, while NaN or 3e9 gives fallback.
    if (!std::isfinite(value) || value < -2147483648.0 || value > 2147483647.0)
        return fallback;
    return int(value);
}

// A parameter file read into a model of its own; null after a message when
// the file cannot be loaded.
std::unique_ptr<Ttals352> LoadFileModel(const TProgramModes &modes, const QString &path)
{
    // The file model gets the same program modes as the main one but is otherwise separate, so
    // loading it never touches the shown parameters.
    auto model = std::make_unique<Ttals352>(modes);
    // The file is checked before it is read, so ReadParameterFile only sees files that
    // ParameterFileProblem accepts. Callers stop quietly on null because the warning has already
    // been shown.
    const QString problem = ParameterFileProblem(*model, path);
    if (!problem.isEmpty()) {
        Dialogs().Message(problem, TDialogIcon::Warning);
        return nullptr;
    }
    ReadParameterFile(*model, path);
    return model;
}

QString ChooseParameterFile(const QString &caption, int deviceType)
{
    QString path = Dialogs().OpenFileName(caption, ParameterFolder(deviceType),
                                          QStringLiteral("Параметры приборов (*.ini)"));
    // An empty path means the dialog was cancelled and is returned as is. ".ini" is added only
    // when the path does not exist and has no suffix: "tank1" becomes "tank1.ini", while
    // "tank1.txt", or an existing "tank1", is kept.
    if (!path.isEmpty() && !QFileInfo::exists(path) && QFileInfo(path).suffix().isEmpty())
        path += QStringLiteral(".ini");
    return path;
}

// At most this many registers are named in the write-all's question.
constexpr int kListedChanges = 30;

// The heading counts all differences, but only the first 30 are listed. For example, 45
// differences give 30 lines followed by a line for the remaining 15.
QString ChangesText(const QList<TModelDifference> &differences)
{
    const QChar decimal = FormatSettings().DecimalSeparator;
    QString text =
        QStringLiteral("Будут изменены регистры прибора (%1):\r").arg(differences.size());
    for (int i = 0; i < differences.size() && i < kListedChanges; ++i) {
        const TModelDifference &d = differences[i];
        // Each line reads caption (name): device value -> program value, where the program value
        // is the one that will be written.
        text += QStringLiteral("%1 (%2): %3 -> %4\r")
                    .arg(d.Caption, d.Name, StoredValueText(d.Encoding, d.Theirs, decimal),
                         StoredValueText(d.Encoding, d.Ours, decimal));
    }
    if (differences.size() > kListedChanges)
        text += QStringLiteral("... и ещё %1\r").arg(differences.size() - kListedChanges);
    return text + QStringLiteral("Записать?");
}

} // namespace

// Keeps references only, so the application and main window must outlive this object.
TOperatorProcedures::TOperatorProcedures(TApplication &app, TMainWindow &main)
    : m_app(app), m_main(main)
{}

bool TOperatorProcedures::ExecuteWithRetries(quint8 code, const QString &text, int attempts)
{
    // Sends a command for the application's live device model, trying up to attempts times.
    return Retry([&] { return m_app.Link().ExecuteCommand(code); }, text, attempts).Ok();
}

bool TOperatorProcedures::ExecuteInto(Ttals352 &copy, quint8 code, const QString &text)
{
    // Same retries, but the answer goes into copy, a model separate from the shown one.
    return Retry([&] { return m_app.Link().ExecuteCommandInto(copy, code); }, text, kRetries).Ok();
}

TExchangeOutcome TOperatorProcedures::Retry(const std::function<TExchangeOutcome()> &exchange,
                                            const QString &text, int attempts)
{
    // Each operation starts with the stop flag and its button cleared.
    m_app.Modes().StopRequested = false;
    m_main.SetActionChecked(QStringLiteral("tbtnSuperStop"), false); // the button shows the flag
    TUserInput &input = m_app.Input();
    bool answered = false;
    TExchangeOutcome outcome;
    // Each attempt updates the progress display as k of attempts; the first success closes it and
    // returns at once.
    for (int k = 1; k <= attempts; ++k) {
        input.ShowProgress(QStringLiteral("Повтор команды ") + text, k, attempts);
        outcome = exchange();
        if (outcome.Ok()) {
            input.CloseProgress();
            return outcome;
        }
        // A Result of -1 counts as no answer; any other result, even a failure, marks the device
        // as having answered.
        answered = answered || outcome.Result != -1;
    }
    input.CloseProgress();
    // Only a run in which every attempt returned -1 counts as silent, and RunGroup watches this
    // counter. With attempts 0, no exchange runs, the default outcome is returned and nothing is
    // counted.
    if (attempts > 0 && !answered)
        ++m_silentFailures;
    return outcome;
}

void TOperatorProcedures::WaitWithCountdown(int seconds)
{
    TUserInput &input = m_app.Input();
    const QString text = QStringLiteral("Обучение занимает %1 секунд").arg(seconds);
    // One progress step per one-second wait, so 15 seconds gives 15 steps. With 0 seconds, nothing
    // is shown and the progress is only closed.
    for (int k = 1; k <= seconds; ++k) {
        input.ShowProgress(text, k, seconds);
        m_app.Clock().Wait(1000);
    }
    input.CloseProgress();
}

void TOperatorProcedures::FailMessage(const QString &text)
{
    Dialogs().Message(QStringLiteral("Не выполнена команда\r") + text, TDialogIcon::Warning);
}

void TOperatorProcedures::RunGroup(const char *const *steps, int count)
{
    bool asked = false;
    for (int i = 0; i < count; ++i) {
        // A rise in m_silentFailures across one step means that step's retries all went
        // unanswered.
        const int silentBefore = m_silentFailures;
        m_main.ExecuteAction(QString::fromLatin1(steps[i]));
        // Asks at most once, only after a step that added a silent failure, and never after the
        // last step, since nothing would remain to skip. Yes runs the rest without asking again;
        // any other answer skips them.
        if (asked || m_silentFailures == silentBefore || i + 1 == count)
            continue;
        // A device that answers nothing would make every further step wait
        // out all its tries and report its own failure.
        asked = true;
        if (Dialogs().Question(QStringLiteral("Прибор не отвечает.\rПродолжить выполнение "
                                              "остальных команд?"),
                               {TDialogButton::Yes, TDialogButton::No},
                               TDialogButton::No) != TDialogButton::Yes)
            return;
    }
}

void TOperatorProcedures::SignatureRead(const QString &hint)
{
    // Three codes are sent in order. The first failure shows one message and stops, so the
    // visibility and window steps run only after all three succeed.
    for (quint8 code : {1, 2, 3}) {
        if (!ExecuteWithRetries(code, hint, kRetries)) {
            FailMessage(hint);
            return;
        }
    }
    // Recomputes action visibility, refreshes all windows and opens the signature window through
    // its action.
    m_main.ApplyModeVisibility();
    m_main.RefreshAllWindows();
    m_main.ExecuteAction(QStringLiteral("actFormSignatureShow"));
}

void TOperatorProcedures::AllRead()
{
    const bool full = m_app.Modes().FullAccessMode;
    // The list is built on each call, so the current access mode decides whether the service steps
    // are added. Each step runs by name with its own row's retries, messages and flags.
    std::vector<const char *> steps(std::begin(kReadAllSteps), std::end(kReadAllSteps));
    if (full)
        steps.insert(steps.end(), std::begin(kReadAllServiceSteps), std::end(kReadAllServiceSteps));
    RunGroup(steps.data(), int(steps.size()));
}

void TOperatorProcedures::AllWrite()
{
    // Nothing happens without a shown model.
    Ttals352 *shown = m_app.Model();
    if (!shown)
        return;
    const TCompareScope scope = Scope();
    Ttals352 device(m_app.Modes());
    // The device is read into a separate copy; a failed read has already shown its message.
    if (!ReadDevice(device, scope))
        return;
    QList<TModelDifference> differences = CompareModels(*shown, device, scope);
    // The device keeps its identity: its plant number is written only by its
    // own command, never from the program's model of maybe another device.
    differences.removeIf([](const TModelDifference &d) { return IsIdentityRegister(d.Name); });
    // When nothing differs, an information message is shown instead of an empty question.
    if (differences.isEmpty()) {
        Dialogs().Message(QStringLiteral("Регистры прибора не отличаются от параметров "
                                         "программы.\rНичего не записано."),
                          TDialogIcon::Information);
        return;
    }
    // The question defaults to No, and any answer but Yes writes nothing.
    if (Dialogs().Question(ChangesText(differences), {TDialogButton::Yes, TDialogButton::No},
                           TDialogButton::No) != TDialogButton::Yes)
        return;
    // The block that carries the plant number sends the device's own.
    if (scope == TCompareScope::All)
        shown->SetPlantNumber(device.PlantNumber());
    TWriteSteps steps;
    // Block writes go through Retry, so they get progress and count towards silent failures.
    steps.WriteBlock = [this](quint8 code) {
        return Retry([&] { return m_app.Link().ExecuteCommand(code); }, BlockCommandText(code),
                     kRetries);
    };
    // A single exchange with no retries, progress or counting; WriteDifferences decides where each
    // of the two steps is used.
    steps.Exchange = [this](quint8 code) { return m_app.Link().ExecuteCommand(code); };
    const TWriteResult written = WriteDifferences(*shown, differences, scope, steps);
    if (!written.Ok()) {
        QString message = BlockCommandText(written.FailedBlock);
        // When the device refused values, the refused registers are named after the failed block.
        if (written.Failure.RefusesValue()) {
            QStringList names;
            for (const TModelDifference &d : written.Refused)
                names << QStringLiteral("%1 (%2)").arg(d.Caption, d.Name);
            message += QStringLiteral("\rПрибор не принял: ") + names.join(QStringLiteral(", "));
        }
        FailMessage(message);
    }
    // Windows are refreshed whether or not the write succeeded.
    m_main.RefreshAllWindows();
}

TCompareScope TOperatorProcedures::Scope() const
{
    // Full-access mode compares and writes all register groups; otherwise only the user groups.
    return m_app.Modes().FullAccessMode ? TCompareScope::All : TCompareScope::User;
}

bool TOperatorProcedures::ReadDevice(Ttals352 &copy, TCompareScope scope)
{
    // With no shown model, returns false without a message, unlike the failed reads below.
    const Ttals352 *shown = m_app.Model();
    if (!shown)
        return false;
    // The copy takes the shown model's system address, so it is set up for the same device.
    copy.SetErrorMax(1);
    copy.SetSystemAddress(shown->SystemAddress());
    // The service groups are read with the device's full access open, the
    // password coming from the copy.
    if (scope == TCompareScope::All) {
        // Opens full access on the copy; the password command then answers into the copy before
        // any service block is read.
        copy.OpenFullAccess();
        if (!ExecuteInto(copy, cmd::WritePassword, PasswordText())) {
            FailMessage(PasswordText());
            return false;
        }
    }
    // Blocks are read in the order CompareBlockReads gives; the first failing block stops the read
    // with a message that names it.
    for (int code : CompareBlockReads(scope)) {
        const QString text = BlockCommandText(code);
        if (!ExecuteInto(copy, quint8(code), text)) {
            FailMessage(text);
            return false;
        }
    }
    return true;
}

void TOperatorProcedures::CompareWithDevice()
{
    Ttals352 *shown = m_app.Model();
    if (!shown)
        return;
    const TDialogButton choice =
        Dialogs().Question(QStringLiteral("Сравнить с прибором параметры программы?\r"
                                          "\"Нет\" - выбрать файл параметров."),
                           {TDialogButton::Yes, TDialogButton::No, TDialogButton::Cancel},
                           TDialogButton::Yes, QStringLiteral("Сравнить с прибором"));
    // Cancel, or closing the dialog, ends here.
    if (choice != TDialogButton::Yes && choice != TDialogButton::No)
        return;
    TComparison comparison;
    // Keeps the file model alive until the function returns, because ours may point into it.
    std::unique_ptr<Ttals352> file;
    const Ttals352 *ours = shown;
    comparison.OursTitle = QStringLiteral("Программа");
    if (choice == TDialogButton::No) {
        const QString path =
            ChooseParameterFile(QStringLiteral("Сравнить с прибором"), shown->DeviceTypeNumber());
        if (path.isEmpty())
            return;
        file = LoadFileModel(m_app.Modes(), path);
        if (!file)
            return;
        ours = file.get();
        comparison.OursTitle = QFileInfo(path).fileName();
    }
    const TCompareScope scope = Scope();
    Ttals352 device(m_app.Modes());
    // The file is chosen before the device is read, so a cancelled file choice costs no exchange.
    if (!ReadDevice(device, scope))
        return;
    comparison.Title = QStringLiteral("Сравнение с прибором: ") + comparison.OursTitle;
    comparison.TheirsTitle = QStringLiteral("Прибор");
    comparison.Differences = CompareModels(*ours, device, scope);
    // The device description always comes from the shown model, even when a file is compared.
    comparison.Device = CompareDeviceText(*shown);
    comparison.Time = QDateTime::currentDateTime();
    m_main.ShowComparison(comparison);
}

void TOperatorProcedures::CompareFiles()
{
    const TProgramModes &modes = m_app.Modes();
    // Without a shown model, a fixed device type selects the folder the dialog starts in.
    const int type = m_app.Model() ? m_app.Model()->DeviceTypeNumber() : 20;
    std::unique_ptr<Ttals352> models[2];
    QString names[2];
    // Both files are chosen and loaded first; cancelling, or failing on either file, shows no
    // comparison.
    for (int i = 0; i < 2; ++i) {
        const QString path = ChooseParameterFile(i == 0 ? QStringLiteral("Первый файл параметров")
                                                        : QStringLiteral("Второй файл параметров"),
                                                 type);
        if (path.isEmpty())
            return;
        models[i] = LoadFileModel(modes, path);
        if (!models[i])
            return;
        names[i] = QFileInfo(path).fileName();
    }
    TComparison comparison;
    comparison.Title = QStringLiteral("Сравнение файлов параметров");
    comparison.OursTitle = names[0];
    comparison.TheirsTitle = names[1];
    // Files keep every register group.
    comparison.Differences = CompareModels(*models[0], *models[1], TCompareScope::All);
    comparison.Time = QDateTime::currentDateTime();
    m_main.ShowComparison(comparison);
}

void TOperatorProcedures::PasswordOn()
{
    // Does nothing outside full-access mode.
    if (!m_app.Modes().FullAccessMode)
        return;
    // Opening and closing differ only in the access state set on the device model; the same
    // password command is then sent.
    m_app.Device().OpenFullAccess();
    if (!ExecuteWithRetries(cmd::WritePassword, PasswordText(), kRetries))
        FailMessage(PasswordText());
}

void TOperatorProcedures::PasswordOff()
{
    if (!m_app.Modes().FullAccessMode)
        return;
    m_app.Device().CloseFullAccess();
    if (!ExecuteWithRetries(cmd::WritePassword, PasswordText(), kRetries))
        FailMessage(PasswordText());
}

void TOperatorProcedures::SetLevelState(int state)
{
    TMainDevice &device = m_app.Device();
    device.SetValue(QStringLiteral("LevelState"), state);
    // Reads the value back, with -1 when it is not a finite int, so the check marks show what the
    // model actually holds.
    const int stored = IntegerOf(device.Value(QStringLiteral("LevelState")), -1);
    // Checks only the row that matches the stored value, so a stored value outside 0..2 leaves all
    // three unchecked. The marks are set before the command and stay even if it fails.
    for (int tag = 0; tag < 3; ++tag)
        m_main.SetActionChecked(QStringLiteral("actSetLevelState%1").arg(tag), tag == stored);
    const QString text = QStringLiteral("Записать состояние уровня");
    if (!ExecuteWithRetries(cmd::WriteLevelState, text, kRetries))
        FailMessage(text);
}

void TOperatorProcedures::UpdateProgram()
{
    if (Dialogs().Question(QStringLiteral("Обновить ПО?"), {TDialogButton::Yes, TDialogButton::No},
                           TDialogButton::No) != TDialogButton::Yes)
        return;
    TMainDevice &device = m_app.Device();
    int plant = IntegerOf(device.Value(QStringLiteral("PlantNumber")));
    // The entry is limited to 0..65535; cancelling here stores and sends nothing.
    if (!m_app.Input().TryInputInteger(EntryCaption(), QStringLiteral("Заводской номер"), plant, 0,
                                       65535))
        return;
    device.SetValue(QStringLiteral("PlantNumber"), plant);
    const QString text = QStringLiteral("Записать команду обновить ПО");
    if (!ExecuteWithRetries(cmd::StartProgramUpdate, text, kRetries))
        FailMessage(text);
}

void TOperatorProcedures::SystemAddressWrite(const QString &hint)
{
    TMainDevice &device = m_app.Device();
    TUserInput &input = m_app.Input();
    int plant = IntegerOf(device.Value(QStringLiteral("PlantNumber")));
    // Before the registers are read the signature may already name it.
    if (const Ttals352 *model = m_app.Model(); plant == 0 && model) {
        TTals35xISignature signature;
        model->GetSignature(signature);
        // toInt gives 0 for text that is not a number, which leaves the entry at 0.
        plant = signature.PlantNumber.trimmed().toInt();
    }
    if (!input.TryInputInteger(EntryCaption(), QStringLiteral("Заводской номер"), plant, 0, 65535))
        return;
    device.SetValue(QStringLiteral("PlantNumber"), plant);
    // The new address starts from SystemAddressNew, or from 1 when that is not a finite int.
    int address = IntegerOf(device.Value(QStringLiteral("SystemAddressNew")), 1);
    if (!input.TryInputInteger(EntryCaption(), QStringLiteral("Новый системный адрес [1..247]"),
                               address, 1, 247))
        return;
    device.SetValue(QStringLiteral("SystemAddressNew"), address);

    // A broadcast is not answered: its result says nothing.
    ExecuteWithRetries(cmd::BroadcastSetAddress, hint, 1);
    // The result of the single broadcast attempt is ignored.
    m_app.Clock().Wait(kAddressSettleMs);

    // The old address is kept so that it can be restored if the read-back fails.
    const double oldAddress = device.Value(QStringLiteral("SystemAddress"));
    device.SetValue(QStringLiteral("SystemAddress"),
                    device.Value(QStringLiteral("SystemAddressNew")));
    // Runs when the address register is read. Only a matching address shows the message, updates
    // the parameters window's field if both the window and the field exist, and refreshes.
    device.SetAddressReadHandler([this](int readAddress, bool matches) {
        if (!matches)
            return;
        Dialogs().Message(QStringLiteral("Новый системный адрес прибора: ") +
                              QString::number(readAddress),
                          TDialogIcon::Information, QStringLiteral("Системный адрес записан!"));
        if (QWidget *par = m_main.FindWindow(QStringLiteral("FormTalsPar")))
            if (QObject *field = par->findChild<QObject *>(QStringLiteral("enSystemAddress")))
                field->setProperty("Value", readAddress);
        m_main.RefreshAllWindows();
    });
    // If the read-back fails, the model goes back to the old address before the failure message.
    if (!ExecuteWithRetries(cmd::ReadAddressRegister, hint, kRetries)) {
        device.SetValue(QStringLiteral("SystemAddress"), oldAddress);
        FailMessage(hint);
    }
    // Removes the handler whatever the outcome, so later address reads do not trigger this
    // message.
    device.SetAddressReadHandler({});
    m_main.RefreshAllWindows();
}

void TOperatorProcedures::PlantNumberWrite(const QString &hint)
{
    TMainDevice &device = m_app.Device();
    // Starts from PlantNumberNew, or from 0 when that is not a finite int.
    int plant = IntegerOf(device.Value(QStringLiteral("PlantNumberNew")));
    if (!m_app.Input().TryInputInteger(
            EntryCaption(), QStringLiteral("Новый заводской номер [0..65535]"), plant, 0, 65535))
        return;
    device.SetValue(QStringLiteral("PlantNumberNew"), plant);
    if (!ExecuteWithRetries(cmd::WritePlantNumber, hint, kRetries))
        FailMessage(hint);
    // Refreshes even after a failed write.
    m_main.RefreshAllWindows();
}

void TOperatorProcedures::LevelKalibrWrite(const QString &hint)
{
    TMainDevice &device = m_app.Device();
    // Used both to format the prompt and as the number of decimals to enter; for example,
    // ValueDigits 12 gives 9, and NaN gives 0.
    const int digits = std::clamp(IntegerOf(device.Value(QStringLiteral("ValueDigits"))), 0, 9);
    const double lmax = device.Value(QStringLiteral("Lmax"));
    double level = device.Value(QStringLiteral("LevelKalibr"));
    const QString prompt = QStringLiteral("Текущий уровень, мм [не более %1]")
                               .arg(FloatToStrF(lmax, ffNumber, 9, digits));
    // The entry is limited to 0..Lmax; cancelling stores and sends nothing.
    if (!m_app.Input().TryInputDouble(EntryCaption(), prompt, digits, level, 0, lmax))
        return;
    device.SetValue(QStringLiteral("LevelKalibr"), level);
    if (!ExecuteWithRetries(cmd::WriteLevelKalibr, hint, kRetries)) {
        FailMessage(hint);
        return;
    }
    // Only after a successful write: re-reads the user registers through their action, then
    // refreshes.
    m_main.ExecuteAction(QStringLiteral("actReadUserRegisters1"));
    m_main.RefreshAllWindows();
}

void TOperatorProcedures::ModePredictionWrite(const QString &hint)
{
    // A mode outside 0..2, or one that is not finite (-1), sends nothing and shows no message.
    const int mode = IntegerOf(m_app.Device().Value(QStringLiteral("ModePrediction")), -1);
    if (mode < 0 || mode > 2)
        return;
    // The command code is offset by the mode; for example, mode 2 sends SvcSetPrediction + 2.
    if (!ExecuteWithRetries(quint8(cmd::SvcSetPrediction + mode), hint, kRetries)) {
        FailMessage(hint);
        return;
    }
    m_main.RefreshAllWindows();
}

void TOperatorProcedures::TrainingModeStart(const QString &hint)
{
    if (Dialogs().Question(QStringLiteral("Резервуар должен быть пуст.\rВыполнить обучение?"),
                           {TDialogButton::Yes, TDialogButton::No},
                           TDialogButton::No) != TDialogButton::Yes)
        return;
    // The start-mode codes run from mode 0; training is mode 2.
    if (!ExecuteWithRetries(quint8(cmd::SvcStartMode + 2), hint, kRetries)) {
        FailMessage(hint);
        return;
    }
    // Waits 15 seconds with a countdown, then reads the bad-zone count before the zone
    // information, opens the parameters window and refreshes.
    WaitWithCountdown(15);
    m_main.ExecuteAction(QStringLiteral("actCountBadZonesRead"));
    m_main.ExecuteAction(QStringLiteral("actBadZonesRead"));
    m_main.ExecuteAction(QStringLiteral("actTalsParShow"));
    m_main.RefreshAllWindows();
}

void TOperatorProcedures::TrainingModeStop(const QString &hint)
{
    if (!ExecuteWithRetries(cmd::SvcEndMode, hint, kRetries))
        FailMessage(hint);
}

void TOperatorProcedures::CorrectionModeStart(const QString &hint)
{
    const double distance = m_app.Device().Value(QStringLiteral("Distance"));
    // The negated range test also refuses NaN. The bounds are inclusive: 1499.9 is refused, while
    // 1500 and 4000 are accepted.
    if (!(distance >= 1500 && distance <= 4000)) {
        Dialogs().Message(QStringLiteral("Значение расстояния от фланца до продукта \rдолжно быть "
                                         "в интервале от 1500 до 4000 мм"),
                          TDialogIcon::Warning);
        return;
    }
    // Correction is start mode 3.
    if (!ExecuteWithRetries(quint8(cmd::SvcStartMode + 3), hint, kRetries)) {
        FailMessage(hint);
        return;
    }
    // Waits 3 seconds, then re-reads SmFChH before the window is shown.
    WaitWithCountdown(3);
    m_main.ExecuteAction(QStringLiteral("actSmFChHRead"));
    m_main.ExecuteAction(QStringLiteral("actTalsParShow"));
    // Calls the window's method by name, only if the window exists; invokeMethod returns false
    // when no such invokable method is found.
    if (QWidget *par = m_main.FindWindow(QStringLiteral("FormTalsPar")))
        QMetaObject::invokeMethod(par, "ShowFactoryPage", Qt::DirectConnection);
    m_main.RefreshAllWindows();
}

bool TOperatorProcedures::ChangeValue(const QString &actionName)
{
    const auto it = std::find_if(std::begin(kChanges), std::end(kChanges),
                                 [&](const TChangeDef &c) { return actionName == c.action; });
    // An unknown name returns false; any listed name returns true, even when the operator cancels.
    if (it == std::end(kChanges))
        return false;
    TMainDevice &device = m_app.Device();
    const QString property = QString::fromLatin1(it->property);
    const QString prompt = QString::fromUtf8(it->prompt);
    if (it->decimals < 0) {
        // For integer entry, the starting value falls back to the row's minimum; for example, a
        // non-finite CountBadZones starts at 0.
        int value = IntegerOf(device.Value(property), int(it->minimum));
        if (m_app.Input().TryInputInteger(EntryCaption(), prompt, value, int(it->minimum),
                                          int(it->maximum)))
            device.SetValue(property, value);
    } else {
        // For decimal entry, the stored value is passed as it is.
        double value = device.Value(property);
        if (m_app.Input().TryInputDouble(EntryCaption(), prompt, it->decimals, value, it->minimum,
                                         it->maximum))
            device.SetValue(property, value);
    }
    // Refreshes whether or not a value was stored.
    m_main.RefreshAllWindows();
    return true;
}

void TOperatorProcedures::PPMChange()
{
    TMainDevice &device = m_app.Device();
    QString text = device.Text(QStringLiteral("PPMNumberText"));
    // Cancel keeps the initial text, which is stored all the same.
    Dialogs().InputText(EntryCaption(), QStringLiteral("Номер ППМ"), text);
    device.SetText(QStringLiteral("PPMNumberText"), text);
    bool isNumber = false;
    // " 42 " gives 42. Text such as "42a" is still stored, but PPMNumber stays unchanged and no
    // refresh follows.
    const int number = text.trimmed().toInt(&isNumber);
    if (!isNumber)
        return;
    device.SetValue(QStringLiteral("PPMNumber"), number);
    m_main.RefreshAllWindows();
}

void TOperatorProcedures::NNZChange()
{
    TMainDevice &device = m_app.Device();
    QString text = device.Text(QStringLiteral("OrderNumber"));
    Dialogs().InputText(EntryCaption(), QStringLiteral("Номер Н/З"), text);
    // Stored as text only: no number is parsed and no refresh follows.
    device.SetText(QStringLiteral("OrderNumber"), text);
}

} // namespace tals
