/*
 * Checks that the command catalogue, the register table and the reading table agree with each
 * other. The first test builds a request for each command code and compares the frame's function
 * byte, start address and word count with the catalogue entry. The second matches each property or
 * block command against the register-table entry found by its First code, and checks that the name
 * lookup returns that same entry. The third recomputes each reading's offset from the catalogue
 * read that carries it.
 */
#include "device/command_table.h"
#include "device/reading_table.h"
#include "device/register_table.h"
#include "device/request_builder.h"

#include "tests/common/scripted_dialogs.h"

#include <gtest/gtest.h>

namespace tals {
namespace {

// The request from a builder of its own.
Ttals352::TRequest BuildRequest(Ttals352 &model, int code)
{
    return TRequestBuilder().Build(model, code);
}

// Every request frame carries the function byte the catalogue names, and the
// register commands of the catalogue address the registers it names.
TEST(CommandTable, FramesFollowTheCatalogue)
{
    test::ScriptedDialogs dialogs; // command 165 warns before building
    TProgramModes modes;
    Ttals352 model(modes);
    model.ArrayBlockIndex = 1;
    for (int code = 0; code <= kLastCommandCode; ++code) {
        if (code == cmd::ReadArrayBlock)
            continue; // its frame depends on the answer to 77
        const Ttals352::TRequest request = BuildRequest(model, code);
        ASSERT_TRUE(request.Ok) << code;
        // An ASSERT here ends the whole test at the first short frame, and the streamed code names
        // the command that failed.
        ASSERT_GE(request.Frame.size(), 2) << code;
        EXPECT_EQ(ByteAt(request.Frame, 1), RequestFunction(code)) << code;
        const TCommandInfo *c = FindCommand(code);
        // Bytes 2 and 3 are compared with the start register only for commands that have one, and
        // identification and service frames are left out.
        if (c && c->Start >= 0 && c->Kind != TCommandKind::Identification &&
            c->Kind != TCommandKind::Service) {
            EXPECT_EQ(BytesToWord(ByteAt(request.Frame, 2), ByteAt(request.Frame, 3)), c->Start)
                << code;
        }
        // Only read commands carry a word count in bytes 4 and 5, so write frames are not checked
        // there.
        if (c && (c->Kind == TCommandKind::ReadBlock || c->Kind == TCommandKind::ReadProperty)) {
            EXPECT_EQ(BytesToWord(ByteAt(request.Frame, 4), ByteAt(request.Frame, 5)), c->Count)
                << code;
        }
    }
    // The code reserved for "no request" must give a failed request, not a frame.
    EXPECT_FALSE(BuildRequest(model, kNoRequestCode).Ok);
}

// The named single-property commands agree with the register table.
TEST(CommandTable, PropertyCommandsAgreeWithTheRegisterTable)
{
    for (const TCommandInfo &c : CommandTable()) {
        if (c.Kind == TCommandKind::ReadProperty) {
            const TPropertyInfo *p = FindPropertyByReadCode(c.First);
            ASSERT_NE(p, nullptr) << c.Name;
            EXPECT_EQ(p->Address, c.Start) << c.Name;
            EXPECT_EQ(p->Words(), c.Count) << c.Name;
        }
        if (c.Kind == TCommandKind::ReadBlock) {
            const TBlockInfo *b = FindBlockByReadCode(c.First);
            ASSERT_NE(b, nullptr) << c.Name;
            EXPECT_EQ(b->ReadStart, c.Start) << c.Name;
            EXPECT_EQ(b->ReadCount, c.Count) << c.Name;
        }
        if (c.Kind == TCommandKind::WriteBlock) {
            const TBlockInfo *b = FindBlockByWriteCode(c.First);
            ASSERT_NE(b, nullptr) << c.Name;
            EXPECT_EQ(b->WriteStart, c.Start) << c.Name;
        }
        // The lookup compares pointers, so a second entry with the same name would fail here.
        EXPECT_EQ(FindCommandByName(c.Name), &c);
    }
    EXPECT_EQ(cmd::ReadReadings, 4);
    EXPECT_EQ(cmd::ReadTestDistances, 25);
    EXPECT_EQ(FindCommandByName("WriteHmax")->First, 83);
    EXPECT_EQ(FindCommandByName("NoSuchCommand"), nullptr);
}

// The readings sit where the catalogue's reads put them.
TEST(CommandTable, ReadingOffsetsFollowTheReads)
{
    for (const TReadingInfo &r : ReadingTable()) {
        // Readings under the meter-reading code have no catalogue read to locate them, so they are
        // skipped.
        if (r.Command == kMeterReadingCode)
            continue;
        const TCommandInfo *c = FindCommand(r.Command);
        ASSERT_NE(c, nullptr) << r.Name;
        EXPECT_EQ(ReadingOffset(r, c->Start, c->Count), r.Offset) << r.Name;
    }
    const TCommandInfo *info = FindCommand(cmd::ReadInformationRegisters);
    EXPECT_EQ(ReadingOffset(ReadingInfo(TReading::TestDistance), info->Start, info->Count), 65);
    // A reading outside the command's register range gives -1. Distance is not among the
    // information registers, while the test distance lies 65 in.
    EXPECT_EQ(ReadingOffset(ReadingInfo(TReading::Distance), info->Start, info->Count), -1);
}

} // namespace
} // namespace tals
