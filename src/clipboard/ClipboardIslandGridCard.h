#pragma once

#include <QDateTime>
#include <QImage>
#include <QWidget>

#include <functional>
#include <optional>

#include "clipboard/ClipboardIslandButtons.h"
#include "clipboard/ClipboardModels.h"
#include "clipboard/ClipboardShownRecord.h"
#include "kit/HoverTracking.h"
#include "kit/TextLayoutCache.h"

#include <array>

class ClipboardStore;
class QMenu;

// One record in the island clipboard page's grid: a 108-high tile with a
// preview by kind (three lines of text, an image thumbnail, or a file icon
// with the file summary) above a metadata footer ("当前", pin, kind and
// size, format badges, source, age). The record on the clipboard gets a
// violet border; the record just copied a green tint and a pill ("已复制",
// "已粘贴", …); the hovered tile a bar of quick actions (plain text, pin,
// delete) and a context menu offers the same. A click copies. The card
// keeps no history state: the page gives it the record and its flags and
// receives every action. As the settings preview's card it shows no quick
// actions, no menu and no thumbnails.
class ClipboardIslandGridCard final : public HoverTracking<QWidget> {
    Q_OBJECT
public:
    struct Flags {
        bool isPreview = false;
        bool isActiveOnPasteboard = false;
        bool isCopied = false;
        bool copiedPlainText = false;
        bool didAutoPaste = false;
        friend bool operator==(const Flags &, const Flags &) = default;
    };
    using Callbacks = ClipboardItemActions;
    enum class QuickAction { copyPlainText, togglePin, remove };

    static constexpr double height = 108;

    ClipboardIslandGridCard(ClipboardStore &store, QWidget *parent = nullptr);
    ~ClipboardIslandGridCard() override;

    void setItem(const ClipboardItem &item, const Flags &flags);
    void setCallbacks(Callbacks callbacks) { m_callbacks = std::move(callbacks); }
    const ClipboardItem &item() const { return m_record.item(); }
    const Flags &flags() const { return m_flags; }
    bool hasThumbnail() const { return m_record.thumbnail().hasImage(); }
    // How many times the text preview was laid out (for tests).
    int previewLayoutCount() const { return m_previewLayouts; }
    bool showsQuickActions() const { return isHovering() && !m_flags.isPreview && !m_flags.isCopied; }
    // Sets the hover from the widget under the pointer now: the page calls
    // it after moving cards, which a still pointer reports to no card.
    void followPointer(const QWidget *underPointer);

    // What the card reads (tests and accessibility).
    QString formattedTimestamp() const;
    QList<QuickAction> quickActions() const;
    QStringList quickActionToolTips() const;
    QList<QRectF> quickActionRects() const;
    // The context menu's entries (empty in the preview); null entries are
    // separators.
    QStringList contextMenuTitles() const;
    // Builds the context menu (null in the preview).
    QMenu *makeContextMenu(QWidget *parent);
    QColor fillColor() const;
    QColor strokeColor() const;
    double strokeWidth() const;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;
    bool event(QEvent *event) override;

private:
    // Takes or starts the thumbnail at the size the card draws it, once the
    // card has its size.
    void loadThumbnail();
    void paintPreview(QPainter &painter, const QRectF &rect);
    void paintFooter(QPainter &painter, const QRectF &rect);
    void paintPill(QPainter &painter);
    void paintQuickActions(QPainter &painter);
    std::optional<QuickAction> actionAt(const QPointF &point) const;
    void run(QuickAction action);

    ClipboardShownRecord m_record;
    Flags m_flags;
    Callbacks m_callbacks;
    std::optional<QuickAction> m_pressedAction;
    bool m_pressedBody = false;
    ClipboardIslandPressEffect m_press;
    // The text preview's lines for the width they were laid out at, each
    // drawn from a kept layout: the card is drawn again on every opening
    // of the island.
    struct PreviewLines {
        QString text;
        QFont font;
        double width = -1;
        QStringList lines;
    };
    PreviewLines m_previewLines;
    std::array<TextLayoutCache, 3> m_previewLineDraws;
    int m_previewLayouts = 0;
};
