// The bus scan window against the simulated line: scans find every device
// that answers, the broadcast assignment renumbers them by plant number, the
// fields' rules, the stop buttons and the address put back on closing.

#include "ui/procedures/scan/form_scan.h"

#include "device/tals352.h"
#include "platform/date_time.h"
#include "protocol/frame.h"
#include "storage/archive.h"
#include "tests/ui/procedures/simulated_program.h"
#include "tests/ui/recording_main_window.h"
#include "ui/application/window_grab.h"
#include "ui/controls/edit_num.h"

#include <QDir>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTableWidget>
#include <QTimer>

#include <functional>

using namespace tals;

namespace {

// Short enough that a scan of 247 silent addresses takes seconds, long enough
// that a loaded machine's simulator thread takes each request off the line
// before the next exchange purges it.
constexpr test::TReadTimeouts kSilentLine{30, 50};

// Fixture over a simulated program started with simulator arguments and read timeouts. OpenScan
// opens the scan window through its action, and the helpers fill its fields and press its buttons
// by object name. The simulator records the raw bytes of each request, which AllFrames splits into
// frames so tests can count them by function byte.
class FormScanTest : public test::SimulatedProgram
{
protected:
    // The window opened by "Сканирование".
    void OpenScan()
    {
        // The window must open visible and application-modal, so the main window takes no input
        // while it is shown.
        form = Open<TFormScan>("actFormScanShow", "FormScan");
        ASSERT_NE(form, nullptr);
        EXPECT_TRUE(form->isVisible());
        EXPECT_EQ(form->windowModality(), Qt::ApplicationModal);
    }
    // findChild gives null for an unknown name, so a wrong name fails at the caller's first use.
    TEditNum *Edit(const char *name) { return form->findChild<TEditNum *>(QLatin1String(name)); }
    QPushButton *Button(const char *name)
    {
        return form->findChild<QPushButton *>(QLatin1String(name));
    }
    QTableWidget *Grid()
    {
        return form->findChild<QTableWidget *>(QStringLiteral("acgDeviceList"));
    }
    QString Status() { return form->findChild<QLabel *>(QStringLiteral("lblStatus"))->text(); }
    // A missing item reads as empty text, so an empty cell compares equal to QString().
    QString Cell(int row, int column)
    {
        const QTableWidgetItem *item = Grid()->item(row, column);
        return item ? item->text() : QString();
    }
    // The whole scan runs before click returns, so the grid can be read right after;
    // DuringOperation is how a test looks inside the scan.
    void Scan(int first, int last)
    {
        Edit("enStartSA")->SetValue(first);
        Edit("enStopSA")->SetValue(last);
        Button("bbtnScan")->click();
    }
    // Fills the first address, first plant number and count, then clicks write; any confirmation
    // question takes its answer from dialogs.answers.
    void Assign(int firstAddress, int firstPlant, int count)
    {
        Edit("enFirstSA")->SetValue(firstAddress);
        Edit("enStartPN")->SetValue(firstPlant);
        Edit("enCountPN")->SetValue(count);
        Button("bbtnWriteSA")->click();
    }
    // Runs `check` from the event loop the running operation lets through,
    // at its `step`-th chance.
    static void DuringOperation(int step, std::function<void()> check)
    {
        // A zero-interval timer fires each time the operation lets events through, and counting
        // those chances puts the check at a repeatable point inside it. The timer has no parent,
        // so deleteLater after the single call is what frees it.
        auto *timer = new QTimer;
        // The counter sits behind a shared pointer because a non-mutable lambda cannot change its
        // by-value captures.
        auto count = std::make_shared<int>(0);
        QObject::connect(timer, &QTimer::timeout, [timer, count, step, check] {
            if (++*count < step)
                return;
            timer->stop();
            timer->deleteLater();
            check();
        });
        timer->start(0);
    }
    // The frames the line carried, each whole request on its own. A slow
    // simulator thread may read two back-to-back requests as one chunk; the
    // chunk is cut where its leading bytes form a frame with a valid CRC.
    QList<QByteArray> AllFrames() const
    {
        QList<QByteArray> frames;
        for (QByteArray chunk : sim->Requests()) {
            // Each chunk is cut at the shortest prefix of at least 4 bytes whose CRC checks, and
            // if none checks, the rest of the chunk becomes one frame. For example, two 8-byte
            // requests read together grow n from 4 until the first 8 bytes check, then the loop
            // restarts on the remaining 8.
            while (!chunk.isEmpty()) {
                qsizetype n = 4;
                while (n < chunk.size() && !CheckCrc16Frame(chunk.left(n)))
                    ++n;
                frames << chunk.left(n);
                chunk.remove(0, n);
            }
        }
        return frames;
    }
    // The frames the line carried with the given function byte.
    QList<QByteArray> Frames(quint8 function) const
    {
        // Byte 0 of a frame is its address and byte 1 its function code.
        QList<QByteArray> frames;
        for (const QByteArray &f : AllFrames())
            if (ByteAt(f, 1) == function)
                frames << f;
        return frames;
    }

