/*
 * Builds the two calibration panels of the parameters window, one over the model's FFT point table
 * and one over its MMP point table, both around the shared editable grid TCalibrGrid. The grid
 * mirrors a table through two callbacks, one for the point count and one for the live free-space
 * reading that decides the bold current row. Operator edits are parsed back into the table, and
 * the grid refills itself through a queued call that then emits Edited. The side buttons capture a
 * point at the current reading, compute coefficients, or open an edit action through the main
 * window. Each applied computation stores the coefficients it replaced in UnwrittenCalibration,
 * and the MMP panel also draws measured-minus-set differences as labelled bars.
 */
#include "ui/parameters/calibration_groups.h"

#include "device/fft_calibration.h"
#include "device/mmp_calibration.h"
#include "device/tals352.h"
#include "platform/dialogs.h"
#include "platform/number_format.h"
#include "ui/application/main_window.h"
#include "ui/controls/chart_numbers.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLineEdit>
#include <QRadioButton>
#include <QRegularExpressionValidator>
#include <QStyledItemDelegate>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include <qcustomplot.h>

#include <algorithm>

namespace tals {

namespace {

// Texts of the header row, one per column; column 0 holds the point number.
const char *const kHeaders[3] = {"№", "Установленное", "Измеренное"};

QString CaptureCaption(double levelFree)
{
    // Caption of the capture button: the current free-space reading with one digit after the
    // decimal point.
    return QStringLiteral("Установить\nСв.пр-во, мм \n") + FloatToStrF(levelFree, ffNumber, 15, 1);
}

// A text-only button that stretches sideways and is at least 26 pixels high; callers raise the
// height of the larger buttons.
QToolButton *ProcedureButton(const char *name, const QString &text)
{
    auto *b = new QToolButton;
    b->setObjectName(QLatin1String(name));
    b->setText(text);
    b->setToolButtonStyle(Qt::ToolButtonTextOnly);
    b->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    b->setMinimumHeight(26);
    return b;
}

// The coefficients as they are before a computation; kept as the device's
// while the computed ones are not written.
Ttals352::TUnwrittenCalibration CoefficientsBefore(const Ttals352 &model)
{
    // While an earlier computation is still unwritten, its saved values are kept, so a second
    // computation still remembers the coefficients from before the first one.
    if (model.UnwrittenCalibration.Pending)
        return model.UnwrittenCalibration;
    // Otherwise the model's present coefficients are the snapshot, with Pending false until
    // NoteComputed sets it.
    return {false, model.KrPer(), model.SmPer(), model.KrFChH(), model.SmFChH()};
}

// Called only after a computation was applied: stores the snapshot taken before it and marks it
// pending.
void NoteComputed(Ttals352 &model, Ttals352::TUnwrittenCalibration before)
{
    before.Pending = true;
    model.UnwrittenCalibration = before;
}

// The 1-based numbers of the captured points among CalibrPointCount(count), so captures at points
// 1 and 3 give "1, 3"; used in the question before the point count changes.
QString PointsCaptured(const TCalibrTable &table, int count)
{
    QStringList points;
    const int n = CalibrPointCount(count);
    for (int i = 0; i < n; ++i)
        if (table.Points[std::size_t(i)].Captured)
            points << QString::number(i + 1);
    return points.join(QStringLiteral(", "));
}

} // namespace

// ---- the grid ----

// The current point's row in bold, evaluated at every repaint.
class TCalibrGrid::TPainter : public QStyledItemDelegate
{
public:
    // The grid is the parent, so Qt deletes the delegate with it; the reference is read at every
    // paint.
    explicit TPainter(TCalibrGrid &grid) : QStyledItemDelegate(&grid), m_grid(grid) {}

protected:
    void initStyleOption(QStyleOptionViewItem *option, const QModelIndex &index) const override
    {
        QStyledItemDelegate::initStyleOption(option, index);
        // IsRowBold is asked at each paint, so the bold row follows the reading without a refill.
        if (m_grid.IsRowBold(index.row()))
            option->font.setBold(true);
    }
    // The floating-point editor of the set and measured columns.
    QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &option,
                          const QModelIndex &index) const override
    {
        // The number column gets no editor.
        if (index.column() < 1)
            return nullptr;
        auto *edit =
            qobject_cast<QLineEdit *>(QStyledItemDelegate::createEditor(parent, option, index));
        // A validator is attached only when the base delegate's editor is a QLineEdit.
        if (edit)
            edit->setValidator(new QRegularExpressionValidator(
                QRegularExpression(QStringLiteral("[-+]?[0-9]*[.,]?[0-9]*([eE][-+]?[0-9]*)?")),
                edit));
        return edit;
    }

private:
    TCalibrGrid &m_grid;
};

