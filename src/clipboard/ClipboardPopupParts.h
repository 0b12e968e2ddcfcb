/*
 * Draws the popup's controls by hand and handles their mouse input. The buttons take their click
 * handling from QAbstractButton and only paint themselves, while the drag area tracks a press and
 * moves its whole window. The filter chips keep no selection of their own: they read the mode from
 * the session when painting and write it back on release. Dynamic colours are resolved in the
 * paint events against the widget being drawn, so a change of style needs just a repaint.
 */
#pragma once

// The small pieces the clipboard popup is built from: icon and text buttons,
// the drag strip, plates and the filter chips. Used by
// ClipboardPopupView only.

#include <QAbstractButton>
#include <QMouseEvent>
#include <QPainter>
#include <QWidget>
#include <QWindow>

#include <cmath>
#include <functional>

#include "clipboard/ClipboardPopupSessionState.h"
#include "kit/AppColor.h"
#include "kit/AppFonts.h"
#include "kit/HandCursor.h"
#include "kit/KitEnvironment.h"
#include "kit/Painting.h"
#include "kit/SymbolRegistry.h"
#include "kit/SymbolView.h"
#include "kit/settings/KitTextLabel.h"

namespace ClipboardPopupParts {

inline KitTextLabel *label(const QString &text, double size, QFont::Weight weight, const DynamicColor &color, QWidget *parent)
{
    auto *made = new KitTextLabel(text, {size, weight, false}, color, parent);
    return made;
}

inline DynamicColor scheme(const QColor &light, const QColor &dark)
{
    return AppColor::dynamic(light, dark);
}

// A symbol on a small rounded rectangle (the header's and banners' icon
// buttons and the search field's clear button).
class SymbolButton final : public QAbstractButton {
public:
    // The constructor covers symbol and colours. Size and corner radius stay 24 by 24 and 6 unless
    // the caller sets them on the Look before making the button, which copies the Look and fixes
    // its size once.
    struct Look {
        Look(QString symbolName, double pointSize, DynamicColor symbolColor,
             DynamicColor fillColor = QColor(Qt::transparent), DynamicColor disabledSymbolColor = {},
             DynamicColor disabledFillColor = QColor(Qt::transparent))
            : symbol(std::move(symbolName)), symbolSize(pointSize), color(std::move(symbolColor)),
              fill(std::move(fillColor)), disabledColor(std::move(disabledSymbolColor)),
              disabledFill(std::move(disabledFillColor))
        {
        }
        QString symbol;
        double symbolSize = 11.5;
        DynamicColor color;
        DynamicColor fill = QColor(Qt::transparent);
        DynamicColor disabledColor;
        DynamicColor disabledFill = QColor(Qt::transparent);
        QSize size{24, 24};
        double radius = 6;
    };