    TFormScan *form = nullptr;
};

// The simulator sits at 248, outside 1 to 247, so every scan request goes unanswered. The defaults
// are 1 to 247 with a count of 10. At the 20th event-loop chance the check sees the time-left
// text, Stop enabled and Scan disabled; afterwards the buttons revert and the progress bar hides.
TEST_F(FormScanTest, EmptyLineGetsOneRequestPerAddressAndListsNothing)
{
    Start({}, kSilentLine);
    sim->SetAddress(248); // on the line, but at no address the scan reads
    OpenScan();
    EXPECT_EQ(Edit("enStartSA")->Value(), 1);
    EXPECT_EQ(Edit("enStopSA")->Value(), 247);
    EXPECT_EQ(Edit("enCountPN")->Value(), 10);
    EXPECT_FALSE(Button("bbtnScanStop")->isEnabled());

    QString timeLeft;
    bool stopEnabled = false;
    DuringOperation(20, [&] {
        timeLeft = form->findChild<QLabel *>(QStringLiteral("lblTimeLeft"))->text();
        stopEnabled = Button("bbtnScanStop")->isEnabled() && !Button("bbtnScan")->isEnabled();
    });
    Button("bbtnScan")->click();

    const QList<QByteArray> frames = Frames(0x2B);
    ASSERT_EQ(frames.size(), 247);
    for (int a = 1; a <= 247; ++a)
        EXPECT_EQ(frames[a - 1], AppendCrc16(QByteArray::fromHex("2b0e0100").prepend(char(a))));
    EXPECT_EQ(AllFrames().size(), 247) << "nothing else on the line";
    // An empty result still shows one row, with no address in it.
    EXPECT_EQ(Grid()->rowCount(), 1);
    EXPECT_EQ(Cell(0, 1), QString());
    EXPECT_EQ(Status(), QStringLiteral("Сканирование завершено"));
    EXPECT_TRUE(timeLeft.startsWith(QStringLiteral("Осталось около "))) << timeLeft.toStdString();
    EXPECT_TRUE(stopEnabled);
    EXPECT_TRUE(Button("bbtnScan")->isEnabled());
    EXPECT_FALSE(Button("bbtnScanStop")->isEnabled());
    EXPECT_FALSE(form->findChild<QProgressBar *>(QStringLiteral("pbProgress"))->isVisible());
    EXPECT_TRUE(dialogs.messages.isEmpty()) << dialogs.messages.join('|').toStdString();
}

// Three simulated devices answer at addresses 1 to 3 with plant numbers from 1234, and address 4
// stays silent, so three rows are listed.
TEST_F(FormScanTest, ThreeDevicesAreListedWithPlantNumbersAndVersions)
{
    Start({QStringLiteral("--devices"), QStringLiteral("3")}, {15, 80});
    ASSERT_EQ(sim->DeviceCount(), 3);
    OpenScan();
    Scan(1, 4);
    ASSERT_EQ(Grid()->rowCount(), 3);
    // №, address, plant number, type, software and hardware version.
    const char *const rows[3][6] = {{"1", "1", "1234", "20", "3", "2"},
                                    {"2", "2", "1235", "20", "4", "3"},
                                    {"3", "3", "1236", "20", "5", "4"}};
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 6; ++c)
            EXPECT_EQ(Cell(r, c), QLatin1String(rows[r][c])) << r << "," << c;
    EXPECT_EQ(Grid()->currentRow(), 2) << "the last device found is selected";
    EXPECT_EQ(Grid()->horizontalHeaderItem(1)->text(), QStringLiteral("Системный адрес"));
    EXPECT_EQ(Status(), QStringLiteral("Сканирование завершено"));

