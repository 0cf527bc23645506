/*
 * Feeds hand-built transducer answers through ParseAnswer and ParseZelvinAnswer and checks what a
 * Ttals352 model holds afterwards: its error code and text, link state, failure count, decoded
 * registers and the plain readings returned. Every test shares one fixture whose model reports
 * each failure at once (error limit 1) and whose program folder is a scratch folder. Frames get a
 * CRC-16 through Answer or ReadAnswer, or are left without a checksum through FrameToBytes to
 * stand for truncated answers. The number passed after the answer decides which fields the data is
 * decoded into.
 */
#include "device/answer_parser.h"

#include "platform/codepage.h"
#include "platform/paths.h"
#include "tests/common/answer_frames.h"
#include "tests/common/test_support.h"
#include "tests/device/qstring_printer.h"

#include <gtest/gtest.h>

#include <QDate>
#include <QFile>
#include <QRegularExpression>

#include <cmath>
#include <limits>

namespace tals {
namespace {

// An answer with its CRC-16.
TBuffer Answer(const QByteArray &bytes)
{
    // The CRC-16 is computed over all bytes given, so the result is a well-formed frame whatever
    // its content; tests that need a frame without checksum call FrameToBytes alone.
    return FrameToBytes(AppendCrc16(bytes));
}

QByteArray Hex(const char *text)
{
    // Spaces are removed before decoding, so "01 83 0A" gives the three bytes 0x01, 0x83 and 0x0A.
    return QByteArray::fromHex(QByteArray(text).replace(' ', ""));
}

using test::ReadAnswer;
using test::Single;
using test::Word;

class AnswerParserTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // With an error limit of 1 every failed answer is reported at once; tests of the counting
        // raise the limit themselves.
        model.SetErrorMax(1);
        // Moves the program folder, and with it the black box path, into the scratch folder, so
        // each test starts with no fault file.
        SetProgramDir(dir.path());
    }
    // The link state as a number: these tests read 1 after a decoded answer and 2 after a reported
    // failure.
    int link() const { return int(model.LinkState().Value().ToInteger()); }

    test::ScratchDir dir;
    TProgramModes modes;
    Ttals352 model{modes};
};

TEST_F(AnswerParserTest, EmptyAnswerThenValidAnswer)
{
    // An empty buffer stands for silence; with the limit of 1 it is reported at once as code -1.
    ParseAnswer(model, {}, 6);
    EXPECT_EQ(model.ErrorCode(), -1);
    EXPECT_EQ(model.ErrorText(), QStringLiteral("Нет ответа от устройства"));
    EXPECT_EQ(link(), 2);
    // The link state's caption for true carries the same text as ErrorText.
    EXPECT_EQ(model.LinkState().Description().Captions[tsTrue],
              QStringLiteral("Нет ответа от устройства"));
    // A valid answer to code 6 clears the error and decodes its single into Hmax, 100.
    ParseAnswer(model, ReadAnswer(3, Single(100)), 6);
    EXPECT_EQ(model.ErrorCode(), 0);
    EXPECT_EQ(model.ErrorText(), QStringLiteral("Норма"));
    EXPECT_EQ(link(), 1);
    EXPECT_EQ(model.Hmax(), 100);
}

TEST_F(AnswerParserTest, FailuresAreReportedAfterErrorMaxInARow)
{
    model.SetErrorMax(3);
    // With a limit of 3 an empty answer and a two-byte frame without checksum are only counted, so
    // the code stays 0 and the link stays at 0 as for a fresh model.
    ParseAnswer(model, {}, 6);
    ParseAnswer(model, FrameToBytes(Hex("01 03")), 6);
    EXPECT_EQ(model.ErrorCode(), 0);
    EXPECT_EQ(model.ErrorText(), QStringLiteral("Норма"));
    EXPECT_EQ(model.FailureCount(), 2);
    EXPECT_EQ(link(), 0);
    TBuffer bad = ReadAnswer(3, Single(1));
    // Flipping the low bit of the last CRC byte makes the third failure in a row, which reaches
    // the limit and is reported as a checksum error.
    bad.back() ^= 1;
    ParseAnswer(model, bad, 6);
    EXPECT_EQ(model.ErrorCode(), -4);
    EXPECT_EQ(model.ErrorText(), QStringLiteral("Ошибка контрольной суммы"));
    EXPECT_EQ(link(), 2);
}

