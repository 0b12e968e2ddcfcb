#pragma once

#include "nowplaying/MusicPlayers.h"

#include <QAbstractButton>
#include <QWidget>

#include <array>

class ApplicationOpener;

// One player tile of the idle card: the player's icon (or its coloured
// fallback tile with a symbol) in an S × S rounded square with a soft
// shadow. A click opens the player with `opener`; `launched` or
// `missing(name)` tells which happened (without an opener, neither).
class MusicLaunchAppIconButton final : public QAbstractButton {
    Q_OBJECT
public:
    MusicLaunchAppIconButton(MusicLaunchTarget target, double side, ApplicationOpener *opener,
                             QWidget *parent = nullptr);

    MusicLaunchTarget target() const { return m_target; }
    void setSide(double side);
    double side() const { return m_side; }
    QSize sizeHint() const override;

signals:
    void launched();
    void missing(const QString &displayName);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    MusicLaunchTarget m_target;
    double m_side;
    ApplicationOpener *m_opener;
};

// What the media card shows when no live player is found: two lines of
// invitation over the four player tiles (always all four, installed or
// not). Sizes follow the granted height h: tiles clamp(0.36 h, 44, 62).
class MusicIdleLaunchCard final : public QWidget {
    Q_OBJECT
public:
    // The tiles open the players with `opener` (null: they open nothing).
    explicit MusicIdleLaunchCard(ApplicationOpener *opener = nullptr, QWidget *parent = nullptr);

    void setAvailableHeight(double height);
    double availableHeight() const { return m_availableHeight; }
    // Accepted, not displayed.
    void setDiagnosticText(const QString &text) { m_diagnosticText = text; }
    MusicLaunchAppIconButton *tile(MusicLaunchTarget target) const { return m_tiles[std::size_t(target)]; }

signals:
    void launchedMusicApp();
    void missingMusicApp(const QString &displayName);

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void relayout();

    double m_availableHeight = 100;
    QString m_diagnosticText;
    std::array<MusicLaunchAppIconButton *, 4> m_tiles{};
    QRectF m_heading;
    QRectF m_subheading;
};
