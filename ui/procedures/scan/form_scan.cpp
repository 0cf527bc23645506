/*
 * Runs the scan window's line scan and address assignment through a TBusScan. Each start slot does
 * the same things in order: it reads and checks the fields, swaps the start and stop buttons,
 * pauses the main window's polling, lets the scanner run, and then puts the buttons and polling
 * back. While the scanner runs it calls back through OnStep and OnFound, which move the progress
 * bar and status and add grid rows. ProcessEvents lets a "Остановить" click reach StopOperation
 * mid-operation. A slot tells that its operation was stopped from the start buttons' enabled
 * state, which only SetRunning changes. The device list and the assignment results share one place
 * in the layout, and one of them is visible at a time.
 */
#include "ui/procedures/scan/form_scan.h"

#include "device/tals352.h"
#include "platform/dialogs.h"
#include "ui/application/main_window.h"
#include "ui/application/user_guide.h"
#include "ui/application/window_position.h"
#include "ui/controls/edit_num.h"

#include <QApplication>
#include <QCloseEvent>
#include <QColor>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QShortcut>
#include <QStatusBar>
#include <QTableWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace tals {

namespace {

// System addresses accepted by the edits and by ReadFields run from 1 to 247.
constexpr int kMinAddress = 1;
constexpr int kMaxAddress = 247;
// Plant numbers are 16-bit words, 0 to 65535; the same figure caps the device count.
constexpr int kMaxPlantNumber = 65535;

// Numeric edit with its object name, range and starting value, kept to 90 pixels wide so that the
// field groups stay narrow.
TEditNum *NewEdit(const char *name, double minimum, double maximum, double value)
{
    auto *edit = new TEditNum;
    edit->setObjectName(QLatin1String(name));
    edit->SetRange(minimum, maximum);
    edit->SetValue(value);
    edit->setMaximumWidth(90);
    return edit;
}

QPushButton *NewButton(const char *name, const QString &caption)
{
    auto *button = new QPushButton(caption);
    button->setObjectName(QLatin1String(name));
    return button;
}

// A field group: captioned edits above a start and a stop button.
QGroupBox *NewGroup(const QString &title, const QList<QPair<QString, TEditNum *>> &fields,
                    QPushButton *start, QPushButton *stop)
{
    auto *group = new QGroupBox(title);
    auto *grid = new QGridLayout(group);
    int row = 0;
    // One grid row per field, in the order given: the caption goes in column 0 and the edit in
    // column 1.
    for (const auto &[caption, edit] : fields) {
        grid->addWidget(new QLabel(caption), row, 0);
        grid->addWidget(edit, row, 1);
        ++row;
    }
    // Column 2 takes the spare width, and the empty row under the last field takes the spare
    // height, so the buttons at row + 1 end up at the bottom of the group.
    grid->setColumnStretch(2, 1);
    grid->setRowStretch(row, 1);
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(start);
    buttons->addWidget(stop);
    // The two buttons sit side by side across all three columns.
    grid->addLayout(buttons, row + 1, 0, 1, 3);
    return group;
}

} // namespace

// The scanner gets the model and the command executor. The window is application-modal, so the
// rest of the program waits while it is open.
TFormScan::TFormScan(Ttals352 &model, TBusScan::TExecute execute, TMainWindow &main,
                     QWidget *parent)
    : QWidget(parent, Qt::Window), m_model(model), m_scan(model, std::move(execute)), m_main(main)
{
    setObjectName(QStringLiteral("FormScan"));
    SetHelpChapter(this, QStringLiteral("50-procedures"));
    setWindowTitle(QStringLiteral("Сканирование"));
    setWindowModality(Qt::ApplicationModal);

    // Read before BuildControls, because the edits take their starting values from these fields.
    // The start plant number edit therefore opens with the model's plant number, and the model's
    // address at opening is kept for SavedAddress.
    m_savedAddress = m_model.SystemAddress();
    m_firstPlant = m_model.PlantNumber();

    BuildControls();
    // Idle state first: start buttons enabled and stop buttons disabled. ResetGrid then leaves the
    // single empty row for the first device found.
    SetRunning(false);
    ResetGrid();
    // The bar is shown only while an operation runs.
    m_pbProgress->hide();

    // The callbacks are set after the controls exist, because they write to them. A step moves the
    // bar, status and estimate, and a found device adds a grid row.
    m_scan.OnStep = [this](int position, const QString &status) { ShowStep(position, status); };
    m_scan.OnFound = [this](const TFoundDevice &device) { AddRow(device); };
    // Pumping events while the scanner loops inside ScanLine or WriteAddresses keeps the window
    // repainting and lets a stop click reach StopOperation.
    m_scan.ProcessEvents = [] { QApplication::processEvents(); };

    // Escape closes the window unless an operation runs (closeEvent decides).
    auto *escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    connect(escape, &QShortcut::activated, this, &QWidget::close);

    // Default size; the saved placement is applied over it.
    resize(660, 430);
    RestoreWindowPlacement(*this);
}