TEST_F(AnswerParserTest, LinkErrors)
{
    struct Case
    {
        TBuffer answer;
        int code;
        QString text;
    } cases[] = {
        {FrameToBytes(Hex("01 03 02 00")), -3, QStringLiteral("Ошибка чтения")},
        {FrameToBytes(Hex("01 83 02 C0 F1")), -7,
         QStringLiteral("Код 2 - Недопустимый адрес запроса")},
        {Answer(Hex("01 83 01")), -7, QStringLiteral("Код 1 - Недопустимый код функции запроса")},
        {Answer(Hex("01 90 03")), -7, QStringLiteral("Код 3 - Недопустимые данные запроса")},
        {Answer(Hex("01 FA 04 00")), -7,
         QStringLiteral("Код 4 - Ошибка во время выполнения запроса")},
        {Answer(Hex("01 03 02 00 01 02")), -4, QStringLiteral("Ошибка контрольной суммы")},
    };
    // Answer gave the last case a correct CRC, so its final byte is damaged here, before the loop,
    // to turn it into a checksum error.
    cases[5].answer.back() ^= 0x80;
    for (const Case &c : cases) {
        // Each case is reported on its own: a four-byte frame is too short to read (-3), and a
        // function with its high bit set (0x83, 0x90, 0xFA) is an exception answer whose code byte
        // picks the text (-7).
        ParseAnswer(model, c.answer, 6);
        EXPECT_EQ(model.ErrorCode(), c.code) << c.text.toStdString();
        EXPECT_EQ(model.ErrorText(), c.text);
        EXPECT_EQ(link(), 2);
    }
}

// Gateways answer 10 and 11 when the device behind them is gone; every other
// code is reported with its number too, once the failure limit is reached.
TEST_F(AnswerParserTest, ExceptionCodesBeyondFourHaveTheirOwnText)
{
    // Codes 5, 10 and 11 each get their own text after the number, and function 0x84 is an
    // exception answer just as 0x83 is.
    const std::pair<const char *, QString> cases[] = {
        {"01 83 05", QStringLiteral("Код 5 - Неизвестная ошибка устройства")},
        {"01 83 0A", QStringLiteral("Код 10 - Шлюз: путь к устройству недоступен")},
        {"01 84 0B", QStringLiteral("Код 11 - Шлюз: устройство не отвечает")},
    };
    for (const auto &[hex, text] : cases) {
        ParseAnswer(model, Answer(Hex(hex)), 6);
        EXPECT_EQ(model.ErrorCode(), -7) << hex;
        EXPECT_EQ(model.ErrorText(), text);
        EXPECT_EQ(link(), 2);
    }
    // Below the limit the failure is only counted.
    model.SetErrorMax(2);
    // With a limit of 2 one exception answer is only counted: ErrorCode reads 0 although the loop
    // above left -7.
    ParseAnswer(model, Answer(Hex("01 83 0B")), 6);
    EXPECT_EQ(model.ErrorCode(), 0);
    EXPECT_EQ(model.FailureCount(), 1);
}

