/*
 * Drives the numeric edit through its setters, key clicks, paste and focus changes. Each test
 * checks the text shown, Value(), the out-of-range marks (red text, bold font, a second tooltip
 * line) and the FinishEdit and Refused signals. The fixture fixes the program-wide format settings
 * to a point decimal mark with no thousands separator, so expected texts such as "1.23" hold under
 * any system locale. The decimal-mark test changes the separator again inside its loop, before
 * building each edit. TearDown puts the saved settings back.
 */
#include "ui/controls/edit_num.h"

#include "platform/format_settings.h"

#include <QApplication>
#include <QClipboard>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

using tals::TEditNum;

namespace {

// A point as decimal separator whatever the system locale says.
class EditNumTest : public ::testing::Test
{
protected:
    // Copies the current settings and changes only the two separators; m_saved keeps the untouched
    // copy for TearDown.
    void SetUp() override
    {
        m_saved = tals::FormatSettings();
        tals::TFormatSettings s = m_saved;
        s.DecimalSeparator = QLatin1Char('.');
        s.ThousandSeparator = QChar();
        tals::SetFormatSettings(s);
    }
    void TearDown() override { tals::SetFormatSettings(m_saved); }

    // The out-of-range mark is read from the palette's Text colour; tests that care about the bold
    // half check font().bold() separately.
    static bool IsRed(const TEditNum &e) { return e.palette().color(QPalette::Text) == Qt::red; }

    tals::TFormatSettings m_saved;
};

} // namespace

// A default edit reports 0 to 100 with range checking on. Later cases such as the 150 and 250
// entries rely on that 0..100 default.
TEST_F(EditNumTest, StartsAsZeroWithTheDesignLimits)
{
    TEditNum e;
    EXPECT_EQ(e.text(), QStringLiteral("0"));
    EXPECT_EQ(e.Value(), 0.0);
    EXPECT_EQ(e.Minimum(), 0.0);
    EXPECT_EQ(e.Maximum(), 100.0);
    EXPECT_TRUE(e.CheckRange());
    EXPECT_EQ(e.Format(), tals::ffGeneral);
    EXPECT_EQ(e.Precision(), 15);
    EXPECT_EQ(e.Digits(), 4);
    EXPECT_FALSE(IsRed(e));
    EXPECT_FALSE(e.font().bold());
}

TEST_F(EditNumTest, WritingValueBringsItIntoRangeAndRaisesFinishEdit)
{
    struct Case
    {
        double written;
        bool check;
        const char *shown;
    };
    // With checking on, 150 is clamped to the maximum 100 and -5 to the minimum 0; with it off,
    // both are shown as written. Every program write, clamped or not, raises FinishEdit once and
    // never leaves the edit red.
    const Case cases[] = {
        {150, true, "100"},  {-5, true, "0"},   {42.5, true, "42.5"},
        {150, false, "150"}, {-5, false, "-5"}, {0.1, true, "0.1"},
    };
    for (const Case &c : cases) {
        TEditNum e;
        e.SetCheckRange(c.check);
        QSignalSpy finished(&e, &TEditNum::FinishEdit);
        e.SetValue(c.written);
        EXPECT_EQ(e.text(), QLatin1String(c.shown)) << c.written;
        EXPECT_EQ(finished.count(), 1);
        EXPECT_FALSE(IsRed(e)) << c.written;
    }
}

TEST_F(EditNumTest, SetRangeIgnoresInvertedLimits)
{
    TEditNum e;
    // A minimum above the maximum (10 over 5) changes neither limit, so 0..100 stays; a valid pair
    // like -1..1 replaces both.
    e.SetRange(10, 5);
    EXPECT_EQ(e.Minimum(), 0.0);
    EXPECT_EQ(e.Maximum(), 100.0);
    e.SetRange(-1, 1);
    EXPECT_EQ(e.Minimum(), -1.0);
    EXPECT_EQ(e.Maximum(), 1.0);
}

TEST_F(EditNumTest, TypingKeepsOnlyWhatANumberNeeds)
{
    struct Case
    {
        const char *typed;
        const char *result;
    };
    // Each key is filtered on its own. Letters, spaces, '+' and 'e' are dropped, as is a second
    // decimal mark ("1.2.3" gives "1.23"). A minus is kept only at the start ("12-3" gives "123",
    // "--5" gives "-5"). A comma becomes the point, so in "1,2.3" the comma is the first mark and
    // the later point is dropped.
    const Case cases[] = {
        {"12a3", "123"}, {"1.2.3", "1.23"}, {"12-3", "123"}, {"-5", "-5"},      {"--5", "-5"},
        {"1,5", "1.5"},  {"1e5", "15"},     {" 7+", "7"},    {"1,2.3", "1.23"}, {"0,5", "0.5"},
    };
    for (const Case &c : cases) {
        TEditNum e;
        // The wide range keeps marking out of the way; clear() removes the default "0" so only the
        // typed text remains.
        e.SetRange(-1000000, 1000000);
        e.clear();
        QTest::keyClicks(&e, QLatin1String(c.typed));
        EXPECT_EQ(e.text(), QLatin1String(c.result)) << c.typed;
    }
}

