#pragma once

#include <QAbstractButton>
#include <QString>
#include <QWidget>

#include <functional>

#include "kit/AppColor.h"
#include "kit/HoverTracking.h"
#include "kit/SymbolView.h"
#include "kit/settings/InsetDivider.h"

class AppleSettingsIconBadge;
class KitTextLabel;
class QHBoxLayout;

// A symbol at a point size in one colour, in a square box a quarter larger
// than the symbol (see-through with `setSymbolOpacity` while it keeps its place).
SymbolView *aboutSymbol(const QString &name, double pointSize, const DynamicColor &color, QWidget *parent = nullptr);

// The round "xmark" close button of the sheets: 28 × 28, brighter under the
// pointer, tooltip and accessible name "关闭".
class AboutCloseButton final : public HoverTracking<QAbstractButton> {
    Q_OBJECT
public:
    explicit AboutCloseButton(QWidget *parent = nullptr);
    QSize sizeHint() const override { return {28, 28}; }

protected:
    void paintEvent(QPaintEvent *event) override;
};

// A row of the about page: a label on the left, a value and an optional
// control on the right, and an optional hairline under it. Takes no clicks
// itself.
class AboutKeyValueRow final : public QWidget {
    Q_OBJECT
public:
    AboutKeyValueRow(const QString &label, const QString &value, bool showsDivider, QWidget *trailing = nullptr,
                     QWidget *parent = nullptr);
    KitTextLabel *valueLabel() const { return m_value; }

private:
    KitTextLabel *m_value = nullptr;
};

// A clickable row of the about page: a badge, a title over a one-line
// subtitle, a trailing view; a soft fill under the pointer while enabled, and
// an optional hairline under it starting past the badge.
class AboutNavigationRow final : public QAbstractButton {
    Q_OBJECT
public:
    AboutNavigationRow(const QString &icon, const QColor &iconColor, const QString &title, const QString &subtitle,
                       bool showsDivider, QWidget *trailing, QWidget *parent = nullptr);

    void setSubtitle(const QString &subtitle);
    QString subtitle() const;
    KitTextLabel *subtitleLabel() const { return m_subtitle; }
    void setTrailing(QWidget *trailing);
    QWidget *trailing() const { return m_trailing; }
    bool isHovering() const { return m_hovering; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    bool m_showsDivider;
    bool m_hovering = false;
    KitTextLabel *m_subtitle = nullptr;
    QHBoxLayout *m_row = nullptr;
    QWidget *m_trailing = nullptr;
};

// The chevron at the end of a navigation row.
QWidget *makeAboutChevron();