// An answer that is not the answer to the request is decoded as nothing:
// another slave's or another function's.
TEST_F(AnswerParserTest, AnswersNotMatchingTheRequestAreFailures)
{
    // Asks slave 1 with function 4 for 15 registers (0x000F), so the matching answer carries 30
    // data bytes.
    const QByteArray request = Hex("01 04 00 00 00 0F");
    // The 30 bytes: a word, then distance, free and busy level as singles (14 bytes), 12 zero
    // bytes, then the temperature single.
    QByteArray data = Word(0) + Single(1500) + Single(2500) + Single(3500);
    data += QByteArray(12, 0) + Single(21.5f);
    auto frame = [&](quint8 address, quint8 function, int count, const QByteArray &payload) {
        QByteArray f;
        f.append(char(address));
        f.append(char(function));
        f.append(char(count));
        f.append(payload);
        return Answer(f);
    };
    // A known distance of 10 shows whether a mismatching answer wrote anything.
    model.Distance().SetValue(TVariant(10.0));
    const TBuffer answers[] = {
        frame(2, 4, 30, data),                    // another slave
        frame(1, 3, 30, data),                    // another function
        frame(1, 0x2B, 0x0E, Hex("01 01 00 00")), // an identification answer
    };
    for (const TBuffer &answer : answers) {
        // Each answer has a valid CRC and a byte count of its own data, so only its address or
        // function against the request rejects it.
        const TReadings readings = ParseAnswer(model, answer, 4, request).Readings;
        EXPECT_EQ(model.ErrorCode(), kMismatchErrorCode);
        EXPECT_EQ(model.ErrorText(), MismatchText());
        EXPECT_EQ(link(), 2);
        EXPECT_FALSE(readings.Any());
        EXPECT_EQ(model.Distance().Output().ToDouble(), 10);
    }
    EXPECT_FALSE(QFile::exists(BlackBoxPath())); // no false faults
    // Without the request frame the address and function follow from the model.
    ParseAnswer(model, frame(2, 4, 30, data), 4);
    EXPECT_EQ(model.ErrorCode(), kMismatchErrorCode);
    // The matching answer decodes.
    const TReadings readings = ParseAnswer(model, frame(1, 4, 30, data), 4, request).Readings;
    EXPECT_EQ(model.ErrorCode(), 0);
    EXPECT_EQ(readings.Value(TReading::Distance), 1500.0);
}

// A register read is taken only when its byte count is the registers asked
// for and the frame is exactly that long (checksum over the whole frame, so
// only the count tells): anything else is a read error and never a reading.
TEST_F(AnswerParserTest, ARegisterReadMustBeExactlyAsLongAsItsByteCount)
{
    const QByteArray request = Hex("01 04 00 00 00 0F");
    QByteArray data = Word(0) + Single(1500) + Single(2500) + Single(3500);
    data += QByteArray(12, 0) + Single(21.5f);
    auto frame = [](int count, const QByteArray &payload) {
        QByteArray f = Hex("01 04");
        f.append(char(count));
        return Answer(f + payload);
    };
    struct Case
    {
        const char *what;
        TBuffer answer;
        bool withRequest;
    } cases[] = {
        {"count 30, 34 data bytes", frame(30, data + Single(7)), true},
        {"count 30, 34 data bytes, no request", frame(30, data + Single(7)), false},
        {"count 30, 29 data bytes", frame(30, data.left(29)), true},
        {"count 28 of 15 registers", frame(28, data.left(28)), true},
        {"count 34 of 15 registers", frame(34, data + Single(7)), true},
        {"count 0", frame(0, data), true},
    };
    // Every case is a slave-1 function-4 frame with a valid CRC: 34 data bytes past a count of 30,
    // 29 bytes short of it, or a count of 28, 34 or 0 where 15 registers need exactly 30; each
    // must be refused whole.
    for (const Case &c : cases) {
        // Reset in every round, so a partial store by any one case would show.
        model.Distance().SetValue(TVariant(10.0));
        const TParsedAnswer parsed =
            ParseAnswer(model, c.answer, 4, c.withRequest ? request : TFrame());
        EXPECT_EQ(model.ErrorCode(), -3) << c.what;
        EXPECT_EQ(model.ErrorText(), QStringLiteral("Ошибка чтения")) << c.what;
        EXPECT_EQ(parsed.Outcome.Status, TExchangeStatus::BadAnswer) << c.what;
        EXPECT_FALSE(parsed.Readings.Any()) << c.what;
        EXPECT_EQ(model.Distance().Output().ToDouble(), 10) << c.what;
    }
    // A single register with bytes past its count stores nothing either.
    model.SetErrorMax(1);
    // The count of 4 fits the request's two registers, but eight data bytes follow, so only the
    // extra bytes refuse it and Hmax keeps 30000.
    const TBuffer longHmax = Answer(Hex("01 03 04") + Single(100) + Single(200));
    ParseAnswer(model, longHmax, 6, Hex("01 03 03 E8 00 02"));
    EXPECT_EQ(model.ErrorCode(), -3);
    EXPECT_EQ(model.Hmax(), 30000);
    // The exact answer decodes.
    const TReadings readings = ParseAnswer(model, frame(30, data), 4, request).Readings;
    EXPECT_EQ(model.ErrorCode(), 0);
    EXPECT_EQ(readings.Value(TReading::Distance), 1500.0);
}

