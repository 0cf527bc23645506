/*
 * Tests the readings window against a device model, its program modes and a main window that only
 * records what is asked of it. Each fixture test opens the window with Open(), changes the model's
 * values, errors or modes, and reads labels, tool tips, palette colours and the gauge back by
 * object name. Some changes show at once through bound holders that follow the model's values;
 * others need Refresh(). SetUp switches number formatting to a comma decimal and a space thousands
 * separator, so expected texts such as "12 345,7" depend on it, and TearDown restores the settings
 * and frees any window still open.
 */
#include "ui/readings/form_tals352i.h"

#include "device/answer_parser.h"
#include "device/program_modes.h"
#include "device/spectrum_recording.h"
#include "device/tals352.h"
#include "platform/format_settings.h"
#include "platform/number_format.h"
#include "platform/paths.h"
#include "tests/common/answer_frames.h"
#include "tests/common/test_support.h"
#include "tests/ui/recording_main_window.h"
#include "ui/application/window_grab.h"
#include "ui/application/window_registry.h"
#include "ui/controls/io_visual.h"
#include "ui/controls/v_histogram.h"

#include <QApplication>
#include <QGroupBox>
#include <QImage>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPointer>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

#include <cmath>

using namespace tals;

namespace {

// Members are built in declaration order, so modes exists before model takes it, and scratch has
// its path before SetUp hands it to SetStartDir.
struct FormTals352ITest : ::testing::Test
{
    void SetUp() override
    {
        // Points the start folder at the scratch folder, so anything the window writes there, such
        // as its saved position, lands in a throwaway place.
        SetStartDir(scratch.path());
        // Keeps the global format settings so TearDown can put them back; without that, the comma
        // and space would leak into later tests in the same process.
        saved = FormatSettings();
        TFormatSettings settings = saved;
        settings.DecimalSeparator = QLatin1Char(',');
        settings.ThousandSeparator = QLatin1Char(' ');
        SetFormatSettings(settings);
    }
    void TearDown() override
    {
        // The QPointer is null if the window was already closed and freed, and deleting null does
        // nothing, so this is harmless after tests that close the window themselves.
        delete window;
        SetFormatSettings(saved);
        SetStartDir(QString());
    }

    // Each call makes a new window, and the fixture keeps only the latest one; tests that reopen
    // the window call this after the previous one has been freed.
    TFormTals352I *Open()
    {
        window = new TFormTals352I(model, modes, main);
        window->show();
        return window;
    }
    QString Text(const char *name) const
    {
        // A missing label yields "<missing name>" instead of a null dereference, so a renamed
        // control fails the comparison with a readable value.
        auto *label = window->findChild<QLabel *>(QLatin1String(name));
        return label ? label->text() : QStringLiteral("<missing %1>").arg(QLatin1String(name));
    }
    bool Shown(const char *name) const
    {
        auto *widget = window->findChild<QWidget *>(QLatin1String(name));
        // isVisibleTo checks visibility relative to the window itself, so the answer does not
        // depend on whether the top-level window is actually mapped on screen.
        return widget && widget->isVisibleTo(window);
    }
    QColor GroupColor() const
    {
        // Reads the Window role of the readings group's palette, which is where the group colour
        // is kept; the code assumes gbReadings exists.
        return window->findChild<QGroupBox *>(QStringLiteral("gbReadings"))
            ->palette()
            .color(QPalette::Window);
    }
    QColor ButtonFace() const { return window->palette().color(QPalette::Button); }

    test::ScratchDir scratch;
    TFormatSettings saved;
    TProgramModes modes;
    Ttals352 model{modes};
    test::RecordingMainWindow main;
    // Aliases the recording main window's action list, so clicks on tool buttons can be checked in
    // the order they were made.
    QStringList &executed = main.actions;
    // Guarded pointer: it turns null when Qt deletes the window, which the closing tests rely on.
    QPointer<TFormTals352I> window;
};

} // namespace

