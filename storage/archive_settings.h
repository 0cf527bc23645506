#pragma once

// The archive settings in INI/bde.ini under the start directory, section "BDE".

#include "platform/paths.h"

#include <QString>
#include <QStringList>

namespace tals {

struct TArchiveSettings
{
    QString dbAlias = QStringLiteral("Vardex"); // kept in the file, not used by the archive
    QString dbPath;                             // the archive root folder
    // Retention: -1 when the key is not in the file (the caller's default
    // applies); KeepDays 0 keeps every day, MinFreeMB 0 checks no free space.
    int KeepDays = -1;
    int MinFreeMB = -1;
    // What the file held that could not be taken, one text each in Russian
    // (the value was refused and the default is in force).
    QStringList Problems;
};

// The largest values of the retention keys.
constexpr int kMaxKeepDays = 36500;
constexpr int kMaxMinFreeMB = 2147483647; // "no disk meets it": every old day goes

// Reads INI/bde.ini under startDir. A blank "dbPath" becomes startDir/DATA and
// both keys are written back (the file is created when missing). A dbPath
// longer than the file system allows, or a retention key that is not a whole
// number in its range, is refused: the default applies, the file stays as it
// is and Problems says so.
TArchiveSettings LoadArchiveSettings(const QString &startDir = StartDir());

// Why root cannot take the archive, in Russian; empty when it can: a path
// longer than the file system allows, a file in its place, a folder that
// cannot be written (or, when missing, cannot be created). Creates nothing.
QString ArchiveRootProblem(const QString &root);

// Writes both keys (and the retention keys that are set) to INI/bde.ini under startDir; false when
// the file could not be written.
bool SaveArchiveSettings(const TArchiveSettings &settings, const QString &startDir = StartDir());

} // namespace tals