// A reading that is not a finite number is no reading: the answer fails with
// its own code and text, nothing of it is a reading to archive, and its
// holder shows no data.
TEST_F(AnswerParserTest, AReadingThatIsNotAFiniteNumberFailsTheAnswer)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    struct Case
    {
        const char *what;
        float distance, free, busy, temperature;
    } cases[] = {
        {"all of them", nan, -inf, inf, nan},
        {"temperature only", 1500, 2500, 3500, inf},
        {"distance only", -nan, 2500, 3500, 20},
    };
    // Each case puts NaN or an infinity into the readings answer; a single such value fails the
    // whole answer.
    for (const Case &c : cases) {
        model.Distance().SetValue(TVariant(10.0));
        QByteArray data = Word(0) + Single(c.distance) + Single(c.free) + Single(c.busy);
        data += QByteArray(12, 0) + Single(c.temperature);
        const TParsedAnswer parsed = ParseAnswer(model, ReadAnswer(4, data), 4);
        EXPECT_EQ(model.ErrorCode(), kInvalidReadingErrorCode) << c.what;
        EXPECT_EQ(model.ErrorText(), InvalidReadingText()) << c.what;
        EXPECT_EQ(link(), 2) << c.what;
        EXPECT_EQ(parsed.Outcome.Status, TExchangeStatus::BadAnswer) << c.what;
        EXPECT_FALSE(parsed.Readings.Any()) << c.what;
        // A non-finite distance reaches the Distance holder as non-finite, while a finite one
        // leaves it finite.
        EXPECT_EQ(std::isfinite(model.Distance().Output().ToDouble()), std::isfinite(c.distance))
            << c.what;
    }
    // After the last case the distance holder shows the no-data text, while the free level, finite
    // in that answer, shows 2500.
    EXPECT_EQ(model.Distance().FormatValue(false, true), QStringLiteral("нет данных"));
    EXPECT_EQ(model.LevelFree().FormatValue(false, false), QStringLiteral("2500"));
    // The test distances of code 25 likewise.
    const TParsedAnswer parsed = ParseAnswer(model, ReadAnswer(4, Single(5) + Single(nan)), 25);
    EXPECT_EQ(model.ErrorCode(), kInvalidReadingErrorCode);
    EXPECT_FALSE(parsed.Readings.Any());
    EXPECT_EQ(model.TestDistanceFlt().FormatValue(false, false), NoDataText());
}

