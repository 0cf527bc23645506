/*
 * Shared base of the error test windows. The constructor makes the value texts, the record, clear
 * and save buttons and the chart, wires them to slots, and installs a key filter on the whole
 * application. Derived constructors then arrange these with CreateStepButtons, AddTestButtons and
 * PlaceColumns. Every step and range change goes through the stepping object held by reference and
 * ends in Refresh, which derived windows extend. Range changes and each showing of the window also
 * rerun SetUpChart, which derived windows extend to redraw their own guide graphs.
 */
#include "ui/procedures/acceptance/form_test_steps.h"

#include "device/tals352.h"
#include "device/test_distances.h"
#include "platform/dialogs.h"
#include "platform/number_format.h"
#include "ui/application/user_guide.h"
#include "ui/application/window_position.h"
#include "ui/controls/test_chart.h"
#include "ui/controls/value_text.h"
#include "ui/procedures/acceptance/test_range_entry.h"

#include <QApplication>
#include <QCloseEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPushButton>
#include <QShortcut>
#include <QToolButton>

#include <qcustomplot.h>

namespace tals {

namespace {

// The title line of the error charts: device type, plant number, hardware
// and software versions and PPM number of the model.
QString TestChartTitle(const Ttals352 &model)
{
    // Each arg fills the next numbered placeholder in order. The model is read at each SetUpChart,
    // so the title follows the device as it is then.
    return QStringLiteral("%1, Зав.№=%2, Апп.вер=%3, Прогр.вер.=%4, №ППМ=%5")
        .arg(model.DeviceTypeName())
        .arg(model.PlantNumber())
        .arg(model.HardVersionNumber())
        .arg(model.SoftVersionNumber())
        .arg(model.PPMNumber());
}

// The object name lets the step buttons be found by name. The minimum width keeps the glyph
// buttons readable in one row.
QToolButton *StepButton(const char *name, const QString &glyph, const QString &hint)
{
    auto *b = new QToolButton;
    b->setObjectName(QLatin1String(name));
    b->setText(glyph);
    b->setToolTip(hint);
    b->setMinimumWidth(32);
    return b;
}

} // namespace

TFormTestSteps::TFormTestSteps(const TKind &kind, Ttals352 &model, TTestDistances &steps,
                               TUserInput &input, QWidget *parent)
    : QWidget(parent, Qt::Window), m_model(model), m_steps(steps), m_input(input),
      m_maxDistance(kind.maxDistance), m_maxError(kind.maxError)
{
    // The name comes from the kind and also keys the placement that closeEvent saves and the
    // derived constructors restore.
    setObjectName(kind.name);
    SetHelpChapter(this, QStringLiteral("50-procedures"));
    setWindowTitle(kind.caption);
    // Closing destroys the window, and the destructor then takes its filter off the application.
    setAttribute(Qt::WA_DeleteOnClose);
    resize(kind.size);

    m_lblStart = new TValueText(QStringLiteral("lblStartDistance"));
    m_lblStop = new TValueText(QStringLiteral("lblStopDistance"));
    m_lblOffset = new TValueText(QStringLiteral("lblOffset"));
    m_lblIdeal = new TValueText(QStringLiteral("lblIdealDistance"));
    // The ideal distance gets the arrow cursor, because it is the one value text no change is
    // connected to.
    m_lblIdeal->setCursor(Qt::ArrowCursor);
    // Four lines on the button.
    m_bbtnRecord = new QPushButton(QStringLiteral("Записать\nи перейти\nк следующему\nшагу"));
    m_bbtnRecord->setObjectName(QStringLiteral("bbtnRecord"));
    m_bbtnRecord->setMinimumHeight(80);
    m_bbtnClear = new QPushButton(QStringLiteral("Очистить график"));
    m_bbtnClear->setObjectName(QStringLiteral("bbtnClear"));
    m_bbtnSaveText = new QPushButton(QStringLiteral("Сохранить в файл TXT"));
    m_bbtnSaveText->setObjectName(QStringLiteral("bbtnSaveTxt"));
    m_chart = new TTestChart;

    // Record and SaveText are pure virtual, so these clicks reach the derived window's versions.
    connect(m_bbtnRecord, &QPushButton::clicked, this, &TFormTestSteps::Record);
    connect(m_bbtnClear, &QPushButton::clicked, this, &TFormTestSteps::ClearChart);
    connect(m_bbtnSaveText, &QPushButton::clicked, this, &TFormTestSteps::SaveText);
    // Start and stop are connected here for both windows. The offset is left to each derived
    // window, which routes its click to ChangeOffset.
    connect(m_lblStart, &TValueText::Clicked, this, &TFormTestSteps::ChangeStart);
    connect(m_lblStop, &TValueText::Clicked, this, &TFormTestSteps::ChangeStop);

    // Escape closes through close(), so closeEvent still saves the placement.
    auto *escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    connect(escape, &QShortcut::activated, this, &QWidget::close);
    // The window sees the keys before its controls.
    qApp->installEventFilter(this);
}

TFormTestSteps::~TFormTestSteps()
{
    // Undoes the application-wide installEventFilter of the constructor.
    qApp->removeEventFilter(this);
}

QHBoxLayout *TFormTestSteps::CreateStepButtons()
{
    QToolButton *first = StepButton("tbtnFirst", QStringLiteral("|◀"), QStringLiteral("Первый"));
    QToolButton *prior = StepButton("tbtnPrior", QStringLiteral("◀"), QStringLiteral("Предыдущий"));
    QToolButton *next = StepButton("tbtnNext", QStringLiteral("▶"), QStringLiteral("Следующий"));
    QToolButton *last = StepButton("tbtnLast", QStringLiteral("▶|"), QStringLiteral("Последний"));
    connect(first, &QToolButton::clicked, this, &TFormTestSteps::First);
    connect(prior, &QToolButton::clicked, this, &TFormTestSteps::Prior);
    connect(next, &QToolButton::clicked, this, &TFormTestSteps::Next);
    connect(last, &QToolButton::clicked, this, &TFormTestSteps::Last);
    auto *row = new QHBoxLayout;
    for (QToolButton *b : {first, prior, next, last})
        row->addWidget(b);
    return row;
}

void TFormTestSteps::AddTestButtons(QBoxLayout *to)
{
    to->addWidget(m_bbtnRecord);
    to->addWidget(m_bbtnClear);
    to->addWidget(m_bbtnSaveText);
}

void TFormTestSteps::PlaceColumns(QLayout *controls, QLayout *chart)
{
    // Passing this as parent makes the row the window's top layout, so it is called once per
    // window.
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(4, 4, 4, 4);
    layout->addLayout(controls);
    // Only the chart column has stretch 1, so extra width goes to the chart.
    layout->addLayout(chart, 1);
}

void TFormTestSteps::Refresh()
{
    // Start and stop are shown with ffNumber to three decimals, the offset with ffFixed and no
    // decimals, and the ideal distance with ffFixed to three decimals.
    m_lblStart->setText(FloatToStrF(m_steps.StartDistance(), ffNumber, 15, 3));
    m_lblStop->setText(FloatToStrF(m_steps.StopDistance(), ffNumber, 15, 3));
    m_lblOffset->setText(FloatToStrF(m_steps.Offset(), ffFixed, 15, 0));
    m_lblIdeal->setText(FloatToStrF(m_steps.IdealDistance(), ffFixed, 15, 3));
}

// Each step slot moves the stepping object and refreshes the texts. Behaviour at either end is
// left to TTestDistances.
void TFormTestSteps::First()
{
    m_steps.First();
    Refresh();
}

void TFormTestSteps::Prior()
{
    m_steps.Prior();
    Refresh();
}

void TFormTestSteps::Next()
{
    m_steps.Next();
    Refresh();
}

void TFormTestSteps::Last()
{
    m_steps.Last();
    Refresh();
}

void TFormTestSteps::ClearChart()
{
    // The default is No, so only an explicit Yes calls ClearErrors.
    if (Dialogs().Question(QStringLiteral("Очистить график?"),
                           {TDialogButton::Yes, TDialogButton::No},
                           TDialogButton::No) == TDialogButton::Yes)
        ClearErrors();
}

void TFormTestSteps::ChangeStart()
{
    // On a false result the chart and texts stay as they are. On true, the new range first resets
    // the home ranges and any derived guide lines, then the texts update.
    if (!AskTestStart(m_input, m_steps, m_maxDistance))
        return;
    SetUpChart();
    Refresh();
}

void TFormTestSteps::ChangeStop()
{
    if (!AskTestStop(m_input, m_steps, m_maxDistance))
        return;
    SetUpChart();
    Refresh();
}

void TFormTestSteps::ChangeOffset()
{
    // The offset does not enter the chart's ranges, so only the texts refresh.
    if (AskTestOffset(m_input, m_steps))
        Refresh();
}

void TFormTestSteps::SetUpChart()
{
    // qobject_cast gives null unless the layout element at (0, 0) is a QCPTextElement; in that
    // case the title is skipped.
    if (auto *title = qobject_cast<QCPTextElement *>(m_chart->Plot()->plotLayout()->element(0, 0)))
        title->setText(TestChartTitle(m_model));
    // The X home range runs from start to stop, and Y runs from -maxError to +maxError; for the
    // tube window's maxError of 3.5 that is -3.5 to 3.5 mm.
    m_chart->SetHomeRanges(m_steps.StartDistance(), m_steps.StopDistance(), -m_maxError,
                           m_maxError);
}

void TFormTestSteps::showEvent(QShowEvent *event)
{
    // The chart and texts are brought up to date on every show, since the stepping object is not
    // owned here and may have changed while the window was hidden.
    QWidget::showEvent(event);
    SetUpChart();
    Refresh();
}

void TFormTestSteps::closeEvent(QCloseEvent *event)
{
    // The placement is saved before the base handler runs. Every close, including Escape, passes
    // through here.
    SaveWindowPlacement(*this);
    QWidget::closeEvent(event);
}

bool TFormTestSteps::eventFilter(QObject *watched, QEvent *event)
{
    // The filter sees events for every object in the application but takes only key presses aimed
    // at widgets inside this window. HandleKey's result decides whether the key is consumed before
    // the focused control gets it.
    if (event->type() == QEvent::KeyPress && watched->isWidgetType() &&
        static_cast<QWidget *>(watched)->window() == this)
        return m_chart->HandleKey(*static_cast<QKeyEvent *>(event));
    return QWidget::eventFilter(watched, event);
}

} // namespace tals
