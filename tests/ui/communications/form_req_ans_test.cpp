/*
 * Tests the communications window against a fake serial link and, once, against the real
 * transmitter talking to a simulated transducer. The window hands the link an exchange handler
 * when it opens and takes it away when it closes. Each exchange (request, answer, whether an
 * answer came) bumps the shared counters on the exchanging thread. The labels, frame texts and
 * percentages change only once the event loop delivers the update. The fixture switches number
 * formatting to a comma decimal separator, so percentages read like "40,0", and points the start
 * folder at a scratch directory where window positions are saved.
 */
#include "ui/communications/form_req_ans.h"

#include "link/transmitter.h"
#include "platform/format_settings.h"
#include "platform/paths.h"
#include "sim/sim_transducer.h"
#include "tests/common/test_support.h"
#include "ui/application/window_grab.h"
#include "ui/application/window_registry.h"

#include <QAction>
#include <QApplication>
#include <QGroupBox>
#include <QLabel>
#include <QPointer>
#include <QTest>

#include <gtest/gtest.h>

#include <mutex>
#include <thread>

using namespace tals;

namespace {

// The serial link as the window sees it.
class FakeLink : public TReqAnsLink
{
public:
    void SetExchangeHandler(THandler handler) override
    {
        // The lock is needed because Exchange may run on a worker thread while the window replaces
        // the handler from the GUI thread.
        std::lock_guard lock(mutex);
        this->handler = std::move(handler);
    }
    TPortSettingsText PortSettings() const override { return settings; }
    int JournalRadix() const override { return radix; }

    bool HasHandler()
    {
        std::lock_guard lock(mutex);
        return bool(handler);
    }
    void Exchange(const QByteArray &request, const QByteArray &answer)
    {
        std::lock_guard lock(mutex);
        // The handler runs under the same lock, so a closing window cannot clear it mid-call. An
        // empty answer is reported as no answer.
        if (handler)
            handler(request, answer, !answer.isEmpty());
    }

    std::mutex mutex;
    THandler handler;
    // Shown verbatim in the port labels. A test may change Port and then refresh.
    TPortSettingsText settings{"/dev/pts/7", "9600", "8", "1", "Even", "None"};
    // The journal radix is 16 for hex frames and 10 for decimal. The tests also try 0, which the
    // window ignores for the frame texts.
    int radix = 16;
};

// Each int is narrowed to a char, so 255 becomes the byte shown as "FF".
QByteArray Bytes(std::initializer_list<int> bytes)
{
    QByteArray frame;
    for (int b : bytes)
        frame.append(char(b));
    return frame;
}

struct FormReqAnsTest : ::testing::Test
{
    void SetUp() override
    {
        // The window position file INI/WndPos.ini is written under this folder.
        SetStartDir(scratch.path());
        saved = FormatSettings();
        TFormatSettings comma = saved;
        comma.DecimalSeparator = QLatin1Char(',');
        comma.ThousandSeparator = QChar(0xA0);
        SetFormatSettings(comma);
    }
    void TearDown() override
    {
        // window is a QPointer, so it is already null if the window deleted itself. Deleting null
        // does nothing.
        delete window;
        SetFormatSettings(saved);
        SetStartDir(QString());
    }

    TFormReqAns *Open()
    {
        // The link and counters belong to the fixture and outlive the window, which is why counts
        // survive reopening.
        window = new TFormReqAns(link, counters);
        window->show();
        return window;
    }
    QString Text(const char *name) const
    {
        auto *label = window->findChild<QLabel *>(QLatin1String(name));
        // A missing label yields a marker text, so the failing comparison names the label instead
        // of dereferencing null.
        return label ? label->text() : QStringLiteral("<missing %1>").arg(QLatin1String(name));
    }

    test::ScratchDir scratch;
    TFormatSettings saved;
    FakeLink link;
    TExchangeCounters counters;
    QPointer<TFormReqAns> window;
};

} // namespace

TEST_F(FormReqAnsTest, ShowsCaptionGroupsAndPortSettings)
{
    Open();
    EXPECT_EQ(window->objectName(), QStringLiteral("FormReqAns"));
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Связь"));
    QStringList groups;
    for (auto *box : window->findChildren<QGroupBox *>())
        groups << box->title();
    EXPECT_EQ(groups, (QStringList{"Статистика", "Параметры СОМ порта", "Протокол"}));
    EXPECT_EQ(Text("lblComPort1"), QStringLiteral("/dev/pts/7"));
    EXPECT_EQ(Text("lblBoudRate1"), QStringLiteral("9600"));
    EXPECT_EQ(Text("lblDataBits1"), QStringLiteral("8"));
    EXPECT_EQ(Text("lblStopBits1"), QStringLiteral("1"));
    EXPECT_EQ(Text("lblParity1"), QStringLiteral("Even"));
    EXPECT_EQ(Text("lblFlowControl1"), QStringLiteral("None"));
    EXPECT_EQ(Text("lblReqCount"), QStringLiteral("0"));
    // With no exchanges the percentage is still printed with one decimal and a comma.
    EXPECT_EQ(Text("lblReqPercent"), QStringLiteral("0,0"));
    ASSERT_NE(window->StatClearAction(), nullptr);
    EXPECT_EQ(window->StatClearAction()->objectName(), QStringLiteral("actStatClear"));
    EXPECT_EQ(window->StatClearAction()->text(), QStringLiteral("Сброс"));
    EXPECT_EQ(window->StatClearAction()->toolTip(), QStringLiteral("Сброс статистики"));
}