    EXPECT_TRUE(
        SaveWindowPicture(form, QStringLiteral(TALS_BINARY_DIR "/screenshots/FormScan.png")));

    // A second scan starts its list afresh.
    Scan(2, 2);
    // Scanning only address 2 replaces the list with one row numbered 1 that holds plant number
    // 1235.
    ASSERT_EQ(Grid()->rowCount(), 1);
    EXPECT_EQ(Cell(0, 0), QStringLiteral("1"));
    EXPECT_EQ(Cell(0, 2), QStringLiteral("1235"));
}

// Writing addresses 10 to 13 to plant numbers 1234 to 1237 asks once, then sends one broadcast per
// plant number, including the absent 1237. The three present devices take addresses 10, 11 and 12.
// The result table replaces the device list until the next scan brings the list back at the new
// addresses.
TEST_F(FormScanTest, AssignmentRenumbersTheDevicesAndShowsWhatEachConfirmed)
{
    Start({QStringLiteral("--devices"), QStringLiteral("3")}, {15, 80});
    OpenScan();
    Scan(1, 4);
    ASSERT_EQ(Grid()->rowCount(), 3);
    dialogs.answers = {TDialogButton::Yes};
    sim->ClearRequests();
    // Plant number 1237 is on no scan: it is reported absent.
    Assign(10, 1234, 4);
    ASSERT_EQ(dialogs.questions.size(), 1);
    EXPECT_EQ(dialogs.questions[0],
              QStringLiteral("Записать системные адреса с 10 по 13\rв приборы с заводскими "
                             "номерами с 1234 по 1237\r\rПоследнее сканирование не нашло "
                             "приборов по этим адресам"));
    const QList<QByteArray> writes = Frames(0x10);
    ASSERT_EQ(writes.size(), 4);
    // The first write goes to address 0 (broadcast) with function 0x10, and its last two words
    // carry plant number 0x04d2 = 1234 and address 0x000a = 10.
    EXPECT_EQ(writes[0], AppendCrc16(QByteArray::fromHex("00100000000306001404d2000a")));
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(sim->Device(i).Address(), 10 + i);

    // The result table in place of the device list, one row per plant number.
    auto *results = form->findChild<QTableWidget *>(QStringLiteral("acgAssignResults"));
    ASSERT_NE(results, nullptr);
    EXPECT_TRUE(results->isVisible());
    EXPECT_FALSE(Grid()->isVisible());
    ASSERT_EQ(results->rowCount(), 4);
    for (int r = 0; r < 3; ++r) {
        EXPECT_EQ(results->item(r, 1)->text(), QString::number(1234 + r));
        EXPECT_EQ(results->item(r, 2)->text(), QString::number(10 + r));
        EXPECT_EQ(results->item(r, 3)->text(), QStringLiteral("подтвержден"));
    }
    EXPECT_EQ(results->item(3, 3)->text(), QStringLiteral("нет на линии"));
    EXPECT_EQ(Status(), QStringLiteral("Адрес подтвердили 3 из 4 приборов"));
    form->resize(700, 460);
    QApplication::processEvents();
    EXPECT_TRUE(SaveWindowPicture(
        form, QStringLiteral(TALS_BINARY_DIR "/screenshots/FormScan_Assignment.png")));

    sim->ClearRequests();
    // Scanning 9 to 13 finds the devices at 10 to 12 and shows the device grid again.
    Scan(9, 13);
    ASSERT_EQ(Grid()->rowCount(), 3);
    EXPECT_TRUE(Grid()->isVisible());
    for (int r = 0; r < 3; ++r) {
        EXPECT_EQ(Cell(r, 1), QString::number(10 + r));
        EXPECT_EQ(Cell(r, 2), QString::number(1234 + r));
    }
}