// `count` gives the table's mode and `reading` the live free-space value; `withDifference` picks
// the MMP text for the measured column.
TCalibrGrid::TCalibrGrid(const QString &name, TCalibrTable &table, std::function<int()> count,
                         std::function<double()> reading, bool withDifference, QWidget *parent)
    : QTableWidget(parent), m_table(table), m_count(std::move(count)),
      m_reading(std::move(reading)), m_withDifference(withDifference)
{
    setObjectName(name);
    setColumnCount(3);
    verticalHeader()->setVisible(false);
    horizontalHeader()->setVisible(false);
    horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    horizontalHeader()->setSectionResizeMode(0, QHeaderView::ResizeToContents);
    setSelectionMode(QAbstractItemView::SingleSelection);
    // Editing starts on a double click, the edit key or any typed key.
    setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                    QAbstractItemView::AnyKeyPressed);
    setItemDelegate(new TPainter(*this));
    verticalHeader()->setDefaultSectionSize(22);
    // Six rows of 22 pixels plus 4 for the frame, which is why the vertical scroll bar is switched
    // off.
    setFixedHeight(6 * 22 + 4);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Changes made by Fill also raise itemChanged; m_filling makes the handler ignore them.
    connect(this, &QTableWidget::itemChanged, this, &TCalibrGrid::OnItemChanged);
    Fill();
}

// Returns true when the row count, any item or any text changed; the MMP panel redraws its bars
// only then.
bool TCalibrGrid::Fill()
{
    // Only texts that differ are set, so that a refresh keeps the selection.
    m_filling = true;
    bool changed = false;
    // Creates missing items on demand; header cells and number cells get only ItemIsEnabled, so
    // they cannot be edited or selected.
    auto put = [&](int row, int column, const QString &text, bool header) {
        QTableWidgetItem *cell = item(row, column);
        if (!cell) {
            cell = new QTableWidgetItem;
            if (header) {
                cell->setBackground(palette().button());
                cell->setTextAlignment(Qt::AlignCenter);
            } else {
                cell->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
            }
            if (header || column == 0)
                cell->setFlags(Qt::ItemIsEnabled);
            setItem(row, column, cell);
            changed = true;
        }
        if (cell->text() != text) {
            cell->setText(text);
            changed = true;
        }
    };
    // One row per counted point plus the header row.
    const int n = CalibrPointCount(m_count());
    if (rowCount() != n + 1) {
        setRowCount(n + 1);
        changed = true;
    }
    for (int c = 0; c < 3; ++c)
        put(0, c, QString::fromUtf8(kHeaders[c]), true);
    for (int i = 1; i <= n; ++i) {
        // Grid row i shows table point i - 1.
        const TCalibrPoint &p = m_table.Points[std::size_t(i - 1)];
        put(i, 0, QString::number(i), false);
        put(i, 1, CalibrSetText(p.SetValue), false);
        // A point not captured has no measured value to show.
        put(i, 2,
            !p.Captured        ? QString()
            : m_withDifference ? MmpMeasuredText(p.SetValue, p.Measured)
                               : CalibrMeasuredText(p.Measured),
            false);
    }
    m_filling = false;
    // Repaints even when nothing changed, so the bold row follows the latest reading.
    viewport()->update();
    return changed;
}

int TCalibrGrid::CurrentPoint() const
{
    return CalibrCurrentPoint(m_table, m_count(), m_reading());
}

