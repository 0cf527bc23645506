// The station refuses an archive it cannot use before anything starts: one
// short message on standard error, exit status 2, no journal written.

#include "tests/cli/cli_fixture.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>

#include <gtest/gtest.h>

namespace tals::test {
namespace {

class StationSettingsTest : public CliFixture
{
};

TEST_F(StationSettingsTest, AnArchiveThatCannotServeIsRefusedAtStart)
{
    // A file whose path the third case uses as a folder, so that its DATA path has a file in the
    // way.
    writeAll(dir.file(QStringLiteral("blocker")), "a file where a folder should be");
    // Each case gives a dbPath, optional extra lines for the [BDE] section, and a text that
    // standard error must contain.
    const struct
    {
        const char *What;
        QByteArray DbPath;
        QByteArray Extra;
        const char *Message;
    } cases[] = {
        {"a 10 MB path", "/tmp/" + QByteArray(10 * 1024 * 1024, 'a'), "",
         "длиннее, чем допускает файловая система"},
        {"a name too long", "/tmp/" + QByteArray(300, 'b') + "/x", "", "имя папки длиннее 255"},
        {"a file in the way", QFile::encodeName(dir.file(QStringLiteral("blocker/DATA"))), "",
         "не папка"},
        {"KeepDays not a number", "", "KeepDays=много\r\n", "KeepDays=много не принят"},
        {"MinFreeMB negative", "", "MinFreeMB=-5\r\n", "MinFreeMB=-5 не принят"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.What);
        // The settings file is rewritten for each case, with CRLF line ends; the cases with an
        // empty dbPath test only their extra line.
        writeAll(dir.file(QStringLiteral("INI/bde.ini")),
                 "[BDE]\r\ndbPath=" + c.DbPath + "\r\n" + c.Extra);
        // --count 1 would end a station that did start after a single round.
        const TCliResult r = Run({QStringLiteral("station"), QStringLiteral("--simulate"),
                                  QStringLiteral("--count"), QStringLiteral("1")});
        EXPECT_EQ(r.Status, 2) << r.Err.left(300).toStdString();
        EXPECT_TRUE(r.Err.contains(QString::fromUtf8(c.Message))) << r.Err.left(300).toStdString();
        // One newline means a single line of message; the limit of 1000 characters holds even for
        // the 10 MB path, so that path cannot be echoed back in full.
        EXPECT_EQ(r.Err.count(QLatin1Char('\n')), 1);
        EXPECT_LT(r.Err.size(), 1000);
        EXPECT_TRUE(r.Out.isEmpty());
    }
    // Nothing was journaled or archived.
    QDirIterator it(dir.path(), QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        EXPECT_TRUE(path.endsWith(QLatin1String(".ini")) || path.endsWith(QLatin1String("blocker")))
            << path.toStdString();
    }
}

} // namespace
} // namespace tals::test
