// The answer parser over every command code: the first byte is the code, the
// second says whether a valid checksum is appended, the rest is the answer.
// A decoded register read is exactly as long as its byte count, which is the
// registers asked for; no reading is ever a NaN or an infinity.

#include "device/answer_parser.h"
#include "device/command_table.h"
#include "device/request_builder.h"
#include "platform/paths.h"
#include "tests/fuzz/fuzz_support.h"

#include <cmath>

using namespace tals;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 2)
        return 0;
    static const QString dir = fuzz::ScratchDir();
    SetProgramDir(dir);
    const quint8 code = data[0];
    const quint8 flags = data[1];
    const QByteArray body = fuzz::Bytes(data + 2, size - 2);
    const QByteArray frame = (flags & 1) ? AppendCrc16(body) : body;

    TProgramModes modes;
    Ttals352 model(modes);
    model.SetErrorMax(1 + (flags >> 6));
    TRequestBuilder builder;
    const Ttals352::TRequest request = builder.Build(model, code);
    const TFrame sent = (flags & 2) && request.Ok ? request.Frame : TFrame();
    const TParsedAnswer parsed = ParseAnswer(model, FrameToBytes(frame), code, sent);

    for (const std::optional<double> &value : parsed.Readings.Values)
        FUZZ_CHECK(!value || std::isfinite(*value));
    if (parsed.Outcome.Status == TExchangeStatus::Ok && code < cmd::SvcReadValue &&
        frame.size() >= 3) {
        const int function = ByteAt(frame, 1);
        if (function == kFnReadHolding || function == kFnReadInput) {
            FUZZ_CHECK(frame.size() == 5 + ByteAt(frame, 2));
            if (sent.size() >= 6)
                FUZZ_CHECK(ByteAt(frame, 2) == 2 * BytesToWord(ByteAt(sent, 4), ByteAt(sent, 5)));
        }
    }
    if (code == cmd::ReadReadings && parsed.Outcome.Status == TExchangeStatus::Ok)
        FUZZ_CHECK(parsed.Readings.Any());
    if (flags & 4) {
        const TParsedAnswer meter = ParseZelvinAnswer(model, FrameToBytes(body));
        for (const std::optional<double> &value : meter.Readings.Values)
            FUZZ_CHECK(!value || std::isfinite(*value));
    }
    return 0;
}
