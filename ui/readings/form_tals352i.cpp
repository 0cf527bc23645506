/*
 * Builds and refreshes the readings window: a level gauge on the left, and on the right the
 * readings, errors and test-distance groups. The gauge, the level text and the level, free-space,
 * distance and temperature labels follow the model through holders, which CreateBoundHolders pairs
 * by index with m_sources. Refresh reassigns those holders and writes the rest directly: error
 * register and list, test distances, current output and group colour. Refresh runs on each show
 * and when a port query is set while visible, and the echo-margin row also follows the spectrum
 * recording's signals. Full access mode decides whether the current-output row and the test
 * distances appear.
 */
#include "ui/readings/form_tals352i.h"

#include "device/program_modes.h"
#include "device/spectrum_recording.h"
#include "device/tals352.h"
#include "link/port_watch.h"
#include "platform/number_format.h"
#include "ui/application/main_window.h"
#include "ui/application/user_guide.h"
#include "ui/application/window_position.h"
#include "ui/controls/io_visual.h"
#include "ui/controls/v_histogram.h"

#include <QCloseEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPlainTextEdit>
#include <QShortcut>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace tals {

namespace {

// A small chart picture for the buttons that open trend windows.
QIcon GraphIcon()
{
    // Transparent 16 by 16 pixmap with grey axes along the left and bottom edges and an
    // antialiased blue polyline over them.
    QPixmap pixmap(16, 16);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setPen(QColor(0x40, 0x40, 0x40));
    painter.drawLine(1, 1, 1, 14);
    painter.drawLine(1, 14, 14, 14);
    painter.setPen(QPen(QColor(0x00, 0x00, 0xC0), 1.5));
    painter.setRenderHint(QPainter::Antialiasing);
    const QPointF line[] = {{2, 12}, {5, 8}, {8, 10}, {11, 4}, {14, 6}};
    painter.drawPolyline(line, 5);
    return QIcon(pixmap);
}

QLabel *ValueLabel(const char *name)
{
    // Right-aligned, so the values line up in the value column.
    auto *label = new QLabel;
    label->setObjectName(QLatin1String(name));
    label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    label->setProperty("showHint", false);
    return label;
}

// The groups are narrow: keep their margins small.
QGridLayout *GroupGrid(QGroupBox *group)
{
    auto *grid = new QGridLayout(group);
    grid->setContentsMargins(6, 4, 6, 4);
    grid->setHorizontalSpacing(4);
    grid->setVerticalSpacing(2);
    return grid;
}

} // namespace

// One row of a group: trend icon (none when IconName is null), caption, value label.
struct TReadingRow
{
    // Object name of the trend button; null means the row has no button.
    const char *IconName;
    // Tooltip of the trend button, as UTF-8.
    const char *IconHint;
    // Caption text, as UTF-8.
    const char *Caption;
    const char *LabelName;
    // Name of the main window action the button runs.
    const char *ActionName;
};

// A negative code is shown as the number itself. Otherwise the low 16 bits appear as four
// upper-case hex digits and sixteen binary digits, so 10 gives "0x000A=[0000000000001010]".
QString ErrorRegisterText(int errorCode)
{
    if (errorCode < 0)
        return QString::number(errorCode);
    const quint16 word = static_cast<quint16>(errorCode);
    return QStringLiteral("0x%1=[%2]")
        .arg(QStringLiteral("%1").arg(word, 4, 16, QLatin1Char('0')).toUpper())
        .arg(word, 16, 2, QLatin1Char('0'));
}

// Background of the readings group: the button face for code 0, yellow for codes 8 to 11, and red
// for every other code, including the -1 that Refresh passes for a closed port.
QColor ReadingsGroupColor(int errorCode, const QColor &buttonFace)
{
    if (errorCode == 0)
        return buttonFace;
    if (errorCode >= 8 && errorCode <= 11)
        return QColor(0xFF, 0xFF, 0x00);
    return QColor(0xFF, 0x00, 0x00);
}