TFormScan::~TFormScan() = default;

void TFormScan::BuildControls()
{
    // Each edit opens with the current field value. The count edit allows no fewer than one
    // device.
    m_enStartSA = NewEdit("enStartSA", kMinAddress, kMaxAddress, m_firstAddress);
    m_enStopSA = NewEdit("enStopSA", kMinAddress, kMaxAddress, m_lastAddress);
    m_enStartPN = NewEdit("enStartPN", 0, kMaxPlantNumber, m_firstPlant);
    m_enCountPN = NewEdit("enCountPN", 1, kMaxPlantNumber, m_count);
    // The assignment's own first address, so that it leaves the scan range alone.
    m_enFirstSA = NewEdit("enFirstSA", kMinAddress, kMaxAddress, m_assignAddress);
    m_enFirstSA->setToolTip(QStringLiteral("Системный адрес, который получит прибор с "
                                           "начальным заводским номером"));

    m_bbtnScan = NewButton("bbtnScan", QStringLiteral("Сканировать линию"));
    m_bbtnScanStop = NewButton("bbtnScanStop", QStringLiteral("Остановить"));
    m_bbtnWriteSA = NewButton("bbtnWriteSA", QStringLiteral("Записать Сист. адреса"));
    m_bbtnWriteStop = NewButton("bbtnWriteStop", QStringLiteral("Остановить"));
    // Both stop buttons lead to the same slot, which does not depend on which operation runs.
    connect(m_bbtnScan, &QPushButton::clicked, this, &TFormScan::ScanLine);
    connect(m_bbtnWriteSA, &QPushButton::clicked, this, &TFormScan::WriteAddresses);
    connect(m_bbtnScanStop, &QPushButton::clicked, this, &TFormScan::StopOperation);
    connect(m_bbtnWriteStop, &QPushButton::clicked, this, &TFormScan::StopOperation);

    auto *addresses = NewGroup(
        QStringLiteral("Системные адреса"),
        {{QStringLiteral("Начальный"), m_enStartSA}, {QStringLiteral("Конечный"), m_enStopSA}},
        m_bbtnScan, m_bbtnScanStop);
    addresses->setObjectName(QStringLiteral("gbSystemAddresses"));
    auto *plants = NewGroup(QStringLiteral("Заводские номера"),
                            {{QStringLiteral("Начальный"), m_enStartPN},
                             {QStringLiteral("Количество"), m_enCountPN},
                             {QStringLiteral("Первый новый адрес"), m_enFirstSA}},
                            m_bbtnWriteSA, m_bbtnWriteStop);
    plants->setObjectName(QStringLiteral("gbPlantNumbers"));

    // The table starts with one row: AddRow writes device number 1 into it and appends rows only
    // from the second device on.
    m_acgDeviceList = new QTableWidget(1, 6);
    m_acgDeviceList->setObjectName(QStringLiteral("acgDeviceList"));
    m_acgDeviceList->setHorizontalHeaderLabels(
        {QStringLiteral("№"), QStringLiteral("Системный адрес"), QStringLiteral("Заводской номер"),
         QStringLiteral("Тип устройства"), QStringLiteral("ПВ"), QStringLiteral("АВ")});
    m_acgDeviceList->verticalHeader()->hide();
    // Read-only rows, selected whole; AddRow selects the newest row.
    m_acgDeviceList->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_acgDeviceList->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_acgDeviceList->setSelectionMode(QAbstractItemView::SingleSelection);
    m_acgDeviceList->horizontalHeader()->setStretchLastSection(true);
    const int widths[] = {30, 130, 130, 120, 90, 90};
    for (int c = 0; c < 6; ++c)
        m_acgDeviceList->setColumnWidth(c, widths[c]);

    // The outcome of each broadcast, read back at the new address.
    m_acgAssignResults = new QTableWidget(0, 4);
    m_acgAssignResults->setObjectName(QStringLiteral("acgAssignResults"));
    m_acgAssignResults->setHorizontalHeaderLabels(
        {QStringLiteral("№"), QStringLiteral("Заводской номер"), QStringLiteral("Системный адрес"),
         QStringLiteral("Результат")});
    m_acgAssignResults->verticalHeader()->hide();
    m_acgAssignResults->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_acgAssignResults->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_acgAssignResults->horizontalHeader()->setStretchLastSection(true);
    // Only the first three columns get fixed widths; the outcome column stretches as the last
    // section.
    const int resultWidths[] = {30, 130, 130};
    for (int c = 0; c < 3; ++c)
        m_acgAssignResults->setColumnWidth(c, resultWidths[c]);
    // Stays hidden until ShowResults swaps it in for the device list.
    m_acgAssignResults->hide();

    m_lblPolling = new QLabel;
    m_lblPolling->setObjectName(QStringLiteral("lblPolling"));
    // Stays hidden until PausePolling actually pauses polling.
    m_lblPolling->hide();

    m_lblStatus = new QLabel;
    m_lblStatus->setObjectName(QStringLiteral("lblStatus"));
    m_lblTimeLeft = new QLabel;
    m_lblTimeLeft->setObjectName(QStringLiteral("lblTimeLeft"));
    m_pbProgress = new QProgressBar;
    m_pbProgress->setObjectName(QStringLiteral("pbProgress"));
    m_pbProgress->setMaximumWidth(200);
    // The status text takes the spare width, while the time estimate and the bar stay at the
    // right.
    auto *status = new QStatusBar;
    status->setObjectName(QStringLiteral("sbStatus"));
    status->setSizeGripEnabled(false);
    status->addWidget(m_lblStatus, 1);
    status->addPermanentWidget(m_lblTimeLeft);
    status->addPermanentWidget(m_pbProgress);

    // Both tables get stretch 1, but one of them is hidden at any time.
    auto *top = new QHBoxLayout;
    top->addWidget(addresses);
    top->addWidget(plants);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(m_lblPolling);
    layout->addWidget(m_acgDeviceList, 1);
    layout->addWidget(m_acgAssignResults, 1);
    layout->addWidget(status);
}