// The table pins the rule only by examples: 0 keeps the button-face colour, 8, 9 and 11 turn
// yellow, and 5, 12, 0x8001 and negative codes turn red.
TEST(ReadingsWindowTexts, ErrorRegisterAndGroupColourByErrorCode)
{
    const QColor face(0xF0, 0xF0, 0xF0);
    const QColor yellow(0xFF, 0xFF, 0x00), red(0xFF, 0x00, 0x00);
    struct Case
    {
        int code;
        const char *text;
        QColor color;
    };
    // Non-negative codes print as four hex digits and then sixteen bits, e.g. 11 gives
    // 0x000B=[0000000000001011]; negative codes print as plain decimals.
    const Case cases[] = {
        {-1, "-1", red},
        {-7, "-7", red},
        {0, "0x0000=[0000000000000000]", face},
        {5, "0x0005=[0000000000000101]", red},
        {8, "0x0008=[0000000000001000]", yellow},
        {9, "0x0009=[0000000000001001]", yellow},
        {11, "0x000B=[0000000000001011]", yellow},
        {12, "0x000C=[0000000000001100]", red},
        {0x8001, "0x8001=[1000000000000001]", red},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(ErrorRegisterText(c.code), QString::fromLatin1(c.text)) << c.code;
        EXPECT_EQ(ReadingsGroupColor(c.code, face), c.color) << c.code;
    }
}

TEST_F(FormTals352ITest, LayoutHasItsCaptionSizeGroupsAndIcons)
{
    Open();
    EXPECT_EQ(window->objectName(), QStringLiteral("FormTals352I"));
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Показания ТАЛС35xИ"));
    EXPECT_EQ(window->size(), QSize(400, 427));
    EXPECT_EQ(window->minimumSize(), QSize(400, 251));
    QStringList groups;
    for (auto *box : window->findChildren<QGroupBox *>())
        groups << box->title();
    EXPECT_EQ(groups, (QStringList{"Показания", "Ошибки", "Тестовые расстояния"}));

    const struct
    {
        const char *icon;
        const char *hint;
        const char *action;
    } icons[] = {
        {"sbGraphDistance", "График \"Расстояние\"", "actGraphDistance"},
        {"sbGraphLevelFree", "График \"Свободное пространство\"", "actGraphLevelFree"},
        {"sbGraphLevel", "График \"Уровень\"", "actGraphLevel"},
        {"sbGraphTmp", "График \"Температура\"", "actGraphTmp"},
        {"sbGraphCurrentOutput", "График \"Ток\"", "actGraphCurrentOutputShow"},
        {"sbGraphTestDistance", "График \"Расстояние без обработки\"", "actGraphTestDistance"},
        {"sbGraphTestDistanceFlt", "График \"Расстояние с обработкой\"", "actGraphTestDistanceFlt"},
    };
    QStringList expected;
    for (const auto &icon : icons) {
        auto *button = window->findChild<QToolButton *>(QLatin1String(icon.icon));
        ASSERT_NE(button, nullptr) << icon.icon;
        EXPECT_EQ(button->toolTip(), QString::fromUtf8(icon.hint));
        // Each click goes through RecordingMainWindow::ExecuteAction, which appends the action
        // name, so the expected list grows in the same order as the clicks.
        button->click();
        expected << QLatin1String(icon.action);
    }
    EXPECT_EQ(executed, expected);
}

TEST_F(FormTals352ITest, FullAccessShowsCurrentOutputAndTestDistances)
{
    Open();
    EXPECT_FALSE(Shown("lblCurrentOutput"));
    EXPECT_FALSE(Shown("sbGraphCurrentOutput"));
    EXPECT_FALSE(Shown("gbTestDistances"));
    EXPECT_TRUE(Shown("lblDistance"));
    // A mode change does not redraw the window by itself; Refresh() is what applies the new
    // visibility.
    modes.FullAccessMode = true;
    window->Refresh();
    EXPECT_TRUE(Shown("lblCurrentOutput"));
    EXPECT_TRUE(Shown("sbGraphCurrentOutput"));
    EXPECT_TRUE(Shown("gbTestDistances"));
}