namespace {

// The "Показания" rows; the last one is the current output.
const TReadingRow kReadingRows[] = {
    {"sbGraphDistance", "График \"Расстояние\"", "Расстояние до продукта, мм", "lblDistance",
     "actGraphDistance"},
    {"sbGraphLevelFree", "График \"Свободное пространство\"", "Свободное пространство, мм",
     "lblLevelFree", "actGraphLevelFree"},
    {"sbGraphLevel", "График \"Уровень\"", "Уровень, мм", "lblLevel", "actGraphLevel"},
    {"sbGraphTmp", "График \"Температура\"", "Температура, °С", "lblTmp", "actGraphTmp"},
    {"sbGraphCurrentOutput", "График \"Ток\"", "Токовый выход, мА", "lblCurrentOutput",
     "actGraphCurrentOutputShow"},
};

// The third row has no trend button and shows the difference of the two distances.
const TReadingRow kTestRows[] = {
    {"sbGraphTestDistance", "График \"Расстояние без обработки\"", "Расстояние без обработки, мм",
     "lblTestDistance", "actGraphTestDistance"},
    {"sbGraphTestDistanceFlt", "График \"Расстояние с обработкой\"", "Расстояние с обработкой, мм",
     "lblTestDistanceFlt", "actGraphTestDistanceFlt"},
    {nullptr, nullptr, "Разница, мм", "lblTestDistanceDiff", nullptr},
};

} // namespace

// A title bar with only a close button. The model, modes and main window are held by reference and
// must outlive the window.
TFormTals352I::TFormTals352I(Ttals352 &model, const TProgramModes &modes, TMainWindow &main,
                             QWidget *parent)
    : QWidget(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowCloseButtonHint),
      m_model(model), m_modes(modes), m_main(main)
{
    setObjectName(QStringLiteral("FormTals352I"));
    SetHelpChapter(this, QStringLiteral("30-main-window"));
    setWindowTitle(QStringLiteral("Показания ТАЛС35xИ"));
    // Deleted on close, so the destructor runs each time the window is closed.
    setAttribute(Qt::WA_DeleteOnClose);
    resize(400, 427);
    setMinimumSize(400, 251);

    m_gauge = new TVHistogram;
    m_gauge->setObjectName(QStringLiteral("VHistogram"));
    // These are starting settings; Refresh later sets the decimals, the range and the mark spacing
    // from Lmax.
    m_gauge->SetBorder(bLower);
    m_gauge->SetMax(100);
    m_gauge->SetColorZoneAlarm(QColor(0xFF, 0x00, 0x00));
    m_gauge->SetColorZoneAttention(QColor(0xFF, 0xFF, 0x00));
    m_gauge->SetScaleOffset(0);
    m_gauge->SetColorProductType(cptManual);
    m_gauge->SetColorProduct(QColor(0x00, 0x00, 0x80));
    // The empty part of the gauge uses the palette's button colour.
    m_gauge->SetColorEmpty(palette().color(QPalette::Button));
    m_gauge->SetColorScale(QColor(0x80, 0x80, 0x80));
    m_gauge->SetColorValues(QColor(0x80, 0x80, 0x80));
    m_gauge->SetDValueSmall(2);
    m_gauge->SetDValueBig(10);
    m_gauge->SetDecimalSign(1);
    m_gauge->SetShowScaleMarks(true);
    m_gauge->SetShowScaleZones(false);
    m_gauge->SetShowValues(true);
    m_gauge->SetScaleAlignment(saLeft);
    m_gauge->SetScaleReverse(false);
    m_gauge->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);

    m_stxLevel = new QLabel;
    m_stxLevel->setObjectName(QStringLiteral("stxLevel"));
    m_stxLevel->setAlignment(Qt::AlignCenter);
    m_stxLevel->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    m_stxLevel->setFixedHeight(17);

    auto *left = new QWidget;
    left->setObjectName(QStringLiteral("pnlGauge"));
    // Fixed-width left column for the gauge and the level text under it.
    left->setFixedWidth(81);
    auto *leftLayout = new QVBoxLayout(left);
    leftLayout->setContentsMargins(0, 0, 0, 0);
    leftLayout->setSpacing(2);
    leftLayout->addWidget(m_gauge, 1);
    leftLayout->addWidget(m_stxLevel);

    auto *right = new QVBoxLayout;
    right->addWidget(BuildReadingsGroup());
    // The errors group takes the spare height.
    right->addWidget(BuildErrorsGroup(), 1);
    right->addWidget(BuildTestDistancesGroup());

    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(2, 2, 2, 2);
    layout->setSpacing(4);
    layout->addWidget(left);
    layout->addLayout(right, 1);

    auto *escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    connect(escape, &QShortcut::activated, this, &QWidget::close);

    // The holders need the gauge and labels built above.
    CreateBoundHolders();
    RestoreWindowPlacement(*this);
}

