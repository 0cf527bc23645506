// Where an answer ends: the first byte splits the input into the request and
// the bytes received. A complete answer never reaches past what was received
// and always has a valid checksum.

#include "protocol/answer_length.h"
#include "protocol/frame.h"
#include "tests/fuzz/fuzz_support.h"

using namespace tals;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1)
        return 0;
    const QByteArray rest = fuzz::Bytes(data + 1, size - 1);
    const qsizetype split = rest.isEmpty() ? 0 : data[0] % (rest.size() + 1);
    const QByteArray request = AppendCrc16(rest.left(split));
    const QByteArray received = rest.mid(split);
    const int length = AnswerLength(request, received);
    FUZZ_CHECK(length >= kNoAnswerLengthRule);
    for (qsizetype n = 0; n <= received.size(); ++n) {
        const int complete = CompleteAnswerLength(request, received.left(n));
        FUZZ_CHECK(complete >= 0 && complete <= n);
        if (complete > 0)
            FUZZ_CHECK(CheckCrc16Frame(received.left(complete)));
    }
    return 0;
}
