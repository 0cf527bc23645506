/*
 * Draws one legend row that belongs to no plottable: an icon at the left, with its size taken from
 * the parent legend, then the entry's text after the legend's icon-to-text padding. draw and
 * minimumOuterSizeHint both measure the text through TextRect, so the size the layout reserves
 * matches what is painted. The row height is the larger of the text height and the icon height.
 */
#include "ui/echo/legend_swatch.h"

namespace tals {

TLegendSwatch::TLegendSwatch(QCPLegend *legend, const TLegendEntry &entry)
    : QCPAbstractLegendItem(legend), m_entry(entry)
{
    setSelectable(false);
}

QRect TLegendSwatch::TextRect(const QFontMetrics &metrics) const
{
    // A zero width with TextDontClip lets the bounding rect grow to the text's full width; the
    // icon height only sets the starting height.
    return metrics.boundingRect(0, 0, 0, mParentLegend->iconSize().height(), Qt::TextDontClip,
                                m_entry.Text);
}

void TLegendSwatch::draw(QCPPainter *painter)
{
    painter->setFont(mFont);
    painter->setPen(QPen(mTextColor));
    const QSize icon = mParentLegend->iconSize();
    const QRect text = TextRect(painter->fontMetrics());
    const int height = std::max(text.height(), icon.height());
    // Centres the icon vertically in the row: a text 16 high with an icon 10 high puts the icon 3
    // below the top.
    const QRect iconRect(mRect.topLeft() + QPoint(0, (height - icon.height()) / 2), icon);
    painter->drawText(mRect.x() + icon.width() + mParentLegend->iconTextPadding(), mRect.y(),
                      text.width(), height, Qt::TextDontClip, m_entry.Text);
    // Saving and restoring the painter keeps the clip, pen and brush of the icon from reaching
    // later legend items.
    painter->save();
    painter->setClipRect(iconRect);
    if (m_entry.Brush.style() != Qt::NoBrush)
        painter->fillRect(iconRect.adjusted(1, 1, -1, -1), m_entry.Brush);
    if (m_entry.Pen.style() != Qt::NoPen) {
        painter->setPen(m_entry.Pen);
        // With both a fill and a pen, the pen outlines the box; with a pen alone, a line runs
        // through the icon's middle, to right() + 1 because QRect::right() is one short of the
        // edge.
        if (m_entry.Brush.style() != Qt::NoBrush) {
            painter->setBrush(Qt::NoBrush);
            painter->drawRect(iconRect.adjusted(1, 1, -2, -2));
        } else {
            const int y = iconRect.center().y();
            painter->drawLine(QLineF(iconRect.left(), y, iconRect.right() + 1, y));
        }
    }
    painter->restore();
}

QSize TLegendSwatch::minimumOuterSizeHint() const
{
    const QSize icon = mParentLegend->iconSize();
    const QRect text = TextRect(QFontMetrics(mFont));
    return QSize(icon.width() + mParentLegend->iconTextPadding() + text.width() + mMargins.left() +
                     mMargins.right(),
                 std::max(text.height(), icon.height()) + mMargins.top() + mMargins.bottom());
}

} // namespace tals