TFormTals352I::~TFormTals352I()
{
    // Detach from the model before the controls go.
    for (auto &holder : m_bound)
        holder->SetSource(nullptr, false);
    m_bound.clear();
}

// Lays out one TReadingRow in grid row row: an optional trend button in column 0, the caption in
// column 1 and the value label in column 2, which is returned for the caller to keep.
QLabel *TFormTals352I::AddRow(QGridLayout *grid, int row, const TReadingRow &reading)
{
    if (reading.IconName) {
        auto *icon = new QToolButton;
        icon->setObjectName(QLatin1String(reading.IconName));
        icon->setToolTip(QString::fromUtf8(reading.IconHint));
        icon->setIcon(GraphIcon());
        icon->setIconSize(QSize(16, 16));
        icon->setAutoRaise(true);
        icon->setFixedSize(18, 18);
        // The action name is copied into the lambda; a click asks the main window to run that
        // action.
        const QString action = QLatin1String(reading.ActionName);
        connect(icon, &QToolButton::clicked, this,
                [this, action] { m_main.ExecuteAction(action); });
        grid->addWidget(icon, row, 0);
    }
    grid->addWidget(new QLabel(QString::fromUtf8(reading.Caption)), row, 1);
    QLabel *value = ValueLabel(reading.LabelName);
    grid->addWidget(value, row, 2);
    return value;
}

QWidget *TFormTals352I::BuildReadingsGroup()
{
    m_gbReadings = new QGroupBox(QStringLiteral("Показания"));
    m_gbReadings->setObjectName(QStringLiteral("gbReadings"));
    // A filled background lets Refresh colour the group by error state.
    m_gbReadings->setAutoFillBackground(true);
    auto *grid = GroupGrid(m_gbReadings);
    grid->setColumnStretch(2, 1);
    // Label pointers are listed in the order of kReadingRows, so index i receives row i's label.
    QLabel **labels[] = {&m_lblDistance, &m_lblLevelFree, &m_lblLevel, &m_lblTmp,
                         &m_lblCurrentOutput};
    for (int i = 0; i < 5; ++i)
        *labels[i] = AddRow(grid, i, kReadingRows[i]);
    // Row 4, the current output, is kept as its three widgets so that Refresh can hide them
    // outside full access mode.
    for (int column = 0; column < 3; ++column)
        m_currentOutputRow.push_back(grid->itemAtPosition(4, column)->widget());
    // The surface echo's margin of the last echo curve read.
    auto *caption = new QLabel(QStringLiteral("Запас эха, дБ"));
    caption->setToolTip(
        QStringLiteral("Насколько эхо поверхности последней считанной кривой выше шума и порога "
                       "помехи (меньшее из двух)"));
    grid->addWidget(caption, 5, 1);
    m_lblEchoMargin = ValueLabel("lblEchoMargin");
    // A filled background lets the low-margin colour from UpdateEchoMargin show.
    m_lblEchoMargin->setAutoFillBackground(true);
    grid->addWidget(m_lblEchoMargin, 5, 2);
    m_echoMarginRow = {caption, m_lblEchoMargin};
    // Hidden until a curve is available.
    for (QWidget *widget : m_echoMarginRow)
        widget->hide();
    return m_gbReadings;
}

QWidget *TFormTals352I::BuildErrorsGroup()
{
    auto *group = new QGroupBox(QStringLiteral("Ошибки"));
    group->setObjectName(QStringLiteral("gbErrors"));
    auto *grid = GroupGrid(group);
    grid->addWidget(new QLabel(QStringLiteral("Регистр ошибок")), 0, 0);
    m_lblErrorRegister = ValueLabel("lblErrorRegister");
    // Placeholder until Refresh writes the register.
    m_lblErrorRegister->setText(QStringLiteral("8888888888888888"));
    grid->addWidget(m_lblErrorRegister, 0, 1);
    grid->setColumnStretch(1, 1);
    grid->addWidget(new QLabel(QStringLiteral("Список ошибок")), 1, 0, 1, 2);
    m_memErrors = new QPlainTextEdit;
    m_memErrors->setObjectName(QStringLiteral("memErrors"));
    m_memErrors->setReadOnly(true);
    // No wrapping; long error lines scroll sideways.
    m_memErrors->setLineWrapMode(QPlainTextEdit::NoWrap);
    m_memErrors->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_memErrors->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    grid->addWidget(m_memErrors, 2, 0, 1, 2);
    grid->setRowStretch(2, 1);
    return group;
}