TEST_F(FormTals352ITest, RefreshShowsErrorRegisterListAndGroupColour)
{
    Open();
    EXPECT_EQ(Text("lblErrorRegister"), QStringLiteral("0x0000=[0000000000000000]"));
    EXPECT_EQ(GroupColor(), ButtonFace());

    // The error list shows the model's message text; code -1 turns the group red.
    model.SetError(-1, QStringLiteral("Нет ответа от устройства"));
    window->Refresh();
    EXPECT_EQ(Text("lblErrorRegister"), QStringLiteral("-1"));
    EXPECT_EQ(GroupColor(), QColor(0xFF, 0x00, 0x00));
    auto *list = window->findChild<QPlainTextEdit *>(QStringLiteral("memErrors"));
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->toPlainText(), QStringLiteral("Нет ответа от устройства"));

    // The model's CR LF line break comes back from the error list as a single newline.
    model.SetError(9, QStringLiteral("1.Первая\r\n4.Четвёртая"));
    window->Refresh();
    EXPECT_EQ(Text("lblErrorRegister"), QStringLiteral("0x0009=[0000000000001001]"));
    EXPECT_EQ(GroupColor(), QColor(0xFF, 0xFF, 0x00));
    EXPECT_EQ(list->toPlainText(), QStringLiteral("1.Первая\n4.Четвёртая"));
}

// Values are set before Open(), so these texts also prove the window reads current values when it
// is built.
TEST_F(FormTals352ITest, TestDistancesTheirDifferenceAndCurrentOutput)
{
    modes.FullAccessMode = true;
    model.TestDistance().SetValue(12345.67, 0);
    model.TestDistanceFlt().SetValue(12346.5, 0);
    model.CurrentOutput().SetValue(12.345, 0);
    Open();
    EXPECT_EQ(Text("lblTestDistance"), QStringLiteral("12 345,7"));
    EXPECT_EQ(Text("lblTestDistanceFlt"), QStringLiteral("12 346,5"));
    // The difference is 12346.5 - 12345.67 = 0.83, shown with three decimals as "0,830", while
    // both distances show one decimal.
    EXPECT_EQ(Text("lblTestDistanceDiff"), QStringLiteral("0,830"));
    EXPECT_EQ(Text("lblCurrentOutput"), model.CurrentOutput().FormatValue(false, false));
}

// The gauge spans 0 to Lmax with big ticks every 10% and small ticks every 5%; Refresh() picks up
// a new Lmax.
TEST_F(FormTals352ITest, GaugeRangeFollowsLmax)
{
    Open();
    TVHistogram *gauge = window->Gauge();
    EXPECT_EQ(gauge->Min(), 0);
    EXPECT_EQ(gauge->Max(), model.Lmax());
    EXPECT_EQ(gauge->DecimalSign(), 0);
    EXPECT_DOUBLE_EQ(gauge->DValueBig(), 0.1 * model.Lmax());
    EXPECT_DOUBLE_EQ(gauge->DValueSmall(), 0.05 * model.Lmax());
    model.SetLmax(20000);
    window->Refresh();
    EXPECT_EQ(gauge->Max(), 20000);
}

