// The fault journal BlackBox.txt as the line's subscriber: the status words
// the parser reports in the outcome, and the port's losses and recoveries.

#include "device/answer_parser.h"
#include "link/fault_journal.h"
#include "platform/codepage.h"
#include "platform/log.h"
#include "platform/paths.h"
#include "platform/text_file.h"
#include "tests/common/answer_frames.h"
#include "tests/common/test_support.h"

#include <gtest/gtest.h>

#include <QDate>
#include <QFileInfo>
#include <QRegularExpression>

namespace tals {
namespace {

using test::ReadAnswer;
using test::Single;
using test::Word;

class FaultJournalTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        model.SetErrorMax(1);
        SetProgramDir(dir.path());
    }
    void TearDown() override { SetProgramDir(QString()); }
    int link() const { return int(model.LinkState().Value().ToInteger()); }
    // A readings answer decoded into the model, its outcome told to the journal.
    void Parse(const TBuffer &answer)
    {
        journal.Exchanged(model.SystemAddress(), ParseAnswer(model, answer, 4).Outcome);
    }

    test::ScratchDir dir;
    TProgramModes modes;
    Ttals352 model{modes};
    TFaultJournal journal;
};

TEST_F(FaultJournalTest, ReadingsWithStatusWordWriteTheBlackBox)
{
    model.Distance().SetValue(TVariant(10.0));
    QByteArray data = Word(0x0008) + Single(1500) + QByteArray(24, 0);
    Parse(ReadAnswer(4, data));
    EXPECT_EQ(model.ErrorCode(), 8);
    EXPECT_EQ(model.ErrorText(),
              QStringLiteral("4.Ошибка при сохранении данных в ПЗУ, сбой или отказ ПЗУ"));
    EXPECT_EQ(link(), 2);
    EXPECT_EQ(model.Distance().Output().ToDouble(), 10);

    const QString path =
        JoinPath(dir.path(), QStringLiteral("DATA/") +
                                 QDate::currentDate().toString(QStringLiteral("yyyy/MM/dd")) +
                                 QStringLiteral("/BlackBox.txt"));
    EXPECT_EQ(BlackBoxPath(), path);
    const QString text = FromCp1251(test::readAll(path));
    static const QRegularExpression line(QStringLiteral(
        "^\\d\\d\\.\\d\\d\\.\\d{4} \\d\\d:\\d\\d:\\d\\d,\\d{3}  8 Максимальное усиление\r\n$"));
    EXPECT_TRUE(line.match(text).hasMatch()) << text.toStdString();

    // The same fault at the next polls is not written again.
    Parse(ReadAnswer(4, data));
    Parse(ReadAnswer(4, data));
    EXPECT_EQ(FromCp1251(test::readAll(path)).count(QStringLiteral("\r\n")), 1);

    // An unknown fault names its bits.
    model.SetErrorMax(2);
    const QByteArray unknown = Word(0x010C) + QByteArray(28, 0);
    Parse(ReadAnswer(4, unknown));
    EXPECT_EQ(model.ErrorCode(), 0x010C); // set, though not reported yet
    EXPECT_TRUE(FromCp1251(test::readAll(path))
                    .endsWith(QStringLiteral(" Неизвестная ошибка, биты 2, 3, 8\r\n")));
    // A good answer in between lets the same fault be written again.
    Parse(ReadAnswer(4, Word(0) + QByteArray(28, 0)));
    Parse(ReadAnswer(4, data));
    EXPECT_EQ(FromCp1251(test::readAll(path)).count(QStringLiteral("\r\n")), 3);
    EXPECT_EQ(BlackBoxText(0x0100), QStringLiteral("Неизвестная ошибка, бит 8"));
}

// Each transducer of a line has its own last word: the same fault of a
// second one is its own line, and its good answer does not reset the first.
TEST_F(FaultJournalTest, EachTransducerKeepsItsOwnLastWord)
{
    const QString path = dir.file(QStringLiteral("BlackBox.txt"));
    journal.SetFile(path);
    const QByteArray fault = Word(0x0008) + QByteArray(28, 0);
    const QByteArray good = Word(0) + QByteArray(28, 0);
    auto tell = [&](quint8 address, const QByteArray &data) {
        model.SetSystemAddress(address);
        journal.Exchanged(address, ParseAnswer(model, ReadAnswer(4, data, address), 4).Outcome);
    };
    tell(1, fault);
    tell(2, fault);
    tell(2, good);
    tell(1, fault);
    EXPECT_EQ(ReadTextLines(path).size(), 2);
    tell(2, fault);
    EXPECT_EQ(ReadTextLines(path).size(), 3);
    // Answers without a status word say nothing about it.
    TExchangeOutcome silent;
    journal.Exchanged(1, silent);
    tell(1, fault);
    EXPECT_EQ(ReadTextLines(path).size(), 3);
}

// The fault journals of days older than KeepDays go, with the day folders
// they alone kept; other files and younger days stay.
TEST(BlackBoxRetention, OldJournalsGoYoungerOnesAndOtherFilesStay)
{
    test::ScratchDir dir;
    for (const char *file :
         {"2026/02/27/BlackBox.txt", "2026/02/28/blackbox.TXT", "2026/02/28/Distance.db",
          "2026/03/01/BlackBox.txt", "2026/03/02/BlackBox.txt", "2025/12/31/BlackBox.txt"})
        test::writeAll(dir.file(QString::fromLatin1(file)), "x\r\n");
    const QDate today(2026, 3, 3);
    EXPECT_EQ(RemoveOldBlackBoxes(dir.path(), today, 0), 0); // 0 keeps all
    EXPECT_EQ(RemoveOldBlackBoxes(dir.path(), today, 2), 3);
    EXPECT_FALSE(QFileInfo::exists(dir.file("2025")));
    EXPECT_FALSE(QFileInfo::exists(dir.file("2026/02/27")));
    EXPECT_FALSE(QFileInfo::exists(dir.file("2026/02/28/blackbox.TXT")));
    EXPECT_TRUE(QFileInfo::exists(dir.file("2026/02/28/Distance.db")));
    EXPECT_TRUE(QFileInfo::exists(dir.file("2026/03/01/BlackBox.txt")));
    EXPECT_TRUE(QFileInfo::exists(dir.file("2026/03/02/BlackBox.txt")));
}

} // namespace
} // namespace tals