// The plant numbers start where the scan found them; an assignment has its
// own first address and leaves the scan range as it was.
TEST_F(FormScanTest, TheScanGivesThePlantNumbersAndTheAssignmentKeepsTheScanRange)
{
    // With no signature read, the model's plant number is 0, so enStartPN opens at 0 and takes the
    // lowest plant number the scan finds.
    Start({QStringLiteral("--devices"), QStringLiteral("3")}, {15, 80});
    ASSERT_EQ(app->Model()->PlantNumber(), 0) << "no signature read";
    OpenScan();
    EXPECT_EQ(Edit("enStartPN")->Value(), 0);
    Scan(1, 10);
    ASSERT_EQ(Grid()->rowCount(), 3);
    EXPECT_EQ(Edit("enStartPN")->Value(), 1234) << "the lowest plant number found";

    dialogs.answers = {TDialogButton::Yes};
    Edit("enCountPN")->SetValue(3);
    Edit("enFirstSA")->SetValue(21);
    Button("bbtnWriteSA")->click();
    // The assignment moved the devices to 21 to 23 but left enStartSA and enStopSA at 1 and 10.
    EXPECT_EQ(Status(), QStringLiteral("Адрес подтвердили 3 из 3 приборов"));
    EXPECT_EQ(Edit("enStartSA")->Value(), 1);
    EXPECT_EQ(Edit("enStopSA")->Value(), 10);

    // The next scan runs over the same range without a warning.
    dialogs.messages.clear();
    // 1 to 30 covers the new addresses, so the first row is at 21.
    Scan(1, 30);
    EXPECT_TRUE(dialogs.messages.isEmpty()) << dialogs.messages.join('|').toStdString();
    ASSERT_EQ(Grid()->rowCount(), 3);
    EXPECT_EQ(Cell(0, 1), QStringLiteral("21"));
    EXPECT_EQ(Status(), QStringLiteral("Сканирование завершено"));
}

// Before asking, the assignment reads both target addresses, 3 and 4. Address 3 answers with 1236,
// so the question names that device. With no Yes scripted, nothing is written and the devices keep
// addresses 1 to 3.
TEST_F(FormScanTest, AnOccupiedTargetIsNamedAndNothingIsWrittenWithoutConsent)
{
    Start({QStringLiteral("--devices"), QStringLiteral("3")}, {15, 80});
    OpenScan();
    Scan(1, 4);
    sim->ClearRequests();
    // 1234 and 1235 to 3 and 4: address 3 holds 1236.
    Assign(3, 1234, 2);
    ASSERT_EQ(dialogs.questions.size(), 1);
    const QString question = dialogs.questions[0];
    EXPECT_TRUE(question.startsWith(QStringLiteral("Записать системные адреса с 3 по 4\r")))
        << question.toStdString();
    EXPECT_TRUE(question.contains(QStringLiteral("адрес 3: прибор 1236")))
        << question.toStdString();
    EXPECT_TRUE(question.contains(QStringLiteral("Адрес 3 занят прибором 1236")))
        << question.toStdString();
    EXPECT_TRUE(Frames(0x10).isEmpty()) << "declined: nothing written";
    EXPECT_EQ(Frames(0x2B).size(), 2) << "the targets were read";
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(sim->Device(i).Address(), 1 + i);
    EXPECT_TRUE(Button("bbtnWriteSA")->isEnabled());
}

