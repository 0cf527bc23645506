/*
 * Spectrum window. It extends the decibel frame with overlays (reference curve, empty-tank map,
 * compared curve, and a difference on the right axis), a marker layer, a cursor, a peak list, an
 * echo-strength label, a player over a spectrum recording and a trend chart of the echo margin.
 * Curves come from the recording, or from the model when the recording is empty: Reload and
 * FrameChosen call ShowCurve, whose CurveChanged refreshes the peaks and strength and then
 * UpdateLayers. UpdateLayers rebuilds the markers, overlays, cursor and legend, so it must follow
 * any change of curve, unit, overlay or bad-zone draft. Bad zones are edited as a draft with
 * left-button press, move and release, and the m_device callbacks read marks from the device and
 * write zones to it.
 */
#include "ui/echo/form_spectrum.h"

#include "device/echo_markers.h"
#include "device/spectrum_peaks.h"
#include "device/spectrum_recording.h"
#include "device/tals352.h"
#include "platform/dialogs.h"
#include "platform/number_format.h"
#include "storage/echo_curve_file.h"
#include "ui/controls/chart_numbers.h"
#include "ui/echo/echo_markers_layer.h"
#include "ui/echo/legend_swatch.h"
#include "ui/echo/spectrum_peaks_list.h"
#include "ui/echo/spectrum_player.h"
#include "ui/reports/rep_graph.h"

#include <QAction>
#include <QFileInfo>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QStatusBar>
#include <QToolBar>

#include <qcustomplot.h>

#include <cmath>

