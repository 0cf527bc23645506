/*
 * Chooses where the program's files live when no option or environment variable names the folders.
 * Small helpers test for an INI folder in a directory and for a folder option in the arguments or
 * the environment. ChooseDefaultFolders is a pure rule over the paths and flags it is given.
 * UseDefaultFolders feeds it this process's working directory, executable folder and per-user
 * folder, then creates and sets whichever folders it chose. SharedDataDir and ProgramDataIniPath
 * find the shipped files, preferring a copy under the program folder.
 */
#include "platform/user_folders.h"

#include "platform/paths.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

#include <algorithm>

namespace tals {

namespace {

QString EnvDir(const char *name)
{
    // A variable set to "./" cleans to ".", which EnvGiven does not count as given.
    return QDir::cleanPath(qEnvironmentVariable(name));
}

bool HasIniFolder(const QString &dir)
{
    return !dir.isEmpty() &&
           QFileInfo(FindPathNoCase(JoinPath(dir, QStringLiteral("INI")))).isDir();
}

// Whether the arguments name the folder option, alone or with "=".
bool OptionGiven(const QStringList &arguments, QLatin1String name)
{
    // "--start-dir" matches exactly and "--start-dir=/x" matches by prefix, but "--start-dir-x"
    // matches neither; a value passed as the next argument is still caught by the bare option
    // word.
    const QString withValue = name + QLatin1Char('=');
    return std::any_of(arguments.begin(), arguments.end(),
                       [&](const QString &a) { return a == name || a.startsWith(withValue); });
}

bool EnvGiven(const char *name)
{
    const QString value = EnvDir(name);
    return !value.isEmpty() && value != QLatin1String(".");
}

} // namespace

QString DocumentsDir()
{
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    // A documents path that Qt reports but that does not exist as a folder falls back to home.
    return !documents.isEmpty() && QFileInfo(documents).isDir() ? documents : QDir::homePath();
}

QString UserDataDir()
{
    QString base = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    // Used only when Qt reports no generic data location.
    if (base.isEmpty())
        base = QDir::homePath() + QStringLiteral("/.local/share");
    return JoinPath(base, QStringLiteral("tals35xi"));
}

QString SharedDataDir()
{
    // applicationDirPath needs a QCoreApplication; without one the path stays empty, and
    // HasIniFolder rejects an empty path.
    const QString exeDir =
        QCoreApplication::instance() ? QCoreApplication::applicationDirPath() : QString();
    if (HasIniFolder(exeDir))
        return exeDir;
#ifdef TALS_SHARED_DATA_RELATIVE
    // cleanPath folds any ".." in the relative path, so "bin/../share/tals35xi" becomes
    // "share/tals35xi" beside bin.
    if (!exeDir.isEmpty()) {
        const QString installed =
            QDir::cleanPath(JoinPath(exeDir, QStringLiteral(TALS_SHARED_DATA_RELATIVE)));
        if (HasIniFolder(installed))
            return installed;
    }
#endif
    // Returned as the last choice without checking that it holds an INI folder.
    return QStringLiteral("/usr/share/tals35xi");
}

QString ProgramDataIniPath(const QString &name)
{
    const QString own = ProgramIniPath(name);
    // When neither file exists, the program's own path is returned so that a caller writing the
    // file puts it there.
    if (QFileInfo(own).isFile())
        return own;
    const QString shipped = IniFilePath(SharedDataDir(), name);
    return QFileInfo(shipped).isFile() ? shipped : own;
}

TDefaultFolders ChooseDefaultFolders(const QString &workingDir, const QString &executableDir,
                                     const QString &userDir, bool startGiven, bool programGiven)
{
    TDefaultFolders folders;
    // Example: the working directory has INI, the executable folder has INI, and nothing is given,
    // so both fields stay empty. If the working directory lacks INI, both become userDir even when
    // the executable folder has INI.
    const bool startStays = startGiven || HasIniFolder(workingDir);
    if (!startStays)
        folders.Start = userDir;
    if (!programGiven && !(startStays && HasIniFolder(executableDir)))
        folders.Program = userDir;
    return folders;
}

void UseDefaultFolders(const QStringList &arguments)
{
    const bool startGiven =
        OptionGiven(arguments, QLatin1String("--start-dir")) || EnvGiven("TALS_START_DIR");
    const bool programGiven =
        OptionGiven(arguments, QLatin1String("--program-dir")) || EnvGiven("TALS_PROGRAM_DIR");
    const QString exeDir =
        QCoreApplication::instance() ? QCoreApplication::applicationDirPath() : QString();
    const TDefaultFolders folders =
        ChooseDefaultFolders(QDir::currentPath(), exeDir, UserDataDir(), startGiven, programGiven);
    // An empty field means the folder is left as it is.
    if (!folders.Start.isEmpty()) {
        ForceDirectories(folders.Start);
        SetStartDir(folders.Start);
    }
    if (!folders.Program.isEmpty()) {
        ForceDirectories(folders.Program);
        SetProgramDir(folders.Program);
    }
}

} // namespace tals