TEST_F(FormReqAnsTest, CountsExchangesAndShowsPercentagesWithOneDecimal)
{
    Open();
    // Ten requests, the first four answered: requests are 100,0 % and answers 4/10 = 40,0 %.
    for (int i = 0; i < 10; ++i)
        link.Exchange(Bytes({1, 4, 0, 0}), i < 4 ? Bytes({1, 4, 2}) : QByteArray());
    EXPECT_EQ(Text("lblReqCount"), QStringLiteral("10"));
    EXPECT_EQ(Text("lblAnsCount"), QStringLiteral("4"));
    EXPECT_EQ(Text("lblReqPercent"), QStringLiteral("100,0"));
    EXPECT_EQ(Text("lblAnsPercent"), QStringLiteral("40,0"));
}

TEST_F(FormReqAnsTest, FramesFollowTheJournalRadixWithoutZeroPadding)
{
    Open();
    struct Case
    {
        int radix;
        const char *request;
        const char *answer;
    };
    // Decimal prints bytes as "1 3 0", while hex gives two digits per byte, "01 03 00".
    const Case cases[] = {{10, "1 3 0", "1 3 2 0 5"}, {16, "01 03 00", "01 03 02 00 05"}};
    for (const Case &c : cases) {
        link.radix = c.radix;
        link.Exchange(Bytes({1, 3, 0}), Bytes({1, 3, 2, 0, 5}));
        EXPECT_EQ(Text("stxReq"), QString::fromUtf8(c.request)) << c.radix;
        EXPECT_EQ(Text("stxAns"), QString::fromUtf8(c.answer)) << c.radix;
    }
    link.Exchange(Bytes({255}), QByteArray());
    EXPECT_EQ(Text("stxReq"), QStringLiteral("FF"));
    // An empty answer shows this text instead of a frame.
    EXPECT_EQ(Text("stxAns"), QStringLiteral("Нет ответа"));

    // Another radix leaves the frame texts as they were, but still counts.
    link.radix = 0;
    link.Exchange(Bytes({7}), Bytes({8}));
    EXPECT_EQ(Text("stxReq"), QStringLiteral("FF"));
    EXPECT_EQ(Text("stxAns"), QStringLiteral("Нет ответа"));
    // Four requests counted: the two cases, the FF frame and this one.
    EXPECT_EQ(Text("lblReqCount"), QStringLiteral("4"));
}

TEST_F(FormReqAnsTest, ResetClearsCountersAndFrames)
{
    Open();
    link.Exchange(Bytes({1}), Bytes({2}));
    // Reset zeros the shared counters themselves, not just the labels, and empties both frame
    // texts.
    window->StatClearAction()->trigger();
    EXPECT_EQ(counters.Requests, 0);
    EXPECT_EQ(counters.Answers, 0);
    EXPECT_EQ(Text("lblReqCount"), QStringLiteral("0"));
    EXPECT_EQ(Text("lblAnsCount"), QStringLiteral("0"));
    EXPECT_EQ(Text("lblReqPercent"), QStringLiteral("0,0"));
    EXPECT_EQ(Text("lblAnsPercent"), QStringLiteral("0,0"));
    EXPECT_TRUE(Text("stxReq").isEmpty());
    EXPECT_TRUE(Text("stxAns").isEmpty());
}

TEST_F(FormReqAnsTest, CountersSurviveReopeningAndNothingIsCountedWhileClosed)
{
    Open();
    link.Exchange(Bytes({1}), Bytes({2}));
    link.Exchange(Bytes({1}), QByteArray());
    window->activateWindow();
    // Escape is sent only after the window is active, so the key reaches it.
    ASSERT_TRUE(QTest::qWaitForWindowActive(window));
    QTest::keyClick(window, Qt::Key_Escape);
    // The window frees itself by deferred deletion, so pending deletes are flushed before the
    // QPointer is checked.
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(window.isNull()) << "Esc closes and frees the window";
    EXPECT_FALSE(link.HasHandler());
    // Sent while no handler is set, so it is not counted. After reopening: 2 requests, 1 answer,
    // 50,0 %.
    link.Exchange(Bytes({1}), Bytes({2}));

    Open();
    EXPECT_TRUE(link.HasHandler());
    EXPECT_EQ(Text("lblReqCount"), QStringLiteral("2"));
    EXPECT_EQ(Text("lblAnsCount"), QStringLiteral("1"));
    EXPECT_EQ(Text("lblAnsPercent"), QStringLiteral("50,0"));
}