TEST_F(FormTals352ITest, BoundHoldersFollowTheModelAndTheGaugeKeepsOutOfRangeLevels)
{
    model.LevelBusy().SetValue(1500.0, 0);
    Open();
    // The value set before opening already shows; no change of output is needed for the first
    // drawing.
    EXPECT_EQ(Text("lblLevel"), QStringLiteral("1 500,0")) << "current value shown on opening";
    EXPECT_EQ(window->Gauge()->Value(), 1500.0);

    model.LevelBusy().SetValue(1234.5, 0);
    model.LevelFree().SetValue(8765.5, 0);
    model.Distance().SetValue(9000.0, 0);
    model.TmpOfSensor().SetValue(23.25, 0);
    EXPECT_EQ(Text("lblLevel"), QStringLiteral("1 234,5"));
    EXPECT_EQ(Text("stxLevel"), QStringLiteral("1 234,5"));
    EXPECT_EQ(Text("lblLevelFree"), QStringLiteral("8 765,5"));
    EXPECT_EQ(Text("lblDistance"), QStringLiteral("9 000,0"));
    // One decimal place: 23.25 is shown as "23,3".
    EXPECT_EQ(Text("lblTmp"), QStringLiteral("23,3"));
    EXPECT_EQ(window->Gauge()->Value(), 1234.5);

    // Above Lmax: the texts follow, the bar stays.
    model.LevelBusy().SetValue(model.Lmax() + 100, 0);
    EXPECT_EQ(window->Gauge()->Value(), 1234.5);
    EXPECT_EQ(Text("lblLevel"), FloatToStrF(model.Lmax() + 100, ffNumber, 9, 1));

    // The level text carries the hint of title, hint and value; value labels none.
    auto *text = window->findChild<QLabel *>(QStringLiteral("stxLevel"));
    // The hint is the title, the description's hint and the value, separated by carriage returns.
    EXPECT_TRUE(text->toolTip().startsWith(QStringLiteral("Уровень\rУровень продукта\r")));
    EXPECT_TRUE(window->findChild<QLabel *>(QStringLiteral("lblLevel"))->toolTip().isEmpty());
}

TEST_F(FormTals352ITest, ReadingsThatAreNoNumbersShowNoDataAndTheGaugeKeepsItsBar)
{
    modes.FullAccessMode = true;
    model.LevelBusy().SetValue(1234.5, 0);
    Open();
    const double nan = std::nan("");
    model.LevelBusy().SetValue(nan, 0);
    model.Distance().SetValue(HUGE_VAL, 0);
    model.TestDistance().SetValue(nan, 0);
    model.CurrentOutput().SetValue(-HUGE_VAL, 0);
    window->Refresh();
    // NaN is outside any range, so the bar keeps the last good level, just as it does for values
    // above Lmax.
    EXPECT_EQ(window->Gauge()->Value(), 1234.5);
    for (const char *name : {"lblLevel", "stxLevel", "lblDistance", "lblTestDistance",
                             "lblTestDistanceDiff", "lblCurrentOutput"}) {
        SCOPED_TRACE(name);
        // The model may refuse such a value; whatever it keeps, no raw NAN or INF.
        EXPECT_FALSE(Text(name).contains(QStringLiteral("NAN"), Qt::CaseInsensitive));
        EXPECT_FALSE(Text(name).contains(QStringLiteral("INF"), Qt::CaseInsensitive));
    }
    // ReadingText is the formatter the labels use: any non-finite value gives "нет данных", while
    // finite values follow the current separators.
    EXPECT_EQ(ReadingText(nan, 9, 1), QStringLiteral("нет данных"));
    EXPECT_EQ(ReadingText(-HUGE_VAL, 9, 1), QStringLiteral("нет данных"));
    EXPECT_EQ(ReadingText(1234.5, 9, 1), QStringLiteral("1 234,5"));
}

// A readings answer carrying a NaN is a failed answer: the group turns red,
// the error list gives the reason, the value shows no data.
TEST_F(FormTals352ITest, AnAnswerWithAReadingThatIsNoNumberShowsTheFailure)
{
    model.SetErrorMax(1);
    Open();
    QByteArray data = test::Word(0) + QByteArray::fromHex("7FC00000") + test::Single(2500) +
                      test::Single(3500) + QByteArray(12, 0) + test::Single(21.5f);
    // The answer is parsed with code 4 through the same parser used for device answers, then
    // Refresh() shows the outcome.
    ParseAnswer(model, test::ReadAnswer(4, data), 4);
    window->Refresh();
    EXPECT_EQ(GroupColor(), QColor(0xFF, 0x00, 0x00));
    EXPECT_EQ(window->findChild<QPlainTextEdit *>(QStringLiteral("memErrors"))->toPlainText(),
              InvalidReadingText());
    EXPECT_EQ(Text("lblDistance"), QStringLiteral("нет данных"));
    EXPECT_EQ(Text("lblErrorRegister"), QString::number(kInvalidReadingErrorCode));
    EXPECT_TRUE(SaveWindowPicture(
        window, QStringLiteral(TALS_BINARY_DIR "/screenshots/FormTals352I_invalid_reading.png")));
}

