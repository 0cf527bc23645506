// The tool and the station on one line: both start the same line from the
// command line, so the exchanges of both go to the start folder's exchange
// journal of the day under one rule, and neither touches the working directory.

#include "platform/date_time.h"
#include "platform/text_file.h"
#include "protocol/frame.h"
#include "sim/sim_transducer.h"
#include "tests/cli/cli_fixture.h"

#include <QDir>

#include <gtest/gtest.h>

namespace tals::test {
namespace {

class StationLineTest : public CliFixture
{
};

TEST_F(StationLineTest, TheToolAndTheStationGoThroughTheSameLine)
{
    TSimTransducer sim;
    ASSERT_TRUE(sim.Start());
    const QStringList port = {QStringLiteral("--port"), sim.PortPath()};
    const QString workingDir = QDir::currentPath();
    const QString journal = dir.file(QStringLiteral("rd") + FileDate6(Now()) + ".txt");
    const QString readings = FrameToHex(AppendCrc16(QByteArray::fromHex("01040000000F")));

    const TCliResult tool =
        Run(port + QStringList{QStringLiteral("get"), QStringLiteral("Distance")});
    ASSERT_EQ(tool.Status, 0) << tool;
    const QStringList afterTool = ReadTextLines(journal);
    ASSERT_EQ(afterTool.filter(readings).size(), 1);

    // The station journals its exchanges only when asked to.
    const QStringList station3 =
        port + QStringList{QStringLiteral("station"), QStringLiteral("--count"),
                           QStringLiteral("3"), QStringLiteral("--period"), QStringLiteral("100")};
    const TCliResult quiet = Run(station3);
    ASSERT_EQ(quiet.Status, 0) << quiet;
    ASSERT_EQ(ReadTextLines(journal), afterTool);
    const TCliResult station = Run(station3 + QStringList{QStringLiteral("--exchange-journal")});
    ASSERT_EQ(station.Status, 0) << station;
    const QStringList lines = ReadTextLines(journal);
    ASSERT_GT(lines.size(), afterTool.size());
    EXPECT_EQ(lines.mid(0, afterTool.size()), afterTool);
    EXPECT_EQ(lines.filter(readings).size(), 1 + 3);
    for (const QString &line : lines)
        EXPECT_TRUE(line.mid(24).startsWith('[') && line.contains("] -> [")) << line.toStdString();
    EXPECT_EQ(QDir::currentPath(), workingDir);
    sim.Stop();
}

} // namespace
} // namespace tals::test
