/*
 * Builds a trend window's status bar and keeps it in step with the feed and the chart view. The
 * design-time panels go into two rows. Permanent widgets follow for the load state, the damaged
 * days, the progress bar and a cancel button, each hidden until a feed signal shows it. The view's
 * viewChanged rewrites panel 1 with the visible interval, and ShowRange writes panel 0. The two
 * free functions build the text and the tooltip for damaged days.
 */
#include "ui/trend/trend_status.h"

#include "platform/date_time.h"
#include "ui/trend/range_dt.h"
#include "ui/trend/trend_chart.h"
#include "ui/trend/trend_chart_view.h"
#include "ui/trend/trend_feed.h"

#include <QDate>
#include <QLabel>
#include <QMainWindow>
#include <QProgressBar>
#include <QPushButton>
#include <QStatusBar>
#include <QVBoxLayout>

namespace tals {

TTrendStatus::TTrendStatus(QMainWindow &window, const QList<QPair<QString, int>> &panels,
                           TTrendFeed &feed, const TTrendChartView &view)
{
    QStatusBar *bar = window.statusBar();
    bar->setObjectName(QStringLiteral("StatusBar1"));
    bar->setSizeGripEnabled(true);
    // Two rows: the range and the visible interval above, the values below,
    // so that each text is shown whole in a window of 1100 pixels. The panels
    // share a row in the proportion of their design widths and never get
    // narrower than their texts.
    auto *box = new QWidget;
    box->setObjectName(QStringLiteral("StatusPanels"));
    auto *rows = new QVBoxLayout(box);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(0);
    QHBoxLayout *row = nullptr;
    for (int i = 0; i < panels.size(); ++i) {
        // A new row starts at panels 0 and 2, so the first row holds panels 0 and 1 and the second
        // holds all the rest.
        if (i == 0 || i == 2) {
            row = new QHBoxLayout;
            row->setSpacing(16);
            rows->addLayout(row);
        }
        auto *label = new QLabel(panels[i].first);
        label->setObjectName(QStringLiteral("Panel%1").arg(i));
        // The stretch is the design width divided by 50, at least 1. Widths of 300 and 120 give 6
        // and 2; a width of 30 gives 1.
        row->addWidget(label, std::max(1, panels[i].second / 50));
        m_panels << label;
    }
    bar->addWidget(box, 1);
    m_loadState = new QLabel;
    m_loadState->setObjectName(QStringLiteral("lblLoadState"));
    m_loadState->setVisible(false);
    bar->addPermanentWidget(m_loadState);
    m_damaged = new QLabel;
    m_damaged->setObjectName(QStringLiteral("lblDamagedDays"));
    m_damaged->setStyleSheet(QStringLiteral("color: #b00000"));
    m_damaged->setVisible(false);
    bar->addPermanentWidget(m_damaged);
    m_progress = new QProgressBar;
    m_progress->setObjectName(QStringLiteral("pbLoad"));
    m_progress->setFixedWidth(160);
    m_progress->setFormat(QStringLiteral("Загрузка %p%"));
    m_progress->setVisible(false);
    bar->addPermanentWidget(m_progress);
    m_cancel = new QPushButton(QStringLiteral("Отмена"));
    m_cancel->setObjectName(QStringLiteral("btnCancelLoad"));
    m_cancel->setToolTip(QStringLiteral("Прервать загрузку архива; загруженное останется"));
    m_cancel->setVisible(false);
    // Stops the feed's load; what was read so far stays on the chart.
    connect(m_cancel, &QPushButton::clicked, &feed, &TTrendFeed::Cancel);
    bar->addPermanentWidget(m_cancel);

    connect(&feed, &TTrendFeed::loadingChanged, this, [this](bool loading) {
        // Reset when a load starts and when it ends, so the bar never shows the previous load's
        // value.
        m_progress->setValue(0);
        m_progress->setVisible(loading);
        m_cancel->setVisible(loading);
        if (loading) {
            // A new load hides the last cancel message; once a load ends the message stays until
            // then.
            m_loadState->clear();
            m_loadState->setVisible(false);
        }
    });
    connect(&feed, &TTrendFeed::loadProgress, this, [this](int done, int total) {
        // max(1, total) keeps the range from being 0 to 0, which QProgressBar would show as a busy
        // indicator.
        m_progress->setRange(0, std::max(1, total));
        m_progress->setValue(done);
    });
    connect(&feed, &TTrendFeed::loadCancelled, this, [this](int daysRead, int days) {
        m_loadState->setText(
            QStringLiteral("Загрузка прервана: прочитано дней %1 из %2").arg(daysRead).arg(days));
        m_loadState->setVisible(true);
    });
    connect(&feed, &TTrendFeed::daysDamaged, this, [this](const std::vector<TDamagedDay> &days) {
        m_damaged->setText(DamagedDaysText(days));
        m_damaged->setToolTip(DamagedDaysHint(days));
        // An empty list hides the label; the red text is kept only while some day is damaged.
        m_damaged->setVisible(!days.empty());
    });
    connect(&view, &TTrendChartView::viewChanged, this, [this, &view] {
        // The text is written only when Panel returns a label for index 1.
        if (QLabel *panel = Panel(1)) {
            const QCPRange r = view.Chart()->xAxis->range();
            panel->setText(QStringLiteral("c ") + ShortDateLongTime(ChartDateTime(r.lower)) +
                           QStringLiteral(" по ") + ShortDateLongTime(ChartDateTime(r.upper)));
        }
    });
}

QString DamagedDaysText(const std::vector<TDamagedDay> &days)
{
    if (days.empty())
        return QString();
    const QString first = ToQDate(days.front().Day).toString(QStringLiteral("dd.MM.yyyy"));
    // One damaged day shows its date and reason. For several, the label shows the first date and
    // the count of the others; three days give "ещё дней: 2", and the tooltip lists them all.
    if (days.size() == 1)
        return QStringLiteral("День %1 повреждён: %2").arg(first, days.front().Reason);
    return QStringLiteral("День %1 повреждён, и ещё дней: %2").arg(first).arg(days.size() - 1);
}

QString DamagedDaysHint(const std::vector<TDamagedDay> &days)
{
    QStringList lines;
    for (const TDamagedDay &d : days)
        lines << QStringLiteral("День %1 повреждён: %2")
                     .arg(ToQDate(d.Day).toString(QStringLiteral("dd.MM.yyyy")), d.Reason);
    return lines.join(QLatin1Char('\n'));
}

void TTrendStatus::ShowRange(const TRangeDT &range, bool withStop)
{
    if (QLabel *panel = Panel(0)) {
        QString text = QStringLiteral("Диапазон c ") + ShortDateLongTime(range.Start());
        // Without withStop the panel names only the start of the range.
        if (withStop)
            text += QStringLiteral(" по ") + ShortDateLongTime(range.Stop());
        panel->setText(text);
    }
}

} // namespace tals