TEST_F(AnswerParserTest, SingleRegisterDecoders)
{
    // 0x3F000000 is 0.5 as a big-endian IEEE single, stored by code 10 as the speed.
    ParseAnswer(model, ReadAnswer(3, Hex("3F 00 00 00")), 10);
    EXPECT_EQ(model.Speed(), 0.5);
    // 40000 on code 6 still counts as a good answer (code 0, link 1), yet Hmax ends at 30000.
    ParseAnswer(model, ReadAnswer(3, Single(40000)), 6);
    EXPECT_EQ(model.Hmax(), 30000);
    EXPECT_EQ(model.ErrorCode(), 0);
    EXPECT_EQ(link(), 1);
    // 0xFFFE read as a signed 16-bit word gives -2.
    ParseAnswer(model, ReadAnswer(3, Word(0xFFFE)), 41);
    EXPECT_EQ(model.DSdelta(), -2);
    ParseAnswer(model, ReadAnswer(3, Word(0)), 21);
    EXPECT_EQ(model.CalibrModeTals(), 0);
    ParseAnswer(model, ReadAnswer(3, Word(777)), 28);
    EXPECT_EQ(model.PPMNumber(), 777);
    // Code 28 keeps the number as text as well.
    EXPECT_EQ(model.PPMNumberText, QStringLiteral("777"));
    ParseAnswer(model, ReadAnswer(3, Word(4321)), 18);
    EXPECT_EQ(model.PlantNumber(), 4321);
    ParseAnswer(model, ReadAnswer(3, Word(2)), 14); // validated only
    EXPECT_EQ(model.LevelState(), 0);
    EXPECT_EQ(link(), 1);
}

TEST_F(AnswerParserTest, ShortSingleRegisterAnswerIsAReadErrorThenSuccess)
{
    ParseAnswer(model, ReadAnswer(3, Hex("47")), 6); // 6 bytes, single needs 9
    EXPECT_EQ(model.Hmax(), 30000);
    // The short answer is reported as a read error, yet the link stays up and no failure is
    // counted, unlike the short block of code 5 below.
    EXPECT_EQ(model.ErrorCode(), -3);
    EXPECT_EQ(model.ErrorText(), QStringLiteral("Ошибка чтения"));
    EXPECT_EQ(link(), 1);
    EXPECT_EQ(model.FailureCount(), 0);
}

TEST_F(AnswerParserTest, OwnEndingDecoderStoresNothingWhenShort)
{
    QByteArray data = Single(1000) + Single(900);
    // Code 5 expects the whole user block; eight bytes are too few, so nothing is stored and the
    // link is marked failed.
    ParseAnswer(model, ReadAnswer(3, data), 5);
    EXPECT_EQ(model.Hmax(), 30000);
    EXPECT_EQ(model.ErrorCode(), -3);
    EXPECT_EQ(link(), 2);
}

TEST_F(AnswerParserTest, UserRegistersBlock)
{
    // Five singles then three words, 26 bytes, in the order the expectations below read them.
    const QByteArray data = Single(20000) + Single(15000) + Single(100) + Single(0.5f) +
                            Single(2.5f) + Word(3) + Word(1) + Word(9);
    ParseAnswer(model, ReadAnswer(3, data), 5);
    EXPECT_EQ(model.Hmax(), 20000);
    EXPECT_EQ(model.Lmax(), 15000);
    EXPECT_EQ(model.LevelKalibr(), 100);
    EXPECT_EQ(model.KKalman(), 0.5);
    EXPECT_EQ(model.Speed(), 2.5);
    EXPECT_EQ(model.CurrentOutput_Input(), 3);
    EXPECT_EQ(model.CurrentOutput_Range(), 1);
    EXPECT_EQ(model.CurrentOutput_ErrorValue(), 3); // 9 out of range
    EXPECT_EQ(link(), 1);
}