void TFormScan::ReadFields()
{
    // Addresses outside 1 to 247 leave the previous values.
    auto address = [](const TEditNum *edit, int &value) {
        // An in-range value is rounded to the nearest integer, so 12.6 becomes 13. A value such as
        // 0 or 300 leaves the field as it was.
        const double x = edit->Value();
        if (x >= kMinAddress && x <= kMaxAddress)
            value = static_cast<int>(std::lround(x));
    };
    address(m_enStartSA, m_firstAddress);
    address(m_enStopSA, m_lastAddress);
    address(m_enFirstSA, m_assignAddress);
    // Plant numbers are words: an entry beyond them would address other devices.
    m_firstPlant = static_cast<int>(
        std::lround(std::clamp(m_enStartPN->Value(), 0.0, double(kMaxPlantNumber))));
    // The count is clamped to 1 to 65535 and then cut so that the batch ends at 65535 at most. For
    // example, first 65530 and count 10 give 6 devices, plant numbers 65530 to 65535.
    m_count = static_cast<int>(
        std::lround(std::clamp(m_enCountPN->Value(), 1.0, double(kMaxPlantNumber))));
    m_count = std::min(m_count, kMaxPlantNumber - m_firstPlant + 1);
}

// The start and stop buttons are enabled opposite to each other. Their enabled states double as
// the running flag: the start slots read it back after each operation, and closeEvent reads it as
// well.
void TFormScan::SetRunning(bool running)
{
    m_bbtnScan->setEnabled(!running);
    m_bbtnWriteSA->setEnabled(!running);
    m_bbtnScanStop->setEnabled(running);
    m_bbtnWriteStop->setEnabled(running);
}

