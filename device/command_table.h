#pragma once

// The command catalogue: every exchange with the transducer is named by a
// command code (0 to 152 Modbus requests, 153 to 252 the service protocol).
// Each row of TALS_COMMANDS gives the code range, the name, the kind, the
// function byte (or the service byte) and, for register commands, the start
// register and the register count; the table kCommandTable and the constants
// cmd::Name are both made from that one list. The register groups of the
// register table take their ranges from these rows. The request builder, the
// parser and the scheduler take their codes from here; the single-property
// commands not listed as rows are the register table's read and write codes
// (register_table.h).
//
// How a caller names a command: by its constant, cmd::ReadReadings,
// cmd::WriteHmax (a quint8, usable wherever a code is), or at run time by
// name: FindCommandByName("ReadReadings")->First.

#include <QtGlobal>

#include <span>
#include <string_view>

namespace tals {

enum class TCommandKind {
    Identification, // function 43 / MEI 14
    ReadBlock,      // a register group, function 3 or 4
    ReadProperty,   // one property, function 3
    WriteProperty,  // one property, function 16
    ReadArrayBlock, // a block of the diagnostic arrays, by state
    Special,        // a write or read with its own frame
    WriteBlock,     // a register group, function 16
    Service         // the service protocol
};

struct TCommandInfo
{
    int First; // the codes First..Last share the row
    int Last;
    const char *Name;
    TCommandKind Kind;
    int Function; // function byte on the wire (the service byte for Service)
    int Start;    // first register, -1 when the frame has none
    int Count;    // registers read or written, 0 when none
};

// clang-format off
#define TALS_COMMANDS(X) \
    X(0,   0,   ReadIdentification,          Identification, 0x2B, -1,    0) \
    X(1,   1,   ReadSignature1,              Identification, 0x2B, -1,    0) \
    X(2,   2,   ReadSignature2,              Identification, 0x2B, -1,    0) \
    X(3,   3,   ReadSignature3,              Identification, 0x2B, -1,    0) \
    X(4,   4,   ReadReadings,                ReadBlock,      0x04, 0,    15) \
    X(5,   5,   ReadUserRegisters,           ReadBlock,      0x03, 1000, 13) \
    X(6,   6,   ReadHmax,                    ReadProperty,   0x03, 1000,  2) \
    X(7,   7,   ReadLmax,                    ReadProperty,   0x03, 1002,  2) \
    X(9,   9,   ReadKKalman,                 ReadProperty,   0x03, 1006,  2) \
    X(10,  10,  ReadSpeed,                   ReadProperty,   0x03, 1008,  2) \
    X(11,  11,  ReadCurrentOutputInput,      ReadProperty,   0x03, 1010,  1) \
    X(12,  12,  ReadCurrentOutputRange,      ReadProperty,   0x03, 1011,  1) \
    X(13,  13,  ReadCurrentOutputErrorValue, ReadProperty,   0x03, 1012,  1) \
    X(14,  14,  ReadLevelState,              ReadProperty,   0x03, 1162,  1) \
    X(15,  15,  ReadCommonServiceRegisters,  ReadBlock,      0x03, 2000, 10) \
    X(24,  24,  ReadInformationRegisters,    ReadBlock,      0x04, 3000, 35) \
    X(25,  25,  ReadTestDistances,           ReadBlock,      0x04, 3031,  4) \
    X(26,  26,  ReadServiceRegisters1,       ReadBlock,      0x03, 3000, 19) \
    X(44,  44,  ReadServiceRegisters2,       ReadBlock,      0x03, 3100, 28) \
    X(51,  51,  ReadSmFChH,                  ReadProperty,   0x03, 3107,  2) \
    X(63,  63,  ReadFunctionalRegisters,     ReadBlock,      0x03, 3200, 11) \
    X(75,  75,  ReadCountBadZones,           ReadProperty,   0x03, 3128,  1) \
    X(76,  76,  ReadBadZones,                ReadBlock,      0x03, 3128, 41) \
    X(77,  77,  ReadArrayState,              ReadBlock,      0x04, 10000, 2) \
    X(78,  78,  ReadArrayBlock,              ReadArrayBlock, 0x04, 10004, 0) \
    X(79,  79,  StartProgramUpdate,          Special,        0x10, 3,     3) \
    X(80,  80,  BroadcastSetAddress,         Special,        0x10, 0,     3) \
    X(81,  81,  ReadAddressRegister,         Special,        0x03, 2,     1) \
    X(82,  82,  WriteUserRegisters,          WriteBlock,     0x10, 1000, 13) \
    X(83,  83,  WriteHmax,                   WriteProperty,  0x10, 1000,  2) \
    X(84,  84,  WriteLmax,                   WriteProperty,  0x10, 1002,  2) \
    X(85,  85,  WriteLevelKalibr,            WriteProperty,  0x10, 1004,  2) \
    X(86,  86,  WriteKKalman,                WriteProperty,  0x10, 1006,  2) \
    X(87,  87,  WriteSpeed,                  WriteProperty,  0x10, 1008,  2) \
    X(88,  88,  WriteSpeedAlternate,         WriteProperty,  0x10, 1160,  2) \
    X(89,  89,  WriteCurrentOutputInput,     WriteProperty,  0x10, 1010,  1) \
    X(90,  90,  WriteCurrentOutputRange,     WriteProperty,  0x10, 1011,  1) \
    X(91,  91,  WriteCurrentOutputErrorValue,WriteProperty,  0x10, 1012,  1) \
    X(92,  92,  WriteLevelState,             WriteProperty,  0x10, 1162,  1) \
    X(93,  93,  WriteCommonServiceRegisters, WriteBlock,     0x10, 2002,  8) \
    X(94,  94,  WritePassword,               WriteProperty,  0x10, 2000,  1) \
    X(95,  95,  WriteControlCommand,         WriteProperty,  0x10, 2001,  1) \
    X(96,  96,  WritePlantNumber,            WriteProperty,  0x10, 2002,  1) \
    X(99,  99,  WriteCalibrModeTals,         WriteProperty,  0x10, 2005,  1) \
    X(100, 100, WriteKrPer,                  WriteProperty,  0x10, 2006,  2) \
    X(101, 101, WriteSmPer,                  WriteProperty,  0x10, 2008,  2) \
    X(102, 102, WriteServiceRegisters1,      WriteBlock,     0x10, 3000, 19) \
    X(120, 120, WriteServiceRegisters2,      WriteBlock,     0x10, 3100, 28) \
    X(126, 126, WriteKrFChH,                 WriteProperty,  0x10, 3105,  2) \
    X(127, 127, WriteSmFChH,                 WriteProperty,  0x10, 3107,  2) \
    X(139, 139, WriteFunctionalRegisters,    WriteBlock,     0x10, 3200, 11) \
    X(151, 151, WriteCountBadZones,          WriteProperty,  0x10, 3128,  1) \
    X(152, 152, WriteBadZones,               WriteBlock,     0x10, 3128, 41) \
    X(153, 158, SvcReadValue,                Service,        0x01, -1,    0) \
    X(159, 159, SvcReadAllValues,            Service,        0x02, -1,    0) \
    X(160, 160, SvcEcho,                     Service,        0x10, -1,    0) \
    X(161, 161, SvcRequest20,                Service,        0x20, -1,    0) \
    X(162, 162, SvcSetAddressByPlantNumber,  Service,        0x25, -1,    0) \
    X(163, 163, SvcWritePlantNumber,         Service,        0x30, -1,    0) \
    X(164, 164, SvcRequestA2,                Service,        0xA2, -1,    0) \
    X(165, 165, SvcReadArrayBlock,           Service,        0xA8, -1,    0) \
    X(166, 169, SvcStartMode,                Service,        0xB1, -1,    0) \
    X(170, 170, SvcEndMode,                  Service,        0xB1, -1,    0) \
    X(171, 171, SvcMode50,                   Service,        0xB1, -1,    0) \
    X(172, 174, SvcSetPrediction,            Service,        0xB1, -1,    0) \
    X(175, 176, SvcMode100,                  Service,        0xB1, -1,    0) \
    X(177, 180, SvcWriteSetting,             Service,        0xB2, -1,    0) \
    X(181, 213, SvcWriteParameter,           Service,        0xB3, -1,    0) \
    X(214, 216, SvcRequestB4,                Service,        0xB4, -1,    0) \
    X(217, 220, SvcReadSetting,              Service,        0xB5, -1,    0) \
    X(221, 252, SvcReadParameter,            Service,        0xB6, -1,    0)
// clang-format on

#define TALS_COMMAND_ROW(first, last, name, kind, function, start, count)                          \
    {first, last, #name, TCommandKind::kind, function, start, count},
inline constexpr TCommandInfo kCommandTable[] = {TALS_COMMANDS(TALS_COMMAND_ROW)};
#undef TALS_COMMAND_ROW

// The last code that has a request.
constexpr int kLastCommandCode = 252;

namespace command_table_detail {

constexpr bool RowsAscending()
{
    int previous = -1;
    for (const TCommandInfo &c : kCommandTable) {
        if (c.First <= previous || c.Last < c.First || c.Last > kLastCommandCode)
            return false;
        previous = c.Last;
    }
    return true;
}

static_assert(RowsAscending(), "rows in ascending order of their codes, without overlap");
static_assert(std::size(kCommandTable) == 71, "a new command is one row here");

} // namespace command_table_detail

// The row whose range holds code, or nullptr (a single-property command of the
// register table or a code without a request).
const TCommandInfo *FindCommand(int code);
const TCommandInfo *FindCommandByName(std::string_view name);
std::span<const TCommandInfo> CommandTable();

// The commands by name; a name given twice in the list stops the build here.
namespace cmd {
#define TALS_COMMAND_CODE(first, last, name, ...) inline constexpr quint8 name = first;
TALS_COMMANDS(TALS_COMMAND_CODE)
#undef TALS_COMMAND_CODE
} // namespace cmd

// The first code that has no request.
constexpr int kNoRequestCode = kLastCommandCode + 1;

} // namespace tals