    SymbolButton(const Look &look, const QString &toolTip, const QString &accessibleName, QWidget *parent)
        : QAbstractButton(parent), m_look(look)
    {
        setFixedSize(look.size);
        setCursor(Qt::ArrowCursor);
        // Clicking the button leaves the keyboard focus where it was, and Tab passes over it.
        setFocusPolicy(Qt::NoFocus);
        if (!toolTip.isEmpty())
            setToolTip(toolTip);
        // The button has no text, so this name is what assistive tools can read out.
        setAccessibleName(accessibleName);
        HandCursor::install(this);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const bool enabled = isEnabled();
        const QColor fill = (enabled ? m_look.fill : m_look.disabledFill).resolve(this);
        // A fully transparent fill, the default, skips building the rounded path.
        if (fill.alpha() > 0)
            painter.fillPath(Painting::continuousRoundedRect(QRectF(rect()), m_look.radius), fill);
        const QColor color = (enabled ? m_look.color : m_look.disabledColor).resolve(this);
        // Set after the fill is painted, so a press dims the symbol and leaves the background at
        // full strength.
        painter.setOpacity(isDown() ? 0.7 : 1.0);
        SymbolRegistry::paint(painter, SymbolRegistry::boxForPointSize(m_look.symbolSize, QRectF(rect()).center()),
                              m_look.symbol, color);
    }

private:
    Look m_look;
};

// A press here and a drag move the window. The window moves itself: a
// window manager's move (_NET_WM_MOVERESIZE) takes the keyboard meanwhile,
// and some (openbox) do not follow the pointer for a frameless tool window.
class DragArea : public QWidget {
public:
    using QWidget::QWidget;
    // Told when a press starts a move, and when its release ends it (after
    // every move the drag asked for).
    std::function<void()> onMoveStarted;
    std::function<void()> onMoveFinished;

protected:
    void mousePressEvent(QMouseEvent *event) override
    {
        if (event->button() == Qt::LeftButton) {
            // The distance from the window's corner to the pointer, kept for the whole drag.
            // Pressing at (520, 310) with the window at (400, 300) stores (120, 10), and moving
            // the pointer to (550, 330) puts the window at (430, 320). Global positions are needed
            // because local ones shift as the window moves.
            m_grabOffset = event->globalPosition().toPoint() - window()->pos();
            m_isMoving = true;
            if (onMoveStarted)
                onMoveStarted();
            event->accept();
            return;
        }
        QWidget::mousePressEvent(event);
    }
    void mouseMoveEvent(QMouseEvent *event) override
    {
        // Both conditions count: the press must have begun here and the left button must still be
        // down. Other moves go to the base class.
        if (m_isMoving && (event->buttons() & Qt::LeftButton)) {
            window()->move(event->globalPosition().toPoint() - m_grabOffset);
            event->accept();
            return;
        }
        QWidget::mouseMoveEvent(event);
    }
    void mouseReleaseEvent(QMouseEvent *event) override
    {
        if (event->button() == Qt::LeftButton && m_isMoving) {
            // Cleared before the callback, so the drag is already over for whatever the callback
            // does.
            m_isMoving = false;
            event->accept();
            if (onMoveFinished)
                onMoveFinished();
            return;
        }
        QWidget::mouseReleaseEvent(event);
    }

private:
    QPoint m_grabOffset;
    bool m_isMoving = false;
};

class TopStrip final : public DragArea {
public:
    using DragArea::DragArea;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const bool dark = KitStyle::of(this).isDark();
        // Taking half the grabber's width, 18, from the middle centres it: in a strip 400 wide it
        // runs from 182 to 218.
        const QRectF grabber(width() / 2.0 - 18, 7, 36, 4);
        painter.fillPath(Painting::capsule(grabber), dark ? whiteColor(0.24) : blackColor(0.18));
    }
};

// A fill with an inside border behind its children.
class Plate final : public QWidget {
public:
    // With capsuleShape set the radius is not used, and a border width of 0 leaves the border out.
    Plate(DynamicColor fill, DynamicColor border, double borderWidth, double radius, QWidget *parent,
          bool capsuleShape = false)
        : QWidget(parent), m_fill(std::move(fill)), m_border(std::move(border)), m_borderWidth(borderWidth),
          m_radius(radius), m_capsule(capsuleShape)
    {
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QRectF r(rect());
        painter.fillPath(m_capsule ? Painting::capsule(r) : Painting::continuousRoundedRect(r, m_radius), m_fill.resolve(this));
        // The border is stroked inside the shape after the fill, so it lies over the fill's edge
        // and is not cut off by the widget's bounds.
        if (m_borderWidth > 0) {
            if (m_capsule)
                Painting::strokeCapsuleInside(painter, r, m_border.resolve(this), m_borderWidth);
            else
                Painting::strokeInside(painter, r, m_radius, m_border.resolve(this), m_borderWidth);
        }
    }

private:
    DynamicColor m_fill;
    DynamicColor m_border;
    double m_borderWidth;
    double m_radius;
    bool m_capsule;
};

// The five filter chips sharing one row.
class FilterChips final : public QWidget {
public:
    // The session is held by reference and must outlive this widget. The fixed height of 29 is a
    // chip's 24 plus 2.5 above and below.
    FilterChips(ClipboardPopupSessionState &session, QWidget *parent) : QWidget(parent), m_session(session)
    {
        setFixedHeight(24 + 5);
        setAttribute(Qt::WA_Hover);
        setMouseTracking(true);
        setAccessibleName(QStringLiteral("筛选"));
        HandCursor::install(this);
    }