TEST_F(FormReqAnsTest, ExchangesFromAnotherThreadReachTheControlsThroughTheEventLoop)
{
    Open();
    std::thread worker([this] {
        for (int i = 0; i < 100; ++i)
            link.Exchange(Bytes({1, 4}), Bytes({1, 4, i}));
    });
    worker.join();
    EXPECT_EQ(counters.Requests, 100) << "counted on the exchanging thread";
    // The worker already counted, but the labels wait for the queued event.
    EXPECT_EQ(Text("lblReqCount"), QStringLiteral("0")) << "controls untouched by the worker";
    QApplication::processEvents();
    EXPECT_EQ(Text("lblReqCount"), QStringLiteral("100"));
    EXPECT_EQ(Text("stxAns"), QStringLiteral("01 04 63"));
}

TEST_F(FormReqAnsTest, ExchangeQueuedBeforeTheWindowClosedIsDropped)
{
    Open();
    std::thread worker([this] { link.Exchange(Bytes({1}), Bytes({2})); });
    worker.join();
    // The window is deleted while the worker's update is still queued. The counter already reads 1
    // because counting happened on the worker.
    delete window;
    QApplication::processEvents(); // the queued exchange must find no window
    EXPECT_EQ(counters.Requests, 1);
}

TEST_F(FormReqAnsTest, ShowsTheTransmittersExchangesFromThePollingThread)
{
    TSimTransducer sim;
    ASSERT_TRUE(sim.Start());
    TTransmitter transmitter;
    transmitter.SetPort(sim.PortPath());
    transmitter.Connect();
    int radix = 16;
    // The radix is read through the lambda on each exchange, by reference to the local.
    TTransmitterReqAnsLink transmitterLink(transmitter, [&radix] { return radix; });
    window = new TFormReqAns(transmitterLink, counters);
    window->show();

    std::thread worker([&transmitter] {
        QByteArray answer;
        transmitter.Exchange(QByteArray::fromHex("010400000001"), answer);
    });
    worker.join();
    QApplication::processEvents();
    EXPECT_EQ(Text("lblReqCount"), QStringLiteral("1"));
    EXPECT_EQ(Text("lblAnsCount"), QStringLiteral("1"));
    // The transmitter appends its CRC, so only the prefix is compared.
    EXPECT_TRUE(Text("stxReq").startsWith(QStringLiteral("01 04 00 00 00 01 "))) << "with its CRC";
    EXPECT_TRUE(Text("stxAns").startsWith(QStringLiteral("01 04 02 ")))
        << Text("stxAns").toStdString();
    EXPECT_EQ(Text("lblComPort1"), sim.PortPath());
    EXPECT_EQ(Text("lblBoudRate1"), QStringLiteral("9600"));
    EXPECT_EQ(Text("lblParity1"), QStringLiteral("Even")) << "after a transducer exchange";
    EXPECT_TRUE(SaveWindowPicture(
        window, QStringLiteral(TALS_BINARY_DIR "/screenshots/test_FormReqAns.png")));

    delete window;
    QByteArray answer;
    // This exchange comes after the window is gone and must leave the count at 1.
    transmitter.Exchange(QByteArray::fromHex("010400000001"), answer);
    EXPECT_EQ(counters.Requests, 1) << "the closed window removed its handler";
}

TEST_F(FormReqAnsTest, KeepsItsPositionAndRefreshesWithTheOpenWindows)
{
    TWindowRegistry registry;
    registry.SetFactory(QStringLiteral("FormReqAns"), [this] {
        window = new TFormReqAns(link, counters);
        // The factory records the window in the fixture's QPointer so the test can reach what the
        // registry opened.
        return window.data();
    });
    registry.Open(QStringLiteral("FormReqAns"));
    ASSERT_FALSE(window.isNull());
    window->resize(450, 350);
    link.settings.Port = QStringLiteral("/dev/ttyUSB0");
    // RefreshAll makes the open window re-read the link's port settings.
    registry.RefreshAll();
    EXPECT_EQ(Text("lblComPort1"), QStringLiteral("/dev/ttyUSB0"));

    // Closing writes the geometry under [FormReqAns], and reopening through the registry restores
    // the 450×350 size.
    window->close();
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_TRUE(window.isNull());
    EXPECT_TRUE(
        test::readAll(scratch.file(QStringLiteral("INI/WndPos.ini"))).contains("[FormReqAns]"));
    registry.Open(QStringLiteral("FormReqAns"));
    ASSERT_FALSE(window.isNull());
    EXPECT_EQ(window->size(), QSize(450, 350));
}
