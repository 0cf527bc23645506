/*
 * Drives the current-output run window over the model's run table. The grid, capture button, chart
 * and toolbar labels all read the Ttals352 model. Actions go through the main window's named
 * actions (polling, writes, PPM and order changes) and then call Refresh. FillGrid rewrites the
 * cell texts, and Refresh redraws the chart, captions and labels. TCellPainter asks the form at
 * every repaint which cell is bold or coloured, so the marks follow the live level reading without
 * the texts being rewritten. Capture, StartRun and StopRun change the model first and then refresh
 * the window.
 */
#include "ui/procedures/run/form_progon.h"

#include "device/progon.h"
#include "device/tals352.h"
#include "platform/date_time.h"
#include "platform/dialogs.h"
#include "platform/number_format.h"
#include "ui/application/main_services.h"
#include "ui/application/main_window.h"
#include "ui/application/user_guide.h"
#include "ui/application/window_position.h"
#include "ui/controls/chart_numbers.h"
#include "ui/controls/residual_axis_menu.h"
#include "ui/controls/value_text.h"

#include <QAction>
#include <QCloseEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QShortcut>
#include <QSplitter>
#include <QStatusBar>
#include <QStyledItemDelegate>
#include <QTableWidget>
#include <QToolBar>
#include <QVBoxLayout>

#include <qcustomplot.h>

#include <algorithm>
#include <cmath>