TEST_F(AnswerParserTest, InformationBlock)
{
    QByteArray data;
    // Fourteen words, 100 to 113: the first is HoldSettingsStart, the last FreqsLength.
    for (int i = 0; i < 14; ++i)
        data += Word(quint16(100 + i));
    data += Hex("89 AB CD EF"); // SCLK
    // Of these five words the fourth is Nfft (4) and the fifth Ampl (200).
    data += Word(1) + Word(2) + Word(3) + Word(4) + Word(200);
    data += Single(1234.5f);
    data += Hex("01 02 03 04 05 06 07 08"); // TimeStamp
    data += Hex("80 00 00 00 00 00 00 01"); // TimeUsed negative: refused
    data += Single(111) + Single(222);
    // 28 + 4 + 10 + 4 + 8 + 8 + 8 bytes make the 70 the block must have.
    ASSERT_EQ(data.size(), 70);
    ParseAnswer(model, ReadAnswer(4, data), 24);
    EXPECT_EQ(model.HoldSettingsStart(), 100);
    EXPECT_EQ(model.FreqsLength(), 113);
    EXPECT_EQ(model.SCLK(), 0x89ABCDEFu);
    EXPECT_EQ(model.Nfft(), 4);
    EXPECT_EQ(model.Ampl(), 200);
    EXPECT_EQ(model.FreqRating(), 1234.5);
    // The eight TimeStamp bytes are read big-endian as one 64-bit number.
    EXPECT_EQ(model.TimeStamp(), 0x0102030405060708LL);
    EXPECT_EQ(model.TimeUsed(), 0);
    EXPECT_EQ(model.TestDistance().Output().ToDouble(), 111);
    EXPECT_EQ(model.TestDistanceFlt().Output().ToDouble(), 222);
}

TEST_F(AnswerParserTest, BadZonesBlock)
{
    // A count of 3, then 20 singles numbered 1 to 20.
    QByteArray data = Word(3);
    for (int k = 0; k < 20; ++k)
        data += Single(float(k + 1));
    ParseAnswer(model, ReadAnswer(3, data), 76);
    EXPECT_EQ(model.CountBadZones(), 3);
    // The singles are stored field by field for five zones: near bounds 1–5, far bounds 6–10, fill
    // speeds 11–15, drain speeds 16–20, so zone 2's far bound is 7; zone 5 is filled although the
    // count says 3.
    EXPECT_EQ(model.BadZone(1).NearBound.Output().ToDouble(), 1);
    EXPECT_EQ(model.BadZone(2).FarBound.Output().ToDouble(), 7);
    EXPECT_EQ(model.BadZone(5).FillSpeed.Output().ToDouble(), 15);
    EXPECT_EQ(model.BadZone(5).DrainSpeed.Output().ToDouble(), 20);
}

TEST_F(AnswerParserTest, ReadingsBlock)
{
    QByteArray data = Word(0) + Single(1500) + Single(2500) + Single(3500);
    data += QByteArray(12, 0);
    data += Single(21.5f);
    const TReadings readings = ParseAnswer(model, ReadAnswer(4, data), 4).Readings;
    EXPECT_EQ(model.Distance().Output().ToDouble(), 1500);
    EXPECT_EQ(model.LevelFree().Output().ToDouble(), 2500);
    EXPECT_EQ(model.LevelBusy().Output().ToDouble(), 3500);
    EXPECT_EQ(model.TmpOfSensor().Output().ToDouble(), 21.5);
    EXPECT_EQ(link(), 1);
    // The same values come back as the plain readings of this answer.
    EXPECT_EQ(readings.Value(TReading::Distance), 1500.0);
    EXPECT_EQ(readings.Value(TReading::LevelFree), 2500.0);
    EXPECT_EQ(readings.Value(TReading::LevelBusy), 3500.0);
    EXPECT_EQ(readings.Value(TReading::TmpOfSensor), 21.5);
    // TestDistance is not part of this answer, so the readings hold no value for it.
    EXPECT_FALSE(readings.Value(TReading::TestDistance));
}

