/*
 * Builds the outgoing request frame for a command code from the current model state.
 * TRequestBuilder::Build sends codes below cmd::SvcReadValue to the Modbus-style builders, which
 * cover identification, fixed writes, block and single-property reads and writes. It sends codes
 * from SvcReadValue to kLastCommandCode to the service builders, which emit address, function, a
 * length byte and payload bytes. Service commands also record modes and ids in the builder's
 * request memory, and the array block warning later reads that memory. Register payloads come from
 * EncodeRegisters, chosen by each property's encoding.
 */
#include "device/request_builder.h"

#include "device/command_table.h"
#include "protocol/frame.h"

#include <cstring>

namespace tals {

namespace {

// Only the low 8 bits are kept, so 0x1234 appends 0x34; callers pass plain ints such as
// data.size() through here.
void AppendByte(QByteArray &frame, int byte)
{
    frame.append(static_cast<char>(byte & 0xFF));
}

// Frame layout is address, function, start register word, register count word; start and count
// wrap modulo 65536 through the casts.
QByteArray ReadFrame(quint8 address, quint8 function, int start, int count)
{
    QByteArray f;
    AppendByte(f, address);
    AppendByte(f, function);
    AppendWord(f, static_cast<quint16>(start));
    AppendWord(f, static_cast<quint16>(count));
    return f;
}

// The register count is half the data length because each register is two bytes, so 6 data bytes
// give count 3 and byte count 6; the byte count is a single byte and keeps only its low 8 bits.
QByteArray WriteFrame(quint8 address, int start, const QByteArray &data)
{
    QByteArray f;
    AppendByte(f, address);
    AppendByte(f, kFnWriteMultiple);
    AppendWord(f, static_cast<quint16>(start));
    AppendWord(f, static_cast<quint16>(data.size() / 2));
    AppendByte(f, data.size());
    f.append(data);
    return f;
}

// Each field is one byte: address, identification function, MEI type, read code, object id.
QByteArray Identification(quint8 address, int readCode, int objectId)
{
    QByteArray f;
    AppendByte(f, address);
    AppendByte(f, kFnIdentification);
    AppendByte(f, kMeiReadIdentification);
    AppendByte(f, readCode);
    AppendByte(f, objectId);
    return f;
}

// The zone number is 1-based, as passed by BlockData and the service parameter table.
double ZoneValue(Ttals352 &model, TBadZoneValue which, int zone)
{
    return model.BadZone(zone).Value(which).Output().ToDouble();
}

// The data bytes of a block write: every property in the range, in register order.
QByteArray BlockData(Ttals352 &model, const TBlockInfo &block)
{
    QByteArray data;
    // The range is half-open: WriteStart is included, end is not.
    const int end = block.WriteStart + block.WriteCount;
    // The address advances by the number of registers just encoded, so multi-word properties are
    // never split.
    for (int address = block.WriteStart; address < end;) {
        // Worked example: address 3129 gives index 0, value kind 0, zone 1; 3131 gives index 1,
        // zone 2; once index reaches kBadZoneCount the value kind steps up and the zone restarts
        // at 1.
        if (block.WriteCode == cmd::WriteBadZones && address > 3128) {
            // Bad-zone singles: near bounds, far bounds, fill and drain speeds.
            const int index = (address - 3129) / 2;
            const auto which = static_cast<TBadZoneValue>(index / kBadZoneCount);
            EncodeRegisters(TEncoding::Single,
                            TVariant(ZoneValue(model, which, index % kBadZoneCount + 1)), data);
            address += 2;
            continue;
        }
        const TPropertyInfo *p = FindPropertyByAddress(block.Space, address);
        // A register with no property still gets a zero word, so the properties after it keep
        // their offsets in the data.
        if (!p) {
            AppendWord(data, 0);
            ++address;
            continue;
        }
        // The user block sends 0.0 in place of the calibration level.
        const TVariant value =
            (block.WriteCode == cmd::WriteUserRegisters && p->Id == TProp::LevelKalibr)
                ? TVariant(0.0)
                : model.Property(p->Id);
        EncodeRegisters(p->Encoding, value, data);
        address += p->Words();
    }
    return data;
}

// The length byte comes from the caller and is not derived from data; each data int is masked to
// one byte.
QByteArray Service(quint8 address, int function, int length, std::initializer_list<int> data)
{
    QByteArray f;
    AppendByte(f, address);
    AppendByte(f, function);
    AppendByte(f, length);
    for (int b : data)
        AppendByte(f, b);
    return f;
}

// Example: answer 1 with index 3 reads 20 input registers from 10004 + 20 * 2 = 10044; answers 2
// and 4 use 32-register blocks with index 1 to 32. Any other answer or index yields an empty
// frame.
QByteArray ArrayBlock(const Ttals352 &model)
{
    const int i = model.ArrayBlockIndex;
    switch (model.ControlCommandAnswer()) {
    case 1:
        if (i >= 1 && i <= 103)
            return ReadFrame(model.SystemAddress(), kFnReadInput, 10004 + 20 * (i - 1), 20);
        break;
    case 2:
    case 4:
        if (i >= 1 && i <= 32)
            return ReadFrame(model.SystemAddress(), kFnReadInput, 10004 + 32 * (i - 1), 32);
        break;
    default:
        break;
    }
    return {};
}

// The warning of a service array block read; it is sent regardless.
QString ServiceArrayBlockWarning(const Ttals352 &model, const TRequestMemory &memory)
{
    // Sub kind 0 means no start mode is active; SvcEndMode sets it to 0. Sub kinds 20 and 30 limit
    // the index to 1..32 and 1..16; other sub kinds are not range-checked.
    const int i = model.ArrayBlockIndex;
    if (memory.ArraySubKind == 0)
        return QStringLiteral("Должна быть подана команда \"Инициализация чтения массива данных\"");
    if (memory.ArraySubKind == 20 && (i < 1 || i > 32))
        return QStringLiteral("Индекс блока данных должен быть в диапазоне от 1 до 32");
    if (memory.ArraySubKind == 30 && (i < 1 || i > 16))
        return QStringLiteral("Индекс блока данных должен быть в диапазоне от 1 до 16");
    return {};
}

// A linear scan that returns the first entry whose read or write code matches, or nullptr if none
// does.
const TServiceParameter *FindServiceParameter(int code, bool write)
{
    for (const TServiceParameter &p : ServiceParameterTable())
        if ((write ? p.WriteCode : p.ReadCode) == code)
            return &p;
    return nullptr;
}

double ServiceParameterValue(Ttals352 &model, const TServiceParameter &p)
{
    if (p.IsZoneValue)
        return ZoneValue(model, p.Zone, p.ZoneNumber);
    return model.PropertyAsDouble(p.Property);
}

// Returns false for unknown or non-service codes. index is the code's offset from its row's first
// code, so the third code of the start-mode row gives index 2 and mode 50.
bool BuildService(Ttals352 &model, TRequestMemory &memory, int code, QByteArray &f)
{
    const TCommandInfo *c = FindCommand(code);
    if (!c || c->Kind != TCommandKind::Service)
        return false;
    const quint8 a = model.SystemAddress();
    const int fn = c->Function;
    const int index = code - c->First; // the position within the row's codes
    switch (c->First) {
    case cmd::SvcReadValue:
        f = Service(a, fn, 0x02, {index});
        break;
    case cmd::SvcReadAllValues:
    case cmd::SvcRequest20:
    case cmd::SvcRequestA2:
        f = Service(a, fn, 0x01, {});
        break;
    case cmd::SvcEcho:
        f = Service(a, fn, 0x03, {0xAA, 0x55});
        break;
    case cmd::SvcSetAddressByPlantNumber: {
        const quint16 pn = model.PlantNumber();
        // The plant number is sent high byte first; the new address is masked to one byte.
        f = Service(a, fn, 0x05, {0x14, pn >> 8, pn & 0xFF, model.SystemAddressNew()});
        break;
    }
    case cmd::SvcWritePlantNumber: {
        const quint16 pn = model.PlantNumberNew();
        f = Service(a, fn, 0x03, {pn >> 8, pn & 0xFF});
        break;
    }
    case cmd::SvcReadArrayBlock: {
        // Example: block index 3 gives offset 64, sent as 0x00 0x40, followed by 0x20 to request
        // 32 registers.
        const auto offset = static_cast<quint16>((model.ArrayBlockIndex - 1) * 32);
        f = Service(a, fn, 0x04, {offset >> 8, offset & 0xFF, 0x20});
        break;
    }
    case cmd::SvcStartMode: {
        // The chosen mode becomes ArraySubKind, which ServiceArrayBlockWarning checks when an
        // array block is read later.
        static const int modes[4] = {20, 30, 50, 52};
        memory.ArrayKind = 20;
        memory.ArraySubKind = static_cast<quint8>(modes[index]);
        f = Service(a, fn, 0x03, {0x14, memory.ArraySubKind});
        break;
    }
    case cmd::SvcEndMode:
        // Clearing the sub kind makes the next service array block read carry the initialisation
        // warning.
        memory.ArrayKind = 40;
        memory.ArraySubKind = 0;
        f = Service(a, fn, 0x03, {0x28, 0x28});
        break;
    case cmd::SvcMode50:
        memory.ArrayKind = 50;
        f = Service(a, fn, 0x03, {0x32, 0x32});
        break;
    case cmd::SvcSetPrediction:
        memory.ArrayKind = 60;
        memory.ArraySubKind = static_cast<quint8>(index);
        f = Service(a, fn, 0x03, {0x3C, memory.ArraySubKind});
        break;
    case cmd::SvcMode100:
        memory.ArrayKind = 100;
        // Sub kinds for this row start at 11, so index 2 sends 13.
        memory.ArraySubKind = static_cast<quint8>(11 + index);
        f = Service(a, fn, 0x03, {0x64, memory.ArraySubKind});
        break;
    case cmd::SvcWriteSetting: {
        static const int ids[4] = {0, 4, 6, 8};
        memory.SettingId = static_cast<quint8>(ids[index]);
        f = Service(a, fn, 0x04, {memory.SettingId});
        // Settings 4 and 8 carry the bad-zone count and the interference level.
        if (index == 1)
            AppendWord(f, model.CountBadZones());
        else if (index == 3)
            AppendWord(f, model.MUP());
        break;
    }
    case cmd::SvcWriteParameter: {
        const TServiceParameter *p = FindServiceParameter(code, true);
        memory.ParameterWriteId = static_cast<quint8>(p->Id);
        f = Service(a, fn, 0x06, {p->Id});
        // The parameter value follows its id byte as a single-precision float.
        AppendSingle(f, static_cast<float>(ServiceParameterValue(model, *p)));
        break;
    }
    case cmd::SvcRequestB4: {
        static const int values[3] = {10, 20, 100};
        memory.B4Value = static_cast<quint8>(values[index]);
        f = Service(a, fn, 0x02, {memory.B4Value});
        break;
    }
    case cmd::SvcReadSetting: {
        static const int ids[4] = {0, 4, 6, 8};
        memory.SettingReadId = static_cast<quint8>(ids[index]);
        f = Service(a, fn, 0x02, {memory.SettingReadId});
        break;
    }
    case cmd::SvcReadParameter: {
        const TServiceParameter *p = FindServiceParameter(code, false);
        memory.ParameterReadId = static_cast<quint8>(p->Id);
        f = Service(a, fn, 0x02, {p->Id});
        break;
    }
    default:
        return false;
    }
    return true;
}

// The fixed cases are tried first, then read blocks, write blocks, property reads, write aliases
// and property writes; the first match wins.
bool BuildModbus(Ttals352 &model, int code, QByteArray &f)
{
    const quint8 a = model.SystemAddress();
    switch (code) {
    case cmd::ReadIdentification:
        f = Identification(a, 1, 0);
        return true;
    case cmd::ReadSignature1:
        // The stored signature is cleared before sending the same request as ReadIdentification.
        model.ClearSignature();
        f = Identification(a, 1, 0);
        return true;
    case cmd::ReadSignature2:
        f = Identification(a, 2, 3);
        return true;
    case cmd::ReadSignature3:
        f = Identification(a, 3, 0x80);
        return true;
    case cmd::ReadArrayBlock:
        f = ArrayBlock(model);
        return true;
    case cmd::StartProgramUpdate: {
        QByteArray data;
        // Three registers are written from register 3: 0x0014, the plant number, then 0x3C3C.
        AppendWord(data, 0x0014);
        AppendWord(data, model.PlantNumber());
        AppendWord(data, 0x3C3C);
        f = WriteFrame(a, 3, data);
        return true;
    }
    case cmd::BroadcastSetAddress: {
        QByteArray data;
        AppendWord(data, 0x0014);
        AppendWord(data, model.PlantNumber());
        AppendWord(data, model.SystemAddressNew());
        // Address 0 is the Modbus broadcast address, so every device on the line receives the new
        // address; the write starts at register 0.
        f = WriteFrame(0, 0, data);
        return true;
    }
    case cmd::ReadAddressRegister:
        f = ReadFrame(a, kFnReadHolding, 2, 1);
        return true;
    default:
        break;
    }
    if (const TBlockInfo *b = FindBlockByReadCode(code)) {
        f = ReadFrame(a, b->Space == TRegisterSpace::Input ? kFnReadInput : kFnReadHolding,
                      b->ReadStart, b->ReadCount);
        return true;
    }
    if (const TBlockInfo *b = FindBlockByWriteCode(code)) {
        f = WriteFrame(a, b->WriteStart, BlockData(model, *b));
        return true;
    }
    if (const TPropertyInfo *p = FindPropertyByReadCode(code)) {
        f = ReadFrame(a, p->Space == TRegisterSpace::Input ? kFnReadInput : kFnReadHolding,
                      p->Address, p->Words());
        return true;
    }
    for (const TWriteAlias &alias : WriteAliasTable()) {
        if (alias.WriteCode == code) {
            const TPropertyInfo &p = PropertyInfo(alias.Property);
            QByteArray data;
            // An alias property with no encoding is written as one plain word, so the frame never
            // carries empty data.
            EncodeRegisters(p.Encoding == TEncoding::None ? TEncoding::Word : p.Encoding,
                            model.Property(p.Id), data);
            f = WriteFrame(a, alias.Address, data);
            return true;
        }
    }
    if (const TPropertyInfo *p = FindPropertyByWriteCode(code)) {
        QByteArray data;
        EncodeRegisters(p->Encoding, model.Property(p->Id), data);
        f = WriteFrame(a, p->Address, data);
        return true;
    }
    return false;
}

} // namespace

QString RequestBuildErrorText()
{
    return QStringLiteral("Ошибка формирования запроса");
}

// Multi-word values are written high word first. For example, LongWord 0x00012345 gives 0x0001
// then 0x2345, and Int64 gives four words from shift 48 down to 0. None appends nothing.
void EncodeRegisters(TEncoding encoding, const TVariant &value, QByteArray &out)
{
    switch (encoding) {
    case TEncoding::Word:
    case TEncoding::SignedWord:
        // Two's complement for negative values; integers keep their low 16 bits.
        AppendWord(out, static_cast<quint16>(value.ToInteger() & 0xFFFF));
        break;
    case TEncoding::Single:
        AppendSingle(out, static_cast<float>(value.ToDouble()));
        break;
    case TEncoding::LongWord: {
        // A negative integer keeps its two's complement bit pattern after this cast.
        const auto v = static_cast<quint32>(value.ToInteger());
        AppendWord(out, static_cast<quint16>(v >> 16));
        AppendWord(out, static_cast<quint16>(v & 0xFFFF));
        break;
    }
    case TEncoding::Int64: {
        const auto v = static_cast<quint64>(value.ToInteger());
        for (int shift = 48; shift >= 0; shift -= 16)
            AppendWord(out, static_cast<quint16>((v >> shift) & 0xFFFF));
        break;
    }
    case TEncoding::None:
        break;
    }
}

Ttals352::TRequest TRequestBuilder::Build(Ttals352 &model, int code)
{
    // The low byte of the code is recorded before building, even when the build then fails.
    m_memory.LastCommandCode = static_cast<quint8>(code & 0xFF);
    Ttals352::TRequest request;
    // Codes outside both ranges are not built by either builder.
    if (code >= 0 && code < cmd::SvcReadValue)
        request.Ok = BuildModbus(model, code, request.Frame);
    else if (code >= cmd::SvcReadValue && code <= kLastCommandCode)
        request.Ok = BuildService(model, m_memory, code, request.Frame);
    // The warning is only attached, so the frame is still returned and sent.
    if (request.Ok && code == cmd::SvcReadArrayBlock)
        request.Warning = ServiceArrayBlockWarning(model, m_memory);
    // Any failure returns an empty frame with the shared error text, so callers never see partial
    // bytes.
    if (!request.Ok) {
        request.Frame.clear();
        request.ErrorText = RequestBuildErrorText();
    }
    return request;
}

// The command table is checked first, then property read codes, then property write codes; -1
// means the code matched none of them.
int RequestFunction(int code)
{
    if (const TCommandInfo *c = FindCommand(code))
        return c->Function;
    if (const TPropertyInfo *p = FindPropertyByReadCode(code))
        return p->Space == TRegisterSpace::Input ? kFnReadInput : kFnReadHolding;
    if (FindPropertyByWriteCode(code))
        return kFnWriteMultiple;
    return -1;
}

} // namespace tals