// A bad CRC from the second device makes the answer at address 2 unreadable, so that row keeps its
// address and says several devices may be there, while its neighbours list normally.
TEST_F(FormScanTest, AGarbledAnswerIsListedAsSeveralDevicesAtItsAddress)
{
    Start({QStringLiteral("--devices"), QStringLiteral("3")}, {15, 80});
    OpenScan();
    sim->Device(1).InjectFault({TSimFaultKind::BadCrc, 0});
    Scan(1, 3);
    ASSERT_EQ(Grid()->rowCount(), 3);
    EXPECT_EQ(Cell(0, 2), QStringLiteral("1234"));
    EXPECT_EQ(Cell(1, 1), QStringLiteral("2"));
    EXPECT_EQ(Cell(1, 2), QStringLiteral("возможно, несколько приборов на адресе 2"));
    EXPECT_EQ(Cell(2, 2), QStringLiteral("1236"));
}

// Ten devices, the tenth set to address 3 by mistake: the scan names the
// garbled address, targets held by others are refused, and free targets put
// the line right with every device confirmed.
TEST_F(FormScanTest, TenDevicesWhereTwoShareAnAddressAreCommissioned)
{
    QStringList devices;
    for (int i = 0; i < 9; ++i)
        devices << QStringLiteral("--device") << QStringLiteral("%1:%2").arg(1 + i).arg(1234 + i);
    devices << QStringLiteral("--device") << QStringLiteral("3:1243");
    Start(devices, {15, 80});
    ASSERT_EQ(sim->DeviceCount(), 10);
    OpenScan();
    Scan(1, 10);
    ASSERT_EQ(Grid()->rowCount(), 9);
    EXPECT_EQ(Cell(2, 1), QStringLiteral("3"));
    EXPECT_EQ(Cell(2, 2), QStringLiteral("возможно, несколько приборов на адресе 3"));

    sim->ClearRequests();
    dialogs.answers = {TDialogButton::No};
    Assign(2, 1234, 10);
    ASSERT_EQ(dialogs.questions.size(), 1);
    const QString question = dialogs.questions[0];
    EXPECT_TRUE(question.contains(QStringLiteral("Адрес 2 занят прибором 1235")))
        << question.toStdString();
    EXPECT_TRUE(question.contains(QStringLiteral("возможно, несколько приборов на адресе 3")))
        << question.toStdString();
    EXPECT_TRUE(Frames(0x10).isEmpty()) << "declined: nothing written";

    dialogs.questions.clear();
    dialogs.answers = {TDialogButton::Yes};
    Assign(21, 1234, 10);
    ASSERT_EQ(dialogs.questions.size(), 1);
    auto *results = form->findChild<QTableWidget *>(QStringLiteral("acgAssignResults"));
    ASSERT_NE(results, nullptr);
    ASSERT_EQ(results->rowCount(), 10);
    for (int r = 0; r < 10; ++r) {
        SCOPED_TRACE(r);
        EXPECT_EQ(results->item(r, 1)->text(), QString::number(1234 + r));
        EXPECT_EQ(results->item(r, 2)->text(), QString::number(21 + r));
        EXPECT_EQ(results->item(r, 3)->text(), QStringLiteral("подтвержден"));
    }
    EXPECT_EQ(Status(), QStringLiteral("Адрес подтвердили 10 из 10 приборов"));
    form->resize(700, 520);
    QApplication::processEvents();
    EXPECT_TRUE(SaveWindowPicture(
        form, QStringLiteral(TALS_BINARY_DIR "/screenshots/FormScan_TenDevices.png")));

    // 20 to 31 covers 21 to 30, so every moved device lists, each with its own plant number in
    // order.
    Scan(20, 31);
    ASSERT_EQ(Grid()->rowCount(), 10);
    for (int r = 0; r < 10; ++r)
        EXPECT_EQ(Cell(r, 2), QString::number(1234 + r));
}