namespace tals {

namespace {

// Column indexes 0..6 follow kHeaders; column 4 gets the range name in Refresh, and column 6 can
// be painted red.
constexpr int kColumns = 7;
constexpr int kCurrentColumn = 4;
constexpr int kDCurrentColumn = 6;

const char *const kHeaders[kColumns] = {"№",       "Рулетка, мм", "Уровень, мм", "d Уровень, мм",
                                        "Ток, мА", "Изм.Ток, мА", "d Ток, мА"};

// Fixed with the given decimals, at most 9 significant digits.
QString Cell(double value, int decimals)
{
    // Used for grid cells: fixed notation with the given decimals, at most 9 significant digits.
    return FloatToStrF(value, ffFixed, 9, decimals);
}

QString Number(double value, int decimals)
{
    // Used for the capture button: number format with up to 15 significant digits.
    return FloatToStrF(value, ffNumber, 15, decimals);
}

} // namespace

// Draws the marks of the grid at every repaint from the window's rules.
class TFormProgon::TCellPainter : public QStyledItemDelegate
{
public:
    TCellPainter(TFormProgon &form) : QStyledItemDelegate(&form), m_form(form) {}

protected:
    void initStyleOption(QStyleOptionViewItem *option, const QModelIndex &index) const override
    {
        QStyledItemDelegate::initStyleOption(option, index);
        // The grid row is 0-based, while the form's rules use run rows 1..5, so row 0 on screen is
        // run row 1.
        const int row = index.row() + 1;
        if (m_form.IsCellBold(row, index.column()))
            option->font.setBold(true);
        const QColor back = m_form.CellBackground(row, index.column());
        // An invalid colour means no rule applies, and the cell keeps its default background.
        if (back.isValid())
            option->backgroundBrush = back;
    }

private:
    TFormProgon &m_form;
};

TFormProgon::TFormProgon(Ttals352 &model, TUserInput &input, TMainWindow &main, QWidget *parent)
    : QMainWindow(parent), m_model(model), m_input(input), m_main(main)
{
    setObjectName(QStringLiteral("FormProgon"));
    SetHelpChapter(this, QStringLiteral("50-procedures"));
    setWindowTitle(QStringLiteral("Прогон"));
    // The window is deleted when it is closed, so each opening builds a new one.
    setAttribute(Qt::WA_DeleteOnClose);
    resize(860, 600);

    QAction *start =
        AddAction("actProgonStart", QStringLiteral("Прогон начать"), &TFormProgon::StartRun);
    QAction *stop =
        AddAction("actProgonStop", QStringLiteral("Прогон остановить"), &TFormProgon::StopRun);
    QAction *templ = AddAction("actProgonTemplate", QStringLiteral("Создать шаблон прогона"),
                               &TFormProgon::MakeTemplate);
    QAction *report =
        AddAction("actReport", QStringLiteral("График"), &TFormProgon::ReportRequested);
    report->setToolTip(QStringLiteral("Отчет"));
    report->setStatusTip(QStringLiteral("Отчет"));
    QAction *refresh = AddAction("actUpdate", QStringLiteral("Обновить"), &TFormProgon::Update);
    // F5 triggers the same Update slot as the menu item.
    refresh->setShortcut(QKeySequence(Qt::Key_F5));
    QAction *close = new QAction(QStringLiteral("Закрыть окно"), this);
    close->setObjectName(QStringLiteral("actCloseWindow"));
    connect(close, &QAction::triggered, this, &QWidget::close);
    addAction(close);
    QAction *ruletka = AddAction("actRuletkaChange", QStringLiteral("Изменить значение рулетки"),
                                 &TFormProgon::ChangeRuletka);
    QAction *gate = AddAction("actGateChange", QStringLiteral("Изменить ширину \"ворот\""),
                              &TFormProgon::ChangeGate);

    QMenu *work = menuBar()->addMenu(QStringLiteral("Работа"));
    work->addActions({start, stop, templ});
    QMenu *reports = menuBar()->addMenu(QStringLiteral("Отчеты"));
    reports->addAction(report);
    QMenu *window = menuBar()->addMenu(QStringLiteral("Окно"));
    window->addAction(refresh);
    window->addAction(close);

    QToolBar *tools = addToolBar(QStringLiteral("Прогон"));
    tools->setObjectName(QStringLiteral("tbProgon"));
    tools->setMovable(false);
    tools->addActions({start, stop, templ, report, close});
    tools->addSeparator();
    auto *panel = new QWidget;
    panel->setObjectName(QStringLiteral("pnlNumbers"));
    auto *panelLayout = new QHBoxLayout(panel);
    panelLayout->setContentsMargins(6, 0, 6, 0);
    m_lblPPM = new TValueText(QStringLiteral("lblPPMNumber"));
    m_lblNNZ = new TValueText(QStringLiteral("lblOrderNumber"));
    m_lblPPM->setToolTip(QStringLiteral("ППМ"));
    m_lblNNZ->setToolTip(QStringLiteral("ННЗ"));
    panelLayout->addWidget(new QLabel(QStringLiteral("№ ППМ")));
    panelLayout->addWidget(m_lblPPM);
    panelLayout->addSpacing(10);
    panelLayout->addWidget(new QLabel(QStringLiteral("№ Н/З")));
    panelLayout->addWidget(m_lblNNZ);
    tools->addWidget(panel);

    // Five rows are fixed here, and FillGrid fills exactly five.
    m_grid = new QTableWidget(5, kColumns);
    m_grid->setObjectName(QStringLiteral("acgProgonPoints"));
    // Cells are not editable; tape values change only through ChangeRuletka.
    m_grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_grid->setSelectionMode(QAbstractItemView::SingleSelection);
    m_grid->verticalHeader()->setVisible(false);
    m_grid->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    // The delegate holds a reference to this form and is parented to it, so it lives as long as
    // the form.
    m_grid->setItemDelegate(new TCellPainter(*this));
    for (int c = 0; c < kColumns; ++c)
        m_grid->setHorizontalHeaderItem(c, new QTableWidgetItem(QString::fromUtf8(kHeaders[c])));
    for (int r = 0; r < 5; ++r)
        for (int c = 0; c < kColumns; ++c) {
            auto *item = new QTableWidgetItem;
            item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
            m_grid->setItem(r, c, item);
        }
    // Right-clicking the grid shows the actions listed on the next line.
    m_grid->setContextMenuPolicy(Qt::ActionsContextMenu);
    m_grid->addActions({templ, report, start, stop, ruletka, gate, close});
    // Header height plus five default row heights plus 4 px, so all five rows show without a
    // scrollbar.
    m_grid->setFixedHeight(m_grid->horizontalHeader()->sizeHint().height() +
                           5 * m_grid->verticalHeader()->defaultSectionSize() + 4);

    m_bbtnSet = new QPushButton;
    m_bbtnSet->setObjectName(QStringLiteral("bbtnSet"));
    m_bbtnSet->setMinimumWidth(150);
    m_bbtnSet->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
    // The big button captures the current row; Refresh writes its multi-line caption.
    connect(m_bbtnSet, &QPushButton::clicked, this, &TFormProgon::Capture);

    m_chart = new QCustomPlot;
    UseProgramNumbers(*m_chart);
    m_chart->setObjectName(QStringLiteral("Chart"));
    m_chart->setMinimumHeight(220);
    m_series = m_chart->addGraph();
    m_series->setPen(QPen(QColor(0xFF, 0x00, 0x00), 1.5));
    m_series->setScatterStyle(
        QCPScatterStyle(QCPScatterStyle::ssCircle, QColor(0xFF, 0, 0), QColor(0xFF, 0, 0), 5));
    m_chart->yAxis->setLabel(QStringLiteral("Разброс"));
    m_chart->xAxis->setLabel(QStringLiteral("Уровень, мм"));
    // The initial ±3.5 band matches the fixed range used when the axis is not automatic.
    m_chart->yAxis->setRange(-3.5, 3.5);
    // The menu's choice reaches SetAxisAutomatic, which stores it in m_axis and rescales.
    AddResidualAxisMenu(m_chart, [this](bool automatic) { SetAxisAutomatic(automatic); });

    auto *top = new QHBoxLayout;
    top->addWidget(m_grid, 1);
    top->addWidget(m_bbtnSet);
    auto *central = new QWidget;
    auto *layout = new QVBoxLayout(central);
    layout->setContentsMargins(4, 4, 4, 4);
    layout->addLayout(top);
    layout->addWidget(m_chart, 1);
    setCentralWidget(central);
    statusBar()->setObjectName(QStringLiteral("StatusBar"));

    connect(m_lblPPM, &TValueText::Clicked, this, [this] {
        // After the main window's PPM action runs, Refresh shows the possibly changed number.
        m_main.ExecuteAction(QStringLiteral("actPPMChange"));
        Refresh();
    });
    connect(m_lblNNZ, &TValueText::Clicked, this, [this] {
        m_main.ExecuteAction(QStringLiteral("actNNZChange"));
        Refresh();
    });

    auto *escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    connect(escape, &QShortcut::activated, this, &QWidget::close);

    RestoreWindowPlacement(*this);
    FillGrid();
    // The grid is filled before the first Refresh, so the chart and the texts start from the same
    // table.
    Refresh();
}

TFormProgon::~TFormProgon() = default;

QAction *TFormProgon::AddAction(const char *name, const QString &text, void (TFormProgon::*slot)())
{
    auto *a = new QAction(text, this);
    a->setObjectName(QLatin1String(name));
    connect(a, &QAction::triggered, this, slot);
    addAction(a);
    return a;
}

int TFormProgon::CurrentRow() const
{
    // Maps the busy-level reading onto a run row through ProgonCurrentRow; 0 means the level is in
    // no row.
    return ProgonCurrentRow(m_model, m_model.LevelBusy().Output().ToDouble());
}

bool TFormProgon::IsCellBold(int row, int) const
{
    // Only the row the level stands at is bold; the column is ignored.
    return row == CurrentRow();
}

QColor TFormProgon::CellBackground(int row, int column) const
{
    // Rows outside 1..table size get no colour, which keeps the indexing below in range.
    if (row < 1 || row > int(m_model.ProgonTable.size()))
        return {};
    const TProgonRow &r = m_model.ProgonTable[std::size_t(row - 1)];
    // A marked current difference turns its cell red, and this check comes before the level
    // shading, so red wins on the current row too.
    if (column == kDCurrentColumn && IsProgonCurrentMarked(r.DCurrentValue))
        return QColor(0xFF, 0x00, 0x00);
    if (row == CurrentRow()) {
        // Only the current row is shaded green or yellow, as ProgonLevelShade decides from the
        // live level and the row's set level.
        switch (ProgonLevelShade(m_model.LevelBusy().Output().ToDouble(), r.SetLevel)) {
        case TProgonShade::Green:
            return QColor(0x00, 0xFF, 0x00);
        case TProgonShade::Yellow:
            return QColor(0xFF, 0xFF, 0x00);
        case TProgonShade::None:
            break;
        }
    }
    return {};
}

void TFormProgon::FillGrid()
{
    // Reads rows 0..4 directly, so the run table must hold at least five rows.
    for (int r = 0; r < 5; ++r) {
        const TProgonRow &row = m_model.ProgonTable[std::size_t(r)];
        const QString texts[kColumns] = {QString::number(r + 1),    Cell(row.Ruletka, 0),
                                         Cell(row.Value, 3),        Cell(row.DValue, 3),
                                         Cell(row.Current, 2),      Cell(row.CurrentValue, 2),
                                         Cell(row.DCurrentValue, 3)};
        for (int c = 0; c < kColumns; ++c)
            m_grid->item(r, c)->setText(texts[c]);
    }
}

void TFormProgon::FillChart()
{
    m_series->data()->clear();
    bool outside = false;
    // Only the rows counted by ProgonRowCount are plotted; each point is the set level against its
    // error.
    for (int r = 0; r < ProgonRowCount(m_model); ++r) {
        const TProgonRow &row = m_model.ProgonTable[std::size_t(r)];
        // The error is the set level minus the measured level; for example, 5000 minus 4998.2
        // gives 1.8, which lies inside the ±3.5 band.
        const double y = row.SetLevel - row.Value;
        m_series->addData(row.SetLevel, y);
        outside = outside || std::fabs(y) > 3.5;
    }
    // m_axis is told whether any point left the ±3.5 band.
    m_axis.Follow(outside);
    m_chart->xAxis->rescale();
    const QCPRange x = m_chart->xAxis->range();
    // The x padding is 5% of the span but at least 100; for example, 1000..13000 gets 600 on each
    // side (400..13600), while a span of 1000 gets 100.
    const double pad = std::max(100.0, x.size() * 0.05);
    m_chart->xAxis->setRange(x.lower - pad, x.upper + pad);
    if (m_axis.Automatic()) {
        m_chart->yAxis->rescale();
        const QCPRange y = m_chart->yAxis->range();
        // When every error is equal, the automatic range has no height, so it is opened by 1 on
        // each side.
        if (y.size() < 1e-9)
            m_chart->yAxis->setRange(y.lower - 1, y.upper + 1);
    } else {
        m_chart->yAxis->setRange(-3.5, 3.5);
    }
    m_chart->replot();
}

void TFormProgon::SetAxisAutomatic(bool automatic)
{
    m_axis.Choose(automatic);
    if (automatic)
        m_chart->yAxis->rescale();
    else
        m_chart->yAxis->setRange(-3.5, 3.5);
    m_chart->replot();
}

void TFormProgon::Refresh()
{
    FillChart();
    // The current column's header carries the model's present range name.
    m_grid->horizontalHeaderItem(kCurrentColumn)
        ->setText(QStringLiteral("Ток(") + m_model.CurrentRangeName() + QStringLiteral(")"));
    // Forces a repaint so the delegate re-reads the bold row and colours for the new level.
    m_grid->viewport()->update();
    m_bbtnSet->setText(
        QStringLiteral("Установить\n\nСв.пр-во, мм \n") +
        Number(m_model.LevelFree().Output().ToDouble(), 1) + QStringLiteral("\nУровень, мм\n") +
        Number(m_model.LevelBusy().Output().ToDouble(), 1) + QStringLiteral("\nТок, мА\n") +
        m_model.CurrentOutput().FormatValue(false, false));
    // An empty number shows as "Нет".
    m_lblPPM->setText(m_model.PPMNumberText.isEmpty() ? QStringLiteral("Нет")
                                                      : m_model.PPMNumberText);
    m_lblNNZ->setText(m_model.OrderNumber.isEmpty() ? QStringLiteral("Нет") : m_model.OrderNumber);
}

void TFormProgon::Update()
{
    FillGrid();
    Refresh();
}

void TFormProgon::Capture()
{
    const int r = CurrentRow();
    // Nothing is captured while the level stands at no row.
    if (r == 0)
        return;
    // A meter that stopped answering leaves its last current behind.
    const TDateTime readingTime = m_model.CurrentOutput().TimeStamp();
    const TDateTime now = Now();
    // The staleness check uses the main window's poll cycle, so a current older than one cycle
    // blocks the capture with a warning.
    if (ProgonCurrentStale(readingTime, now, m_main.PollCycleMs())) {
        Dialogs().Message(ProgonStaleCurrentText(readingTime, now), TDialogIcon::Warning);
        return;
    }
    // The live busy level and output current are stored in row r, then the grid and chart are
    // redrawn from the table.
    CaptureProgonRow(m_model, r, m_model.LevelBusy().Output().ToDouble(),
                     m_model.CurrentOutput().Output().ToDouble());
    FillGrid();
    Refresh();
    // After the last point (row 5), the user is offered to stop the run; the default answer is No.
    if (r == 5 && Dialogs().Question(QStringLiteral("Остановить прогон?"),
                                     {TDialogButton::Yes, TDialogButton::No},
                                     TDialogButton::No) == TDialogButton::Yes)
        StopRun();
}

void TFormProgon::StartRun()
{
    // The polling state is remembered so polling can be restarted only if it was running before
    // the writes.
    const bool polling = m_main.IsPolling();
    m_main.ExecuteAction(QStringLiteral("actOprosStop"));
    // The values are set in the model first; the write actions below send them to the device.
    m_model.SetHmax(15000);
    m_model.SetLmax(15000);
    m_model.SetCurrentOutput_Input(1);
    // The range question is asked only when the range is not already 2, and it switches only on
    // Yes.
    if (m_model.CurrentOutput_Range() != 2 &&
        Dialogs().Question(
            QStringLiteral("Текущий диапазон токового выхода ") + m_model.CurrentRangeName() +
                QStringLiteral("\r") + QStringLiteral("Установить диапазон токового выхода ") +
                Ttals352::RangeName(2) + QStringLiteral(" ?"),
            {TDialogButton::Yes, TDialogButton::No}, TDialogButton::No) == TDialogButton::Yes)
        m_model.SetCurrentOutput_Range(2);
    // MakeTemplate asks its own question, so the run can start with the old table.
    MakeTemplate();
    m_main.RefreshAllWindows();
    // Lmax goes first when lowering, which keeps Lmax no higher than Hmax at each step, by the
    // rule noted in StopRun.
    for (const char *action : {"actLmaxWrite", "actHmaxWrite", "actCurrentOutput_InputWrite",
                               "actCurrentOutput_RangeWrite"})
        m_main.ExecuteAction(QLatin1String(action));
    if (polling)
        m_main.ExecuteAction(QStringLiteral("actOprosStart"));
    Refresh();
}

void TFormProgon::StopRun()
{
    const bool polling = m_main.IsPolling();
    m_main.ExecuteAction(QStringLiteral("actOprosStop"));
    m_model.SetHmax(30000);
    m_model.SetLmax(30000);
    // Other windows are refreshed so that they show the restored limits before the writes.
    m_main.RefreshAllWindows();
    // Hmax first: the device refuses an Lmax above its present Hmax.
    m_main.ExecuteAction(QStringLiteral("actHmaxWrite"));
    m_main.ExecuteAction(QStringLiteral("actLmaxWrite"));
    if (polling)
        m_main.ExecuteAction(QStringLiteral("actOprosStart"));
    Refresh();
}

void TFormProgon::MakeTemplate()
{
    if (Dialogs().Question(QStringLiteral("Создать шаблон прогона?"),
                           {TDialogButton::Yes, TDialogButton::No},
                           TDialogButton::No) != TDialogButton::Yes)
        return;
    m_model.MakeProgonTemplate();
    FillGrid();
    Refresh();
}

void TFormProgon::ChangeRuletka()
{
    // With no selected row, currentRow is -1, so row becomes 0 and the method returns.
    const int row = m_grid->currentRow() + 1;
    if (row < 1 || row > 5)
        return;
    double value = m_model.ProgonTable[std::size_t(row - 1)].Ruletka;
    // The tape value is entered with 0 decimals in 0..40000 mm; if the input is not accepted, the
    // table is unchanged.
    if (!m_input.TryInputDouble(QStringLiteral("Введите"),
                                QString::number(row) + QStringLiteral(") Значение рулетки, мм"), 0,
                                value, 0, 40000))
        return;
    // SetProgonRuletka stores the new tape value for that 1-based row before the grid is refilled.
    SetProgonRuletka(m_model, row, value);
    FillGrid();
    Refresh();
}

void TFormProgon::ChangeGate()
{
    double value = m_model.ProgonGate;
    // The gate width is entered in 0..500 mm.
    if (!m_input.TryInputDouble(QStringLiteral("Введите"), QStringLiteral("Ширину \"ворот\", мм"),
                                0, value, 0, 500))
        return;
    m_model.ProgonGate = value;
    // Only Refresh runs, because the gate changes no cell text; the repaint picks up any change in
    // the level shading.
    Refresh();
}

void TFormProgon::showEvent(QShowEvent *event)
{
    QMainWindow::showEvent(event);
    // Each show redraws from the model, which may have changed while the window was hidden.
    Refresh();
}

void TFormProgon::closeEvent(QCloseEvent *event)
{
    SaveWindowPlacement(*this);
    QMainWindow::closeEvent(event);
}

} // namespace tals
