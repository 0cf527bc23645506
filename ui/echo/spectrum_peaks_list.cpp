/*
 * Shows spectrum peaks in a read-only table with five columns: number, bin, distance in mm,
 * absolute dB and relative dB. SetPeaks keeps a copy of the peaks and rebuilds every row from it.
 * A click on a row looks up that row in the copy and emits PeakChosen with its bin, so the stored
 * vector and the rows must keep the same length and order.
 */
#include "ui/echo/spectrum_peaks_list.h"

#include "platform/number_format.h"

#include <QHeaderView>

namespace tals {

TSpectrumPeaksList::TSpectrumPeaksList(QWidget *parent) : QTableWidget(0, 5, parent)
{
    setObjectName(QStringLiteral("tblPeaks"));
    setHorizontalHeaderLabels({QStringLiteral("№"), QStringLiteral("Точка"),
                               QStringLiteral("Расст., мм"), QStringLiteral("дБ"),
                               QStringLiteral("Отн., дБ")});
    verticalHeader()->setVisible(false);
    horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    horizontalHeader()->setStretchLastSection(true);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setToolTip(QStringLiteral("Сильнейшие пики спектра; щелчок ставит курсор на пик"));
    setMinimumWidth(290);
    setMaximumWidth(340);
    // The clicked column does not matter; the bounds check drops any row that has no stored peak.
    connect(this, &QTableWidget::cellClicked, this, [this](int row, int) {
        if (row >= 0 && row < int(m_peaks.size()))
            emit PeakChosen(m_peaks[std::size_t(row)].Bin);
    });
}

void TSpectrumPeaksList::SetPeaks(const std::vector<TSpectrumPeak> &peaks, const TSweepScale &scale,
                                  double topDb)
{
    // The copy is stored before the rows are built, so a click always indexes the same peaks that
    // are shown.
    m_peaks = peaks;
    setRowCount(int(peaks.size()));
    for (int row = 0; row < int(peaks.size()); ++row) {
        const TSpectrumPeak &p = peaks[std::size_t(row)];
        // The distance cell stays empty when the scale is invalid. The absolute level is the
        // relative level plus topDb: a peak of -6.0 with topDb 42.5 shows 36.5 and -6.0.
        const QStringList cells{QString::number(row + 1), QString::number(p.Bin),
                                scale.Valid() ? FloatToStrF(scale.BinToMm(p.Bin), ffNumber, 10, 0)
                                              : QString(),
                                FloatToStrF(p.Decibels + topDb, ffNumber, 10, 1),
                                FloatToStrF(p.Decibels, ffNumber, 10, 1)};
        for (int column = 0; column < cells.size(); ++column) {
            auto *item = new QTableWidgetItem(cells[column]);
            item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
            // The table takes ownership of each item and replaces the item left from the previous
            // call.
            setItem(row, column, item);
        }
    }
}

} // namespace tals
