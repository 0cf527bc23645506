#pragma once

// Turns a command code into its request frame, without the checksum (the
// serial link appends the CRC-16). Codes 0 to 152 are Modbus RTU requests over
// the register map of register_table.h, 153 to 252 the transducer's service
// protocol. Reads the model and writes nothing into it but the emptied
// signature of code 1; what it remembers between requests is its own.

#include "device/tals352.h"

namespace tals {

// The text of a failed build.
QString RequestBuildErrorText();

// What the builder remembers of the requests it built: the code of the last
// one and the service protocol's choices (0 until a command makes them). The
// service array block read checks the subkind the last mode command chose.
struct TRequestMemory
{
    quint8 LastCommandCode = 0;
    quint8 ArrayKind = 0;    // the array and mode commands 166 to 176
    quint8 ArraySubKind = 0; // the same
    quint8 SettingId = 0;    // 177 to 180
    quint8 ParameterWriteId = 0;
    quint8 B4Value = 0;
    quint8 SettingReadId = 0;
    quint8 ParameterReadId = 0;
};

// One builder serves one line: its memory follows the requests sent on it,
// whichever model each was built from.
class TRequestBuilder
{
public:
    // The request for a code; codes 253 and above (and anything outside a
    // byte) fail with RequestBuildErrorText(). LastCommandCode is set first. A
    // service array block read with no initialisation or a block index out of
    // range carries a warning for the operator and is built regardless.
    Ttals352::TRequest Build(Ttals352 &model, int code);
    const TRequestMemory &Memory() const { return m_memory; }

private:
    TRequestMemory m_memory;
};

// Modbus function of a code's request (3, 4, 16, 43 or the service function
// byte), or -1 for a code without a request.
int RequestFunction(int code);

// The registers of a value, most significant first.
void EncodeRegisters(TEncoding encoding, const TVariant &value, QByteArray &out);

} // namespace tals