// Writes a Timer.ini with ctReqDevices disabled, then gives the three devices distances 1000, 3000
// and 5000 and a slow 9600 bit rate. Polling starts, and the test waits for two worker steps
// before opening the scan. Four scans follow, and at the third chance of the first one polling
// must be paused and the label must say so.
TEST_F(FormScanTest, AScanWhilePollingArchivesOnlyThePolledDevice)
{
    QDir(dir.path()).mkpath(QStringLiteral("INI"));
    test::writeAll(dir.file("INI/Timer.ini"), "[ctReqDevices]\r\nEnabled=0\r\nInterval=100\r\n");
    Start({QStringLiteral("--devices"), QStringLiteral("3")}, {15, 80});
    for (int i = 0; i < 3; ++i) {
        sim->Device(i).SetDistance(1000 + 2000 * i);
        sim->Device(i).SetBitRate(9600); // each answer takes a while
    }
    const TDateTime started = Now();
    ASSERT_TRUE(window->ExecuteAction(QStringLiteral("actOprosStart")));
    // The scheduler's worker counts poll steps, and waiting for two shows polling is really
    // running before the scan window opens.
    TRequestThread *worker = app->Scheduler()->Worker();
    ASSERT_TRUE(WaitFor([&] { return worker->StepCount() >= 2; }));
    const int plantNumber = Model().PlantNumber();
    OpenScan();
    bool pausedDuring = true;
    QString pollingText;
    DuringOperation(3, [&] {
        pausedDuring = !window->IsPolling();
        pollingText = form->findChild<QLabel *>(QStringLiteral("lblPolling"))->text();
    });
    for (int k = 0; k < 4; ++k)
        Scan(1, 3);
    EXPECT_TRUE(pausedDuring);
    EXPECT_EQ(pollingText, QStringLiteral("Опрос прибора приостановлен на время операции"));
    EXPECT_TRUE(window->IsPolling()) << "polling resumed after the scan";
    EXPECT_EQ(form->findChild<QLabel *>(QStringLiteral("lblPolling"))->text(),
              QStringLiteral("Опрос прибора возобновлен"));
    // Two more steps after the scans show polling really resumed before the window closes and
    // polling stops.
    const int steps = worker->StepCount();
    ASSERT_TRUE(WaitFor([&] { return worker->StepCount() >= steps + 2; }));
    ASSERT_TRUE(form->close());
    ASSERT_TRUE(window->ExecuteAction(QStringLiteral("actOprosStop")));
    ASSERT_TRUE(WaitFor([&] { return worker->Idle(); }));

    const auto rows = app->Archive()->ArchiveQuery(QStringLiteral("Distance"), started, 0, 0);
    ASSERT_FALSE(rows.empty());
    // Every distance archived since start must be near 1000, the device at address 1, even though
    // the scans talked to the devices at 3000 and 5000.
    for (const TArchiveRow &row : rows)
        EXPECT_NEAR(row.V, 1000, 1) << "a reading of another device";
    EXPECT_EQ(Model().SystemAddress(), 1);
    EXPECT_EQ(Model().PlantNumber(), plantNumber);
}

