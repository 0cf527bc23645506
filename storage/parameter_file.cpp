/*
 * Saves and loads a device model's settings as an INI file, named by plant number and date, in a
 * folder chosen by device type. Register properties come from the PropertyTable entries of each
 * section and are written in RegisterSections order. The model section holds the signature and the
 * PPM and NNZ texts, and separate sections hold the bad zones and the run table. Before a load
 * changes anything, the file must be openable and hold at least one known key; only then is the
 * model reset to defaults and every value read, with refused values collected for a warning.
 * SaveParameterFile and LoadParameterFile wrap this with questions and messages through a
 * TDialogService.
 */
#include "storage/parameter_file.h"

#include "device/register_table.h"
#include "device/tals352.h"
#include "platform/dialogs.h"
#include "platform/error_text.h"
#include "platform/ini_file.h"
#include "platform/number_format.h"
#include "platform/paths.h"

#include <QFile>
#include <QFileInfo>

#include <array>
#include <cerrno>

#include <fcntl.h>
#include <unistd.h>

namespace tals {

namespace {

// The register sections in the order they are written and read.
const std::array<const char *, 6> RegisterSections = {
    "UserRegisters",     "CommonServiceRegisters", "ServiceRegisters1",
    "ServiceRegisters2", "FunctionalRegisters",    "BadZones"};

// Properties a load stores without their setters, cut to their type's width.
bool StoredDirectly(TProp p)
{
    // For these four, ReadProperty checks the value itself against the narrower of the table range
    // and the kind's range.
    return p == TProp::SystemAddress || p == TProp::PlantNumber || p == TProp::HardVersionNumber ||
           p == TProp::SoftVersionNumber;
}

// The keys of one bad-zone section.
struct TZoneKey
{
    const char *Key;
    TBadZoneValue Value;
};
// The array order sets the key order within each BadZoneN section.
const std::array<TZoneKey, 4> ZoneKeys = {{
    {"IOValue1", TBadZoneValue::NearBound},
    {"IOValue2", TBadZoneValue::FarBound},
    {"IOSpeedInc", TBadZoneValue::FillSpeed},
    {"IOSpeedDec", TBadZoneValue::DrainSpeed},
}};

// The keys of one run-table section.
struct TProgonKey
{
    const char *Key;
    double TProgonRow::*Member;
};
// Member pointers let one loop both write and read every field. A key need not match its member:
// Sample holds SetLevel and CurrentSample holds Current.
const std::array<TProgonKey, 7> ProgonKeys = {{
    {"Ruletka", &TProgonRow::Ruletka},
    {"Sample", &TProgonRow::SetLevel},
    {"Value", &TProgonRow::Value},
    {"dValue", &TProgonRow::DValue},
    {"CurrentSample", &TProgonRow::Current},
    {"CurrentValue", &TProgonRow::CurrentValue},
    {"dCurrentValue", &TProgonRow::DCurrentValue},
}};

QString ZoneSection(int zone)
{
    return QStringLiteral("BadZone%1").arg(zone);
}

QString ProgonSection(const Ttals352 &model, int row)
{
    // The section name starts with the model name, so row 2 of a model named X goes to
    // XCurrentOutput2.
    return model.Name() + QStringLiteral("CurrentOutput") + QString::number(row);
}

const QString PpmKey = QStringLiteral("PPM");
const QString NnzKey = QStringLiteral("NNZ");

// Table entries stored in a section, in table order.
template <class F> void ForEachStored(const char *section, F f)
{
    // Entries without a section or a key are skipped; sections are matched by text.
    for (const TPropertyInfo &p : PropertyTable())
        if (p.IniSection && p.IniKey && qstrcmp(p.IniSection, section) == 0)
            f(p);
}

void WriteProperty(TIniFile &ini, const Ttals352 &model, const TPropertyInfo &p)
{
    const QString section = QLatin1String(p.IniSection);
    const QString key = QLatin1String(p.IniKey);
    // Reals go through WriteFloat, and everything else is written as an int after ToInteger.
    if (p.IsReal())
        ini.WriteFloat(section, key, model.PropertyAsDouble(p.Id));
    else
        ini.WriteInteger(section, key, int(model.Property(p.Id).ToInteger()));
}

QString Number(double v)
{
    // Fifteen significant digits for the range shown in refusal lines.
    return QString::number(v, 'g', 15);
}

// One refused value: "caption (Section/Key=text): why".
QString Refusal(const TPropertyInfo &p, const QString &text, const QString &why)
{
    // Falls back to the internal name when the entry has no caption.
    const QString caption = p.Caption ? QString::fromUtf8(p.Caption) : QLatin1String(p.Name);
    return caption + QStringLiteral(" (") + QLatin1String(p.IniSection) + QLatin1Char('/') +
           QLatin1String(p.IniKey) + QLatin1Char('=') + text + QStringLiteral("): ") + why;
}

// Reads one property; a present value that is refused adds a line to refused.
void ReadProperty(const TIniFile &ini, Ttals352 &model, const TPropertyInfo &p,
                  QStringList &refused)
{
    const QString section = QLatin1String(p.IniSection);
    const QString key = QLatin1String(p.IniKey);
    // An absent key keeps the current value, so only values that are present can be refused.
    if (!ini.ValueExists(section, key))
        return;
    const QString text = ini.ReadString(section, key, QString()).trimmed();
    double value = 0;
    bool converted = false;
    if (p.IsReal()) {
        converted = TryStrToFloat(text, value);
    } else {
        int integer = 0;
        converted = TryStrToInt(text, integer);
        value = integer;
    }
    // The parser follows the property's kind; text it cannot convert is refused as not a number.
    if (!converted) {
        refused << Refusal(p, text, QStringLiteral("не число"));
        return;
    }
    const double present = model.PropertyAsDouble(p.Id);
    // A value equal to the current one is neither set nor refused.
    if (value == present)
        return;
    double min = model.PropertyMin(p.Id);
    double max = model.PropertyMax(p.Id);
    bool stored = false;
    if (StoredDirectly(p.Id)) {
        // Not cut to the width of the type: 300 is no address, and 44 is another device's.
        min = std::max(p.Min, KindMinimum(p.Kind));
        max = std::min(p.Max, KindMaximum(p.Kind));
        // Counts as stored when SetProperty returns true or the property holds the value
        // afterwards.
        if (value >= min && value <= max)
            stored = model.SetProperty(p.Id, TVariant(qint64(value))) ||
                     model.PropertyAsDouble(p.Id) == value;
    } else {
        // Other properties rely on SetProperty's result; the refusal reports the model's own
        // limits.
        stored = model.SetProperty(p.Id, p.IsReal() ? TVariant(value) : TVariant(qint64(value)));
    }
    if (!stored)
        refused << Refusal(p, text,
                           QStringLiteral("допустимо от %1 до %2").arg(Number(min), Number(max)));
}

// Whether the file holds any key that a load reads.
bool HasKnownKey(const TIniFile &ini, const Ttals352 &model)
{
    // Checks table keys, the PPM and NNZ keys of the model section, every bad-zone slot up to
    // kBadZoneCount and every run-table row; the first key found returns true.
    for (const TPropertyInfo &p : PropertyTable())
        if (p.IniSection && p.IniKey &&
            ini.ValueExists(QLatin1String(p.IniSection), QLatin1String(p.IniKey)))
            return true;
    if (ini.ValueExists(model.Name(), PpmKey) || ini.ValueExists(model.Name(), NnzKey))
        return true;
    for (int zone = 1; zone <= kBadZoneCount; ++zone)
        for (const TZoneKey &k : ZoneKeys)
            if (ini.ValueExists(ZoneSection(zone), QLatin1String(k.Key)))
                return true;
    for (int row = 1; row <= int(model.ProgonTable.size()); ++row)
        for (const TProgonKey &k : ProgonKeys)
            if (ini.ValueExists(ProgonSection(model, row), QLatin1String(k.Key)))
                return true;
    return false;
}

} // namespace

QString ParameterFolder(int deviceTypeNumber)
{
    // Any type other than 20 or 21 shares the 35x folder, and SaveParameterFile asks before saving
    // there.
    const char *folder = deviceTypeNumber == 20 ? "351" : deviceTypeNumber == 21 ? "352" : "35x";
    return FindPathNoCase(JoinPath(ProgramDir(), QLatin1String(folder)));
}

QString ParameterFileName(quint16 plantNumber, TDateTime date)
{
    // Plant number padded to five digits plus the FileDate8 text of the date, so a second save on
    // the same date targets the same file.
    return QStringLiteral("PN%1-%2.ini")
        .arg(plantNumber, 5, 10, QLatin1Char('0'))
        .arg(FileDate8(date));
}

bool WriteParameterFile(Ttals352 &model, const QString &path)
{
    // Values gathered in ini reach the disk only through UpdateFile at the end.
    TIniFile ini(path);
    const QString modelSection = model.Name();

    // User registers come first, ahead of the signature in the model section.
    ForEachStored("UserRegisters", [&](const TPropertyInfo &p) { WriteProperty(ini, model, p); });

    TTals35xISignature signature;
    model.GetSignature(signature);
    // Each signature field is written as Signature.<name> through its member pointer.
    for (const auto &field : TTals35xISignature::Fields())
        ini.WriteString(modelSection, QStringLiteral("Signature.") + QLatin1String(field.Name),
                        signature.*field.Member);

    // Starts at 1 because UserRegisters was written before the signature.
    for (std::size_t s = 1; s < RegisterSections.size(); ++s) {
        ForEachStored(RegisterSections[s], [&](const TPropertyInfo &p) {
            // The model section's two texts go between the versions and the command.
            if (p.Id == TProp::ControlCommand) {
                // Written only when ControlCommand has a stored entry in one of these sections.
                ini.WriteString(modelSection, PpmKey, model.PPMNumberText);
                ini.WriteString(modelSection, NnzKey, model.OrderNumber);
            }
            WriteProperty(ini, model, p);
        });
    }

    // The count is clamped to 0..kBadZoneCount before zones are indexed.
    const int zones = qBound(0, int(model.CountBadZones()), kBadZoneCount);
    for (int zone = 1; zone <= zones; ++zone) {
        TBadZone &z = model.BadZone(zone);
        // The written value is the holder's Output, which ReadParameterFile feeds back through
        // SetValue.
        for (const TZoneKey &k : ZoneKeys)
            ini.WriteFloat(ZoneSection(zone), QLatin1String(k.Key),
                           z.Value(k.Value).Output().ToDouble());
    }

    for (int row = 1; row <= int(model.ProgonTable.size()); ++row) {
        const TProgonRow &r = model.ProgonTable[std::size_t(row - 1)];
        for (const TProgonKey &k : ProgonKeys)
            ini.WriteFloat(ProgonSection(model, row), QLatin1String(k.Key), r.*k.Member);
    }
    // The return value reports whether UpdateFile succeeded.
    return ini.UpdateFile();
}

QString ParameterFileProblem(const Ttals352 &model, const QString &path)
{
    const QFileInfo info(path);
    // A directory is refused with the EISDIR text, because a read-only open of a directory can
    // succeed on POSIX.
    if (info.isDir())
        return SystemErrorText(EISDIR);
    // A real open tests readability and reports the system's text for errno, such as for a missing
    // file or a denied permission.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return SystemErrorText(errno);
    ::close(fd);
    // A readable file with no known key, such as an unrelated INI file, is refused so that it
    // cannot reset the model.
    if (!HasKnownKey(TIniFile(path), model))
        return QStringLiteral("в файле нет ни одного параметра прибора");
    return QString();
}

QStringList ReadParameterFile(Ttals352 &model, const QString &path)
{
    const TIniFile ini(path);
    const QString modelSection = model.Name();
    QStringList refused;

    // Every register section, UserRegisters included, is read in the order it is written.
    for (const char *section : RegisterSections) {
        ForEachStored(section, [&](const TPropertyInfo &p) {
            if (p.Id == TProp::ControlCommand) {
                // Read alongside ControlCommand, where they are written; missing keys give empty
                // texts.
                model.PPMNumberText = ini.ReadString(modelSection, PpmKey, QString());
                model.OrderNumber = ini.ReadString(modelSection, NnzKey, QString());
            }
            ReadProperty(ini, model, p, refused);
        });
    }

    const int zones = qBound(0, int(model.CountBadZones()), kBadZoneCount);
    for (int zone = 1; zone <= zones; ++zone) {
        TBadZone &z = model.BadZone(zone);
        for (const TZoneKey &k : ZoneKeys) {
            TIODouble &holder = z.Value(k.Value);
            // A missing key keeps the zone's current output, which after SetDefaults is its
            // default.
            holder.SetValue(TVariant(ini.ReadFloat(ZoneSection(zone), QLatin1String(k.Key),
                                                   holder.Output().ToDouble())));
        }
    }

    for (int row = 1; row <= int(model.ProgonTable.size()); ++row) {
        TProgonRow &r = model.ProgonTable[std::size_t(row - 1)];
        for (const TProgonKey &k : ProgonKeys)
            r.*k.Member = ini.ReadFloat(ProgonSection(model, row), QLatin1String(k.Key), 0);
        // A zero Ruletka is derived from SetLevel: SetLevel 4000 gives Ruletka 11000.
        if (r.Ruletka == 0)
            r.Ruletka = 15000 - r.SetLevel;
    }
    return refused;
}

TSaveResult SaveParameterFile(Ttals352 &model, TDialogService &dialogs, TDateTime today,
                              QString *savedPath)
{
    const QList<TDialogButton> yesNo = {TDialogButton::Yes, TDialogButton::No};
    const int type = model.DeviceTypeNumber();
    const QString folder = ParameterFolder(type);
    const QString path =
        FindPathNoCase(JoinPath(folder, ParameterFileName(model.PlantNumber(), today)));

    // The questions name the file: the save writes to disk, not to the device.
    if (model.PlantNumber() == 0 &&
        dialogs.Question(
            QStringLiteral("Не указан заводской номер!\rСохранить параметры в файл\r") + path +
                QStringLiteral("?"),
            yesNo, TDialogButton::No) != TDialogButton::Yes)
        return TSaveResult::Cancelled;

    // An unknown type saves into the 35x folder only after a Yes, and No is the default answer.
    if (type != 20 && type != 21 &&
        dialogs.Question(QStringLiteral("Не указан Тип прибора!\rСохранить параметры в папку ") +
                             folder + QStringLiteral("/?"),
                         yesNo, TDialogButton::No) != TDialogButton::Yes)
        return TSaveResult::Cancelled;

    // A folder that cannot be made shows up as a failed write below.
    ForceDirectories(folder);

    // Replacing defaults to Yes, unlike the two questions above.
    if (QFileInfo::exists(path) &&
        dialogs.Question(QStringLiteral("Заменить существующий файл \r") + path +
                             QStringLiteral(" ?"),
                         yesNo, TDialogButton::Yes) != TDialogButton::Yes)
        return TSaveResult::Cancelled;

    if (!WriteParameterFile(model, path)) {
        dialogs.Message(QStringLiteral("Не удалось записать файл параметров\r") + path,
                        TDialogIcon::Error);
        return TSaveResult::Failed;
    }
    // The path is handed back only after a successful write.
    if (savedPath)
        *savedPath = path;
    return TSaveResult::Saved;
}

bool LoadParameterFile(Ttals352 &model, TDialogService &dialogs)
{
    const int type = model.DeviceTypeNumber();
    // An unknown type resets the model to defaults and loads nothing.
    if (type != 20 && type != 21) {
        model.SetDefaults();
        return false;
    }
    QString path =
        dialogs.OpenFileName(QStringLiteral("Загрузить параметры"), ParameterFolder(type),
                             QStringLiteral("Параметры приборов (*.ini)"));
    // A cancelled dialog also resets the model to defaults.
    if (path.isEmpty()) {
        model.SetDefaults();
        return false;
    }
    // The default extension for a typed name without one.
    if (!QFileInfo::exists(path) && QFileInfo(path).suffix().isEmpty())
        path += QStringLiteral(".ini");

    // A file that is no parameter file must not wipe the configuration.
    const QString problem = ParameterFileProblem(model, path);
    if (!problem.isEmpty()) {
        dialogs.Message(QStringLiteral("Файл не загружен:\r") + path +
                            QStringLiteral("\rПричина: ") + problem +
                            QStringLiteral("\rПараметры прибора не изменены."),
                        TDialogIcon::Error);
        return false;
    }
    // Defaults come before the read, so keys absent from the file take default values rather than
    // those of the previous configuration.
    model.SetDefaults();
    const QStringList refused = ReadParameterFile(model, path);
    if (!refused.isEmpty())
        dialogs.Message(QStringLiteral("Файл ") + path +
                            QStringLiteral("\rзагружен, кроме неверных значений и значений вне "
                                           "допустимого диапазона (у этих параметров "
                                           "остались прежние значения):\r") +
                            refused.join(QStringLiteral("\r")),
                        TDialogIcon::Warning);
    // Returns true even when some values were refused.
    return true;
}

} // namespace tals
