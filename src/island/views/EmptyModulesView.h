#pragma once

#include <QWidget>

#include <functional>

class AnimatedValue;
class IslandContentMaterialization;
class IslandSettings;
class IslandViewModel;

// The action button of the empty home card: "自定义首页" on a capsule that
// brightens while hovered and shrinks slightly while pressed (immediately
// under reduce motion). The capsule is the hit shape.
class EmptyModulesActionButton final : public QWidget {
    Q_OBJECT
public:
    explicit EmptyModulesActionButton(QWidget *parent = nullptr);

    static QString title() { return QStringLiteral("自定义首页"); }
    QSize sizeHint() const override;

    bool isHovered() const { return m_isHovered; }
    bool isPressed() const { return m_isPressed; }
    void setReduceMotion(bool reduceMotion) { m_reduceMotion = reduceMotion; }
    // Presentation values now: hover 0…1, press 0…1.
    double hoverProgress() const;
    double pressProgress() const;
    // What the label is drawn with at a press progress.
    static double labelScale(double press) { return 1.0 - 0.025 * press; }
    static double labelOpacity(double press) { return 1.0 - 0.14 * press; }

signals:
    void clicked();

protected:
    void paintEvent(QPaintEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;

private:
    bool hits(const QPointF &point) const;
    void setHovered(bool hovered);
    void setPressed(bool pressed);

    AnimatedValue *m_hover;
    AnimatedValue *m_press;
    bool m_isHovered = false;
    bool m_isPressed = false;
    bool m_reduceMotion = false;
};

// Stands in for the module row when every module card is switched off: one
// wide dark card inviting the user to choose home modules, with a button
// that opens the settings window. It appears as the first item of the
// island's staggered reveal and is drawn at the reveal progress.
class EmptyModulesView final : public QWidget {
    Q_OBJECT
public:
    EmptyModulesView(IslandSettings &settings, IslandViewModel &viewModel, std::function<void()> onOpenSettings,
                     QWidget *parent = nullptr);
    ~EmptyModulesView() override;

    static QString title() { return QStringLiteral("定制你的首页"); }
    static QString subtitle() { return QStringLiteral("选择常用模块，让重要信息始终触手可及。"); }

    EmptyModulesActionButton *actionButton() const { return m_button; }
    // The height it takes: at least the module row's height.
    double preferredHeight() const;
    void setContentRevealProgress(double progress);
    bool isRevealed() const;

    // Where the texts and the button sit (for tests).
    struct Geometry {
        QRectF stack;
        QRectF tile;
        QRectF title;
        QRectF subtitle;
        QRectF button;
    };
    Geometry geometry() const;
    // The subtitle as drawn (cut to one line when it does not fit).
    QString shownSubtitle() const;

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void followReveal();

    IslandSettings &m_settings;
    IslandViewModel &m_viewModel;
    EmptyModulesActionButton *m_button;
    IslandContentMaterialization *m_reveal;
    double m_revealProgress = 1;
};
