/*
 * Reads and writes the BDE section of INI/bde.ini through TIniFile and checks whether an archive
 * root can be used. Loading takes the alias, the path and the two retention keys. A retention
 * value outside its range, or a path too long for Linux, is refused with a text in Problems, and a
 * blank path is replaced by startDir/DATA and saved. ArchiveRootProblem looks at the root without
 * creating it: it walks up to the nearest existing folder and asks whether files can be made
 * there.
 */
#include "storage/archive_settings.h"

#include "platform/error_text.h"
#include "platform/ini_file.h"
#include "platform/paths.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <climits>

#include <unistd.h>

namespace tals {

namespace {

const QString Section = QStringLiteral("BDE");
const QString AliasKey = QStringLiteral("dbAlias");
const QString PathKey = QStringLiteral("dbPath");
const QString KeepDaysKey = QStringLiteral("KeepDays");
const QString MinFreeKey = QStringLiteral("MinFreeMB");

// A retention key's value, -1 when absent; one that is not a whole number
// from 0 to max is refused (-1) and named in problems.
int RetentionValue(const TIniFile &ini, const QString &key, int max, QStringList &problems)
{
    // An absent key is -1 with no problem. A present one is parsed as 64-bit first, so
    // "3000000000" for KeepDays is read and then refused by the range rather than wrapping. "abc"
    // or "-5" is refused too, and the value shown is cut to 40 characters.
    if (!ini.ValueExists(Section, key))
        return -1;
    const QString text = ini.ReadString(Section, key, QString());
    bool ok = false;
    const qlonglong value = text.toLongLong(&ok);
    if (ok && value >= 0 && value <= max)
        return int(value);
    problems << QStringLiteral("INI/bde.ini: %1=%2 не принят: нужно целое число от 0 до %3")
                    .arg(key, text.left(40))
                    .arg(max);
    return -1;
}

// Room for the day folders and the files under the root.
constexpr int kDayPathBytes = 64;

QString SettingsPath(const QString &startDir)
{
    return IniFilePath(startDir, QStringLiteral("bde.ini"));
}

// Why a path cannot be one on Linux, empty when it can.
QString PathLengthProblem(const QString &path)
{
    // Lengths are counted in encoded bytes, as the kernel counts them, and 64 bytes are left for
    // the yyyy/mm/dd folders and file names beneath the root.
    const QByteArray bytes = QFile::encodeName(path);
    if (bytes.size() + kDayPathBytes > PATH_MAX)
        return QStringLiteral("путь длиной %1 байт длиннее, чем допускает файловая система")
            .arg(bytes.size());
    // Each path component must also fit NAME_MAX.
    for (const QByteArray &part : bytes.split('/'))
        if (part.size() > NAME_MAX)
            return QStringLiteral("имя папки длиннее %1 байт").arg(NAME_MAX);
    if (bytes.contains('\0'))
        return QStringLiteral("в пути нулевой символ");
    return QString();
}

} // namespace

QString ArchiveRootProblem(const QString &root)
{
    // A root of spaces only counts as empty.
    if (root.trimmed().isEmpty())
        return QStringLiteral("путь к архиву пуст");
    if (const QString problem = PathLengthProblem(root); !problem.isEmpty())
        return problem;
    // The root or the nearest folder above it that exists must take files.
    QString folder = QFileInfo(root).absoluteFilePath();
    // Walks up until a path exists or the top is reached (the parent of "/" is "/" itself), so for
    // /a/b/c with only /a present, /a is checked.
    while (!QFileInfo::exists(folder) && QFileInfo(folder).absolutePath() != folder)
        folder = QFileInfo(folder).absolutePath();
    const QFileInfo info(folder);
    if (!info.isDir())
        return QStringLiteral("%1 — не папка").arg(folder);
    // Creating the missing folders or the table files needs write and search permission on that
    // folder.
    if (::access(QFile::encodeName(folder).constData(), W_OK | X_OK) != 0)
        return QStringLiteral("в папку %1 нельзя писать: %2").arg(folder, SystemErrorText(errno));
    return QString();
}

TArchiveSettings LoadArchiveSettings(const QString &startDir)
{
    TArchiveSettings settings;
    {
        TIniFile ini(SettingsPath(startDir));
        settings.dbAlias = ini.ReadString(Section, AliasKey, settings.dbAlias);
        // An empty default lets a missing key be caught by the blank-path check below.
        settings.dbPath = ini.ReadString(Section, PathKey, QString());
        settings.KeepDays = RetentionValue(ini, KeepDaysKey, kMaxKeepDays, settings.Problems);
        settings.MinFreeMB = RetentionValue(ini, MinFreeKey, kMaxMinFreeMB, settings.Problems);
    }
    // The fallback path is used for this run only and is not saved; the early return skips the
    // blank-path step.
    if (const QString problem = PathLengthProblem(settings.dbPath); !problem.isEmpty()) {
        // The file is left as it is, for the operator to mend.
        settings.dbPath = JoinPath(startDir, QStringLiteral("DATA"));
        settings.Problems << QStringLiteral(
                                 "INI/bde.ini: dbPath не принят (%1); архив ведётся в %2")
                                 .arg(problem, settings.dbPath);
        return settings;
    }
    if (settings.dbPath.trimmed().isEmpty()) {
        settings.dbPath = JoinPath(startDir, QStringLiteral("DATA"));
        // Saving here creates the file when it is missing and records the chosen path.
        SaveArchiveSettings(settings, startDir);
    }
    return settings;
}

bool SaveArchiveSettings(const TArchiveSettings &settings, const QString &startDir)
{
    const QString path = SettingsPath(startDir);
    EnsureFile(path);
    TIniFile ini(path);
    ini.WriteString(Section, AliasKey, settings.dbAlias);
    ini.WriteString(Section, PathKey, settings.dbPath);
    // A key at -1 was absent or refused and is not written, so the file keeps what it had.
    if (settings.KeepDays >= 0)
        ini.WriteInteger(Section, KeepDaysKey, settings.KeepDays);
    if (settings.MinFreeMB >= 0)
        ini.WriteInteger(Section, MinFreeKey, settings.MinFreeMB);
    return ini.UpdateFile();
}

} // namespace tals
