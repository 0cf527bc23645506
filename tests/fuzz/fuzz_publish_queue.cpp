// The station's on-disk queue: the input is the queue file as found at start.
// Whatever it holds, opening it either fails with a reason or gives a queue
// (a damaged file replaced) that takes a message and hands it out.

#include "station/publish_queue.h"
#include "tests/fuzz/fuzz_support.h"

using namespace tals;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString path = fuzz::WriteFile(fuzz::ScratchDir() + QStringLiteral("/mqtt/PN1.queue"),
                                         fuzz::Bytes(data, size));
    TPublishQueue queue(path, 4096);
    QString why;
    if (!queue.Open(&why)) {
        FUZZ_CHECK(!why.isEmpty());
        return 0;
    }
    queue.Next(0, 100);
    const qint64 seq = queue.LastSeq(QStringLiteral("1")) + 1;
    if (!queue.Push(QStringLiteral("1"), seq, QStringLiteral("t"), QByteArray::number(seq)))
        return 0; // a file it cannot write: refused, not broken
    FUZZ_CHECK(queue.LastSeq(QStringLiteral("1")) == seq);
    const std::vector<TQueuedMessage> all = queue.Next(0, 1000000);
    FUZZ_CHECK(!all.empty() && all.back().Payload == QByteArray::number(seq));
    FUZZ_CHECK(queue.Count() >= 1);
    return 0;
}
