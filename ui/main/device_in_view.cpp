/*
 * Builds the text that describes the connected device from a Ttals352 model, and keeps the device
 * address between sessions in INI/Program.ini under the start folder. Addresses are read and
 * written only in the range 1..247; any other value reads as 0 and is never written.
 */
#include "ui/main/device_in_view.h"

#include "device/tals352.h"
#include "platform/ini_file.h"

#include <QDir>
#include <QFile>

namespace tals {

namespace {

const char *const kSection = "Device";
const char *const kAddressKey = "LastAddress";

QString SettingsPath(const QString &startDir)
{
    return QDir(startDir).filePath(QStringLiteral("INI/Program.ini"));
}

// The name comes from the type number; when that number has no name, the trimmed device name from
// the signature is used instead.
QString TypeText(const Ttals352 &model, const TTals35xISignature &signature)
{
    const QString name = Ttals352::TypeNumberName(model.DeviceTypeNumber());
    return name.isEmpty() ? signature.DeviceName.trimmed() : name;
}

} // namespace

QString DeviceInViewText(const Ttals352 &model)
{
    TTals35xISignature signature;
    model.GetSignature(signature);
    QStringList parts{QStringLiteral("адрес %1").arg(int(model.SystemAddress()))};
    int plant = model.PlantNumber();
    // A plant number of 0 in the model falls back to the signature's text; it is padded to five
    // digits, so 4321 shows as "04321".
    if (plant == 0)
        plant = signature.PlantNumber.trimmed().toInt();
    if (plant > 0)
        parts << QStringLiteral("зав. № %1").arg(plant, 5, 10, QLatin1Char('0'));
    // The type register holds its typical value until the device was identified.
    const bool identified =
        !signature.DeviceName.trimmed().isEmpty() || !signature.PlantNumber.trimmed().isEmpty();
    if (const QString type = TypeText(model, signature); identified && !type.isEmpty())
        parts << type;
    return QStringLiteral("Прибор: ") + parts.join(QStringLiteral(", "));
}

int RememberedAddress(const QString &startDir)
{
    const QString path = SettingsPath(startDir);
    if (!QFile::exists(path))
        return 0;
    const int address =
        TIniFile(path).ReadInteger(QLatin1String(kSection), QLatin1String(kAddressKey), 0);
    // A missing key reads as 0, and any value outside 1..247 also returns 0.
    return address >= 1 && address <= 247 ? address : 0;
}

void RememberAddress(const QString &startDir, int address)
{
    if (address < 1 || address > 247)
        return;
    // The INI folder is created before the file is opened for writing.
    QDir(startDir).mkpath(QStringLiteral("INI"));
    TIniFile file(SettingsPath(startDir));
    file.WriteInteger(QLatin1String(kSection), QLatin1String(kAddressKey), address);
}

} // namespace tals
