/*
 * Places a single owned item in a column capped at a maximum width and centred in the space the
 * layout is given. columnWidth() applies the cap, and both itemRect() and heightForWidth() build
 * on it, so the height asked of the item belongs to the width it later gets in setGeometry(). The
 * two setters invalidate the layout only when the value really changes.
 */
#include "kit/settings/CenteredColumnLayout.h"

#include <QWidget>

#include <algorithm>
#include <cmath>

CenteredColumnLayout::CenteredColumnLayout(QWidget *parent) : QLayout(parent)
{
    setContentsMargins(0, 0, 0, 0);
}

CenteredColumnLayout::~CenteredColumnLayout()
{
    delete m_item;
}

void CenteredColumnLayout::setMaximumColumnWidth(double width)
{
    if (width == m_maximumWidth)
        return;
    m_maximumWidth = width;
    invalidate();
}

void CenteredColumnLayout::setPadding(const QMarginsF &padding)
{
    if (padding == m_padding)
        return;
    m_padding = padding;
    invalidate();
}

void CenteredColumnLayout::addItem(QLayoutItem *item)
{
    // One slot only: a second item replaces the first, which is deleted here because the layout
    // owns it.
    delete m_item;
    m_item = item;
}

QLayoutItem *CenteredColumnLayout::itemAt(int index) const
{
    return index == 0 ? m_item : nullptr;
}

QLayoutItem *CenteredColumnLayout::takeAt(int index)
{
    if (index != 0 || !m_item)
        return nullptr;
    // Ownership passes to the caller; clearing the slot keeps the destructor from deleting the
    // item too.
    QLayoutItem *item = m_item;
    m_item = nullptr;
    return item;
}

int CenteredColumnLayout::columnWidth(int available) const
{
    // The cap is applied before the conversion, so the default of 1e9 still fits an int.
    return int(std::floor(std::min(double(available), m_maximumWidth)));
}

QRect CenteredColumnLayout::itemRect(const QRect &rect) const
{
    const int column = columnWidth(rect.width());
    // With width 1000, cap 640 and side paddings of 20, the column starts 180 in and the item is
    // 600 wide at 200.
    const int left = rect.left() + (rect.width() - column) / 2;
    const QRectF inner(left + m_padding.left(), rect.top() + m_padding.top(),
                       column - m_padding.left() - m_padding.right(), rect.height() - m_padding.top() - m_padding.bottom());
    // Paddings larger than the space give an empty size, not a negative one.
    return QRect(QPoint(int(std::round(inner.left())), int(std::round(inner.top()))),
                 QSize(std::max(0, int(std::round(inner.width()))), std::max(0, int(std::round(inner.height())))));
}

QSize CenteredColumnLayout::sizeHint() const
{
    const QSize item = m_item ? m_item->sizeHint() : QSize(0, 0);
    // The cap covers the paddings too; minimumSize() does not apply it.
    const int w = int(std::ceil(std::min(item.width() + m_padding.left() + m_padding.right(), m_maximumWidth)));
    const int h = int(std::ceil(item.height() + m_padding.top() + m_padding.bottom()));
    return {w, h};
}

QSize CenteredColumnLayout::minimumSize() const
{
    const QSize item = m_item ? m_item->minimumSize() : QSize(0, 0);
    return {int(std::ceil(item.width() + m_padding.left() + m_padding.right())),
            int(std::ceil(item.height() + m_padding.top() + m_padding.bottom()))};
}

void CenteredColumnLayout::setGeometry(const QRect &rect)
{
    QLayout::setGeometry(rect);
    if (!m_item)
        return;
    m_item->setGeometry(itemRect(rect));
}

bool CenteredColumnLayout::hasHeightForWidth() const
{
    return m_item && m_item->hasHeightForWidth();
}

int CenteredColumnLayout::heightForWidth(int width) const
{
    if (!m_item)
        return int(std::ceil(m_padding.top() + m_padding.bottom()));
    // Must round the same way as itemRect(), or wrapped text could be measured at another width
    // than it gets.
    const int inner = std::max(0, int(std::round(columnWidth(width) - m_padding.left() - m_padding.right())));
    const int h = m_item->hasHeightForWidth() ? m_item->heightForWidth(inner) : m_item->sizeHint().height();
    return int(std::ceil(h + m_padding.top() + m_padding.bottom()));
}
