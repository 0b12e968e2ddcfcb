#pragma once

#include <QAbstractButton>
#include <QImage>
#include <QWidget>

#include <functional>
#include <optional>

#include "kit/HoverTracking.h"

class AnimatedValue;
class FilesGridView;
class QPainter;

// The files page's button look: a filled blue (primary) or quiet
// translucent (secondary) rounded button, 28 (compact) or 34 high, with an
// optional symbol before its title and the pointing hand while hovered.
class FilesIslandActionButton final : public HoverTracking<QAbstractButton> {
    Q_OBJECT
public:
    enum class Role { primary, secondary };

    FilesIslandActionButton(const QString &title, const QString &systemImage, Role role, bool compact,
                            bool fillsWidth, QWidget *parent = nullptr);

    Role role() const { return m_role; }
    bool isCompact() const { return m_compact; }
    bool fillsWidth() const { return m_fillsWidth; }
    double cornerRadius() const { return m_compact ? 8 : 9; }
    QSize sizeHint() const override;
    // The fill and border for a hover progress 0…1.
    QColor backgroundFill(double hover) const;
    QColor borderColor(double hover) const;

protected:
    void paintEvent(QPaintEvent *event) override;
    void hoverChanged(bool hovering) override;

private:
    QString m_symbol;
    Role m_role;
    bool m_compact;
    bool m_fillsWidth;
    AnimatedValue *m_hover;
};

// A shelf entry's picture in a square: the thumbnail filling it (cut,
// rounded by 12), else the icon fitted inside with its proportions.
namespace StagingFileArtworkView {
void paint(QPainter &painter, const QRectF &square, const std::optional<QImage> &thumbnail, const QImage &icon);
}

// The load error above the grid with its "重试" button.
class FilesErrorRow final : public QWidget {
    Q_OBJECT
public:
    FilesErrorRow(FilesGridView &page, QWidget *parent = nullptr);
    void sync();
    QSize sizeHint() const override;
    FilesIslandActionButton *retryButton() const { return m_retry; }
    QString text() const { return m_text; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    FilesGridView &m_page;
    QString m_text;
    FilesIslandActionButton *m_retry;
};

// The card shown until the shelf folder is authorised: what the folder is
// for, the default folder and the two ways to authorise one.
class FilesAuthorizationCard final : public QWidget {
    Q_OBJECT
public:
    static constexpr double maximumCardWidth = 488;
    static constexpr double outerMargin = 24;

    explicit FilesAuthorizationCard(QWidget *parent = nullptr);
    std::function<void(bool useDefault)> onRequestAuthorization;
    QRectF cardRect() const;
    FilesIslandActionButton *defaultButton() const { return m_default; }
    FilesIslandActionButton *chooseButton() const { return m_choose; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    double descriptionHeight(double width) const;
    FilesIslandActionButton *m_default;
    FilesIslandActionButton *m_choose;
};

// The progress indicator of the first load; it turns only while shown.
class FilesProgressView final : public QWidget {
    Q_OBJECT
public:
    explicit FilesProgressView(QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    AnimatedValue *m_turn;
};

// What shows under an empty grid: no match (with "清除筛选"), an empty
// folder, or only hidden entries (with "显示已移除项目").
class FilesPlaceholderView final : public QWidget {
    Q_OBJECT
public:
    enum class Kind { emptySearch, emptyDirectory, showRemoved };
    static constexpr double minimumHeight = 140;

    FilesPlaceholderView(FilesGridView &page, QWidget *parent = nullptr);
    void setKind(Kind kind);
    Kind kind() const { return m_kind; }
    FilesIslandActionButton *button() const { return m_kind == Kind::emptySearch ? m_clear : m_showRemoved; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void place();
    FilesGridView &m_page;
    Kind m_kind = Kind::emptyDirectory;
    FilesIslandActionButton *m_clear;
    FilesIslandActionButton *m_showRemoved;
};