namespace tals {

namespace {

// The bottom axis runs 0 .. 512 bins labelled every 50, its step follows the zoom, the left axis
// is automatic, and the window starts at 1080 × 640.
const TFormArray::TLayout kSpectrum{"FormSpectrum", "Спектр", 512,        50,   0,
                                    true,           "Спектр", {100, 150}, 1080, 640};

// Ties a mark kind to the object name and caption of its check action in the "Метки" menu.
struct TMarkAction
{
    TEchoMark mark;
    const char *name;
    const char *caption;
};

const TMarkAction kMarkActions[] = {
    {TEchoMark::Distance, "actMarkDistance", "Измеренное расстояние"},
    {TEchoMark::Hmax, "actMarkHmax", "Hmax"},
    {TEchoMark::Lmax, "actMarkLmax", "Lmax (Hmax − Lmax)"},
    {TEchoMark::BadZones, "actMarkBadZones", "Плохие зоны"},
    {TEchoMark::Threshold, "actMarkThreshold", "Порог помехи −MUP"},
    {TEchoMark::FirstBin, "actMarkFreqBeg", "Начало обработки FreqBeg"},
};

// Used both for wrapping the legend and for counting its rows in UpdateLegend.
constexpr int kLegendColumns = 4;

// Writes a curve file, asking first before one is replaced; true when written
// (the operator is told either way).
bool WriteCurveAsked(const QString &path, const TEchoCurve &curve,
                     QString (*write)(const QString &, const TEchoCurve &), const QString &exists,
                     const QString &saved)
{
    // If the file exists and the answer is anything but Yes (No is the default), nothing is
    // written and the result is false.
    if (QFileInfo::exists(path) && Dialogs().Question(exists + path + QStringLiteral("\rЗаменить?"),
                                                      {TDialogButton::Yes, TDialogButton::No},
                                                      TDialogButton::No) != TDialogButton::Yes)
        return false;
    // The writer returns an empty string on success and otherwise the text of the problem.
    const QString problem = write(path, curve);
    if (!problem.isEmpty()) {
        Dialogs().Message(problem, TDialogIcon::Warning);
        return false;
    }
    Dialogs().Message(saved + path, TDialogIcon::Information);
    return true;
}

QString StampText(TDateTime time)
{
    // Time stamp used in legend entries and CSV titles.
    return ToQDateTime(time).toString(QStringLiteral("dd.MM.yyyy HH:mm:ss"));
}

} // namespace

TFormSpectrum::TFormSpectrum(const Ttals352 &model, TRepGraph &report,
                             TSpectrumRecording *recording, std::function<QString()> dayFolder,
                             QWidget *parent)
    : TFormDecibelArray(kSpectrum, model, report, parent), m_recording(recording),
      m_dayFolder(std::move(dayFolder))
{
    // Without a shared recording the window owns one, so m_recording is never null after this.
    if (!m_recording) {
        m_ownRecording = std::make_unique<TSpectrumRecording>();
        m_recording = m_ownRecording.get();
    }
    QCustomPlot *chart = Chart();
    m_markers = std::make_unique<TEchoMarkersLayer>(*chart);

    // Extra graphs are added after the base series: reference, map, compared curve, then the
    // difference.
    m_referenceSeries = chart->addGraph();
    m_referenceSeries->setName(QStringLiteral("Reference"));
    m_referenceSeries->setPen(QPen(QColor(140, 140, 140), 1.5));
    m_referenceSeries->setVisible(false);
    // The live curve over the reference.
    m_referenceSeries->setLayer(QStringLiteral("grid"));

    m_mapSeries = chart->addGraph();
    m_mapSeries->setName(QStringLiteral("EmptyTankMap"));
    m_mapSeries->setPen(QPen(QColor(170, 110, 40), 1.5, Qt::DashLine));
    m_mapSeries->setVisible(false);
    // The map also sits on the grid layer, beneath the live curve.
    m_mapSeries->setLayer(QStringLiteral("grid"));
    m_comparedSeries = chart->addGraph();
    m_comparedSeries->setName(QStringLiteral("Compared"));
    m_comparedSeries->setPen(QPen(QColor(160, 0, 160), 1.5));
    m_comparedSeries->setVisible(false);
    // The difference uses the right axis, because its values are differences in dB and not levels
    // relative to the curve's maximum.
    m_differenceSeries = chart->addGraph(chart->xAxis, chart->yAxis2);
    m_differenceSeries->setName(QStringLiteral("Difference"));
    m_differenceSeries->setPen(QPen(QColor(130, 120, 0), 1.5));
    m_differenceSeries->setVisible(false);
    chart->yAxis2->setLabel(QStringLiteral("Спектр − карта, дБ"));

    // The cursor is a straight line through (key, 0) and (key, 1), so it is vertical at the cursor
    // key. It stays hidden until MoveCursorToBin.
    m_cursor = new QCPItemStraightLine(chart);
    m_cursor->setPen(QPen(Qt::black, 1, Qt::DashDotDotLine));
    m_cursor->setVisible(false);

    // The legend in a row of its own under the plot, so it covers no curve.
    chart->legend->setVisible(true);
    chart->legend->setFillOrder(QCPLegend::foColumnsFirst);
    chart->legend->setWrap(kLegendColumns);
    chart->legend->setBorderPen(Qt::NoPen);
    chart->legend->setIconSize(24, 10);
    // The legend goes into row 1 of the plot layout. The tiny stretch factor leaves it only the
    // minimum height that UpdateLegend sets.
    chart->plotLayout()->addElement(1, 0, chart->legend);
    chart->plotLayout()->setRowStretchFactor(1, 0.001);

    m_peaks = new TSpectrumPeaksList(this);
    AddSideWidget(m_peaks);
    // Choosing a peak in the list moves the cursor to its bin.
    connect(m_peaks, &TSpectrumPeaksList::PeakChosen, this,
            [this](int bin) { MoveCursorToBin(bin); });
    m_margin = new QLabel(this);
    m_margin->setObjectName(QStringLiteral("lblEchoMargin"));
    m_margin->setAutoFillBackground(true);
    m_margin->setWordWrap(true);
    m_margin->setContentsMargins(6, 2, 6, 2);
    m_margin->setToolTip(QStringLiteral(
        "Уровень эха поверхности в дБ исходных значений (10 lg), шум — медиана кривой вне "
        "пиков, запас — насколько эхо выше шума и порога помехи"));
    AddBottomWidget(m_margin);
    // A player index below 0 means the present curve, and 0 or more means that recorded curve.
    m_player = new TSpectrumPlayer(*m_recording, this);
    AddBottomWidget(m_player);
    // The surface level and its margin over the curves recorded.
    m_marginTrend = new QCustomPlot(this);
    UseProgramNumbers(*m_marginTrend);
    m_marginTrend->setObjectName(QStringLiteral("chartEchoMargin"));
    m_marginTrend->setFixedHeight(120);
    // Three graphs: surface echo level, margin, and the allowed-margin line. Only the first two
    // get disc markers.
    m_marginTrend->addGraph()->setPen(QPen(Qt::blue, 1.5));
    m_marginTrend->graph(0)->setName(QStringLiteral("Эхо поверхности, дБ"));
    m_marginTrend->addGraph()->setPen(QPen(QColor(0, 140, 0), 1.5));
    m_marginTrend->graph(1)->setName(QStringLiteral("Запас, дБ"));
    m_marginTrend->addGraph()->setPen(QPen(QColor(200, 0, 0), 1, Qt::DashLine));
    m_marginTrend->graph(2)->setName(QStringLiteral("Допустимый запас"));
    for (int i = 0; i < 2; ++i)
        m_marginTrend->graph(i)->setScatterStyle(QCPScatterStyle(QCPScatterStyle::ssDisc, 4));
    // The legend beside the plot, where it hides no point.
    m_marginTrend->legend->setVisible(true);
    m_marginTrend->legend->setBorderPen(Qt::NoPen);
    m_marginTrend->legend->setRowSpacing(0);
    m_marginTrend->plotLayout()->addElement(0, 1, m_marginTrend->legend);
    m_marginTrend->plotLayout()->setColumnStretchFactor(1, 0.001);
    m_marginTrend->yAxis->ticker()->setTickCount(3);
    m_marginTrend->yAxis->setLabel(QStringLiteral("дБ"));
    m_marginTrend->xAxis->setLabel(QStringLiteral("Кривая записи"));
    // Dotted vertical line at the curve chosen in the player.
    m_trendFrame = new QCPItemStraightLine(m_marginTrend);
    m_trendFrame->setPen(QPen(Qt::black, 1, Qt::DotLine));
    AddBottomWidget(m_marginTrend);
    // The trend follows additions to the recording, its reset and the chosen frame.
    connect(m_recording, &TSpectrumRecording::Added, this, &TFormSpectrum::UpdateMarginTrend);
    connect(m_recording, &TSpectrumRecording::Reset, this, &TFormSpectrum::UpdateMarginTrend);
    connect(m_player, &TSpectrumPlayer::FrameChosen, this, &TFormSpectrum::FrameChosen);
    connect(m_player, &TSpectrumPlayer::FrameChosen, this, &TFormSpectrum::UpdateMarginTrend);
    // The present curve follows every spectrum the recording keeps.
    connect(m_recording, &TSpectrumRecording::Added, this, [this] {
        // The new spectrum is drawn only while the player shows the present curve; a chosen
        // recorded curve stays on screen.
        if (m_player->Index() < 0)
            Reload();
    });
    connect(chart, &QCustomPlot::mousePress, this, [this](QMouseEvent *event) {
        // A right click inside the plot but outside every zone moves the cursor to the clicked
        // key. Inside a zone the context menu handles the click instead.
        if (event->button() == Qt::RightButton &&
            Chart()->axisRect()->rect().contains(event->position().toPoint()) &&
            ZoneAt(event->position().toPoint()).first < 0)
            MoveCursorToBin(BinOfKey(Chart()->xAxis->pixelToCoord(event->position().x())));
        // Left presses go to zone editing, which leaves the chart's zoom rectangle alone when it
        // grabs nothing.
        if (event->button() == Qt::LeftButton)
            ZonePress(event);
    });
    connect(chart, &QCustomPlot::mouseMove, this, &TFormSpectrum::ZoneMove);
    connect(chart, &QCustomPlot::mouseRelease, this, [this] { ZoneRelease(); });
    chart->setContextMenuPolicy(Qt::CustomContextMenu);
    // ZoneMenu returns null outside a zone, so the menu opens only over a zone.
    connect(chart, &QWidget::customContextMenuRequested, this, [this](const QPoint &pos) {
        if (QMenu *menu = ZoneMenu(pos))
            menu->popup(Chart()->mapToGlobal(pos));
    });
    // New marks read from the device change the markers, so the layers are rebuilt.
    connect(m_recording, &TSpectrumRecording::MarksChanged, this, [this] {
        UpdateLayers();
        Chart()->replot();
    });
    // A new allowed margin recolours the strength label and moves the trend's limit line.
    connect(m_recording, &TSpectrumRecording::MarginLevelChanged, this, [this] {
        UpdateStrength();
        UpdateMarginTrend();
    });
    // When the periodic readout reads the next curve.
    m_nextReadout = new QLabel(this);
    m_nextReadout->setObjectName(QStringLiteral("lblNextReadout"));
    statusBar()->addPermanentWidget(m_nextReadout);
    connect(m_recording, &TSpectrumRecording::NextReadoutChanged, this,
            &TFormSpectrum::UpdateNextReadout);
    // Shows or hides the label for the state at construction.
    UpdateNextReadout();

    // The actions exist before the first Reload, so the first UpdateLayers already enables or
    // disables the zone actions.
    CreateEchoActions();
    Reload();
    UpdateMarginTrend();
}

TFormSpectrum::~TFormSpectrum() = default;

void TFormSpectrum::CreateEchoActions()
{
    // Each mark starts shown, and toggling its action shows or hides it through SetMarkShown.
    QMenu *marks = menuBar()->addMenu(QStringLiteral("Метки"));
    marks->setObjectName(QStringLiteral("mnuMarks"));
    for (const TMarkAction &m : kMarkActions) {
        QAction *action = MakeAction(m.name, m.caption, m.caption);
        action->setCheckable(true);
        action->setChecked(true);
        // The mark is copied so that the lambda captures it by value.
        const TEchoMark mark = m.mark;
        connect(action, &QAction::toggled, this, [this, mark](bool on) { SetMarkShown(mark, on); });
        marks->addAction(action);
    }

    QMenu *curves = menuBar()->addMenu(QStringLiteral("Кривые"));
    curves->setObjectName(QStringLiteral("mnuCurves"));
    QAction *save = MakeAction("actReferenceSave", "Сохранить как опорную",
                               "Сохранить показанную кривую как опорную кривую прибора");
    m_referenceAction = MakeAction("actReferenceShow", "Опорная кривая",
                                   "Показать опорную кривую прибора поверх текущей");
    // Checkable, so its check state tells ShowReference whether to load or drop the reference.
    m_referenceAction->setCheckable(true);
    QAction *load = MakeAction("actRecordLoadDay", "Загрузить запись за день",
                               "Загрузить в запись спектры, сохранённые за сегодня");
    connect(save, &QAction::triggered, this, &TFormSpectrum::SaveReference);
    connect(m_referenceAction, &QAction::triggered, this, &TFormSpectrum::ShowReference);
    connect(load, &QAction::triggered, this, &TFormSpectrum::LoadDaySeries);
    QAction *refresh = MakeAction("actMarksRefresh", "Обновить метки",
                                  "Считать из прибора плохие зоны, Hmax, Lmax, MUP и FreqBeg");
    connect(refresh, &QAction::triggered, this, &TFormSpectrum::RefreshMarks);
    QAction *marginLevel = MakeAction("actMarginLevel", "Допустимый запас эха...",
                                      "Наименьший допустимый запас эха поверхности, дБ");
    connect(marginLevel, &QAction::triggered, this, &TFormSpectrum::AskMarginLevel);
    marks->addSeparator();
    marks->addAction(marginLevel);
    marks->addAction(refresh);

    QMenu *zones = menuBar()->addMenu(QStringLiteral("Зоны"));
    zones->setObjectName(QStringLiteral("mnuZones"));
    m_zoneUndo = MakeAction("actZoneUndo", "Отменить изменение зоны",
                            "Отменить последнее изменение плохих зон на кривой");
    m_zoneUndo->setShortcut(QKeySequence::Undo);
    m_zonesWrite = MakeAction("actZonesWrite", "Записать информацию о плохих зонах",
                              "Записать в прибор плохие зоны, изменённые на кривой");
    connect(m_zoneUndo, &QAction::triggered, this, &TFormSpectrum::UndoZoneChange);
    connect(m_zonesWrite, &QAction::triggered, this, &TFormSpectrum::WriteZones);
    zones->addAction(m_zoneUndo);
    zones->addAction(m_zonesWrite);
    addAction(m_zoneUndo);

    QAction *mapSave = MakeAction("actMapSave", "Записать карту пустого резервуара",
                                  "Записать показанную кривую или среднее записи как карту "
                                  "пустого резервуара");
    m_mapAction = MakeAction("actMapShow", "Карта пустого резервуара",
                             "Показать карту пустого резервуара поверх текущей кривой");
    m_mapAction->setCheckable(true);
    m_differenceAction = MakeAction("actMapDifference", "Разность с картой",
                                    "Показать кривую за вычетом карты пустого резервуара");
    m_differenceAction->setCheckable(true);
    connect(mapSave, &QAction::triggered, this, &TFormSpectrum::SaveEmptyTankMap);
    connect(m_mapAction, &QAction::triggered, this, &TFormSpectrum::ShowEmptyTankMap);
    connect(m_differenceAction, &QAction::triggered, this, &TFormSpectrum::ShowDifference);
    QAction *propose = MakeAction("actZonesPropose", "Предложить плохие зоны",
                                  "Зона вокруг каждого эха карты пустого резервуара выше порога "
                                  "помехи");
    connect(propose, &QAction::triggered, this, &TFormSpectrum::ProposeZones);
    // "Предложить плохие зоны" goes before the undo action in the "Зоны" menu.
    zones->insertAction(m_zoneUndo, propose);

    curves->addAction(save);
    curves->addAction(m_referenceAction);
    curves->addSeparator();
    curves->addAction(mapSave);
    curves->addAction(m_mapAction);
    curves->addAction(m_differenceAction);
    curves->addSeparator();
    curves->addAction(load);
    QAction *compareRecorded = MakeAction("actCompareRecorded", "Сравнить две кривые записи...",
                                          "Показать две кривые записи и их разность");
    QAction *compareFiles = MakeAction("actCompareFiles", "Сравнить два файла спектра...",
                                       "Показать кривые двух файлов спектра и их разность");
    QAction *compareEnd =
        MakeAction("actCompareEnd", "Закончить сравнение", "Убрать сравниваемую кривую и разность");
    connect(compareRecorded, &QAction::triggered, this, &TFormSpectrum::AskCompareRecorded);
    connect(compareFiles, &QAction::triggered, this, &TFormSpectrum::AskCompareFiles);
    connect(compareEnd, &QAction::triggered, this, &TFormSpectrum::EndComparison);
    curves->addAction(compareRecorded);
    curves->addAction(compareFiles);
    curves->addAction(compareEnd);
    ToolBar()->addSeparator();
    ToolBar()->addAction(m_referenceAction);
}

void TFormSpectrum::Reload()
{
    // Both branches end in ShowCurve of the present curve. Going through the player also resets
    // its position, which the trend frame line follows.
    if (m_player->Index() >= 0)
        m_player->Choose(-1); // back to the present curve, which draws it
    else
        ShowCurve(PresentCurve());
}

TEchoCurve TFormSpectrum::PresentCurve() const
{
    // When the recording holds curves, the newest one is the present curve.
    if (const TEchoCurve *latest = Recording().Latest())
        return *latest;
    // A spectrum not read through the readout: the model's reading goes with
    // it, but an empty curve has no reading of its own.
    TEchoCurve curve = EchoCurveOf(Model(), Now());
    // The negated comparison also catches a NaN maximum.
    if (!(curve.Maximum() > 0))
        curve.Distance = qQNaN();
    return curve;
}

// Re-reads the markers from the model for the present curve only.
void TFormSpectrum::Refresh()
{
    if (m_player->Index() >= 0)
        return; // a recorded curve keeps the marks of its moment
    UpdateLayers();
    Chart()->replot();
}

void TFormSpectrum::FrameChosen(int index)
{
    // Index −1 is the present curve; any other index is a recorded one.
    if (index < 0)
        ShowCurve(PresentCurve());
    else
        ShowCurve(Recording().At(index));
}

void TFormSpectrum::SetMarkShown(TEchoMark mark, bool shown)
{
    m_markers->SetShown(mark, shown);
    UpdateLayers();
    Chart()->replot();
}

void TFormSpectrum::CurveChanged()
{
    const double maximum = Curve().Maximum();
    // Peaks come from the decibel values. The level passed is 10 lg of the raw maximum, or 0 for
    // an empty or non-positive curve, e.g. a maximum of 1000 gives 30.
    m_peaks->SetPeaks(FindPeaks(Curve().Decibels()), Curve().Scale,
                      maximum > 0 ? 10 * std::log10(maximum) : 0);
    UpdateStrength();
    UpdateLayers();
    Chart()->replot();
}

TEchoStrength TFormSpectrum::StrengthOf(const TEchoCurve &curve) const
{
    // The strength is measured against the model's MUP as the noise threshold.
    return SurfaceEchoStrength(curve, double(Model().MUP()));
}

double TFormSpectrum::MarginLevel() const
{
    return Recording().MarginLevelDb();
}

void TFormSpectrum::SetMarginLevel(double db)
{
    Recording().SetMarginLevel(db); // redraws
}

void TFormSpectrum::AskMarginLevel()
{
    // The dialog starts with the present level, e.g. "6".
    QString text = FloatToStrF(MarginLevel(), ffGeneral, 10, 1);
    if (!Dialogs().InputText(QStringLiteral("Запас эха"),
                             QStringLiteral("Наименьший допустимый запас эха поверхности, дБ"),
                             text))
        return;
    double db = 0;
    // The negated range test also rejects NaN. Entries such as "-5" or "150" get the warning and
    // leave the level unchanged.
    if (!TryStrToFloat(text.trimmed(), db) || !(db >= 0 && db <= 100)) {
        Dialogs().Message(QStringLiteral("Запас эха задаётся числом от 0 до 100 дБ"),
                          TDialogIcon::Warning);
        return;
    }
    SetMarginLevel(db);
}

bool TFormSpectrum::MarginLow() const
{
    return Recording().MarginLow(m_strength);
}

void TFormSpectrum::UpdateStrength()
{
    m_strength = StrengthOf(Curve());
    // Non-finite values, such as a missing noise level, show as a dash.
    auto db = [](double v) {
        return std::isfinite(v) ? FloatToStrF(v, ffNumber, 10, 1) + QStringLiteral(" дБ")
                                : QStringLiteral("—");
    };
    QString text;
    // A SurfaceBin below 0 means no surface echo was found, so only the noise is reported.
    if (m_strength.SurfaceBin < 0) {
        text = QStringLiteral("Эхо поверхности не найдено; шум ") + db(m_strength.NoiseDb);
    } else {
        text = QStringLiteral("Эхо поверхности ") + db(m_strength.SurfaceDb) +
               QStringLiteral(" (точка %1)").arg(m_strength.SurfaceBin) + QStringLiteral(", шум ") +
               db(m_strength.NoiseDb) + QStringLiteral(". Запас над шумом ") +
               db(m_strength.OverNoiseDb) + QStringLiteral(", над порогом помехи ") +
               db(m_strength.OverThresholdDb);
        // NaN when there is no surface echo or the scale is not valid, and the parabola part is
        // then left out.
        const double peakMm = InterpolatedSurfaceMm();
        if (std::isfinite(peakMm))
            text += QStringLiteral(". Пик по параболе ") + FloatToStrF(peakMm, ffNumber, 10, 1) +
                    QStringLiteral(" мм, прибор ") +
                    (std::isfinite(Curve().Distance)
                         ? FloatToStrF(Curve().Distance, ffNumber, 10, 1) + QStringLiteral(" мм")
                         : QStringLiteral("—"));
        if (MarginLow())
            text += QStringLiteral(": меньше ") + db(MarginLevel());
    }
    m_margin->setText(text);
    QPalette palette = m_margin->palette();
    // The colours follow MarginLow, which the recording decides from this curve's strength.
    palette.setColor(QPalette::Window, MarginLow() ? QColor(255, 200, 200) : QColor(210, 240, 210));
    palette.setColor(QPalette::WindowText, MarginLow() ? QColor(150, 0, 0) : QColor(0, 90, 0));
    m_margin->setPalette(palette);
}

void TFormSpectrum::UpdateNextReadout()
{
    const TDateTime next = Recording().NextReadout();
    // Only a positive time means a readout is scheduled; otherwise the label is emptied and
    // hidden.
    m_nextReadout->setText(next > 0 ? NextReadoutText(next) : QString());
    m_nextReadout->setVisible(next > 0);
}

void TFormSpectrum::UpdateMarginTrend()
{
    const int count = Recording().Count();
    // The trend is hidden while the recording is empty.
    m_marginTrend->setVisible(count > 0);
    QVector<double> x, level, margin;
    for (int i = 0; i < count; ++i) {
        const TEchoStrength s = StrengthOf(Recording().At(i));
        // X values are 1-based curve numbers. The margin is the smaller of the two margins, e.g.
        // 12 dB over noise and 8 dB over the threshold give 8.
        x << i + 1;
        level << s.SurfaceDb;
        margin << std::min(s.OverNoiseDb, s.OverThresholdDb);
    }
    m_marginTrend->graph(0)->setData(x, level, true);
    m_marginTrend->graph(1)->setData(x, margin, true);
    // The limit line spans 0.5 .. count + 0.5, the full width of the x range.
    m_marginTrend->graph(2)->setData({0.5, count + 0.5}, {MarginLevel(), MarginLevel()}, true);
    // With no curves the range is still 0.5 .. 1.5, so the axis never collapses.
    m_marginTrend->xAxis->setRange(0.5, std::max(1, count) + 0.5);
    m_marginTrend->yAxis->rescale();
    QCPRange y = m_marginTrend->yAxis->range();
    // The y range always includes 0 and the limit plus 3 dB. For example, data over 6 .. 20 with a
    // limit of 6 becomes 0 .. 23.
    y.lower = std::min(y.lower, 0.0);
    y.upper = std::max(y.upper, MarginLevel()) + 3;
    m_marginTrend->yAxis->setRange(y);
    // With index −1 the frame line is hidden. Otherwise it stands at index + 1, matching the
    // 1-based x values.
    const int frame = m_player->Index();
    m_trendFrame->setVisible(frame >= 0);
    m_trendFrame->point1->setCoords(frame + 1, 0);
    m_trendFrame->point2->setCoords(frame + 1, 1);
    m_marginTrend->replot();
}

// Builds the markers from the model, then takes the distance from the drawn curve, the zones from
// the draft and the read flags from the recording. It is not const because it may reload the draft
// from the model.
TEchoMarkers TFormSpectrum::CurrentMarkers()
{
    // Zones not edited here follow the model, so that zones read from the
    // device appear at once.
    if (!m_draft.Changed() && !m_draft.CanUndo() && !m_drag.Active)
        m_draft.Load(Model());
    TEchoMarkers markers = EchoMarkersOf(Model());
    // Every curve shows the reading of its own moment.
    markers.DistanceMm = Curve().Distance;
    // Zones are numbered from 1 in draft order.
    markers.BadZones.clear();
    for (std::size_t i = 0; i < m_draft.Zones().size(); ++i)
        markers.BadZones.push_back(
            {int(i) + 1, m_draft.Zones()[i].NearMm, m_draft.Zones()[i].FarMm});
    const TMarksRead read = Recording().MarksRead();
    markers.ZonesRead = read.Zones;
    markers.LimitsRead = read.Limits;
    markers.ThresholdRead = read.Threshold;
    markers.FirstBinRead = read.FirstBin;
    // Tells the marker layer whether the zones shown differ from the device's.
    markers.ZonesDraft = m_draft.Changed();
    return markers;
}

void TFormSpectrum::UpdateLayers()
{
    const TEchoMarkers markers = CurrentMarkers();
    // The zone actions may not exist yet, so the check avoids touching them before they are
    // created.
    if (m_zoneUndo) {
        m_zoneUndo->setEnabled(m_draft.CanUndo());
        m_zonesWrite->setEnabled(m_draft.Changed());
    }
    const TSweepScale scale = Curve().Scale;
    const bool mm = DistanceAxis();
    // The first converter maps millimetre positions to chart keys, and the second maps bins to
    // chart keys, both in the present unit.
    m_markers->Update(
        markers, [&](double v) { return mm ? v : scale.MmToBin(v); },
        [this](double bin) { return KeyOfBin(bin); });

    // The reference and the map at the same distances as the curve.
    m_referenceSeries->data()->clear();
    // Each overlay is cleared and then redrawn only when its curve is held.
    m_referenceSeries->setVisible(m_reference.has_value());
    if (m_reference)
        DrawAligned(m_referenceSeries, *m_reference);
    m_mapSeries->data()->clear();
    m_mapSeries->setVisible(m_map.has_value());
    if (m_map)
        DrawAligned(m_mapSeries, *m_map);
    m_comparedSeries->data()->clear();
    m_comparedSeries->setVisible(m_compared.has_value());
    if (m_compared)
        DrawAligned(m_comparedSeries, *m_compared);
    // The curve minus the compared curve or the map, in dB of the raw
    // values, bin by bin.
    m_differenceSeries->data()->clear();
    // A compared curve takes precedence. The map is subtracted only while "Разность с картой" is
    // checked.
    const TEchoCurve *other = m_compared ? &*m_compared
                              : m_map && m_differenceAction && m_differenceAction->isChecked()
                                  ? &*m_map
                                  : nullptr;
    // An empty curve has no maximum to take the logarithm of, so no difference is drawn.
    const bool difference = other && Curve().Maximum() > 0;
    m_differenceSeries->setVisible(difference);
    Chart()->yAxis2->setVisible(difference);
    Chart()->yAxis2->setLabel(m_compared ? QStringLiteral("Разность кривых, дБ")
                                         : QStringLiteral("Спектр − карта, дБ"));
    if (difference) {
        const int bins = int(Curve().Values.size());
        const std::vector<double> mapDb = AlignedDecibels(*other, scale, bins);
        const std::vector<double> db = Curve().Decibels();
        // The offset adds the difference of the two maxima in 10 lg, e.g. maxima of 1000 and 100
        // give 10 dB.
        const double offset =
            10 * std::log10(Curve().Maximum()) - 10 * std::log10(other->Maximum());
        QVector<double> x, y;
        for (int i = 0; i < bins; ++i) {
            const double d = db[std::size_t(i)] - mapDb[std::size_t(i)] + offset;
            // Bins where either curve has no finite decibel value are left out of the line.
            if (!std::isfinite(d))
                continue;
            x << KeyOfBin(i);
            y << d;
        }
        m_differenceSeries->setData(x, y, true);
        Chart()->yAxis2->rescale();
    }

    // After a change of unit the cursor moves to the same bin in the new keys.
    if (std::isfinite(m_cursorBin)) {
        m_cursor->point1->setCoords(KeyOfBin(m_cursorBin), 0);
        m_cursor->point2->setCoords(KeyOfBin(m_cursorBin), 1);
    }
    UpdateLegend();
}

// Each stored bin is taken to millimetres on the stored curve's own scale, and then into the drawn
// curve's bins when the axis shows bins. Curves with different scales therefore line up by
// distance.
void TFormSpectrum::DrawAligned(QCPGraph *series, const TEchoCurve &stored)
{
    const TSweepScale scale = Curve().Scale;
    const bool mm = DistanceAxis();
    const std::vector<double> db = stored.Decibels();
    QVector<double> x, y;
    for (std::size_t i = 0; i < db.size(); ++i) {
        if (!std::isfinite(db[i]))
            continue;
        const double storedMm = stored.Scale.BinToMm(double(i));
        x << (mm ? storedMm : scale.MmToBin(storedMm));
        y << db[i];
    }
    series->setData(x, y, true);
}

void TFormSpectrum::UpdateLegend()
{
    QCPLegend *legend = Chart()->legend;
    // The legend is rebuilt from scratch on every update, so hidden overlays drop out.
    legend->clearItems();
    legend->addItem(new TLegendSwatch(legend, {QPen(Qt::blue, 1.5), Qt::NoBrush, CurveTitle()}));
    if (m_reference)
        legend->addItem(
            new TLegendSwatch(legend, {m_referenceSeries->pen(), Qt::NoBrush,
                                       QStringLiteral("Опорная ") + StampText(m_reference->Time)}));
    if (m_map)
        legend->addItem(new TLegendSwatch(
            legend, {m_mapSeries->pen(), Qt::NoBrush,
                     QStringLiteral("Карта пустого резервуара ") + StampText(m_map->Time)}));
    if (m_compared)
        legend->addItem(new TLegendSwatch(
            legend, {m_comparedSeries->pen(), Qt::NoBrush,
                     QStringLiteral("Сравниваемая ") + StampText(m_compared->Time)}));
    if (m_differenceSeries->visible())
        legend->addItem(new TLegendSwatch(legend, {m_differenceSeries->pen(), Qt::NoBrush,
                                                   m_compared ? QStringLiteral("Разность кривых")
                                                              : QStringLiteral("Спектр − карта")}));
    for (const TLegendEntry &entry : m_markers->LegendEntries())
        legend->addItem(new TLegendSwatch(legend, entry));
    // The rows of the legend in full: the plot gives way to them.
    const int rows = (legend->itemCount() + kLegendColumns - 1) / kLegendColumns;
    const int line = std::max(QFontMetrics(legend->font()).height(), legend->iconSize().height());
    // The minimum height leaves room for every row, and the plot shrinks to make room.
    legend->setMinimumSize(0, rows * (line + 6) + 14);
}

QString TFormSpectrum::CurveTitle() const
{
    // A recorded curve's title carries its time, so the CSV and the legend tell it apart from the
    // present curve.
    if (m_player->Index() >= 0)
        return QStringLiteral("Спектр ") + StampText(Curve().Time);
    return QStringLiteral("Спектр");
}

std::vector<std::pair<QString, const TEchoCurve *>> TFormSpectrum::FurtherCurves() const
{
    if (!m_reference)
        return {};
    // Only the reference goes into the CSV beside the drawn curve.
    return {{QStringLiteral("Опорная ") + StampText(m_reference->Time), &*m_reference}};
}

void TFormSpectrum::MoveCursorToBin(double bin)
{
    // A NaN bin from a pixel conversion leaves the cursor where it is.
    if (!std::isfinite(bin))
        return;
    m_cursorBin = bin;
    m_cursor->setVisible(true);
    m_cursor->point1->setCoords(KeyOfBin(bin), 0);
    m_cursor->point2->setCoords(KeyOfBin(bin), 1);
    const std::vector<double> db = Curve().Decibels();
    // The value comes from the nearest bin. Outside the curve or where it is not finite, the
    // read-out shows 0.
    const int nearest = int(std::lround(bin));
    const double value =
        nearest >= 0 && nearest < int(db.size()) ? db[std::size_t(nearest)] : qQNaN();
    ShowReadout(KeyOfBin(bin), std::isfinite(value) ? value : 0);
    // A cursor outside the zoomed range brings the range to it.
    const QCPRange range = Chart()->xAxis->range();
    if (!range.contains(KeyOfBin(bin))) {
        // The range is recentred on the cursor with the same width, e.g. 100 .. 200 with a cursor
        // at 350 becomes 300 .. 400.
        Chart()->xAxis->setRange(KeyOfBin(bin), range.size(), Qt::AlignCenter);
        AfterZoom();
    }
    Chart()->replot();
}

void TFormSpectrum::SaveReference()
{
    const TEchoCurve &curve = Curve();
    // The file is named by the device type and the curve's plant number.
    const QString path = ReferenceFilePath(Model().DeviceTypeNumber(), curve.PlantNumber);
    if (!WriteCurveAsked(path, curve, WriteReferenceCurve,
                         QStringLiteral("Опорная кривая прибора уже есть:\r"),
                         QStringLiteral("Опорная кривая сохранена:\r")))
        return;
    // When a reference is already shown, it is read back from the file so the new one appears.
    // Otherwise it stays hidden.
    if (m_reference)
        ShowReference(true); // the new one over the curve
}

void TFormSpectrum::ShowReference(bool on)
{
    if (!on) {
        m_reference.reset();
    } else {
        // Loading goes by the model's plant number, and a file for another plant counts as a
        // failure.
        const quint16 plant = Model().PlantNumber();
        const QString path = ReferenceFilePath(Model().DeviceTypeNumber(), plant);
        TCurveRead read = ReadReferenceCurve(path);
        if (read.Ok() && read.Curve.PlantNumber != plant)
            read.Problem = QStringLiteral("Опорная кривая другого прибора (заводской номер %1):\r")
                               .arg(read.Curve.PlantNumber) +
                           path;
        if (!read.Ok()) {
            Dialogs().Message(read.Problem, TDialogIcon::Warning);
            // On failure the check shows whether a reference is still shown, and any earlier
            // reference stays.
            m_referenceAction->setChecked(m_reference.has_value());
            return;
        }
        m_reference = std::move(read.Curve);
    }
    m_referenceAction->setChecked(m_reference.has_value());
    UpdateLayers();
    Chart()->replot();
}

void TFormSpectrum::SaveEmptyTankMap()
{
    TEchoCurve map = Curve();
    const int count = Recording().Count();
    // The question appears only with more than one recorded curve, and Yes is the default.
    if (count > 1 &&
        Dialogs().Question(QStringLiteral("Записать как карту среднее %1 кривых записи?\r"
                                          "Нет — показанную кривую.")
                               .arg(count),
                           {TDialogButton::Yes, TDialogButton::No},
                           TDialogButton::Yes) == TDialogButton::Yes) {
        // The mean of the curves read on the first one's scale.
        map = Recording().At(0);
        int taken = 1;
        for (int i = 1; i < count; ++i) {
            const TEchoCurve &c = Recording().At(i);
            // Curves with another size or scale are skipped, and taken counts the first curve plus
            // each one added. Of 5 curves with one on another KrPer, the mean is taken over 4.
            if (c.Values.size() != map.Values.size() || c.Scale.KrPer != map.Scale.KrPer ||
                c.Scale.FreqDev != map.Scale.FreqDev || c.Scale.DPG != map.Scale.DPG)
                continue;
            for (std::size_t k = 0; k < map.Values.size(); ++k)
                map.Values[k] += c.Values[k];
            ++taken;
        }
        for (double &v : map.Values)
            v /= taken;
        // An averaged map takes the time of the newest curve.
        map.Time = Recording().At(count - 1).Time;
    }
    map.Distance = qQNaN(); // an empty tank has no level
    const QString path = EmptyTankFilePath(Model().DeviceTypeNumber(), map.PlantNumber);
    if (!WriteCurveAsked(path, map, WriteEmptyTankMap,
                         QStringLiteral("Карта пустого резервуара уже есть:\r"),
                         QStringLiteral("Карта пустого резервуара сохранена:\r")))
        return;
    // A written map is shown at once and its action is checked.
    m_map = std::move(map);
    m_mapAction->setChecked(true);
    UpdateLayers();
    Chart()->replot();
}

void TFormSpectrum::ShowEmptyTankMap(bool on)
{
    if (!on) {
        m_map.reset();
        // The difference needs the map, so hiding the map turns it off too.
        m_differenceAction->setChecked(false);
    } else {
        const quint16 plant = Model().PlantNumber();
        const QString path = EmptyTankFilePath(Model().DeviceTypeNumber(), plant);
        TCurveRead read = ReadEmptyTankMap(path);
        if (read.Ok() && read.Curve.PlantNumber != plant)
            read.Problem =
                QStringLiteral("Карта пустого резервуара другого прибора (заводской номер %1):\r")
                    .arg(read.Curve.PlantNumber) +
                path;
        if (!read.Ok()) {
            Dialogs().Message(read.Problem, TDialogIcon::Warning);
            m_mapAction->setChecked(m_map.has_value());
            return;
        }
        m_map = std::move(read.Curve);
    }
    m_mapAction->setChecked(m_map.has_value());
    UpdateLayers();
    Chart()->replot();
}

void TFormSpectrum::ShowDifference(bool on)
{
    // The map is loaded on demand. If loading fails, the difference stays unchecked.
    if (on && !m_map)
        ShowEmptyTankMap(true);
    m_differenceAction->setChecked(on && m_map.has_value());
    UpdateLayers();
    Chart()->replot();
}

void TFormSpectrum::Compare(const TEchoCurve &a, const TEchoCurve &b)
{
    // The compared curve is set before ShowCurve, so the CurveChanged that follows draws it.
    m_compared = b;
    ShowCurve(a); // redraws the layers with the comparison
}

void TFormSpectrum::CompareRecordedCurves(int first, int second)
{
    const int count = Recording().Count();
    // Indices are 0-based, and any index out of range does nothing.
    if (first < 0 || second < 0 || first >= count || second >= count)
        return;
    m_compared = Recording().At(second);
    m_player->Choose(first); // draws the first with the second over it
}

void TFormSpectrum::AskCompareRecorded()
{
    const int count = Recording().Count();
    if (count < 2) {
        Dialogs().Message(QStringLiteral("В записи меньше двух кривых"), TDialogIcon::Warning);
        return;
    }
    // The dialog proposes the first and the last curve, e.g. "1 7".
    QString text = QStringLiteral("1 %1").arg(count);
    if (!Dialogs().InputText(
            QStringLiteral("Сравнить две кривые записи"),
            QStringLiteral("Номера двух кривых от 1 до %1 через пробел").arg(count), text))
        return;
    // simplified() collapses runs of spaces, so "2   5" works. Any number of parts other than two
    // fails.
    const QStringList parts = text.simplified().split(QLatin1Char(' '));
    bool ok1 = false, ok2 = false;
    // With a wrong number of parts, ok1 and ok2 stay false and the warning follows.
    const int a = parts.size() == 2 ? parts[0].toInt(&ok1) : 0;
    const int b = parts.size() == 2 ? parts[1].toInt(&ok2) : 0;
    if (!ok1 || !ok2 || a < 1 || b < 1 || a > count || b > count) {
        Dialogs().Message(QStringLiteral("Нужны два номера кривых записи от 1 до %1").arg(count),
                          TDialogIcon::Warning);
        return;
    }
    // The typed numbers are 1-based; CompareRecordedCurves takes 0-based indices.
    CompareRecordedCurves(a - 1, b - 1);
}

void TFormSpectrum::AskCompareFiles()
{
    const QString filter = QStringLiteral("Спектры (*.txt);;Все файлы (*)");
    const QString first =
        Dialogs().OpenFileName(QStringLiteral("Первая кривая"), QString(), filter);
    if (first.isEmpty())
        return;
    // The second dialog opens in the first file's folder.
    const QString second =
        Dialogs().OpenFileName(QStringLiteral("Вторая кривая"), QFileInfo(first).path(), filter);
    if (second.isEmpty())
        return;
    // A spectrum dump, a reference or a map, each on the device's present scale when it keeps none.
    auto read = [this](const QString &path) {
        // A file is tried as a reference, then as an empty-tank map, then as a spectrum dump.
        TCurveRead r = ReadReferenceCurve(path);
        if (!r.Ok())
            r = ReadEmptyTankMap(path);
        if (!r.Ok())
            r = ReadSpectrumDump(path, SweepScaleOf(Model()));
        return r;
    };
    const TCurveRead a = read(first);
    // The second file is read only after the first succeeds, and the message names the first
    // failure.
    const TCurveRead b = a.Ok() ? read(second) : TCurveRead{};
    if (!a.Ok() || !b.Ok()) {
        Dialogs().Message(!a.Ok() ? a.Problem : b.Problem, TDialogIcon::Warning);
        return;
    }
    // The first file is drawn and the second is laid over it.
    Compare(a.Curve, b.Curve);
}

void TFormSpectrum::EndComparison()
{
    // Once the comparison ends, the difference falls back to the map if its action is checked.
    m_compared.reset();
    UpdateLayers();
    Chart()->replot();
}

double TFormSpectrum::InterpolatedSurfaceMm() const
{
    // NaN without a surface echo or a valid scale.
    if (m_strength.SurfaceBin < 0 || !Curve().Scale.Valid())
        return qQNaN();
    // The parabola is fitted on the decibel values around the surface bin, and its peak bin is
    // converted to millimetres.
    return Curve().Scale.BinToMm(InterpolatedPeakBin(Curve().Decibels(), m_strength.SurfaceBin));
}

void TFormSpectrum::ProposeZones()
{
    // The map is loaded on demand; a failure has already shown its message.
    if (!m_map)
        ShowEmptyTankMap(true);
    if (!m_map)
        return; // told why
    // Zones are proposed from the map's echoes using the model's MUP and Hmax.
    std::vector<TDraftZone> zones =
        ProposeBadZones(*m_map, double(Model().MUP()), double(Model().Hmax()));
    if (zones.empty()) {
        Dialogs().Message(QStringLiteral("На карте пустого резервуара нет эха выше порога помехи"),
                          TDialogIcon::Information);
        return;
    }
    // The proposed zones replace the draft and count as unwritten changes.
    m_draft.Replace(std::move(zones));
    UpdateLayers();
    Chart()->replot();
}

void TFormSpectrum::LoadDaySeries()
{
    // Without a folder callback, or with an empty folder, the warning follows.
    const QString folder = m_dayFolder ? m_dayFolder() : QString();
    std::vector<TEchoCurve> curves = folder.isEmpty()
                                         ? std::vector<TEchoCurve>{}
                                         : ReadSpectrumDumpSeries(folder, SweepScaleOf(Model()));
    if (curves.empty()) {
        Dialogs().Message(QStringLiteral("Нет сохранённых спектров за день:\r") + folder,
                          TDialogIcon::Warning);
        return;
    }
    // Loaded dumps get the model's plant number.
    for (TEchoCurve &c : curves)
        c.PlantNumber = Model().PlantNumber();
    // Assign replaces the whole recording, and the player then shows its first curve.
    Recording().Assign(std::move(curves));
    m_player->Choose(0);
}

// ---- marks and bad zones from and to the device ----

void TFormSpectrum::RefreshMarks()
{
    // Without a mark reader the marks cannot be read, and the window only warns.
    if (!m_device.ReadMarks) {
        Dialogs().Message(QStringLiteral("Метки считываются из прибора только в программе"),
                          TDialogIcon::Warning);
        return;
    }
    m_device.ReadMarks();
    UpdateLayers();
    Chart()->replot();
}

double TFormSpectrum::PixelOfMm(double mm) const
{
    // Converts millimetres to a pixel through the chart key of the present unit.
    return Chart()->xAxis->coordToPixel(DistanceAxis() ? mm : Curve().Scale.MmToBin(mm));
}

double TFormSpectrum::MmOfPixel(double x) const
{
    const double key = Chart()->xAxis->pixelToCoord(x);
    // In bin mode the key is converted on the drawn curve's scale.
    return DistanceAxis() ? key : Curve().Scale.BinToMm(key);
}

std::pair<int, TFormSpectrum::TZonePart> TFormSpectrum::ZoneAt(const QPoint &pos) const
{
    constexpr double kGrip = 5; // pixels either side of an edge
    // With zones hidden, or outside the plot area, nothing can be grabbed.
    if (!m_markers->Shown(TEchoMark::BadZones) || !Chart()->axisRect()->rect().contains(pos))
        return {-1, TZonePart::None};
    const std::vector<TDraftZone> &zones = m_draft.Zones();
    // Edges first, so that a narrow zone can still be widened.
    for (std::size_t i = 0; i < zones.size(); ++i) {
        // The first zone with an edge within 5 px wins, and its near edge is checked before its
        // far edge.
        if (std::abs(pos.x() - PixelOfMm(zones[i].NearMm)) <= kGrip)
            return {int(i), TZonePart::Near};
        if (std::abs(pos.x() - PixelOfMm(zones[i].FarMm)) <= kGrip)
            return {int(i), TZonePart::Far};
    }
    for (std::size_t i = 0; i < zones.size(); ++i) {
        const double a = PixelOfMm(zones[i].NearMm), b = PixelOfMm(zones[i].FarMm);
        // The body is strictly between the two edges, in either pixel order.
        if (pos.x() > std::min(a, b) && pos.x() < std::max(a, b))
            return {int(i), TZonePart::Body};
    }
    return {-1, TZonePart::None};
}

void TFormSpectrum::ZonePress(QMouseEvent *event)
{
    const QPoint pos = event->position().toPoint();
    const QRect plot = Chart()->axisRect()->rect();
    const auto [index, part] = ZoneAt(pos);
    // The strip below the plot inside the axis rectangle's outer frame is the bottom axis. A press
    // there outside any zone starts a new zone.
    const bool onAxis = pos.y() > plot.bottom() && pos.x() >= plot.left() &&
                        pos.x() <= plot.right() && Chart()->axisRect()->outerRect().contains(pos);
    if (index < 0 && !onAxis)
        return; // the chart's own zoom
    // Without a valid scale, bin keys cannot be turned into millimetres.
    if (!Curve().Scale.Valid() && !DistanceAxis())
        return;
    m_drag = {};
    m_drag.Active = true;
    // Every move is measured from this anchor in millimetres.
    m_drag.AnchorMm = MmOfPixel(pos.x());
    m_drag.Index = index;
    // Part None with index −1 means a new zone, which the first move adds.
    m_drag.Part = index < 0 ? TZonePart::None : part;
    if (index >= 0) {
        m_drag.NearMm = m_draft.Zones()[std::size_t(index)].NearMm;
        m_drag.FarMm = m_draft.Zones()[std::size_t(index)].FarMm;
        // Only an existing zone opens a change here, with its bounds at the press kept in m_drag.
        m_draft.BeginChange();
    }
    // No zoom rectangle while a zone is dragged.
    Chart()->setSelectionRectMode(QCP::srmNone);
}

void TFormSpectrum::ZoneMove(QMouseEvent *event)
{
    if (!m_drag.Active)
        return;
    // Zones are clamped at 0 mm.
    const double mm = std::max(0.0, MmOfPixel(event->position().x()));
    const double delta = mm - m_drag.AnchorMm;
    switch (m_drag.Part) {
    case TZonePart::None:
        // The first move adds the zone from the anchor to the mouse, and later moves reset its
        // bounds. A press without a move therefore adds no zone.
        if (m_drag.Index < 0)
            m_drag.Index = m_draft.Add(m_drag.AnchorMm, mm);
        else
            m_draft.SetBounds(m_drag.Index, m_drag.AnchorMm, mm);
        break;
    case TZonePart::Near:
        m_draft.SetBounds(m_drag.Index, mm, m_drag.FarMm);
        break;
    case TZonePart::Far:
        m_draft.SetBounds(m_drag.Index, m_drag.NearMm, mm);
        break;
    case TZonePart::Body: {
        // For example, with a near edge of 100 mm and a delta of −150, the shift is −100 and the
        // zone starts at 0.
        const double shift = std::max(delta, -m_drag.NearMm); // not past the flange
        m_draft.SetBounds(m_drag.Index, m_drag.NearMm + shift, m_drag.FarMm + shift);
        break;
    }
    }
    // Moved stays true once any move has shifted the mouse from the anchor.
    m_drag.Moved = m_drag.Moved || delta != 0;
    UpdateLayers();
    Chart()->replot();
}

void TFormSpectrum::ZoneRelease()
{
    if (!m_drag.Active)
        return;
    // A click on a zone changes nothing and leaves nothing to undo.
    if (m_drag.Part != TZonePart::None && !m_drag.Moved)
        m_draft.Undo();
    // Clearing the drag lets CurrentMarkers follow the model again when the draft is unchanged.
    m_drag = {};
    // The zoom rectangle that ZonePress turned off comes back.
    Chart()->setSelectionRectMode(QCP::srmZoom);
    UpdateLayers();
    Chart()->replot();
}

QMenu *TFormSpectrum::ZoneMenu(const QPoint &pos)
{
    const int index = ZoneAt(pos).first;
    if (index < 0)
        return nullptr;
    auto *menu = new QMenu(this);
    menu->setObjectName(QStringLiteral("mnuZone"));
    // The menu deletes itself when it closes.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    QAction *remove = menu->addAction(QStringLiteral("Удалить плохую зону %1").arg(index + 1));
    remove->setObjectName(QStringLiteral("actZoneDelete"));
    // The zone index is captured when the menu opens.
    connect(remove, &QAction::triggered, this, [this, index] { RemoveZone(index); });
    menu->addAction(m_zoneUndo);
    menu->addAction(m_zonesWrite);
    return menu;
}

void TFormSpectrum::RemoveZone(int index)
{
    // Nothing is redrawn when Remove reports no change.
    if (m_draft.Remove(index)) {
        UpdateLayers();
        Chart()->replot();
    }
}

void TFormSpectrum::UndoZoneChange()
{
    if (m_draft.Undo()) {
        UpdateLayers();
        Chart()->replot();
    }
}

namespace {

QString ZoneText(const TDraftZone &z)
{
    // Bounds are shown in whole millimetres, e.g. "1 200 – 1 450 мм".
    return FloatToStrF(z.NearMm, ffNumber, 10, 0) + QStringLiteral(" – ") +
           FloatToStrF(z.FarMm, ffNumber, 10, 0) + QStringLiteral(" мм");
}

QString ChangeText(const TZoneChange &c)
{
    const QString zone = QStringLiteral("Зона %1: ").arg(c.Number);
    switch (c.Kind) {
    case TZoneChange::Added:
        return zone + QStringLiteral("новая, ") + ZoneText(c.After);
    case TZoneChange::Changed:
        return zone + ZoneText(c.After) + QStringLiteral(" вместо ") + ZoneText(c.Before);
    case TZoneChange::Removed:
        return zone + QStringLiteral("удаляется (") + ZoneText(c.Before) + QStringLiteral(")");
    }
    // Returned for a change kind not listed above.
    return zone;
}

} // namespace

void TFormSpectrum::WriteZones()
{
    if (!m_draft.Changed()) {
        Dialogs().Message(QStringLiteral("Плохие зоны не изменены"), TDialogIcon::Information);
        return;
    }
    // Without a zone writer the zones cannot be written, and the window only warns.
    if (!m_device.WriteZones) {
        Dialogs().Message(QStringLiteral("Плохие зоны записываются в прибор только в программе"),
                          TDialogIcon::Warning);
        return;
    }
    QStringList lines{QStringLiteral("Записать в прибор плохие зоны?")};
    // The confirmation lists every change, one per line.
    for (const TZoneChange &c : m_draft.Changes())
        lines << ChangeText(c);
    if (Dialogs().Question(lines.join(QLatin1Char('\r')), {TDialogButton::Yes, TDialogButton::No},
                           TDialogButton::No) != TDialogButton::Yes)
        return;
    // A failed write leaves the draft as it was, so it can be written again.
    if (!m_device.WriteZones(m_draft)) {
        Dialogs().Message(
            QStringLiteral("Не выполнена команда: Записать информацию о плохих зонах"),
            TDialogIcon::Warning);
        return;
    }
    // Written: the zones are the device's now.
    m_draft.Load(Model());
    TMarksRead read = Recording().MarksRead();
    // The zones now count as read, and the recording's MarksChanged redraws the layers.
    read.Zones = true;
    Recording().SetMarksRead(read); // redraws
}

void TFormSpectrum::AdjustReport(TRepGraph &report)
{
    // Bin numbers with a non-breaking space between the thousands ("# ###").
    QLocale locale(QLocale::Russian, QLocale::Russia);
    // DefaultNumberOptions keeps the group separator that OmitGroupSeparator would drop.
    locale.setNumberOptions(QLocale::DefaultNumberOptions);
    report.Chart()->setLocale(locale);
    // Fixed format without decimals, so bin 1024 prints as "1 024".
    report.Chart()->xAxis->setNumberFormat(QStringLiteral("f"));
    report.Chart()->xAxis->setNumberPrecision(0);
}

} // namespace tals