QWidget *TFormTals352I::BuildTestDistancesGroup()
{
    m_gbTestDistances = new QGroupBox(QStringLiteral("Тестовые расстояния"));
    m_gbTestDistances->setObjectName(QStringLiteral("gbTestDistances"));
    auto *grid = GroupGrid(m_gbTestDistances);
    grid->setColumnStretch(2, 1);
    m_lblTestDistance = AddRow(grid, 0, kTestRows[0]);
    m_lblTestDistanceFlt = AddRow(grid, 1, kTestRows[1]);
    m_lblTestDistanceDiff = AddRow(grid, 2, kTestRows[2]);
    return m_gbTestDistances;
}

void TFormTals352I::CreateBoundHolders()
{
    // Six holders: the gauge, the level text under it and four labels.
    auto gauge = std::make_unique<TIODoubleVHistogram>();
    gauge->ValueControl = m_gauge;
    auto levelText = std::make_unique<TIODoubleStaticText>();
    levelText->ValueControl = m_stxLevel;
    auto level = std::make_unique<TIODoubleLabel>();
    level->ValueControl = m_lblLevel;
    auto levelFree = std::make_unique<TIODoubleLabel>();
    levelFree->ValueControl = m_lblLevelFree;
    auto distance = std::make_unique<TIODoubleLabel>();
    distance->ValueControl = m_lblDistance;
    auto temperature = std::make_unique<TIODoubleLabel>();
    temperature->ValueControl = m_lblTmp;

    m_bound.push_back(std::move(gauge));
    m_bound.push_back(std::move(levelText));
    m_bound.push_back(std::move(level));
    m_bound.push_back(std::move(levelFree));
    m_bound.push_back(std::move(distance));
    m_bound.push_back(std::move(temperature));
    // Sources by index with m_bound: the occupied level feeds the gauge, its text and the level
    // label, followed by free space, distance and temperature.
    m_sources = {&m_model.LevelBusy(), &m_model.LevelBusy(), &m_model.LevelBusy(),
                 &m_model.LevelFree(), &m_model.Distance(),  &m_model.TmpOfSensor()};

    // Descriptions first, then follow and take the current reading at once, so a
    // window opened while polling is off shows the model's values, not zeros.
    for (size_t i = 0; i < m_bound.size(); ++i) {
        m_bound[i]->Assign(*m_sources[i]);
        m_bound[i]->SetSource(m_sources[i], true);
    }
}

void TFormTals352I::SetPortStatusQuery(std::function<TPortStatus()> query)
{
    // Refreshes at once only if the window is visible; otherwise showEvent does it.
    m_portStatus = std::move(query);
    if (isVisible())
        Refresh();
}

void TFormTals352I::SetEchoCurves(const TSpectrumRecording *recording)
{
    m_echoCurves = recording;
    if (recording) {
        // Both a new latest curve and a changed margin level recompute the margin. With a null
        // recording nothing is connected and the row stays hidden.
        for (auto signal :
             {&TSpectrumRecording::LatestChanged, &TSpectrumRecording::MarginLevelChanged})
            connect(recording, signal, this, &TFormTals352I::UpdateEchoMargin);
    }
    UpdateEchoMargin();
}

void TFormTals352I::UpdateEchoMargin()
{
    const TEchoCurve *latest = m_echoCurves ? m_echoCurves->Latest() : nullptr;
    // The row is visible only while there is a latest curve.
    for (QWidget *widget : m_echoMarginRow)
        widget->setVisible(latest != nullptr);
    if (!latest)
        return;
    // Strength of the surface echo at the model's MUP. The shown margin is the smaller of its lead
    // over noise and over the threshold, so 14.2 dB and 9.8 dB show 9.8.
    const TEchoStrength strength = SurfaceEchoStrength(*latest, double(m_model.MUP()));
    const double margin = std::min(strength.OverNoiseDb, strength.OverThresholdDb);
    // MarginLow decides the warning against the level that the tooltip quotes from MarginLevelDb.
    const bool low = m_echoCurves->MarginLow(strength);
    // The figure alone, as narrow as the readings above it; the level in its hint.
    const QString text =
        std::isfinite(margin) ? FloatToStrF(margin, ffNumber, 10, 1) : NoDataText();
    m_lblEchoMargin->setToolTip((low ? QStringLiteral("Меньше допустимого запаса ")
                                     : QStringLiteral("Не меньше допустимого запаса ")) +
                                FloatToStrF(m_echoCurves->MarginLevelDb(), ffNumber, 10, 1) +
                                QStringLiteral(" дБ"));
    m_lblEchoMargin->setText(text);
    // The warning colours of the spectrum window's margin.
    QPalette palette = m_lblEchoMargin->palette();
    // A low margin gets a pink background and dark red text; otherwise the background is
    // transparent and the text takes the window's colour.
    palette.setColor(QPalette::Window, low ? QColor(255, 200, 200) : QColor(Qt::transparent));
    palette.setColor(QPalette::WindowText,
                     low ? QColor(150, 0, 0) : this->palette().color(QPalette::WindowText));
    m_lblEchoMargin->setPalette(palette);
}

