/*
 * Runs the tube error test. At each set distance of the TTestTube stepping object, moving forwards
 * or backwards, it records the model's measured distance into a TTubeMeasurements. After every
 * change, ShowErrors refits the line and redraws each point's deviation from it. StartTest empties
 * the measurements, goes to the first or last step by the direction, and asks for the description,
 * which names the text file and heads the report. SaveText writes points and errors, asking before
 * it overwrites; Preview hands ReportData, built from the labels and the chart's present axis
 * ranges, to the callback given at construction.
 */
#include "ui/procedures/acceptance/form_test_tube.h"

#include "device/tals352.h"
#include "platform/dialogs.h"
#include "platform/number_format.h"
#include "platform/text_file.h"
#include "storage/test_result_files.h"
#include "ui/application/main_services.h"
#include "ui/application/window_position.h"
#include "ui/controls/test_chart.h"
#include "ui/controls/value_text.h"

#include <QAction>
#include <QComboBox>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QToolBar>
#include <QVBoxLayout>

#include <qcustomplot.h>

#include <cmath>

namespace tals {

namespace {

// Push button with an object name, used for the start and preview buttons.
QPushButton *Button(const char *name, const QString &text)
{
    auto *b = new QPushButton(text);
    b->setObjectName(QLatin1String(name));
    return b;
}

} // namespace

TFormTestTube::TFormTestTube(Ttals352 &model, TTestTube &steps, TUserInput &input,
                             const QString &programDir, TShowReport showReport, QWidget *parent)
    : TFormTestSteps({QStringLiteral("FormTestTube"), QStringLiteral("Проверка погрешности труб"),
                      QSize(940, 580), 6000, 3.5},
                     model, steps, input, parent),
      m_tube(steps), m_programDir(programDir), m_showReport(std::move(showReport))
{
    auto *pipe = new QGroupBox(QStringLiteral("Параметры трубы, мм"));
    pipe->setObjectName(QStringLiteral("gbTube"));
    auto *grid = new QGridLayout(pipe);
    grid->addWidget(new QLabel(QStringLiteral("Начало")), 0, 0);
    grid->addWidget(m_lblStart, 0, 1);
    grid->addWidget(new QLabel(QStringLiteral("Конец")), 1, 0);
    grid->addWidget(m_lblStop, 1, 1);
    grid->addWidget(new QLabel(QStringLiteral("Смещение")), 2, 0);
    grid->addWidget(m_lblOffset, 2, 1);
    grid->addWidget(new QLabel(QStringLiteral("Направление смещения:")), 3, 0, 1, 2);
    m_cbDirection = new QComboBox;
    m_cbDirection->setObjectName(QStringLiteral("cbDirection"));
    // Item 0 stands for direction 1 and item 1 for direction -1. The activated handler and Refresh
    // map between them.
    m_cbDirection->addItems({QStringLiteral("Прямое"), QStringLiteral("Обратное")});
    grid->addWidget(m_cbDirection, 4, 0, 1, 2);

    auto *set = new QGroupBox(QStringLiteral("Установить расстояние, мм"));
    set->setObjectName(QStringLiteral("gbSetDistance"));
    auto *setLayout = new QVBoxLayout(set);
    setLayout->addLayout(CreateStepButtons());
    setLayout->addWidget(m_lblIdeal);

    QPushButton *start = Button("bbtnStart", QStringLiteral("Начать проверку"));
    QPushButton *preview = Button("bbtnPreview", QStringLiteral("Просмотр"));

    auto *left = new QVBoxLayout;
    left->addWidget(pipe);
    left->addWidget(set);
    left->addWidget(start);
    AddTestButtons(left);
    left->addWidget(preview);
    left->addStretch();

    m_lblTube = new TValueText(QStringLiteral("lblTube"));
    m_lblTube->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    m_lblTube->setToolTip(QStringLiteral("Описание трубы"));
    m_lblSlope = new QLabel;
    m_lblSlope->setObjectName(QStringLiteral("lblSlope"));
    m_lblFitOffset = new QLabel;
    m_lblFitOffset->setObjectName(QStringLiteral("lblFitOffset"));
    auto *info = new QHBoxLayout;
    info->addWidget(m_lblTube, 1);
    info->addWidget(m_lblSlope);
    info->addSpacing(12);
    info->addWidget(m_lblFitOffset);

    // A single graph is enough, because the errors are recomputed from the fit each time, not
    // stored per step.
    m_errors = m_chart->AddGraph(QColor(0x00, 0x00, 0xFF), true);
    m_chart->SetYSeries(m_errors);
    m_chart->Plot()->xAxis->setLabel(QStringLiteral("Установленное расстояние, мм"));
    m_chart->Plot()->yAxis->setLabel(QStringLiteral("Погрешность, мм"));
    // The chart's tool bar offers a second way to reach Preview.
    QAction *actPreview = m_chart->ToolBar()->addAction(QStringLiteral("Просмотр"));
    actPreview->setObjectName(QStringLiteral("actPreview"));
    actPreview->setToolTip(QStringLiteral("Отчет"));

    auto *right = new QVBoxLayout;
    right->addLayout(info);
    right->addWidget(m_chart, 1);

    PlaceColumns(left, right);

    connect(start, &QPushButton::clicked, this, &TFormTestTube::StartTest);
    connect(preview, &QPushButton::clicked, this, &TFormTestTube::Preview);
    connect(actPreview, &QAction::triggered, this, &TFormTestTube::Preview);
    connect(m_lblTube, &TValueText::Clicked, this, &TFormTestTube::ChangeDescription);
    connect(m_lblOffset, &TValueText::Clicked, this, &TFormTestTube::ChangeOffset);
    // activated fires only on a user's choice, so the setCurrentIndex in Refresh does not call
    // back into SetDirection.
    connect(m_cbDirection, &QComboBox::activated, this,
            [this](int index) { m_tube.SetDirection(index == 1 ? -1 : 1); });

    // ShowErrors fills the slope and offset labels and the graph from the current measurements
    // before the chart and texts are set up.
    RestoreWindowPlacement(*this);
    ShowErrors();
    SetUpChart();
    Refresh();
}

void TFormTestTube::Refresh()
{
    TFormTestSteps::Refresh();
    m_lblTube->setText(m_description.isEmpty() ? QStringLiteral("Описание трубы")
                                               : QStringLiteral("Труба:") + m_description);
    // Direction 1 shows item 0, and any other value shows item 1.
    m_cbDirection->setCurrentIndex(m_tube.Direction() == 1 ? 0 : 1);
}

void TFormTestTube::StartTest()
{
    // Clearing first means a restarted run fits only its own points.
    m_measured.Clear();
    ShowErrors();
    // With direction 1 the run starts at the first step and Record moves on with Next. Otherwise
    // it starts at the last step and moves back with Prior.
    if (m_tube.Direction() == 1)
        m_tube.First();
    else
        m_tube.Last();
    // If the entry is cancelled, the old description stays.
    ChangeDescription();
    Refresh();
}

void TFormTestTube::Record()
{
    const double d = m_tube.IdealDistance();
    // The stored point is (set distance, measured distance). Its deviation is only worked out from
    // the fit in ShowErrors.
    m_measured.Record(d, m_model.Distance().Output().ToDouble());
    ShowErrors();
    if (m_tube.Direction() == 1)
        m_tube.Next();
    else
        m_tube.Prior();
    Refresh();
}

void TFormTestTube::ShowErrors()
{
    // The line is refitted from all points after each change, so every error on the chart can move
    // when one point is added. The errors are deviations from the current line, not from the set
    // distances.
    m_fit = m_measured.Fit();
    m_lblSlope->setText(QStringLiteral("Крутизна=") + FloatToStrF(m_fit.Slope, ffNumber, 15, 6));
    m_lblFitOffset->setText(QStringLiteral("Смещение=") +
                            FloatToStrF(m_fit.Offset, ffFixed, 15, 2));
    // The graph is rebuilt from scratch each time, not appended to.
    m_errors->data()->clear();
    for (const TTubePoint &e : m_measured.Errors(m_fit))
        m_errors->addData(e.X, e.Y);
    m_chart->Replot();
}

void TFormTestTube::ClearErrors()
{
    m_measured.Clear();
    ShowErrors();
}

void TFormTestTube::SaveText()
{
    // The path depends on the description, so runs with different descriptions go to different
    // files.
    const QString path = TestTubePath(m_programDir, m_description);
    const QString shown = QFileInfo(path).absoluteFilePath();
    // Only an existing file prompts. The default is No, so anything but Yes leaves the file
    // untouched.
    if (QFileInfo::exists(path) &&
        Dialogs().Question(QStringLiteral("Файл существует\r") + shown + QStringLiteral("\r") +
                               QStringLiteral("Переписать?"),
                           {TDialogButton::Yes, TDialogButton::No},
                           TDialogButton::No) != TDialogButton::Yes)
        return;
    // The errors come from the stored fit, the same ones the chart shows.
    const QStringList lines = TestTubeLines(m_measured.Points(), m_measured.Errors(m_fit));
    if (const int error = ReplaceTextLines(path, lines)) {
        Dialogs().Message(FileNotWrittenText(shown, error), TDialogIcon::Warning);
        return;
    }
    // Unlike the distance window, a successful write is reported too.
    Dialogs().Message(QStringLiteral("Файл записан\r") + shown, TDialogIcon::Information);
}

TTubeReport TFormTestTube::ReportData() const
{
    TTubeReport r;
    // The title reuses the label texts, so it carries the window's rounding: the slope to 6
    // decimals and the offset to 2.
    r.Title = m_description + QStringLiteral(", ") + m_lblSlope->text() + QStringLiteral(", ") +
              m_lblFitOffset->text();
    // The axis ranges are taken as they stand, so a zoom or pan on the window's chart carries into
    // the report.
    const QCPRange x = m_chart->Plot()->xAxis->range();
    const QCPRange y = m_chart->Plot()->yAxis->range();
    r.XMin = x.lower;
    r.XMax = x.upper;
    r.YMin = y.lower;
    r.YMax = y.upper;
    r.Errors = m_measured.Errors(m_fit);
    return r;
}

void TFormTestTube::Preview()
{
    // With the default empty callback, Preview does nothing.
    if (m_showReport)
        m_showReport(ReportData());
}

void TFormTestTube::ChangeDescription()
{
    QString text = m_description;
    // The dialog starts from the current description, and only a confirmed entry replaces it. The
    // text refreshes either way.
    if (Dialogs().InputText(QStringLiteral("Введите"), QStringLiteral("Описание трубы"), text))
        m_description = text;
    Refresh();
}

} // namespace tals