void TCalibrGrid::FinishEdit(int row, int column, const QString &text)
{
    // Ignores the header row, the number column and rows past the end.
    if (row < 1 || row >= rowCount() || column < 1 || column > 2)
        return;
    // Setting the text raises itemChanged, which parses the table and refills the grid.
    item(row, column)->setText(text); // itemChanged does the rest
}

void TCalibrGrid::OnItemChanged(QTableWidgetItem *changed)
{
    // Skips changes made by Fill or by the normalisation below, and changes in the header row or
    // number column.
    if (m_filling || !changed || changed->row() < 1 || changed->column() < 1)
        return;
    // Normalising sets the text again, which would re-enter this handler without the flag.
    m_filling = true;
    changed->setText(NormaliseDecimalText(changed->text()));
    m_filling = false;
    // Every row is parsed again, not only the edited one, so the whole table matches the grid.
    for (int r = 1; r < rowCount(); ++r) {
        const QTableWidgetItem *set = item(r, 1);
        const QTableWidgetItem *measured = item(r, 2);
        ParseCalibrRow(m_table, r, set ? set->text() : QString(),
                       measured ? measured->text() : QString());
    }
    // Filling again from inside the change handler would delete the item
    // being handled: the grid is filled once the handler has returned.
    QMetaObject::invokeMethod(
        this,
        [this] {
            // The refill comes first so that listeners of Edited see the parsed values.
            Fill();
            emit Edited();
        },
        Qt::QueuedConnection);
}

// ---- FFT group ----

TCalibrFftPanel::TCalibrFftPanel(Ttals352 &model, TMainWindow &main, QWidget *parent)
    : QWidget(parent), m_model(model), m_main(main)
{
    setObjectName(QStringLiteral("pnlCalibrFft"));
    // The FFT grid counts points by CalibrMode and shows plain measured values.
    m_grid = new TCalibrGrid(
        QStringLiteral("acgCalibrPoints"), m_model.CalibrTable,
        [this] { return m_model.CalibrMode(); },
        [this] { return m_model.LevelFree().Output().ToDouble(); }, false);

    m_rb2 = new QRadioButton(QStringLiteral("2 Точки"));
    m_rb2->setObjectName(QStringLiteral("rb2Points"));
    m_rb5 = new QRadioButton(QStringLiteral("5 Точек"));
    m_rb5->setObjectName(QStringLiteral("rb5Points"));
    // The 2-point button is checked until Refresh matches the buttons to the model's mode.
    m_rb2->setChecked(true);
    // clicked, unlike toggled, is not raised by setChecked, so SetPoints and Refresh can set the
    // buttons without starting SetPoints again.
    connect(m_rb2, &QRadioButton::clicked, this, [this] { SetPoints(2); });
    connect(m_rb5, &QRadioButton::clicked, this, [this] { SetPoints(5); });

    m_capture = ProcedureButton("sbtnSetLevelFree", CaptureCaption(0));
    m_capture->setMinimumHeight(60);
    auto *calc = ProcedureButton("sbCalcCalibr", QStringLiteral("Вычислить"));
    auto *edit = ProcedureButton("sbtnEdit", QStringLiteral("Изменить"));
    edit->setToolTip(QStringLiteral("Калибровка"));
    connect(m_capture, &QToolButton::clicked, this, &TCalibrFftPanel::Capture);
    connect(calc, &QToolButton::clicked, this, &TCalibrFftPanel::Calculate);
    connect(edit, &QToolButton::clicked, this, &TCalibrFftPanel::Edit);
    // An edit only needs a repaint here, for the bold row.
    connect(m_grid, &TCalibrGrid::Edited, this, [this] { m_grid->viewport()->update(); });

    auto *side = new QVBoxLayout;
    side->addWidget(m_rb2);
    side->addWidget(m_rb5);
    side->addWidget(m_capture);
    side->addWidget(calc);
    side->addWidget(edit);
    side->addStretch(1);
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 4, 0, 0);
    layout->addWidget(m_grid, 1);
    layout->addLayout(side);
}