    // The list is made on the first call and shared afterwards. Its order is the order on screen,
    // and an index here is the index chipRect() takes. A chip added or removed also changes the 5
    // chips and 4 gaps counted there.
    static const QList<std::pair<ClipboardFilterMode, QString>> &chips()
    {
        static const QList<std::pair<ClipboardFilterMode, QString>> list = {
            {ClipboardFilterMode::all, QStringLiteral("全部")},   {ClipboardFilterMode::text, QStringLiteral("文本")},
            {ClipboardFilterMode::image, QStringLiteral("图片")}, {ClipboardFilterMode::file, QStringLiteral("文件")},
            {ClipboardFilterMode::pinned, QStringLiteral("置顶")},
        };
        return list;
    }

    // Splits the row into five equal chips with gaps of 3 and a rim of 2.5. At a width of 320 the
    // inner width is 315, less 12 for the gaps is 303, so a chip is 60.6 wide; the second starts
    // at 66.1 and the last ends at 317.5. Painting and hit testing both use this, so they agree.
    QRectF chipRect(int index) const
    {
        const double inner = width() - 5;
        const double chipWidth = (inner - 3 * 4) / 5;
        return QRectF(2.5 + index * (chipWidth + 3), 2.5, chipWidth, 24);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const KitStyle style = KitStyle::of(this);
        painter.fillPath(Painting::continuousRoundedRect(QRectF(rect()), 8), AppColor::controlFill().resolve(style));
        for (int i = 0; i < chips().size(); ++i) {
            const QRectF r = chipRect(i);
            // Asked of the session at each paint, so a mode changed elsewhere shows up once this
            // widget is repainted.
            const bool selected = chips().at(i).first == m_session.filterMode();
            if (selected) {
                painter.fillPath(Painting::continuousRoundedRect(r, 6), style.isDark() ? whiteColor(0.16)
                                                                             : AppColor::solidSurface().resolve(style));
                Painting::strokeInside(painter, r, 6, AppColor::border().resolve(style), 0.5);
            }
            painter.setFont(AppFonts::font(11.5, selected ? QFont::DemiBold : QFont::Medium));
            painter.setPen(selected ? AppColor::textPrimary().resolve(style) : AppColor::textSecondary().resolve(style));
            painter.drawText(r, Qt::AlignCenter, chips().at(i).second);
        }
    }
    void mouseReleaseEvent(QMouseEvent *event) override
    {
        // The chip under the pointer at release is chosen; a release in a gap or on the rim
        // changes nothing.
        for (int i = 0; i < chips().size(); ++i) {
            if (chipRect(i).contains(event->position())) {
                m_session.setFilterMode(chips().at(i).first);
                // The new selection is visible only after a repaint, since painting is what reads
                // the mode.
                update();
                return;
            }
        }
    }

private:
    ClipboardPopupSessionState &m_session;
};

// A plain text button in the accent colour.
class TextButton final : public QAbstractButton {
public:
    using QAbstractButton::QAbstractButton;
    QSize sizeHint() const override
    {
        // Must use the same font as paintEvent(), or the text would not fit its button. The extra
        // 2 leaves a pixel of room on each side.
        return QFontMetrics(AppFonts::font(11.5, QFont::DemiBold)).size(0, text()) + QSize(2, 2);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setFont(AppFonts::font(11.5, QFont::DemiBold));
        painter.setPen(AppColor::accent().resolve(this));
        painter.setOpacity(isDown() ? 0.7 : 1.0);
        painter.drawText(rect(), Qt::AlignCenter, text());
    }
};

inline DynamicColor searchFill()
{
    // Both colours are mostly transparent, so whatever lies behind the fill shows through and is
    // slightly darkened in light style or lightened in dark.
    return scheme(blackColor(0.055), whiteColor(0.08));
}

} // namespace ClipboardPopupParts