TEST_F(FormTals352ITest, WithoutAnOpenPortTheErrorListSaysSoInsteadOfNorm)
{
    TPortStatus port{QStringLiteral("/dev/ttyUSB0"), false, QStringLiteral("Нет такого файла"),
                     false};
    Open();
    // The query is captured by reference, so changing port later changes what the next Refresh()
    // sees; the first text is checked without an explicit Refresh().
    window->SetPortStatusQuery([&port] { return port; });
    auto *errors = window->findChild<QPlainTextEdit *>(QStringLiteral("memErrors"));
    // A closed port puts "Порт не открыт" and the port's reason in the list in place of the device
    // errors.
    EXPECT_EQ(errors->toPlainText(), QStringLiteral("Порт не открыт\nНет такого файла"));
    EXPECT_EQ(GroupColor(), QColor(0xFF, 0x00, 0x00));

    port.Open = true;
    window->Refresh();
    // Once the port is open and there is no error, the list says "Норма" and the group is back to
    // the button face.
    EXPECT_EQ(errors->toPlainText(), QStringLiteral("Норма"));
    EXPECT_EQ(GroupColor(), ButtonFace());
}

TEST_F(FormTals352ITest, ClosingDetachesEveryBoundHolder)
{
    const size_t levelFollowers = model.LevelBusy().Followers().size();
    const size_t distanceFollowers = model.Distance().Followers().size();
    Open();
    // Opening adds three followers to the level and one to the distance; closing must remove
    // exactly these.
    EXPECT_EQ(model.LevelBusy().Followers().size(), levelFollowers + 3);
    EXPECT_EQ(model.Distance().Followers().size(), distanceFollowers + 1);

    window->activateWindow();
    // The key click must reach the active window; without this wait, Escape can go nowhere.
    ASSERT_TRUE(QTest::qWaitForWindowActive(window));
    QTest::keyClick(window, Qt::Key_Escape);
    // The close schedules deletion; flushing DeferredDelete events frees the window now, so the
    // QPointer turns null.
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_TRUE(window.isNull()) << "Esc closes and frees the window";
    EXPECT_EQ(model.LevelBusy().Followers().size(), levelFollowers);
    EXPECT_EQ(model.Distance().Followers().size(), distanceFollowers);
    model.LevelBusy().SetValue(777.0, 0); // must reach no destroyed holder

    // Reopening attaches fresh holders; 778 is below a thousand, so no separator appears in
    // "778,0".
    Open();
    model.LevelBusy().SetValue(778.0, 0);
    EXPECT_EQ(Text("lblLevel"), QStringLiteral("778,0"));
    EXPECT_EQ(model.LevelBusy().Followers().size(), levelFollowers + 3);
}