void TCalibrFftPanel::Refresh()
{
    const int mode = m_model.CalibrMode();
    // Only modes 2 and 5 move the buttons; any other mode leaves them as they are.
    if (mode == 2 && !m_rb2->isChecked())
        m_rb2->setChecked(true);
    else if (mode == 5 && !m_rb5->isChecked())
        m_rb5->setChecked(true);
    // A parameter file or another window may have changed the table.
    if (!m_grid->IsEditing())
        m_grid->Fill();
    m_grid->viewport()->update();
    // The caption shows the live reading at each refresh.
    m_capture->setText(CaptureCaption(m_model.LevelFree().Output().ToDouble()));
}

void TCalibrFftPanel::SetPoints(int count)
{
    // The checked button clicked again keeps the captured table.
    const int old = m_model.CalibrMode();
    // Clicking the button that is already checked changes nothing.
    if (old == count)
        return;
    // The question comes only when points were captured under the old count, and No is the
    // default; on refusal the old button is checked again, because the click has already checked
    // the new one.
    if (AnyCalibrPointCaptured(m_model.CalibrTable, old) &&
        Dialogs().Question(QStringLiteral("Снятые точки (%1) будут потеряны.\r"
                                          "Изменить число точек?")
                               .arg(PointsCaptured(m_model.CalibrTable, old)),
                           {TDialogButton::Yes, TDialogButton::No},
                           TDialogButton::No) != TDialogButton::Yes) {
        (old == 2 ? m_rb2 : m_rb5)->setChecked(true);
        return;
    }
    m_model.SetCalibrMode(count);
    (count == 2 ? m_rb2 : m_rb5)->setChecked(true);
    // The grid is refilled for the new number of rows.
    m_grid->Fill();
}

void TCalibrFftPanel::Capture()
{
    // When CaptureCalibrPoint returns 0 the grid is left as it is.
    if (CaptureCalibrPoint(m_model.CalibrTable, m_model.CalibrMode(),
                           m_model.LevelFree().Output().ToDouble()) == 0)
        return;
    m_grid->Fill();
}

void TCalibrFftPanel::Calculate()
{
    // The snapshot is taken before fitting, since the fit can replace the coefficients.
    const auto before = CoefficientsBefore(m_model);
    const TFftFitOutcome outcome = FitFftCalibration(m_model);
    // The refusal and the applied result are checked separately, so a warning can still come with
    // an applied fit.
    if (!outcome.Refusal.isEmpty())
        Dialogs().Message(outcome.Refusal, TDialogIcon::Warning);
    if (outcome.Applied)
        NoteComputed(m_model, before);
    // Every window is refreshed because the coefficients shown elsewhere may have changed.
    m_main.RefreshAllWindows();
}

void TCalibrFftPanel::Edit()
{
    // The editing window is opened through the main window's action of this name.
    m_main.ExecuteAction(QStringLiteral("actKalibrShow"));
}

// ---- MMP group ----

