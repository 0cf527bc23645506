// Parameter files: the input is read as one into a model, the model written
// and read back into a second model, which then holds every register of the
// first without a refused value.

#include "device/register_table.h"
#include "device/tals352.h"
#include "storage/parameter_file.h"
#include "tests/fuzz/fuzz_support.h"

#include <cmath>

using namespace tals;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString dir = fuzz::ScratchDir();
    const QString path =
        fuzz::WriteFile(dir + QStringLiteral("/PN01234-20260101.ini"), fuzz::Bytes(data, size));
    TProgramModes modes;
    Ttals352 model(modes);
    ParameterFileProblem(model, path);
    ReadParameterFile(model, path);
    const QString copy = dir + QStringLiteral("/copy.ini");
    FUZZ_CHECK(WriteParameterFile(model, copy));
    Ttals352 back(modes);
    FUZZ_CHECK(ReadParameterFile(back, copy).isEmpty());
    for (const TPropertyInfo &p : PropertyTable()) {
        const TVariant a = model.Property(p.Id);
        const TVariant b = back.Property(p.Id);
        const double x = a.ToDouble(), y = b.ToDouble();
        // Reals as the file writes them: 15 significant digits.
        FUZZ_CHECK(a == b || (std::isnan(x) && std::isnan(y)) ||
                   std::abs(x - y) <= 1e-14 * std::max(std::abs(x), std::abs(y)));
    }
    return 0;
}