TEST_F(EditNumTest, MinusOnlyAtTheFirstPosition)
{
    TEditNum e;
    e.setText(QStringLiteral("25"));
    // Position 1 lies inside "25", so the minus is refused there; position 0 takes it.
    e.setCursorPosition(1);
    QTest::keyClick(&e, Qt::Key_Minus);
    EXPECT_EQ(e.text(), QStringLiteral("25"));
    e.setCursorPosition(0);
    QTest::keyClick(&e, Qt::Key_Minus);
    EXPECT_EQ(e.text(), QStringLiteral("-25"));
}

TEST_F(EditNumTest, BackspaceAndNavigationStillWork)
{
    TEditNum e;
    e.setText(QStringLiteral("123"));
    // The filter must let editing keys through: Backspace at the end removes "3", then Home and
    // Delete remove the leading "1".
    e.end(false);
    QTest::keyClick(&e, Qt::Key_Backspace);
    EXPECT_EQ(e.text(), QStringLiteral("12"));
    QTest::keyClick(&e, Qt::Key_Home);
    QTest::keyClick(&e, Qt::Key_Delete);
    EXPECT_EQ(e.text(), QStringLiteral("2"));
}

TEST_F(EditNumTest, ATypedValueOutsideTheLimitsStaysMarkedUntilCorrected)
{
    TEditNum e;
    e.SetRange(0, 100);
    e.setToolTip(QStringLiteral("Уровень"));
    e.clear();
    QTest::keyClicks(&e, QStringLiteral("150"));
    EXPECT_TRUE(IsRed(e));
    EXPECT_TRUE(e.font().bold());
    EXPECT_EQ(e.Value(), 150.0);
    // While the value is out of range, the tooltip gains a line with the limits; it goes back to
    // the edit's own text once the value is in range.
    EXPECT_EQ(e.toolTip(), QStringLiteral("Уровень\nДопустимо от 0 до 100"));

    // Enter keeps what was typed, marked, and writes nothing.
    QSignalSpy finished(&e, &TEditNum::FinishEdit);
    QSignalSpy refused(&e, &TEditNum::Refused);
    QTest::keyClick(&e, Qt::Key_Return);
    EXPECT_EQ(finished.count(), 0);
    EXPECT_EQ(refused.count(), 1);
    EXPECT_EQ(e.text(), QStringLiteral("150"));
    EXPECT_TRUE(IsRed(e));
    EXPECT_TRUE(e.font().bold());

    // Corrected, it is written and the hint is the edit's own again.
    QTest::keyClick(&e, Qt::Key_Backspace);
    QTest::keyClick(&e, Qt::Key_Backspace);
    QTest::keyClick(&e, Qt::Key_Return);
    EXPECT_EQ(finished.count(), 1);
    EXPECT_EQ(e.text(), QStringLiteral("1"));
    EXPECT_FALSE(IsRed(e));
    EXPECT_FALSE(e.font().bold());
    EXPECT_EQ(e.toolTip(), QStringLiteral("Уровень"));

    // A value written by the program is brought into range as before.
    e.SetValue(250);
    EXPECT_EQ(e.text(), QStringLiteral("100"));

    // Without range checking nothing is red.
    e.SetCheckRange(false);
    // setText is marked like typing; with checking off, -3 below the minimum stays unmarked.
    e.setText(QStringLiteral("-3"));
    EXPECT_FALSE(IsRed(e));
}

TEST_F(EditNumTest, TextThatIsNoNumberReadsAsZero)
{
    TEditNum e;
    e.SetRange(5, 10);
    // Empty text, a lone minus, a lone point and letters all read as 0. With limits 5..10 that 0
    // lies below the minimum, so the mark follows Value() even when the text is no number.
    for (const char *text : {"", "-", ".", "abc"}) {
        e.setText(QLatin1String(text));
        EXPECT_EQ(e.Value(), 0.0) << text;
        EXPECT_TRUE(IsRed(e)) << text; // 0 lies below 5
    }
}