// Sets the bar's range for an operation and shows a message box if the bar did not end up with
// exactly these limits.
void TFormScan::SetProgressLimits(int minimum, int maximum)
{
    // Widened first, so that a new minimum above the old maximum is taken.
    m_pbProgress->setRange(-1000000000, 1000000000);
    m_pbProgress->setMinimum(minimum);
    m_pbProgress->setMaximum(maximum);
    // QProgressBar lowers the minimum to meet a maximum set below it, so an inverted pair shows up
    // here as a mismatch.
    if (m_pbProgress->minimum() != minimum || m_pbProgress->maximum() != maximum)
        Dialogs().Message(QStringLiteral("error minmax"));
}

void TFormScan::ResetGrid()
{
    // Spans are cleared first, because a corrupted row spans columns 2 to 5 and the span would
    // carry over to new rows.
    m_acgDeviceList->clearSpans();
    m_acgDeviceList->clearContents();
    // Back to the single row that AddRow fills for device number 1.
    m_acgDeviceList->setRowCount(1);
    m_acgAssignResults->hide();
    m_acgDeviceList->show();
}

void TFormScan::ShowResults(const std::vector<TAssignResult> &results)
{
    // One row per result, in the scanner's order and numbered from 1.
    m_acgAssignResults->setRowCount(int(results.size()));
    for (int r = 0; r < int(results.size()); ++r) {
        const TAssignResult &result = results[std::size_t(r)];
        const QString texts[] = {QString::number(r + 1), QString::number(result.PlantNumber),
                                 QString::number(result.Address), AssignOutcomeText(result)};
        for (int c = 0; c < 4; ++c) {
            auto *item = new QTableWidgetItem(texts[c]);
            if (c == 0)
                item->setTextAlignment(Qt::AlignCenter);
            // Any outcome other than Confirmed is shown in dark red.
            if (c == 3 && result.Outcome != TAssignOutcome::Confirmed)
                item->setForeground(QColor(0xB0, 0, 0));
            m_acgAssignResults->setItem(r, c, item);
        }
    }
    // The results take the device list's place until the next ResetGrid.
    m_acgDeviceList->hide();
    m_acgAssignResults->show();
}

// Pauses only polling that is running and returns whether it did. ResumePolling therefore restarts
// only what was paused here, and polling that was off stays off.
bool TFormScan::PausePolling()
{
    if (!m_main.IsPolling())
        return false;
    m_lblPolling->setText(QStringLiteral("Опрос прибора приостановлен на время операции"));
    m_lblPolling->show();
    m_main.PausePolling();
    return true;
}

void TFormScan::ResumePolling(bool paused)
{
    if (!paused)
        return;
    m_main.ResumePolling();
    // The notice stays on screen after resumption, now saying that polling has resumed.
    m_lblPolling->setText(QStringLiteral("Опрос прибора возобновлен"));
}

QString TFormScan::AssignQuestion(const std::vector<TOccupiedAddress> &occupied) const
{
    // Address of the last device in the batch: first address 10 with count 5 gives addresses 10 to
    // 14. The plant numbers run the same way from m_firstPlant.
    const int lastAddress = m_assignAddress + m_count - 1;
    // Lines of the question are separated by \r throughout.
    QString text = QStringLiteral("Записать системные адреса с %1 по %2\rв приборы с заводскими "
                                  "номерами с %3 по %4")
                       .arg(m_assignAddress)
                       .arg(lastAddress)
                       .arg(m_firstPlant)
                       .arg(m_firstPlant + m_count - 1);
    // The last scan is quoted only once a scan has run. It lists what that scan found at the
    // target addresses, with corrupted answers given by CorruptedAddressText.
    if (m_scan.Scanned()) {
        const std::vector<TFoundDevice> there = m_scan.LastScanWithin(m_assignAddress, lastAddress);
        if (there.empty()) {
            text += QStringLiteral("\r\rПоследнее сканирование не нашло приборов по этим адресам");
        } else {
            text += QStringLiteral("\r\rПоследнее сканирование нашло по этим адресам:");
            for (const TFoundDevice &d : there)
                text +=
                    d.Corrupted
                        ? QStringLiteral("\rадрес %1: %2")
                              .arg(d.Address)
                              .arg(CorruptedAddressText(d.Address))
                        : QStringLiteral("\rадрес %1: прибор %2").arg(d.Address).arg(d.PlantNumber);
        }
    }
    // Addresses reported occupied by CheckTargets come one per line, followed by the warning and
    // the request to continue.
    if (!occupied.empty()) {
        text += QStringLiteral("\r");
        for (const TOccupiedAddress &o : occupied)
            text += QStringLiteral("\r") + OccupiedText(o);
        text += QStringLiteral("\r\rПосле записи на этих адресах окажутся два прибора. "
                               "Продолжить?");
    }
    return text;
}

