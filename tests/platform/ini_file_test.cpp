/*
 * Exercises TIniFile against real files in a scratch folder. Each test writes a file in a known
 * byte form, opens a TIniFile on it, reads and changes values, then compares the bytes that
 * UpdateFile or the destructor leaves on disk. WriteIni and ReadIni convert between QString and
 * Windows-1251 with CR LF ends, so expected texts can be written with plain LF. Changes stay
 * pending in the object, visible to its own reads and to Modified, until UpdateFile stores them.
 * The tests cover letter case, malformed lines, number parsing, line ends of every kind, finding
 * the file regardless of case, and two objects sharing one file.
 */
#include "platform/ini_file.h"

#include "platform/codepage.h"

#include "tests/common/test_support.h"
#include "tests/platform/settings_fixture.h"

#include <QDir>
#include <QFileInfo>

#include <gtest/gtest.h>

namespace tals {
namespace {

// Writes the lines as a Windows-1251 file with CR LF ends.
void WriteIni(const QString &path, const QString &text)
{
    // Only LF is replaced, so the text must not already hold CR LF, or each of those would become
    // CR CR LF.
    QString crlf = text;
    crlf.replace(QStringLiteral("\n"), QStringLiteral("\r\n"));
    test::writeAll(path, ToCp1251(crlf));
}

// Decodes the whole file and keeps its CR LF ends, so expectations check the exact line ends
// written.
QString ReadIni(const QString &path)
{
    return FromCp1251(test::readAll(path));
}

TEST(IniFile, SectionsAndKeysIgnoreLetterCaseCyrillicIncluded)
{
    test::ScratchDir dir;
    const QString path = dir.file(QStringLiteral("a.ini"));
    // The blanks around the key and the value are there on purpose: the read below must return
    // ttyUSB0 without them.
    WriteIni(path, QStringLiteral("[Настройки Порта]\nИмя Порта =  ttyUSB0  \nBaud=9600\n"));
    TIniFile ini(path);
    EXPECT_EQ(ini.ReadString(QStringLiteral("настройки порта"), QStringLiteral("ИМЯ ПОРТА"), "-"),
              QStringLiteral("ttyUSB0"));
    EXPECT_EQ(ini.ReadInteger(QStringLiteral("НАСТРОЙКИ ПОРТА"), QStringLiteral("baud"), 0), 9600);
    EXPECT_TRUE(ini.SectionExists(QStringLiteral("нАСТРОЙКИ пОРТА")));
    EXPECT_TRUE(ini.ValueExists(QStringLiteral("Настройки порта"), QStringLiteral("BAUD")));
    EXPECT_FALSE(ini.ValueExists(QStringLiteral("Настройки порта"), QStringLiteral("Parity")));
    // Section names match as a whole, so a leading part of the name finds nothing.
    EXPECT_FALSE(ini.SectionExists(QStringLiteral("Настройки")));

    ini.WriteString(QStringLiteral("НАСТРОЙКИ ПОРТА"), QStringLiteral("имя порта"),
                    QStringLiteral("ttyS1"));
    // On rewrite the line is written anew as key=value, so the blanks that stood around the equals
    // sign are gone.
    ASSERT_TRUE(ini.UpdateFile());
    // The key is replaced where it stands, in its original spelling.
    EXPECT_EQ(ReadIni(path),
              QStringLiteral("[Настройки Порта]\r\nИмя Порта=ttyS1\r\nBaud=9600\r\n"));
}

TEST(IniFile, WritesKeepEverythingElseInPlace)
{
    test::ScratchDir dir;
    const QString path = dir.file(QStringLiteral("ComPort.ini"));
    // The comments, the blank line and the order of sections must survive; new keys go right after
    // the last key line of their section.
    WriteIni(path, QStringLiteral("; порт связи\n"
                                  "[ComPort]\n"
                                  "Port=ttyS0\n"
                                  "; скорость\n"
                                  "Baud=9600\n"
                                  "; конец\n"
                                  "\n"
                                  "[Other]\n"
                                  "A=1\n"));
    {
        TIniFile ini(path);
        ini.WriteString(QStringLiteral("comport"), QStringLiteral("PORT"),
                        QStringLiteral("ttyUSB0"));
        // Parity is new to ComPort, so it lands after Baud, the section's last key line, ahead of
        // the comment that follows it.
        ini.WriteString(QStringLiteral("ComPort"), QStringLiteral("Parity"), QStringLiteral("E"));
        // A section not yet in the file is appended at the end, after [Other].
        ini.WriteString(QStringLiteral("Новый"), QStringLiteral("Ключ"),
                        QStringLiteral("Значение"));
        ini.WriteInteger(QStringLiteral("Other"), QStringLiteral("B"), -2);
        // Nothing has reached disk yet; the pending writes are what make Modified true.
        EXPECT_TRUE(ini.Modified());
    } // the destructor stores the changes
    EXPECT_EQ(ReadIni(path), QStringLiteral("; порт связи\r\n"
                                            "[ComPort]\r\n"
                                            "Port=ttyUSB0\r\n"
                                            "; скорость\r\n"
                                            "Baud=9600\r\n"
                                            "Parity=E\r\n"
                                            "; конец\r\n"
                                            "\r\n"
                                            "[Other]\r\n"
                                            "A=1\r\n"
                                            "B=-2\r\n"
                                            "[Новый]\r\n"
                                            "Ключ=Значение\r\n"));
    // Bytes on disk are Windows-1251.
    EXPECT_TRUE(test::readAll(path).contains("[\xCD\xEE\xE2\xFB\xE9]\r\n"));
}

TEST(IniFile, MalformedLinesAreSkipped)
{
    test::ScratchDir dir;
    const QString path = dir.file(QStringLiteral("bad.ini"));
    // Raw bytes rather than WriteIni. A key line before any header, lines without an equals sign,
    // an empty key, an unclosed bracket and a line of control bytes are all ignored. The last line
    // ends with LF alone.
    test::writeAll(path, QByteArray("orphan=1\r\ngarbage\r\n[S]\r\nnoequals\r\n=novalue\r\n"
                                    "K = v \r\n[broken\r\nK2=x=y\r\n\x01\x02\xFF\r\n[]\r\nE=1\n"));
    TIniFile ini(path);
    // K's blanks are trimmed, and K2 keeps everything after its first equals sign as the value.
    EXPECT_EQ(ini.ReadSection(QStringLiteral("S")), QStringList({"K", "K2"}));
    EXPECT_EQ(ini.ReadSectionValues(QStringLiteral("s")), QStringList({"K=v", "K2=x=y"}));
    // The [] header opens a section with an empty name, which an empty QString reaches.
    EXPECT_EQ(ini.ReadString(QString(), QStringLiteral("E"), "-"), QStringLiteral("1"));
    // A key before the first header belongs to no section, so even the empty-name section does not
    // find it.
    EXPECT_EQ(ini.ReadString(QString(), QStringLiteral("orphan"), "-"), QStringLiteral("-"));
    // Sections come back in file order, with the empty name included and [broken left out.
    EXPECT_EQ(ini.ReadSections(), QStringList({"S", ""}));
}

TEST(IniFile, MissingFileReadsEmptyAndIsCreatedByTheFirstWrite)
{
    test::ScratchDir dir;
    // The folders INI/sub do not exist yet; the first successful UpdateFile must create them along
    // with the file.
    const QString path = dir.file(QStringLiteral("INI/sub/Timer.ini"));
    TIniFile ini(path);
    EXPECT_EQ(ini.ReadString(QStringLiteral("ctReqDevices"), QStringLiteral("Interval"), "x"),
              QStringLiteral("x"));
    EXPECT_EQ(ini.ReadInteger(QStringLiteral("ctReqDevices"), QStringLiteral("Interval"), 200),
              200);
    EXPECT_FALSE(ini.ReadBool(QStringLiteral("ctReqDevices"), QStringLiteral("Enabled"), false));
    EXPECT_TRUE(ini.ReadSections().isEmpty());
    EXPECT_TRUE(ini.UpdateFile()); // nothing pending, nothing written
    EXPECT_FALSE(QFileInfo::exists(path));

    ini.WriteBool(QStringLiteral("ctReqDevices"), QStringLiteral("Enabled"), true);
    ini.WriteInteger(QStringLiteral("ctReqDevices"), QStringLiteral("Interval"), 500);
    ASSERT_TRUE(ini.UpdateFile());
    EXPECT_FALSE(ini.Modified());
    // WriteBool stores true as 1, and new keys keep the order in which they were written.
    EXPECT_EQ(test::readAll(path), QByteArray("[ctReqDevices]\r\nEnabled=1\r\nInterval=500\r\n"));
}

TEST(IniFile, IntegersAndBooleansFallBackToDefaults)
{
    test::ScratchDir dir;
    const QString path = dir.file(QStringLiteral("v.ini"));
    // Hex values with a 0x or $ prefix parse, and blanks around a value are trimmed. Text, an
    // empty value and a decimal comma are not integers.
    WriteIni(path, QStringLiteral("[V]\nDec=12\nHex= 0x1F \nDollar=$10\nNeg=-5\nText=abc\n"
                                  "Empty=\nReal=1,5\nB0=0\nB1=1\nBm=-1\nB2=2\nBy=yes\n"));
    const TIniFile ini(path);
    const QString v = QStringLiteral("V");
    struct IntCase
    {
        const char *key;
        int expected;
    };
    // Traced: 0x1F is 31 and $10 is 16, while Text, Empty, Real and Missing all fall back to the
    // default 7.
    const IntCase ints[] = {{"Dec", 12}, {"Hex", 31},  {"Dollar", 16}, {"Neg", -5},
                            {"Text", 7}, {"Empty", 7}, {"Real", 7},    {"Missing", 7}};
    for (const IntCase &c : ints)
        EXPECT_EQ(ini.ReadInteger(v, QString::fromUtf8(c.key), 7), c.expected) << c.key;
    struct BoolCase
    {
        const char *key;
        bool def;
        bool expected;
    };
    // Any nonzero number is true, so -1 and 2 count as true and 0 is false. A value that is not a
    // number, such as yes, returns whichever default is passed.
    const BoolCase bools[] = {{"B0", true, false},    {"B1", false, true}, {"Bm", false, true},
                              {"B2", false, true},    {"By", true, true},  {"By", false, false},
                              {"Missing", true, true}};
    for (const BoolCase &c : bools)
        EXPECT_EQ(ini.ReadBool(v, QString::fromUtf8(c.key), c.def), c.expected) << c.key;
}

TEST(IniFile, RealsFollowTheLocaleDecimalSeparator)
{
    test::ScratchDir dir;
    const QString path = dir.file(QStringLiteral("r.ini"));
    WriteIni(path, QStringLiteral("[R]\nComma=1,5\nPoint=1.5\nWhole=2\n"));
    {
        // Under comma settings only 1,5 parses. 1.5 falls back to -1, while a whole number parses
        // under either setting.
        test::SettingsGuard guard(test::CommaSettings());
        TIniFile ini(path);
        EXPECT_DOUBLE_EQ(ini.ReadFloat(QStringLiteral("R"), QStringLiteral("Comma"), -1), 1.5);
        EXPECT_DOUBLE_EQ(ini.ReadFloat(QStringLiteral("R"), QStringLiteral("Point"), -1), -1);
        EXPECT_DOUBLE_EQ(ini.ReadFloat(QStringLiteral("R"), QStringLiteral("Whole"), -1), 2);
        ini.WriteFloat(QStringLiteral("R"), QStringLiteral("Written"), 0.125);
        // A small value is written in exponent form: 1e-6 is stored as 1E-6, with no padded
        // exponent digits.
        ini.WriteFloat(QStringLiteral("R"), QStringLiteral("Tiny"), 1e-6);
        ASSERT_TRUE(ini.UpdateFile());
        // The stored text uses the comma separator of the settings in force when it was written.
        EXPECT_EQ(ini.ReadString(QStringLiteral("R"), QStringLiteral("Written"), {}),
                  QStringLiteral("0,125"));
        EXPECT_EQ(ini.ReadString(QStringLiteral("R"), QStringLiteral("Tiny"), {}),
                  QStringLiteral("1E-6"));
    }
    // Under point settings the roles swap: 1,5 gives the default and 1.5 parses.
    test::SettingsGuard guard(test::PointSettings());
    const TIniFile ini(path);
    EXPECT_DOUBLE_EQ(ini.ReadFloat(QStringLiteral("R"), QStringLiteral("Comma"), -1), -1);
    EXPECT_DOUBLE_EQ(ini.ReadFloat(QStringLiteral("R"), QStringLiteral("Point"), -1), 1.5);
    EXPECT_DOUBLE_EQ(ini.ReadFloat(QStringLiteral("R"), QStringLiteral("Whole"), -1), 2);
}

TEST(IniFile, EraseSectionDeleteKeyAndLineBreaksInValues)
{
    test::ScratchDir dir;
    const QString path = dir.file(QStringLiteral("e.ini"));
    // Section names match without regard to case, so [A] and [a] are two occurrences of one
    // section.
    WriteIni(path, QStringLiteral("[A]\nx=1\ny=2\n\n[B]\nz=3\n[a]\nw=4\n"));
    TIniFile ini(path);
    ini.DeleteKey(QStringLiteral("a"), QStringLiteral("X"));
    // Deleting a key that does not exist changes nothing and is not an error.
    ini.DeleteKey(QStringLiteral("a"), QStringLiteral("missing"));
    // Erasing B removes its header and its key line. The blank line before [B] belongs to A and
    // stays.
    ini.EraseSection(QStringLiteral("b"));
    // Each CR and each LF in a value becomes a blank, since either would end the line: one\r\ntwo
    // is stored as one, two blanks, two.
    ini.WriteString(QStringLiteral("A"), QStringLiteral("t"), QStringLiteral("one\r\ntwo"));
    ASSERT_TRUE(ini.UpdateFile());
    EXPECT_EQ(ReadIni(path), QStringLiteral("[A]\r\ny=2\r\nt=one  two\r\n\r\n[a]\r\nw=4\r\n"));
    ini.EraseSection(QStringLiteral("A")); // every occurrence
    ASSERT_TRUE(ini.UpdateFile());
    // With both A and a erased nothing is left, so the stored file reads back empty.
    EXPECT_EQ(ReadIni(path), QString());
}

// A name holding a line break is written once and found again: a lone CR
// stays in the name, a line feed (which would end the line) becomes a blank
// both when written and when looked up. Writing again updates, never adds.
TEST(IniFile, NamesWithLineBreaksAreUpdatedAndReadBack)
{
    struct Case
    {
        QString section, key, stored;
    } cases[] = {
        {QStringLiteral("a\rb"), QStringLiteral("k"), QStringLiteral("[a\rb]\r\nk=2\r\n")},
        {QStringLiteral("S"), QStringLiteral("k\rey"), QStringLiteral("[S]\r\nk\rey=2\r\n")},
        {QStringLiteral("a\nb"), QStringLiteral("k\ney"), QStringLiteral("[a b]\r\nk ey=2\r\n")},
        {QStringLiteral("\r\rx\r"), QStringLiteral("\rk"), QStringLiteral("[x]\r\nk=2\r\n")},
    };
    for (const Case &c : cases) {
        test::ScratchDir dir;
        const QString path = dir.file(QStringLiteral("n.ini"));
        {
            TIniFile ini(path);
            // This first object only creates the file; the second object reads it back, so each
            // name must survive the round trip through disk.
            ini.WriteInteger(c.section, c.key, 1);
            ASSERT_TRUE(ini.UpdateFile());
        }
        TIniFile ini(path);
        EXPECT_EQ(ini.ReadInteger(c.section, c.key, -1), 1) << c.stored.toStdString();
        ini.WriteInteger(c.section, c.key, 2);
        // The pending write is visible to reads before UpdateFile.
        EXPECT_EQ(ini.ReadInteger(c.section, c.key, -1), 2);
        ASSERT_TRUE(ini.UpdateFile());
        EXPECT_EQ(ReadIni(path), c.stored);
        // Exactly one section in the file shows that the second write updated the key rather than
        // adding another section.
        EXPECT_EQ(TIniFile(path).ReadSections().size(), 1);
        EXPECT_EQ(TIniFile(path).ReadInteger(c.section, c.key, -1), 2);
    }
}

// Line ends: CR LF, LF, or CR alone in a file without any LF.
TEST(IniFile, LineEndsOfEveryKindAreLineEnds)
{
    const std::pair<const char *, QByteArray> cases[] = {
        {"CR LF", "[A]\r\nx=1\r\ny=2\r\n"},
        {"LF", "[A]\nx=1\ny=2\n"},
        {"CR", "[A]\rx=1\ry=2\r"},
        {"CR, no last end", "[A]\rx=1\ry=2"},
    };
    for (const auto &[what, bytes] : cases) {
        test::ScratchDir dir;
        const QString path = dir.file(QStringLiteral("e.ini"));
        test::writeAll(path, bytes);
        TIniFile ini(path);
        EXPECT_EQ(ini.ReadSection(QStringLiteral("A")), (QStringList{"x", "y"})) << what;
        EXPECT_EQ(ini.ReadInteger(QStringLiteral("A"), QStringLiteral("y"), 0), 2) << what;
        ini.WriteInteger(QStringLiteral("A"), QStringLiteral("x"), 3);
        ASSERT_TRUE(ini.UpdateFile());
        // Whatever line ends the file had, the rewrite uses CR LF throughout.
        EXPECT_EQ(test::readAll(path), QByteArray("[A]\r\nx=3\r\ny=2\r\n")) << what;
    }
}

TEST(IniFile, FileIsFoundWithoutRegardToCaseAndReplacedAtomically)
{
    test::ScratchDir dir;
    WriteIni(dir.file(QStringLiteral("ini/comport.ini")),
             QStringLiteral("[ComPort]\nPort=ttyS0\n"));
    // The file on disk is ini/comport.ini but is opened as INI/ComPort.ini; FileName reports the
    // spelling actually found.
    TIniFile ini(dir.file(QStringLiteral("INI/ComPort.ini")));
    EXPECT_EQ(ini.FileName(), dir.file(QStringLiteral("ini/comport.ini")));
    EXPECT_EQ(ini.ReadString(QStringLiteral("ComPort"), QStringLiteral("Port"), {}),
              QStringLiteral("ttyS0"));
    ini.WriteString(QStringLiteral("ComPort"), QStringLiteral("Port"), QStringLiteral("ttyUSB1"));
    // After the update the folders hold only the one file, under its existing name: no second
    // spelling and no leftover file beside it, hidden ones included.
    ASSERT_TRUE(ini.UpdateFile());
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              QStringList({"ini"}));
    EXPECT_EQ(QDir(dir.file(QStringLiteral("ini"))).entryList(QDir::Files | QDir::Hidden),
              QStringList({"comport.ini"}));
    EXPECT_EQ(test::readAll(dir.file(QStringLiteral("ini/comport.ini"))),
              QByteArray("[ComPort]\r\nPort=ttyUSB1\r\n"));
}

TEST(IniFile, TwoObjectsOnOneFileKeepEachOthersKeys)
{
    test::ScratchDir dir;
    const QString path = dir.file(QStringLiteral("WndPos.ini"));
    WriteIni(path, QStringLiteral("[FormMain]\nLeft=1\n[FormGraph]\nLeft=2\n"));
    TIniFile first(path);
    TIniFile second(path);
    first.WriteInteger(QStringLiteral("FormMain"), QStringLiteral("Left"), 10);
    // Second was opened before this change was stored, yet its own update below keeps Left=10, and
    // its read then sees that value.
    ASSERT_TRUE(first.UpdateFile());
    second.WriteInteger(QStringLiteral("FormGraph"), QStringLiteral("Left"), 20);
    // Neither the file nor the object has Top, so this delete adds nothing to the stored text.
    second.DeleteKey(QStringLiteral("FormGraph"), QStringLiteral("Top"));
    ASSERT_TRUE(second.UpdateFile());
    EXPECT_EQ(second.ReadInteger(QStringLiteral("FormMain"), QStringLiteral("Left"), 0), 10);
    EXPECT_EQ(ReadIni(path), QStringLiteral("[FormMain]\r\nLeft=10\r\n[FormGraph]\r\nLeft=20\r\n"));
}

TEST(IniFile, FailedWriteReportsFailureAndKeepsChangesPending)
{
    test::ScratchDir dir;
    test::writeAll(dir.file(QStringLiteral("blocker")), "x");
    TIniFile ini(dir.file(QStringLiteral("blocker/a.ini")));
    ini.WriteString(QStringLiteral("S"), QStringLiteral("K"), QStringLiteral("V"));
    // The failure returns false, leaves Modified set and keeps the value readable from the object,
    // and the blocking file is untouched.
    EXPECT_FALSE(ini.UpdateFile());
    EXPECT_TRUE(ini.Modified());
    EXPECT_EQ(ini.ReadString(QStringLiteral("S"), QStringLiteral("K"), {}), QStringLiteral("V"));
    EXPECT_EQ(test::readAll(dir.file(QStringLiteral("blocker"))), QByteArray("x"));
}

} // namespace
} // namespace tals
