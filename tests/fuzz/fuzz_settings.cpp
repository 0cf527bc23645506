// The settings files of the start folder: the input is bde.ini, ComPort.ini
// and Timer.ini at once. The archive settings come out usable or refused
// with a reason, the port's settings are read or refused with an error.

#include "link/custom_timer.h"
#include "link/transmitter.h"
#include "storage/archive_settings.h"
#include "tests/fuzz/fuzz_support.h"

#include <QCoreApplication>

#include <climits>

using namespace tals;

// The poll timer is a QObject of the application's thread.
extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    static QCoreApplication app(*argc, *argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString dir = fuzz::ScratchDir();
    const QByteArray bytes = fuzz::Bytes(data, size);
    for (const char *name : {"bde.ini", "ComPort.ini", "Timer.ini"})
        fuzz::WriteFile(dir + QStringLiteral("/INI/") + QLatin1String(name), bytes);

    const TArchiveSettings settings = LoadArchiveSettings(dir);
    FUZZ_CHECK(!settings.dbPath.trimmed().isEmpty());
    FUZZ_CHECK(QFile::encodeName(settings.dbPath).size() < PATH_MAX);
    FUZZ_CHECK(settings.KeepDays >= -1 && settings.KeepDays <= kMaxKeepDays);
    FUZZ_CHECK(settings.MinFreeMB >= -1 && settings.MinFreeMB <= kMaxMinFreeMB);
    ArchiveRootProblem(settings.dbPath);

    TTransmitter port;
    port.SetIniFileName(dir + QStringLiteral("/INI/ComPort.ini"));
    try {
        port.LoadSettings();
    } catch (...) {
        // A refusal with the port's error: what it may do.
    }
    port.Settings();

    TCustomTimer timer;
    timer.SetIniFolder(dir);
    timer.LoadFromIni();
    FUZZ_CHECK(timer.Interval() >= 0);
    return 0;
}