// Addresses end at 247: 200 + 48 − 1 = 247 is accepted and sends 48 broadcasts, with plant number
// 500 + i at bytes 9 and 10 and address 200 + i at byte 12. A count of 49 would end at 248, so a
// message appears and nothing is sent or asked.
TEST_F(FormScanTest, AddressesMustLastToTheCountOfDevices)
{
    Start({}, kSilentLine);
    sim->SetAddress(248);
    OpenScan();

    // 200 + 48 devices end at 247: sent, one broadcast per plant number.
    dialogs.answers = {TDialogButton::Yes};
    Assign(200, 500, 48);
    EXPECT_TRUE(dialogs.messages.isEmpty()) << dialogs.messages.join('|').toStdString();
    const QList<QByteArray> writes = Frames(0x10);
    ASSERT_EQ(writes.size(), 48);
    for (int i = 0; i < 48; ++i) {
        EXPECT_EQ(ByteAt(writes[i], 0), 0) << "broadcast";
        EXPECT_EQ(BytesToWord(ByteAt(writes[i], 9), ByteAt(writes[i], 10)), 500 + i);
        EXPECT_EQ(ByteAt(writes[i], 12), 200 + i);
    }

    // 49 would need address 248: refused before anything is read or asked.
    sim->ClearRequests();
    dialogs.questions.clear();
    Assign(200, 500, 49);
    EXPECT_TRUE(dialogs.questions.isEmpty());
    ASSERT_EQ(dialogs.messages.size(), 1);
    EXPECT_EQ(dialogs.messages[0],
              QStringLiteral("Недостаточно системных адресов (от 0 до 247)!\rНачальный системный "
                             "адрес = 200\rКоличество приборов = 49\r\rНеобходимо уменьшить "
                             "значения начального системного адреса или количество приборов"));
    EXPECT_TRUE(sim->Requests().isEmpty());

    // No to the question: only the target addresses were read.
    dialogs.messages.clear();
    // The single scripted Yes was used by the first assignment, so this question is declined after
    // the three targets are read.
    Assign(1, 500, 3);
    EXPECT_TRUE(Frames(0x10).isEmpty());
    EXPECT_EQ(Frames(0x2B).size(), 3);
    EXPECT_TRUE(dialogs.messages.isEmpty());
}

// Scan(10, 9) stores 10 and 9 in the fields before it warns. That is why typing 0, outside 1 to
// 247, leaves the first address at 10.
TEST_F(FormScanTest, FieldRulesBeforeAnythingIsSent)
{
    Start({}, kSilentLine);
    sim->SetAddress(248);
    OpenScan();

    // Last below first: a warning and no request.
    Scan(10, 9);
    ASSERT_EQ(dialogs.messages.size(), 1);
    EXPECT_EQ(dialogs.messages[0], QStringLiteral("Начальный системный адрес больше конечного!"));
    EXPECT_TRUE(sim->Requests().isEmpty());

    // An address outside 1 to 247 leaves the previous one (the scan of 10 to 9
    // read 10 and 9): 0 keeps the first at 10, so 10..12 is scanned.
    dialogs.messages.clear();
    Edit("enStartSA")->setText(QStringLiteral("0"));
    Edit("enStopSA")->SetValue(12);
    Button("bbtnScan")->click();
    ASSERT_EQ(Frames(0x2B).size(), 3);
    EXPECT_EQ(ByteAt(Frames(0x2B)[0], 0), 10);

    // Plant numbers stop at 65535: the question names the last one addressed.
    sim->ClearRequests();
    dialogs.answers = {TDialogButton::Yes};
    // Plant numbers from 65534 with a count of 5 stop at 65535, so only two writes go out.
    Edit("enStartPN")->setText(QStringLiteral("65534"));
    Edit("enCountPN")->SetValue(5);
    Edit("enFirstSA")->SetValue(1);
    Button("bbtnWriteSA")->click();
    ASSERT_EQ(dialogs.questions.size(), 1);
    EXPECT_TRUE(dialogs.questions[0].contains(QStringLiteral("с 65534 по 65535")));
    EXPECT_EQ(Frames(0x10).size(), 2);
}