// A bound holder used directly, with no window: Assign copies the description's texts and
// SetSource attaches it to the output.
TEST(BoundHolder, FillsTitleValueHintAndDimensionControls)
{
    TIODouble source;
    source.Description().Title = QStringLiteral("Расстояние");
    source.Description().Hint = QStringLiteral("Расстояние до продукта");
    source.Description().Dimension = QStringLiteral("мм");
    source.Description().SetMax(45000);
    source.Description().Digits = 2;

    QLabel title, value, dimension;
    TIODoubleLabel bound;
    bound.TitleControl = &title;
    bound.ValueControl = &value;
    bound.DimensionControl = &dimension;
    bound.Assign(source);
    bound.SetSource(&source, false);
    // Attaching alone draws nothing; only a later output change fills the controls.
    EXPECT_TRUE(value.text().isEmpty()) << "nothing drawn before the output changes";

    source.SetValue(TVariant(12345.678), 0);
    EXPECT_EQ(title.text(), QStringLiteral("Расстояние"));
    EXPECT_EQ(dimension.text(), QStringLiteral("мм"));
    // The value text uses nine significant digits and the description's two decimals.
    const QString text = FloatToStrF(12345.678, ffNumber, 9, 2);
    EXPECT_EQ(value.text(), text);
    EXPECT_EQ(value.toolTip(), QStringLiteral("Расстояние\rРасстояние до продукта\r") + text +
                                   QStringLiteral(" мм"));

    // The same output again redraws nothing; a destroyed control is skipped.
    value.setText(QStringLiteral("x"));
    source.SetValue(TVariant(12345.678), 0);
    EXPECT_EQ(value.text(), QStringLiteral("x"));
    {
        QLabel shortLived;
        // The label dies at the end of this block; the following SetValue shows that the holder
        // skips a control that no longer exists.
        bound.ValueControl = &shortLived;
    }
    source.SetValue(TVariant(1.0), 0);
    // Detaches explicitly before the source and the labels go out of scope.
    bound.SetSource(nullptr, false);
}

TEST(BoundHolder, GaugeHolderMovesTheBarOnlyInsideTheRange)
{
    TIODouble source;
    TVHistogram gauge;
    gauge.SetRange(0, 1000);
    TIODoubleVHistogram bound;
    bound.ValueControl = &gauge;
    bound.SetSource(&source, false);
    source.SetValue(TVariant(250.0), 0);
    EXPECT_EQ(gauge.Value(), 250.0);
    // 1500 is outside the gauge's range of 0 to 1000, so the bar stays at 250, though the tool tip
    // is still filled.
    source.SetValue(TVariant(1500.0), 0);
    EXPECT_EQ(gauge.Value(), 250.0);
    EXPECT_FALSE(gauge.toolTip().isEmpty());
    bound.SetSource(nullptr, false);
}

TEST_F(FormTals352ITest, PictureOfTheWindowWithReadings)
{
    modes.FullAccessMode = true;
    model.LevelBusy().SetValue(TVariant(12345.6), 0);
    model.LevelFree().SetValue(TVariant(17654.4), 0);
    model.Distance().SetValue(TVariant(17854.4), 0);
    model.TmpOfSensor().SetValue(TVariant(24.5), 0);
    model.TestDistance().SetValue(TVariant(17850.1), 0);
    model.TestDistanceFlt().SetValue(TVariant(17854.4), 0);
    // Code 9 with two numbered messages fills the error list with two lines and turns the group
    // yellow, as in the table above.
    model.SetError(9, QStringLiteral("1.Неисправен датчик температуры внутри блока обработки\r\n"
                                     "4.Ошибка при сохранении данных в ПЗУ, сбой или отказ ПЗУ"));
    Open();
    const QString path = QStringLiteral(TALS_BINARY_DIR "/screenshots/test_FormTals352I.png");
    ASSERT_TRUE(SaveWindowPicture(window, path));
    EXPECT_FALSE(QImage(path).isNull());
}

