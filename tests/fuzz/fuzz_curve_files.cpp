// The reference-curve and spectrum-dump loaders: the input is the file. A
// curve that reads is written as a reference and reads back the same.

#include "storage/echo_curve_file.h"
#include "tests/fuzz/fuzz_support.h"

#include <cmath>

using namespace tals;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString dir = fuzz::ScratchDir();
    const QString path =
        fuzz::WriteFile(dir + QStringLiteral("/Spectrum_1_0001.txt"), fuzz::Bytes(data, size));
    TSweepScale scale;
    scale.FreqDev = 500;
    const TCurveRead dump = ReadSpectrumDump(path, scale);
    ReadSpectrumDumpSeries(dir, scale);
    const TCurveRead reference = ReadReferenceCurve(path);
    for (const TCurveRead &read : {dump, reference}) {
        if (!read.Ok())
            continue;
        const QString copy = dir + QStringLiteral("/PN01234-Reference.txt");
        FUZZ_CHECK(WriteReferenceCurve(copy, read.Curve).isEmpty());
        const TCurveRead back = ReadReferenceCurve(copy);
        FUZZ_CHECK(back.Ok());
        FUZZ_CHECK(back.Curve.Values.size() == read.Curve.Values.size());
    }
    return 0;
}
