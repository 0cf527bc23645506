// A day's archive table as found on disk: the input is the file. It is read
// whole, or the reason it cannot be is given; only a missing or empty file
// reads as an empty day.

#include "storage/archive_table.h"
#include "tests/fuzz/fuzz_support.h"

using namespace tals;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString path = fuzz::WriteFile(fuzz::ScratchDir() + QStringLiteral("/Distance.db"),
                                         fuzz::Bytes(data, size));
    QString damage;
    int rows = 0;
    const bool read = QueryArchiveTable(
        path, QStringLiteral("Distance"), 0, 0, QString(), [&rows](double, double) { ++rows; },
        &damage);
    if (read)
        FUZZ_CHECK(damage.isEmpty());
    else if (damage.isEmpty())
        FUZZ_CHECK(ArchiveFileKind(path, QStringLiteral("Distance")) == TArchiveFileKind::Empty);
    return 0;
}