void TFormScan::AddRow(const TFoundDevice &device)
{
    // Device number 1 goes into the row ResetGrid left, and every later device appends a row, so
    // the rows follow the order of the callbacks.
    if (device.Number > 1)
        m_acgDeviceList->setRowCount(m_acgDeviceList->rowCount() + 1);
    const int row = m_acgDeviceList->rowCount() - 1;
    // A corrupted answer has no identity fields. The row shows the number, the address and the
    // corrupted-address text spanning columns 2 to 5, all in dark red.
    if (device.Corrupted) {
        for (int c = 0; c < 3; ++c) {
            const QString text = c == 0   ? QString::number(device.Number)
                                 : c == 1 ? QString::number(device.Address)
                                          : CorruptedAddressText(device.Address);
            auto *item = new QTableWidgetItem(text);
            if (c == 0)
                item->setTextAlignment(Qt::AlignCenter);
            item->setForeground(QColor(0xB0, 0, 0));
            m_acgDeviceList->setItem(row, c, item);
        }
        m_acgDeviceList->setSpan(row, 2, 1, 4);
        m_acgDeviceList->selectRow(row);
        return;
    }
    const int values[] = {device.Number,   device.Address,     device.PlantNumber,
                          device.UnitType, device.SoftVersion, device.HardVersion};
    for (int c = 0; c < 6; ++c) {
        auto *item = new QTableWidgetItem(QString::number(values[c]));
        if (c == 0)
            item->setTextAlignment(Qt::AlignCenter);
        m_acgDeviceList->setItem(row, c, item);
    }
    // Selecting the newest row keeps the view on the latest find.
    m_acgDeviceList->selectRow(row);
}

// Called by the scanner at each step. The position lies within the limits the operation set,
// either addresses or plant numbers. The estimate label is cleared whenever RemainingTimeText
// gives no text.
void TFormScan::ShowStep(int position, const QString &status)
{
    m_pbProgress->setValue(position);
    m_lblStatus->setText(status);
    const QString left = RemainingTimeText(m_scan.RemainingMs());
    m_lblTimeLeft->setText(left.isEmpty() ? QString() : QStringLiteral("Осталось около ") + left);
}

// Ends an operation in the window: it sets the status, clears the estimate, hides the bar and puts
// the buttons back to idle.
void TFormScan::Finish(const QString &status)
{
    m_lblStatus->setText(status);
    m_lblTimeLeft->clear();
    m_pbProgress->hide();
    SetRunning(false);
}

void TFormScan::ScanLine()
{
    // Busy refuses a second start while events are pumped during an operation.
    if (m_scan.Busy())
        return;
    ReadFields();
    // An inverted range is refused before anything in the window changes.
    if (m_lastAddress < m_firstAddress) {
        Dialogs().Message(QStringLiteral("Начальный системный адрес больше конечного!"),
                          TDialogIcon::Warning);
        return;
    }
    SetRunning(true);
    // The bar counts system addresses, for example 1 to 247.
    SetProgressLimits(m_firstAddress, m_lastAddress);
    m_pbProgress->show();
    ResetGrid();
    // Polling is paused after the grid reset and before the first command, and it is resumed as
    // the last step.
    const bool paused = PausePolling();
    m_scan.Scan(m_firstAddress, m_lastAddress);
    const bool stopped = m_bbtnScan->isEnabled(); // "Остановить" during the scan
    Finish(stopped ? QStringLiteral("Сканирование прервано")
                   : QStringLiteral("Сканирование завершено"));
    // Without a signature read the plant numbers start where the scan found them.
    if (std::lround(m_enStartPN->Value()) == 0) {
        // Finds the lowest nonzero plant number among uncorrupted answers. For example, found 1203
        // and 1187 give 1187; if none is found, the edit keeps 0.
        int lowest = -1;
        for (const TFoundDevice &d : m_scan.LastScan())
            if (!d.Corrupted && d.PlantNumber > 0 && (lowest < 0 || d.PlantNumber < lowest))
                lowest = d.PlantNumber;
        if (lowest > 0)
            m_enStartPN->SetValue(lowest);
    }
    ResumePolling(paused);
}