TCalibrMmpPanel::TCalibrMmpPanel(Ttals352 &model, TMainWindow &main, QWidget *parent)
    : QWidget(parent), m_model(model), m_main(main)
{
    setObjectName(QStringLiteral("pnlCalibrMmp"));
    // The MMP grid shows measured values relative to the set ones.
    m_grid = new TCalibrGrid(
        QStringLiteral("acgCalibrPointsMMP"), m_model.CalibrTableMMP,
        [this] { return m_model.CalibrModeMMP(); },
        [this] { return m_model.LevelFree().Output().ToDouble(); }, true);
    // Each edit redraws the bars from the parsed table.
    connect(m_grid, &TCalibrGrid::Edited, this, &TCalibrMmpPanel::FillBars);

    m_chart = new QCustomPlot;
    UseProgramNumbers(*m_chart);
    m_chart->setObjectName(QStringLiteral("chtCalibrMMP"));
    m_chart->legend->setVisible(false);
    // A range of 0 to 6 with a tick step of 1 keeps the bars of points 1 to 5 clear of the edges.
    m_chart->xAxis->setRange(0, 6);
    auto ticker = QSharedPointer<QCPAxisTickerFixed>::create();
    ticker->setTickStep(1);
    m_chart->xAxis->setTicker(ticker);
    m_bars = new QCPBars(m_chart->xAxis, m_chart->yAxis);
    m_bars->setPen(QPen(Qt::red));
    m_bars->setBrush(Qt::red);
    m_bars->setWidth(0.5);
    // Same minimum height as the grid, so the two tabs are equally tall.
    m_chart->setMinimumHeight(6 * 22 + 4);

    m_pages = new QTabWidget;
    m_pages->setObjectName(QStringLiteral("pcCalibrMMP"));
    m_pages->addTab(m_grid, QStringLiteral("Таблица"));
    m_pages->addTab(m_chart, QStringLiteral("График"));

    m_capture = ProcedureButton("sbtnSetLevelFreeMMP", CaptureCaption(0));
    m_capture->setMinimumHeight(60);
    auto *calc = ProcedureButton("sbtnCalcMMP", QStringLiteral("Вычислить"));
    auto *correct = ProcedureButton("sbtnCorrect", QStringLiteral("Исправить +/-15"));
    m_defaults = ProcedureButton("sbtnSetDefault", QStringLiteral("Исходные значения"));
    m_defaults->setMinimumHeight(40);
    auto *edit = ProcedureButton("sbtnEditMMP", QStringLiteral("Изменить"));
    edit->setToolTip(QStringLiteral("Калибровка ММП"));
    connect(m_capture, &QToolButton::clicked, this, &TCalibrMmpPanel::Capture);
    connect(calc, &QToolButton::clicked, this, &TCalibrMmpPanel::Calculate);
    connect(correct, &QToolButton::clicked, this, &TCalibrMmpPanel::Correct);
    connect(m_defaults, &QToolButton::clicked, this, &TCalibrMmpPanel::SetTypical);
    connect(edit, &QToolButton::clicked, this, &TCalibrMmpPanel::Edit);

    auto *side = new QVBoxLayout;
    for (QWidget *w : {static_cast<QWidget *>(m_capture), static_cast<QWidget *>(calc),
                       static_cast<QWidget *>(correct), static_cast<QWidget *>(m_defaults),
                       static_cast<QWidget *>(edit)})
        side->addWidget(w);
    side->addStretch(1);
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 4, 0, 0);
    layout->addWidget(m_pages, 1);
    layout->addLayout(side);
    // Grid and bars start from the model's present table.
    Fill();
}

void TCalibrMmpPanel::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // The two-line caption is set again whenever the panel is shown.
    m_defaults->setText(QStringLiteral("Исходные значения\r\nФЧХ"));
}

void TCalibrMmpPanel::Refresh()
{
    // Bars are redrawn only when Fill reported a change, and neither is refilled while a cell is
    // being edited.
    if (!m_grid->IsEditing() && m_grid->Fill())
        FillBars();
    m_grid->viewport()->update();
    m_capture->setText(CaptureCaption(m_model.LevelFree().Output().ToDouble()));
}

void TCalibrMmpPanel::Fill()
{
    m_grid->Fill();
    FillBars();
}