// At the 10th event-loop chance of a scan over the silent line, a close is refused with a message
// and Stop is pressed, which clears the status line. Once click returns, the status reports the
// break, close succeeds, and fewer than 20 requests have gone out.
TEST_F(FormScanTest, ClosingIsRefusedWhileAScanRunsAndAllowedAfterStop)
{
    Start({}, kSilentLine);
    sim->SetAddress(248);
    OpenScan();
    QPointer<TFormScan> guard(form);
    bool refused = false, allowed = false;
    QString status;
    QStringList messages;
    QString finalStatus;
    DuringOperation(10, [&] {
        refused = !form->close();
        messages = dialogs.messages;
        Button("bbtnScanStop")->click();
        status = Status();
    });
    Button("bbtnScan")->click();
    finalStatus = Status();
    allowed = form->close();
    EXPECT_TRUE(refused);
    EXPECT_EQ(messages, QStringList{QStringLiteral("Окно закроется, когда операция завершится.\r"
                                                   "Чтобы закрыть его сейчас, нажмите "
                                                   "\"Остановить\".")})
        << "a refused close says why";
    EXPECT_TRUE(allowed);
    EXPECT_EQ(status, QString()) << "the stop button clears the status line";
    EXPECT_EQ(finalStatus, QStringLiteral("Сканирование прервано"));
    const int sent = int(Frames(0x2B).size());
    EXPECT_GT(sent, 0);
    EXPECT_LT(sent, 20) << "the loop ended at the stop";
    // The window's deletion is posted as a deferred delete, so sending those events here is what
    // lets the QPointer see it gone.
    QApplication::processEvents();
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(guard.isNull()) << "a closed window is freed";
    EXPECT_FALSE(window->Windows().IsOpen(QStringLiteral("FormScan")));
}

// The model sits at address 1 with plant number 777, which fills enStartPN. The scan reads other
// devices' signatures, yet the model keeps address 1 and plant number 777 both after the scan and
// after close. So the main window's next read, actHmaxRead, goes to address 1.
TEST_F(FormScanTest, TheDeviceIsAddressedAtItsOldAddressAfterTheWindowCloses)
{
    Start({QStringLiteral("--devices"), QStringLiteral("2")}, {15, 80});
    Ttals352 &model = *app->Model();
    ASSERT_EQ(model.SystemAddress(), 1);
    model.SetPlantNumber(777);
    OpenScan();
    EXPECT_EQ(Edit("enStartPN")->Value(), 777) << "the model's plant number at opening";
    Scan(1, 3);
    EXPECT_EQ(Grid()->rowCount(), 2);
    // The scan read other signatures; the model has its own identity back at once.
    EXPECT_EQ(model.SystemAddress(), 1);
    EXPECT_EQ(model.PlantNumber(), 777);
    EXPECT_TRUE(form->close());
    EXPECT_EQ(model.SystemAddress(), 1);

    sim->ClearRequests();
    ASSERT_TRUE(window->ExecuteAction(QStringLiteral("actHmaxRead")));
    ASSERT_FALSE(sim->Requests().isEmpty());
    EXPECT_EQ(ByteAt(sim->Requests().last(), 0), 1);
    EXPECT_TRUE(dialogs.messages.isEmpty()) << dialogs.messages.join('|').toStdString();
}

// The window rests polling through the main window alone: around an
// operation while polling is on, not at all while it is off.
TEST(FormScanMainWindow, AnOperationRestsPollingThroughTheMainWindow)
{
    test::ScriptedDialogs dialogs;
    TProgramModes modes;
    Ttals352 model(modes);
    test::RecordingMainWindow main;
    std::vector<int> sent;
    TFormScan form(
        model,
        [&sent](quint8 code) {
            sent.push_back(code);
            return -1; // a silent line
        },
        main);
    form.show();
    form.findChild<TEditNum *>(QStringLiteral("enStartSA"))->SetValue(1);
    form.findChild<TEditNum *>(QStringLiteral("enStopSA"))->SetValue(2);
    auto *scan = form.findChild<QPushButton *>(QStringLiteral("bbtnScan"));

    main.polling = true;
    scan->click();
    EXPECT_FALSE(sent.empty());
    EXPECT_EQ(main.actions, (QStringList{"actOprosStop", "actOprosStart"}));
    EXPECT_TRUE(main.IsPolling());
    EXPECT_EQ(form.findChild<QLabel *>(QStringLiteral("lblPolling"))->text(),
              QStringLiteral("Опрос прибора возобновлен"));

    main.actions.clear();
    main.polling = false;
    scan->click();
    EXPECT_TRUE(main.actions.isEmpty());
    EXPECT_FALSE(main.IsPolling());
    EXPECT_TRUE(form.close());
}

} // namespace