// The surface echo's margin of the last curve read beside the readings: no
// row before a curve is read; under the level (which the spectrum window
// sets on the same curves) in the warning colours, with the level in its hint.
TEST_F(FormTals352ITest, EchoMarginOfTheLastCurveInWarningColoursUnderTheLevel)
{
    modes.FullAccessMode = true;
    model.LevelBusy().SetValue(TVariant(12345.6), 0);
    model.LevelFree().SetValue(TVariant(17654.4), 0);
    model.Distance().SetValue(TVariant(17854.4), 0);
    model.TmpOfSensor().SetValue(TVariant(24.5), 0);
    TSpectrumRecording curves;
    Open();
    // The window follows this recording; until a curve is added, no margin row is shown.
    window->SetEchoCurves(&curves);
    EXPECT_FALSE(Shown("lblEchoMargin"));

    // A surface 10 dB over a noise of 1 (0 dB); read without recording.
    TEchoCurve curve;
    // Every bin at 1.0 makes the noise 0 dB, and bin 33 at 10 is the surface echo, 10·log10(10) =
    // 10 dB above it.
    curve.Values.assign(std::size_t(Ttals352::kSpectrumSize), 1.0);
    curve.Values[32] = 5;
    curve.Values[33] = 10;
    curve.Values[34] = 2.5;
    const TEchoStrength strength = SurfaceEchoStrength(curve, double(model.MUP()));
    ASSERT_NEAR(strength.OverNoiseDb, 10, 1e-9);
    ASSERT_GT(strength.OverThresholdDb, 10);
    curves.Add(curve);
    ASSERT_TRUE(Shown("lblEchoMargin"));
    QLabel *label = window->EchoMarginLabel();
    const QColor text = label->palette().color(QPalette::WindowText);
    struct
    {
        double level;
        const char *hint;
        bool low;
    } const cases[] = {{10, "Не меньше допустимого запаса 10,0 дБ", false},
                       {12, "Меньше допустимого запаса 12,0 дБ", true},
                       {8, "Не меньше допустимого запаса 8,0 дБ", false}};
    // A margin equal to the level (10 against 10) still counts as enough; only 12 marks it low,
    // with dark red text on a pink background.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.level);
        curves.SetMarginLevel(c.level);
        EXPECT_EQ(Text("lblEchoMargin"), QStringLiteral("10,0"));
        EXPECT_EQ(label->toolTip(), QString::fromUtf8(c.hint));
        EXPECT_EQ(label->palette().color(QPalette::WindowText), c.low ? QColor(150, 0, 0) : text);
        EXPECT_EQ(label->palette().color(QPalette::Window) == QColor(255, 200, 200), c.low);
    }
    // Leaves the low-margin colours in place so the saved picture shows them.
    curves.SetMarginLevel(12);
    const QString path =
        QStringLiteral(TALS_BINARY_DIR "/screenshots/test_FormTals352I_EchoMarginLow.png");
    ASSERT_TRUE(SaveWindowPicture(window, path));
    EXPECT_FALSE(QImage(path).isNull());
}

TEST_F(FormTals352ITest, KeepsItsPositionAndRefreshesWithTheOpenWindows)
{
    TWindowRegistry registry;
    // The factory stores each new window in the fixture's pointer, so Text() and TearDown work on
    // windows the registry opens.
    registry.SetFactory(QStringLiteral("FormTals352I"), [this] {
        window = new TFormTals352I(model, modes, main);
        return window.data();
    });
    registry.Open(QStringLiteral("FormTals352I"));
    ASSERT_FALSE(window.isNull());
    window->setGeometry(60, 70, 420, 440);
    model.SetError(-4, QStringLiteral("x"));
    // RefreshAll reaches the open window, which picks up the model's new error code.
    registry.RefreshAll();
    EXPECT_EQ(Text("lblErrorRegister"), QStringLiteral("-4"));

    window->close();
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_TRUE(window.isNull());
    EXPECT_FALSE(registry.IsOpen(QStringLiteral("FormTals352I")));
    // Closing writes the window's geometry under [FormTals352I] in INI/WndPos.ini within the
    // scratch start folder.
    EXPECT_TRUE(
        test::readAll(scratch.file(QStringLiteral("INI/WndPos.ini"))).contains("[FormTals352I]"));

    registry.Open(QStringLiteral("FormTals352I"));
    ASSERT_FALSE(window.isNull());
    // The reopened window takes its size from the saved position, not the default 400 × 427.
    EXPECT_EQ(window->size(), QSize(420, 440));
}