// NaN (0x7FC00000) and infinities in the level registers are no numbers:
// the holders show "нет данных" and the plain readings leave them out.
TEST_F(AnswerParserTest, BlackBoxUsesAnExistingDataFolderOfAnyCase)
{
    // Once a data folder exists under the program folder, the black box path lies inside it.
    ASSERT_TRUE(ForceDirectories(JoinPath(dir.path(), QStringLiteral("data"))));
    EXPECT_TRUE(BlackBoxPath().startsWith(JoinPath(dir.path(), QStringLiteral("data/"))));
}

TEST_F(AnswerParserTest, ShortReadingsAreAReadError)
{
    ParseAnswer(model, ReadAnswer(4, QByteArray(29, 0)), 4); // 34 bytes
    EXPECT_EQ(model.ErrorCode(), -3);
}

TEST_F(AnswerParserTest, SignatureAnswers)
{
    int calls = 0;
    // The callback gets the sender, the address and the decoded type, plant number and versions;
    // it must run exactly once for this answer.
    model.OnReadSignature = [&](Ttals352 *sender, quint8 address, int type, quint16 plant,
                                quint8 hw, quint8 sw) {
        ++calls;
        EXPECT_EQ(sender, &model);
        EXPECT_EQ(address, 1);
        EXPECT_EQ(type, 20);
        EXPECT_EQ(plant, 12345);
        EXPECT_EQ(hw, 2);
        EXPECT_EQ(sw, 3);
    };
    // A body of spaces with fields written at fixed offsets; the first replace puts ten bytes in
    // place of nine and grows it to 64, left(61) keeps 61, and Answer adds the CRC.
    QByteArray a1(63, ' ');
    a1[0] = 1;
    a1[1] = 0x2B;
    a1.replace(10, 9, "01.02.2026");
    a1.replace(21, 5, "12345");
    a1.replace(41, 3, "002");
    a1.replace(58, 3, "3  ");
    ParseAnswer(model, Answer(a1.left(61)), 1);
    // The date field is read nine characters long, so "01.02.2026" comes back as "01.02.202".
    EXPECT_EQ(model.Signature().Manufactured, QStringLiteral("01.02.202"));
    EXPECT_EQ(model.Signature().PlantNumber, QStringLiteral("12345"));
    EXPECT_EQ(model.PlantNumber(), 12345);
    // The version fields "002" and "3  " read as the numbers 2 and 3.
    EXPECT_EQ(model.HardVersionNumber(), 2);
    EXPECT_EQ(model.SoftVersionNumber(), 3);
    EXPECT_EQ(calls, 1);

    QByteArray a3(43, '-');
    a3[0] = 1;
    a3[1] = 0x2B;
    // In the code-3 answer the two characters at offset 25 give the device type.
    a3.replace(25, 2, "21");
    ParseAnswer(model, Answer(a3), 3);
    EXPECT_EQ(model.DeviceTypeNumber(), 21);
    a3.replace(25, 2, "x1");
    ParseAnswer(model, Answer(a3), 3);
    // A type field that is not a number gives 0.
    EXPECT_EQ(model.DeviceTypeNumber(), 0);
}

TEST_F(AnswerParserTest, ArrayBlocks)
{
    model.SetControlCommandAnswer(1);
    // Block 103 of 20 words fills indexes (103 − 1) × 20 = 2040 to 2059.
    model.ArrayBlockIndex = 103;
    QByteArray words;
    for (int k = 0; k < 20; ++k)
        words += Word(quint16(k + 1));
    ParseAnswer(model, ReadAnswer(4, words), 78);
    EXPECT_EQ(model.SignalArray[2040], 1);
    EXPECT_EQ(model.SignalArray[2059], 20);
    model.SetControlCommandAnswer(2);
    // With ControlCommandAnswer 2 a block holds 16 singles: block 32 ends at (32 − 1) × 16 + 15 =
    // 511, which gets 15.5.
    model.ArrayBlockIndex = 32;
    QByteArray singles;
    for (int k = 0; k < 16; ++k)
        singles += Single(float(k) + 0.5f);
    ParseAnswer(model, ReadAnswer(4, singles), 78);
    EXPECT_EQ(model.SpectrumArray[511], 15.5);
    model.ArrayBlockIndex = 33;
    model.SetControlCommandAnswer(4);
    ParseAnswer(model, ReadAnswer(4, singles), 78);
    // ControlCommandAnswer 4 with block 33 leaves ResidualMax at 0 while the answer still
    // succeeds.
    EXPECT_EQ(model.ResidualMax(), 0);
    EXPECT_EQ(link(), 1);
    ParseAnswer(model, ReadAnswer(4, words), 78); // 45 bytes, spectrum needs 69
    EXPECT_EQ(model.ErrorCode(), -3);
}

