/*
 * Runs the measurement error test: it steps through the reference distances of the shared stepping
 * object and, at each one, records how far the raw and the filtered test readings deviate from it.
 * The shared base makes the value texts, buttons and chart; this constructor lays them out, adds
 * the index text, the offset action and the BMP button, and makes three graphs: a zero line, the
 * raw errors and the filtered errors. Record adds one point to each error graph, then steps on and
 * refreshes. SaveText pairs the two graphs by position into rows for the text file, and SaveBitmap
 * writes the chart's BMP bytes. SetUpChart redraws the zero line over the start to stop range
 * before the base sets the title and home ranges.
 */
#include "ui/procedures/acceptance/form_test_distances.h"

#include "device/tals352.h"
#include "device/test_distances.h"
#include "platform/dialogs.h"
#include "platform/number_format.h"
#include "platform/paths.h"
#include "platform/text_file.h"
#include "storage/test_result_files.h"
#include "ui/application/main_services.h"
#include "ui/application/window_position.h"
#include "ui/controls/test_chart.h"
#include "ui/controls/value_text.h"

#include <QAction>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include <qcustomplot.h>

#include <cerrno>
#include <cmath>

namespace tals {

namespace {

// Swatch uses the same three constants, so each legend entry matches its graph's line.
const QColor kRaw(0xFF, 0x00, 0x00);
const QColor kFiltered(0x00, 0x00, 0xFF);
const QColor kZero(0x00, 0xFF, 0x00);

// One legend entry: a 24×10 box filled with the color through a style sheet, then the text, with a
// stretch that keeps the pair at the left.
QWidget *Swatch(const QColor &color, const QString &text)
{
    auto *w = new QWidget;
    auto *layout = new QHBoxLayout(w);
    layout->setContentsMargins(0, 0, 0, 0);
    auto *box = new QLabel;
    box->setFixedSize(24, 10);
    box->setStyleSheet(QStringLiteral("background:%1; border:1px solid black").arg(color.name()));
    layout->addWidget(box);
    layout->addWidget(new QLabel(text));
    layout->addStretch();
    return w;
}

} // namespace

TFormTestDistances::TFormTestDistances(Ttals352 &model, TTestDistances &steps, TUserInput &input,
                                       const QString &programDir, QWidget *parent)
    : TFormTestSteps({QStringLiteral("FormTestDistances"),
                      QStringLiteral("Проверка погрешности измерения"), QSize(900, 560), 16000, 10},
                     model, steps, input, parent),
      m_programDir(programDir)
{
    auto *group = new QGroupBox(QStringLiteral("Прогон"));
    group->setObjectName(QStringLiteral("gbProgon"));
    auto *grid = new QGridLayout(group);
    // Only the index text is made here; the other four value texts come from the base constructor,
    // which has already run when their tool tips are set below.
    m_lblIndex = new TValueText(QStringLiteral("lblIndex"));
    m_lblStart->setToolTip(QStringLiteral("Изменить начало"));
    m_lblStop->setToolTip(QStringLiteral("Изменить конец"));
    m_lblOffset->setToolTip(QStringLiteral("Изменить смещение"));
    // The index gets the arrow cursor, like the ideal distance in the base, and no Clicked
    // connection.
    m_lblIndex->setCursor(Qt::ArrowCursor);
    // The two arrays are parallel, so row i pairs captions[i] with values[i]. The ideal distance
    // then goes below without a caption, and the step buttons span both columns on row 5.
    const char *captions[] = {"Начало", "Конец", "Смещение", "№ измерения"};
    TValueText *values[] = {m_lblStart, m_lblStop, m_lblOffset, m_lblIndex};
    for (int i = 0; i < 4; ++i) {
        grid->addWidget(new QLabel(QString::fromUtf8(captions[i])), i, 0);
        grid->addWidget(values[i], i, 1);
    }
    grid->addWidget(m_lblIdeal, 4, 1);
    grid->addLayout(CreateStepButtons(), 5, 0, 1, 2);

    // The offset is changed through an action added to the window, so a click on the offset text
    // and any other trigger of the action both reach ChangeOffset.
    auto *actChangeOffset = new QAction(QStringLiteral("Изменить смещение"), this);
    actChangeOffset->setObjectName(QStringLiteral("actChangeOffset"));
    addAction(actChangeOffset);

    auto *saveBmp = new QPushButton(QStringLiteral("Сохранить в файл BMP"));
    saveBmp->setObjectName(QStringLiteral("bbtnSaveBmp"));

    auto *left = new QVBoxLayout;
    left->addWidget(group);
    AddTestButtons(left);
    left->addWidget(saveBmp);
    left->addStretch();

    // Only the two error graphs get legend swatches. The raw errors are named as the chart's Y
    // series.
    m_zero = m_chart->AddGraph(kZero, false);
    m_raw = m_chart->AddGraph(kRaw, true);
    m_filtered = m_chart->AddGraph(kFiltered, true);
    m_chart->SetYSeries(m_raw);
    m_chart->Plot()->xAxis->setLabel(QStringLiteral("Расстояние, мм"));
    auto *legend = new QHBoxLayout;
    legend->addWidget(Swatch(kRaw, QStringLiteral("Погрешность без обработки, мм")));
    legend->addWidget(Swatch(kFiltered, QStringLiteral("Погрешность с обработкой, мм")));
    auto *right = new QVBoxLayout;
    right->addWidget(m_chart, 1);
    right->addLayout(legend);

    // PlaceColumns installs the window's top layout, so it comes after both columns are filled.
    PlaceColumns(left, right);

    connect(saveBmp, &QPushButton::clicked, this, &TFormTestDistances::SaveBitmap);
    connect(m_lblOffset, &TValueText::Clicked, actChangeOffset, &QAction::trigger);
    connect(actChangeOffset, &QAction::triggered, this, &TFormTestDistances::ChangeOffset);

    // The placement is restored under the object name the base set from the kind. SetUpChart needs
    // the three graphs made above.
    RestoreWindowPlacement(*this);
    SetUpChart();
    Refresh();
}

void TFormTestDistances::Refresh()
{
    TFormTestSteps::Refresh();
    m_lblIndex->setText(QString::number(m_steps.Index()));
}

void TFormTestDistances::Record()
{
    // Each point is (ideal distance, reading minus ideal distance). For example, at an ideal
    // 1000.000 with a raw reading of 1000.412, the raw graph gets (1000.000, 0.412).
    const double d = m_steps.IdealDistance();
    // addData keeps the points sorted by distance.
    m_raw->addData(d, m_model.TestDistance().Output().ToDouble() - d);
    m_filtered->addData(d, m_model.TestDistanceFlt().Output().ToDouble() - d);
    m_chart->Replot();
    // Stepping on after the points are added makes the next Record measure at the next reference
    // distance. What happens past the last step is up to the stepping object.
    m_steps.Next();
    Refresh();
}

void TFormTestDistances::ClearErrors()
{
    // Only the two error graphs are emptied, so the zero line stays.
    m_raw->data()->clear();
    m_filtered->data()->clear();
    m_steps.First();
    m_chart->Replot();
    Refresh();
}

void TFormTestDistances::SaveText()
{
    // The rows follow the raw graph, and the filtered graph is walked alongside it by position.
    // Record and ClearErrors always change both graphs together, so they have equal lengths; if
    // the filtered graph were shorter, the remaining rows would get NAN.
    std::vector<TDistanceErrorRow> rows;
    auto blue = m_filtered->data()->constBegin();
    for (auto red = m_raw->data()->constBegin(); red != m_raw->data()->constEnd(); ++red) {
        const double filtered = blue != m_filtered->data()->constEnd() ? blue->value : NAN;
        rows.push_back({red->key, red->value, filtered});
        if (blue != m_filtered->data()->constEnd())
            ++blue;
    }
    // Written without a question; only a failure is reported.
    const QString path = TestDistancesPath(m_programDir);
    if (const int error = ReplaceTextLines(path, TestDistancesLines(rows)))
        Dialogs().Message(FileNotWrittenText(QFileInfo(path).absoluteFilePath(), error),
                          TDialogIcon::Warning);
}

void TFormTestDistances::SaveBitmap()
{
    // The bitmap is replaced without a question. An empty result from BmpBytes counts as an EIO
    // failure, so it shows the same warning as a failed write.
    const QString path = FindPathNoCase(JoinPath(m_programDir, QStringLiteral("TestDistance.bmp")));
    const QByteArray bytes = m_chart->BmpBytes();
    const int error = bytes.isEmpty() ? EIO : ReplaceFile(path, bytes);
    if (error)
        Dialogs().Message(FileNotWrittenText(QFileInfo(path).absoluteFilePath(), error),
                          TDialogIcon::Warning);
}

void TFormTestDistances::SetUpChart()
{
    // The zero line is cleared first, so after a range change it holds only two points: the new
    // start and stop, both at zero error.
    m_zero->data()->clear();
    m_zero->addData(m_steps.StartDistance(), 0);
    m_zero->addData(m_steps.StopDistance(), 0);
    TFormTestSteps::SetUpChart();
}

} // namespace tals