void TCalibrMmpPanel::FillBars()
{
    QVector<double> keys;
    QVector<double> values;
    // Only captured points become bars, each keyed by its 1-based point number.
    const int n = CalibrPointCount(m_model.CalibrModeMMP());
    for (int i = 1; i <= n; ++i) {
        const TCalibrPoint &p = m_model.CalibrTableMMP.Points[std::size_t(i - 1)];
        if (!p.Captured)
            continue;
        keys << i;
        // The bar height is measured minus set, so set 100 and measured 103.5 give 3.5.
        values << p.Measured - p.SetValue;
    }
    // The keys rise with i, so they are passed as already sorted.
    m_bars->setData(keys, values, true);
    // Value marks: one text per bar.
    m_chart->clearItems();
    // Both limits start at 0, so the value range always includes zero.
    double low = 0;
    double high = 0;
    for (int i = 0; i < keys.size(); ++i) {
        low = std::min(low, values[i]);
        high = std::max(high, values[i]);
        auto *mark = new QCPItemText(m_chart);
        mark->position->setCoords(keys[i], values[i]);
        // Marks of negative bars sit below the bar's end, the others above it.
        mark->setPositionAlignment(values[i] < 0 ? Qt::AlignHCenter | Qt::AlignTop
                                                 : Qt::AlignHCenter | Qt::AlignBottom);
        mark->setText(FloatToStrF(values[i], ffFixed, 9, 1));
        mark->setPen(QPen(Qt::black));
        mark->setBrush(QColor(0xFF, 0xFF, 0xE1));
        mark->setPadding(QMargins(2, 0, 2, 0));
    }
    // The padding is 20% of the span and at least 1: values -2 and 3 give a span of 5, padding 1
    // and a range of -3 to 4.
    const double pad = std::max(1.0, (high - low) * 0.2);
    m_chart->yAxis->setRange(low - pad, high + pad);
    m_chart->xAxis->setRange(0, 6);
    m_chart->replot();
}

void TCalibrMmpPanel::Capture()
{
    if (CaptureCalibrPoint(m_model.CalibrTableMMP, m_model.CalibrModeMMP(),
                           m_model.LevelFree().Output().ToDouble()) == 0)
        return;
    Fill();
}

void TCalibrMmpPanel::Calculate()
{
    // The computation is refused while any counted point is uncaptured.
    const QString uncaptured =
        UncapturedCalibrRefusal(m_model.CalibrTableMMP, m_model.CalibrModeMMP());
    if (!uncaptured.isEmpty()) {
        Dialogs().Message(uncaptured, TDialogIcon::Warning);
        return;
    }
    // The same captures again: the coefficients are already their result.
    if (MmpComputationChangesNothing(m_model)) {
        Dialogs().Message(QStringLiteral("Коэффициенты ФЧХ уже вычислены по этим точкам.\r"
                                         "Ничего не изменено."),
                          TDialogIcon::Information);
        return;
    }
    // KrPer and SmPer are kept in PrevKrPer and PrevSmPer before the question, so they are stored
    // even when the operator then declines.
    m_model.PrevKrPer = m_model.KrPer();
    m_model.PrevSmPer = m_model.SmPer();
    // Coefficients that are not typical need a Yes, and No is the default.
    if (!MmpCoefficientsTypical(m_model) &&
        Dialogs().Question(MmpNotTypicalQuestion(m_model.KrFChH(), m_model.SmFChH()),
                           {TDialogButton::Yes, TDialogButton::No},
                           TDialogButton::No) != TDialogButton::Yes)
        return;
    // The snapshot is taken after the question, so a refusal leaves UnwrittenCalibration as it
    // was.
    const auto before = CoefficientsBefore(m_model);
    const TMmpComputation computation = ComputeMmpCalibration(m_model);
    // The new values are shown before any refusal warning.
    Dialogs().Message(MmpNewValuesMessage(computation.Result), TDialogIcon::Information);
    if (!computation.Refusal.isEmpty())
        Dialogs().Message(computation.Refusal, TDialogIcon::Warning);
    if (computation.Applied)
        NoteComputed(m_model, before);
    // ModelChanged is emitted whether or not the result was applied.
    emit ModelChanged();
}

void TCalibrMmpPanel::Correct()
{
    // Corrects the table for the present point count, then redraws grid and bars.
    CorrectMmpTable(m_model.CalibrTableMMP, m_model.CalibrModeMMP());
    Fill();
    emit ModelChanged();
}

void TCalibrMmpPanel::SetTypical()
{
    // Typical values replace the present ones only after a Yes, and No is the default.
    if (Dialogs().Question(MmpTypicalValuesQuestion(), {TDialogButton::Yes, TDialogButton::No},
                           TDialogButton::No) != TDialogButton::Yes)
        return;
    SetMmpTypicalValues(m_model);
    Fill();
    emit ModelChanged();
}

void TCalibrMmpPanel::Edit()
{
    m_main.ExecuteAction(QStringLiteral("actKalibrMMPShow"));
}

} // namespace tals
