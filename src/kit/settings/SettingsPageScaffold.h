#pragma once

#include <QImage>
#include <QPointer>
#include <QWidget>

#include <optional>

#include "kit/AppColor.h"
#include "kit/Theme.h"
#include "kit/settings/SettingsLayoutTier.h"

class CenteredColumnLayout;
class KitTextLabel;
class QScrollArea;
class QVBoxLayout;
class AppleSettingsIconBadge;

// The header bar of a settings page: the page's header content, padded and
// width-limited like the content below it, above the scroll area (scrolled
// content ends at its bottom edge and never passes behind its texts). The
// bar is frosted: the page's canvas behind it is rendered at a quarter of the
// device resolution, blurred once per change of the bar's size or style and
// drawn with the page's tint at the material's 65 % opacity. Under reduce
// transparency or increased contrast (or without a scroll area below it) the
// bar is a near-opaque page-coloured bar instead. A
// hairline runs along its bottom. A double click anywhere on it maximises or
// restores the settings window (the environment's
// `settingsWindowToggleMaximize`); a single click does nothing.
class SettingsPageHeaderBar final : public QWidget {
    Q_OBJECT
public:
    static constexpr double materialOpacity = 0.65;
    // The blur of the material, in points (a Gaussian's standard deviation).
    static constexpr double materialBlur = 10;
    // The content under the bar is rendered at this fraction of device pixels.
    static constexpr double backdropScale = 0.25;

    explicit SettingsPageHeaderBar(QWidget *parent = nullptr);

    // The scroll area's viewport below the bar (wheel turns over the bar
    // scroll it); nullptr draws the near-opaque bar.
    void setBackdropSource(QWidget *source);
    // What lies behind the bar changed: blur it again at the next paint.
    void invalidateBackdrop();
    // How often the backdrop has been blurred.
    int backdropRenderCount() const { return m_backdropRenders; }
    bool isFrosted() const;

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;

private:
    void renderBackdrop(const KitStyle &style, double devicePixelRatio);

    QPointer<QWidget> m_source;
    QImage m_backdrop;
    bool m_backdropValid = false;
    std::optional<KitStyle> m_backdropStyle;
    double m_backdropRatio = 0;
    int m_backdropRenders = 0;
};

// The layout of every settings page: a frosted header bar that stays on
// top, a vertically scrolling column of sections below it and an optional
// footer, centred in the page with a width limit.
//
// The page measures its own width and classifies it into a
// `SettingsLayoutTier` (compact below 640, regular below 940, else
// expanded); paddings (18, 26, 34) and the width limit (`contentMaxWidth`,
// or at least 1140 when expanded) follow the effective tier, which is also
// handed down as the environment's `settingsLayoutTier`. While the settings
// window holds a tier (`settingsLockedLayoutTier`), width changes are
// ignored and the held tier is used; releasing it measures again at once.
// The tier is written only when it changes.
class SettingsPageScaffold : public QWidget {
    Q_OBJECT
public:
    SettingsPageScaffold(double verticalPadding, double sectionSpacing, double contentTopPadding,
                         double contentMaxWidth, QWidget *header, QWidget *footer = nullptr,
                         QWidget *parent = nullptr);
    ~SettingsPageScaffold() override;

    // The settings window's pages all use 16, 20 and 20.
    static constexpr double standardVerticalPadding = 16;
    static constexpr double standardSectionSpacing = 20;
    static constexpr double standardContentTopPadding = 20;
    static constexpr double headerBottomPadding = 12;
    static constexpr double contentBottomPadding = 36;

    // Adds a section at the end of the content column.
    void addSection(QWidget *section);
    QVBoxLayout *contentLayout() const { return m_sections; }

    // The tier last measured (starts as regular).
    SettingsLayoutTier measuredTier() const { return m_tier; }
    // The held tier when one is held, else the measured one.
    SettingsLayoutTier effectiveTier() const;
    double horizontalPadding() const;
    double widthLimit() const;
    double contentMaxWidth() const { return m_contentMaxWidth; }

    SettingsPageHeaderBar *headerBar() const { return m_headerBar; }
    QScrollArea *scrollArea() const { return m_scrollArea; }
    // The rectangle of the content column (paddings excluded) in the
    // scrolled content's coordinates.
    QRect sectionsRect() const;
    QRect headerContentRect() const;

signals:
    void effectiveTierChanged(SettingsLayoutTier tier);

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;
    bool event(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void updateTier(double width);
    void applyEffectiveTier();
    // Gives the header bar the height its content needs.
    void layoutHeaderBar();

    double m_verticalPadding;
    double m_sectionSpacing;
    double m_contentTopPadding;
    double m_contentMaxWidth;
    SettingsLayoutTier m_tier = SettingsLayoutTier::regular;
    std::optional<SettingsLayoutTier> m_lastLock;
    std::optional<SettingsLayoutTier> m_applied;
    SettingsPageHeaderBar *m_headerBar = nullptr;
    CenteredColumnLayout *m_headerColumn = nullptr;
    QScrollArea *m_scrollArea = nullptr;
    QWidget *m_sectionsHolder = nullptr;
    CenteredColumnLayout *m_contentColumn = nullptr;
    QVBoxLayout *m_sections = nullptr;
    int m_headerHeight = -1;
};

// The standard content of a page's header bar: an optional symbol badge
// (30 points), the page title (18, semibold), an optional subtitle (12.5,
// wraps; an empty one shows nothing) and trailing page actions. The title
// group takes no clicks, so a double click on it reaches the header bar.
class PageHeaderView : public QWidget {
    Q_OBJECT
public:
    // `icon` empty: no badge. `actions` may be null.
    PageHeaderView(const QString &title, const std::optional<QString> &subtitle, const QString &icon,
                   const DynamicColor &iconColor, QWidget *actions = nullptr, QWidget *parent = nullptr);

    KitTextLabel *titleLabel() const { return m_title; }
    KitTextLabel *subtitleLabel() const { return m_subtitle; }
    AppleSettingsIconBadge *badge() const { return m_badge; }
    QWidget *titleGroup() const { return m_titleGroup; }
    QWidget *actions() const { return m_actions; }

private:
    QWidget *m_titleGroup = nullptr;
    KitTextLabel *m_title = nullptr;
    KitTextLabel *m_subtitle = nullptr;
    AppleSettingsIconBadge *m_badge = nullptr;
    QWidget *m_actions = nullptr;
};
