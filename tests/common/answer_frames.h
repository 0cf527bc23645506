#pragma once

// Pieces of the transducer's answers for the tests that decode them.

#include "protocol/frame.h"

#include <QByteArray>

namespace tals::test {

inline QByteArray Word(quint16 v)
{
    QByteArray b;
    AppendWord(b, v);
    return b;
}

inline QByteArray Single(float v)
{
    QByteArray b;
    AppendSingle(b, v);
    return b;
}

// A read answer with its CRC-16: address, function, byte count, data.
inline TBuffer ReadAnswer(quint8 function, const QByteArray &data, quint8 address = 1)
{
    QByteArray f;
    f.append(char(address));
    f.append(char(function));
    f.append(char(data.size()));
    f.append(data);
    return FrameToBytes(AppendCrc16(f));
}

} // namespace tals::test