TEST_F(AnswerParserTest, AddressReadBack)
{
    model.SetSystemAddressNew(5);
    std::vector<std::pair<int, bool>> calls;
    model.OnReadAddress = [&](Ttals352 *, quint16 address, bool matches) {
        calls.push_back({address, matches});
    };
    // The word 0x0105 is reported as matching the new address 5, while 6 is not; each answer calls
    // back once with the address read.
    ParseAnswer(model, ReadAnswer(3, Word(0x0105)), 81);
    ParseAnswer(model, ReadAnswer(3, Word(6)), 81);
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0], std::make_pair(0x0105, true));
    EXPECT_EQ(calls[1], std::make_pair(6, false));
}

TEST_F(AnswerParserTest, ServiceAnswersEchoingTheirFunctionAreValid)
{
    // Function 0xB3 on code 213 is taken as a success, while 0xFA is still an exception answer
    // (-7).
    ParseAnswer(model, Answer(Hex("01 B3 06 41")), 213);
    EXPECT_EQ(model.ErrorCode(), 0);
    EXPECT_EQ(link(), 1);
    ParseAnswer(model, Answer(Hex("01 FA 02 00")), 213);
    EXPECT_EQ(model.ErrorCode(), -7);
}

TEST_F(AnswerParserTest, SecondDeviceType)
{
    // A frame of the second device type: five header bytes, the current as a little-endian signed
    // word in hundredths, then a CRC-8.
    auto answer = [](quint8 low, quint8 high) {
        QByteArray f = Hex("01 00 01 00 04");
        f.append(char(low));
        f.append(char(high));
        return FrameToBytes(AppendCrc8(f));
    };
    // 0x012C is 300 hundredths, 3.0.
    ParseZelvinAnswer(model, answer(0x2C, 0x01));
    EXPECT_DOUBLE_EQ(model.CurrentOutput().Output().ToDouble(), 3.0);
    EXPECT_EQ(link(), 1);
    // 0xFC18 is -1000 as a signed word, -10.0.
    ParseZelvinAnswer(model, answer(0x18, 0xFC));
    EXPECT_DOUBLE_EQ(model.CurrentOutput().Output().ToDouble(), -10.0);

    // The failures follow the first device type: silence -1, no checksum -3, a bad CRC-8 -4, and a
    // missing current byte -3 with the last current kept.
    ParseZelvinAnswer(model, {});
    EXPECT_EQ(model.ErrorCode(), -1);
    ParseZelvinAnswer(model, FrameToBytes(Hex("01 00 01 00")));
    EXPECT_EQ(model.ErrorCode(), -3);
    TBuffer bad = answer(1, 2);
    bad.back() ^= 1;
    ParseZelvinAnswer(model, bad);
    EXPECT_EQ(model.ErrorCode(), -4);
    ParseZelvinAnswer(model, FrameToBytes(AppendCrc8(Hex("01 00 01 00 04 01"))));
    EXPECT_EQ(model.ErrorCode(), -3);
    EXPECT_DOUBLE_EQ(model.CurrentOutput().Output().ToDouble(), -10.0);
}

} // namespace
} // namespace tals