TEST_F(EditNumTest, FormatChangesRedisplayTheValue)
{
    TEditNum e;
    e.SetValue(1.23456);
    // With the default 4 digits, fixed format rounds 1.23456 to "1.2346". Each format or digit
    // change redisplays at once, without a new SetValue.
    e.SetFormat(tals::ffFixed);
    EXPECT_EQ(e.text(), QStringLiteral("1.2346"));
    e.SetDigits(2);
    EXPECT_EQ(e.text(), QStringLiteral("1.23"));
    e.SetFormat(tals::ffGeneral);
    EXPECT_EQ(e.text(), QStringLiteral("1.23"));
}

TEST_F(EditNumTest, LeavingTheEditConfirmsIt)
{
    // A shown, active window is needed for focus to move between widgets; the plain line edit is
    // only somewhere for focus to go.
    QWidget window;
    auto *e = new TEditNum(&window);
    auto *other = new QLineEdit(&window);
    other->move(0, 40);
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    e->setFocus();
    e->clear();
    QTest::keyClicks(e, QStringLiteral("250"));
    // The spy starts after typing, so only what the focus changes write is counted.
    QSignalSpy finished(e, &TEditNum::FinishEdit);
    other->setFocus();
    EXPECT_EQ(finished.count(), 0) << "250 lies outside 0..100: kept, not written";
    EXPECT_EQ(e->text(), QStringLiteral("250"));
    e->setFocus();
    e->selectAll();
    QTest::keyClicks(e, QStringLiteral("25"));
    other->setFocus();
    EXPECT_EQ(finished.count(), 1);
    EXPECT_EQ(e->text(), QStringLiteral("25"));
}

TEST_F(EditNumTest, PasteTakesOnlyANumber)
{
    TEditNum e;
    e.SetRange(0, 1000);
    e.clear();
    // Clipboard text holding no number leaves the edit empty, while "12.5" is taken whole.
    QApplication::clipboard()->setText(QStringLiteral("abc"));
    QTest::keySequence(&e, QKeySequence::Paste);
    EXPECT_EQ(e.text(), QString());
    QApplication::clipboard()->setText(QStringLiteral("12.5"));
    QTest::keySequence(&e, QKeySequence::Paste);
    EXPECT_EQ(e.text(), QStringLiteral("12.5"));
}

// A comma or a point, whichever the technician types, is the locale's decimal
// mark; the number is shown with the locale's.
TEST_F(EditNumTest, EitherDecimalMarkIsTakenWhateverTheLocale)
{
    // Each case sets the decimal separator and types a text in fixed format with 2 digits. For
    // "1.2,5,6" under a comma, the first mark is taken and shown as ",", the later ones dropped:
    // "1,256" reads 1.256, and Enter writes it rounded as "1,26".
    struct
    {
        char locale; // the locale's decimal separator
        const char *typed;
        const char *shown; // after typing
        double value;
        const char *written; // after Enter
    } const cases[] = {
        {'.', "0,5", "0.5", 0.5, "0.50"},         {'.', "0.5", "0.5", 0.5, "0.50"},
        {',', "0.5", "0,5", 0.5, "0,50"},         {',', "0,5", "0,5", 0.5, "0,50"},
        {',', "1.2,5,6", "1,256", 1.256, "1,26"}, {'.', "12,5.6", "12.56", 12.56, "12.56"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.typed);
        tals::TFormatSettings s = tals::FormatSettings();
        s.DecimalSeparator = QLatin1Char(c.locale);
        tals::SetFormatSettings(s);
        TEditNum e;
        e.SetFormat(tals::ffFixed);
        e.SetDigits(2);
        // The lower limit 0.01 keeps every typed value in range, so no case is red.
        e.SetRange(0.01, 100);
        e.clear();
        QTest::keyClicks(&e, QLatin1String(c.typed));
        EXPECT_EQ(e.text(), QLatin1String(c.shown));
        EXPECT_DOUBLE_EQ(e.Value(), c.value);
        EXPECT_FALSE(IsRed(e));
        QSignalSpy finished(&e, &TEditNum::FinishEdit);
        QTest::keyClick(&e, Qt::Key_Return);
        EXPECT_EQ(finished.count(), 1);
        EXPECT_EQ(e.text(), QLatin1String(c.written));

        // A pasted number may carry either mark too.
        e.clear();
        // "2,25" reads 2.25 under both separators.
        QApplication::clipboard()->setText(QStringLiteral("2,25"));
        QTest::keySequence(&e, QKeySequence::Paste);
        EXPECT_DOUBLE_EQ(e.Value(), 2.25);
    }
}
