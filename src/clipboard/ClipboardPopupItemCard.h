#pragma once

#include <QDateTime>
#include <QImage>
#include <QWidget>

#include <functional>
#include <optional>
#include <utility>

#include "clipboard/ClipboardModels.h"
#include "clipboard/ClipboardShownRecord.h"
#include "kit/HoverTracking.h"

class ClipboardStore;

// One record in the clipboard popup's list: a preview by kind (a few lines
// of text, an image thumbnail or a file icon with the file summary), a
// metadata row (the "当前" badge, pin, kind and size, format badges, source,
// the Ctrl+digit shortcut, the age) and, while hovered or selected, a bar
// of quick actions at its top right. It keeps no history state: the list
// gives it the record and its flags and receives every action.
class ClipboardPopupItemCard final : public HoverTracking<QWidget> {
    Q_OBJECT
public:
    struct Callbacks {
        std::function<void()> onSelect;
        std::function<void()> onCopyPlainText;
        // The pointer moved over the card, to `globalPosition` (buttons up).
        std::function<void(QPointF globalPosition)> onPointerMove;
        std::function<void()> onTogglePin;
        std::function<void()> onDelete;
    };

    static constexpr int textPreviewLimit = 280;

    ClipboardPopupItemCard(ClipboardStore &store, QWidget *parent = nullptr);
    ~ClipboardPopupItemCard() override;

    // Sets what the card shows; a change of image starts its thumbnail load.
    void setItem(const ClipboardItem &item, std::optional<int> shortcutDigit, bool isSelected,
                 bool isActiveOnPasteboard);
    void setCallbacks(Callbacks callbacks) { m_callbacks = std::move(callbacks); }
    const ClipboardItem &item() const { return m_record.item(); }
    bool isSelected() const { return m_isSelected; }
    bool isQuickActionBarVisible() const { return isHovering() || m_isSelected; }
    bool hasThumbnail() const { return m_record.thumbnail().hasImage(); }

    // The pieces of the card as they read (for tests and accessibility).
    static QString textPreview(const ClipboardItem &item);
    static QString kindMetadataLabel(const ClipboardItem &item);
    static QString shortcutText(int digit);
    QString formattedTimestamp() const;
    // Tooltips of the quick actions, in order.
    QStringList quickActionToolTips() const;
    // Where each quick action sits (card coordinates), in order.
    QList<QRectF> quickActionRects() const;
    // The lines of a text record's preview as drawn at the card's size.
    QStringList shownPreviewLines() const;
    // How many times the preview's text was laid out (for tests): once per
    // width and line count, however often the card is measured and drawn.
    int textLayoutCount() const { return m_textLayouts; }
    // The card's height at `width` before it is built: exact for images
    // and files, the text's lines guessed from its length (no layout).
    static int estimatedHeight(const ClipboardItem &item, int width);

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    // Takes or starts the thumbnail at the size the card draws it.
    void loadThumbnail();
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    bool event(QEvent *event) override;

private:
    enum class Action { copyPlainText, togglePin, remove };
    struct QuickAction {
        Action action;
        QString symbol;
        QString toolTip;
        QRectF rect;
    };
    QList<QuickAction> quickActions() const;
    double previewHeight(double contentWidth) const;
    QStringList textPreviewLines(double width) const;
    // The preview's lines at `width`, at most `maxLines`, laid out once.
    QStringList previewLines(double width, int maxLines) const;
    const QString &previewText() const;
    // The preview's lines as drawn in `rect`, and the width they end at.
    std::pair<QStringList, double> shownTextLines(const QRectF &rect) const;
    void paintPreview(QPainter &painter, const QRectF &rect);
    void paintMetadata(QPainter &painter, const QRectF &rect);
    void paintQuickActions(QPainter &painter);
    // Where text in `textRect` must end: before the quick actions while
    // they show beside it, else the rectangle's own right edge.
    double textRightBeside(const QRectF &textRect) const;
    void fitHeight();

    ClipboardShownRecord m_record;
    std::optional<int> m_shortcutDigit;
    bool m_isSelected = false;
    bool m_isActive = false;
    std::optional<Action> m_pressedAction;
    bool m_pressedBody = false;
    Callbacks m_callbacks;
    // The preview's text and its lines at the widths asked for lately (the
    // card's own, and the narrower one beside the quick actions).
    struct LaidOutLines {
        double width;
        int maxLines;
        QStringList lines;
    };
    mutable std::optional<QString> m_previewText;
    mutable QList<LaidOutLines> m_laidOut;
    mutable int m_textLayouts = 0;
};