void TFormTals352I::showEvent(QShowEvent *event)
{
    // The base handler runs first, then the contents are refreshed, so each show displays current
    // values.
    QWidget::showEvent(event);
    Refresh();
}

void TFormTals352I::closeEvent(QCloseEvent *event)
{
    // The placement is saved before the base close; WA_DeleteOnClose then deletes the window.
    SaveWindowPlacement(*this);
    QWidget::closeEvent(event);
}

void TFormTals352I::Refresh()
{
    // Full access shows the current-output row and the test-distance group.
    const bool full = m_modes.FullAccessMode;
    for (QWidget *widget : m_currentOutputRow)
        widget->setVisible(full);

    const int errorCode = m_model.ErrorCode();
    m_lblErrorRegister->setText(ErrorRegisterText(errorCode));
    // One error per line; the model joins them with CR LF. Without an open
    // port the model's last state says nothing about the device.
    const TPortStatus port = m_portStatus ? m_portStatus() : TPortStatus{{}, true, {}, false};
    QString errors = m_model.ErrorText();
    // A closed port replaces the model's errors with the lost-port or not-open text, followed by
    // the reason if one is given.
    if (!port.Open) {
        errors = port.Lost ? PortLostText() : QStringLiteral("Порт не открыт");
        if (!port.Reason.isEmpty())
            errors += QStringLiteral("\r\n") + port.Reason;
    }
    // Both line ends become LF for the text edit.
    errors.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    // Rewritten only on change, so an unchanged list keeps its cursor and scrolling.
    if (m_memErrors->toPlainText() != errors)
        m_memErrors->setPlainText(errors);

    m_gbTestDistances->setVisible(full);
    TIODouble &raw = m_model.TestDistance();
    TIODouble &processed = m_model.TestDistanceFlt();
    const double rawValue = raw.Output().ToDouble();
    const double processedValue = processed.Output().ToDouble();
    m_lblTestDistance->setText(ReadingText(rawValue, 9, raw.Description().Digits));
    m_lblTestDistanceFlt->setText(ReadingText(processedValue, 9, processed.Description().Digits));
    // The difference is processed minus raw, with 3 digits in every case.
    m_lblTestDistanceDiff->setText(ReadingText(processedValue - rawValue, 9, 3));

    // Values are taken again from the sources, in the same pairing as in CreateBoundHolders.
    for (size_t i = 0; i < m_bound.size(); ++i)
        m_bound[i]->Assign(*m_sources[i]);
    // The gauge refuses a range or marks that are no finite numbers.
    const double lmax = m_model.Lmax();
    // The gauge range follows Lmax with no decimals: lmax 20000 gives big marks every 2000 and
    // small marks every 1000.
    m_gauge->SetDecimalSign(0);
    m_gauge->SetRange(0, lmax);
    m_gauge->SetDValueBig(0.1 * lmax);
    m_gauge->SetDValueSmall(0.05 * lmax);
    // The holders refresh after the new range is in place.
    for (auto &holder : m_bound)
        holder->Refresh();

    QPalette groupPalette = m_gbReadings->palette();
    // A closed port passes -1, which ReadingsGroupColor shows as red.
    groupPalette.setColor(QPalette::Window, ReadingsGroupColor(port.Open ? errorCode : -1,
                                                               palette().color(QPalette::Button)));
    m_gbReadings->setPalette(groupPalette);

    const TIODouble &current = m_model.CurrentOutput();
    // The current output is formatted by its own description, or shows the no-data text when it is
    // not finite.
    m_lblCurrentOutput->setText(std::isfinite(current.Output().ToDouble())
                                    ? current.FormatValue(false, false)
                                    : NoDataText());
    // Placed last, after the model's values have been shown.
    UpdateEchoMargin(); // MUP may have been read anew
}

} // namespace tals