void TFormScan::WriteAddresses()
{
    if (m_scan.Busy())
        return;
    ReadFields();
    // Refuses a batch whose last address, first plus count minus one, would pass 247. For example,
    // first 240 with 8 devices ends at 247 and goes ahead, while 9 devices would end at 248 and
    // are refused.
    if (m_assignAddress + m_count >= kMaxAddress + 2) {
        Dialogs().Message(QStringLiteral("Недостаточно системных адресов (от 0 до 247)!\r"
                                         "Начальный системный адрес = %1\r"
                                         "Количество приборов = %2\r\r"
                                         "Необходимо уменьшить значения начального системного "
                                         "адреса или количество приборов")
                              .arg(m_assignAddress)
                              .arg(m_count),
                          TDialogIcon::Warning);
        return;
    }
    const int lastPlant = m_firstPlant + m_count - 1;
    SetRunning(true);
    // Polling stays off from the target check through the assignment.
    const bool paused = PausePolling();
    // Who answers at the target addresses now, before anything is written.
    SetProgressLimits(m_firstPlant, lastPlant);
    m_pbProgress->show();
    // The occupied target addresses found here go into the confirmation question.
    const std::vector<TOccupiedAddress> occupied =
        m_scan.CheckTargets(m_assignAddress, m_firstPlant, lastPlant);
    const bool stopped = m_bbtnScan->isEnabled(); // "Остановить" during the check
    m_pbProgress->hide();
    m_lblTimeLeft->clear();
    m_lblStatus->clear();
    // A stop during the check, or any answer but Yes, ends the operation here: the buttons go back
    // to idle, polling resumes and nothing is written.
    if (stopped ||
        Dialogs().Question(AssignQuestion(occupied), {TDialogButton::Yes, TDialogButton::No},
                           TDialogButton::No) != TDialogButton::Yes) {
        SetRunning(false);
        ResumePolling(paused);
        return;
    }
    // The bar is set up again for the write, over the same plant-number range.
    SetProgressLimits(m_firstPlant, lastPlant);
    m_pbProgress->show();
    const std::vector<TAssignResult> results =
        m_scan.Assign(m_assignAddress, m_firstPlant, lastPlant);
    // The results replace the device list before the summary is counted.
    ShowResults(results);
    // The summary counts Confirmed outcomes against all results, for example "Адрес подтвердили 9
    // из 10 приборов".
    const auto confirmed =
        std::count_if(results.begin(), results.end(), [](const TAssignResult &r) {
            return r.Outcome == TAssignOutcome::Confirmed;
        });
    Finish(
        QStringLiteral("Адрес подтвердили %1 из %2 приборов").arg(confirmed).arg(results.size()));
    ResumePolling(paused);
}

// Clears the status, asks the scanner to stop and re-enables the start buttons at once. The
// running slot, once the scanner returns to it, reads the enabled scan button as "stopped".
void TFormScan::StopOperation()
{
    m_lblStatus->clear();
    m_scan.RequestStop();
    SetRunning(false);
}

void TFormScan::closeEvent(QCloseEvent *event)
{
    // Refused while an operation runs, that is while its stop buttons are enabled.
    if (m_bbtnScanStop->isEnabled()) {
        // The close is ignored while the operation runs, and the message tells how to end it
        // first.
        event->ignore();
        Dialogs().Message(QStringLiteral("Окно закроется, когда операция завершится.\r"
                                         "Чтобы закрыть его сейчас, нажмите \"Остановить\"."),
                          TDialogIcon::Information);
        return;
    }
    // The model has its own identity back after every operation already.
    m_scan.RequestStop();
    // The placement is saved only when the close goes ahead.
    SaveWindowPlacement(*this);
    QWidget::closeEvent(event);
}

} // namespace tals
