#pragma once

#include <QDateTime>
#include <QImage>
#include <QWidget>

#include <functional>
#include <optional>

#include "clipboard/ClipboardModels.h"
#include "clipboard/ClipboardShownRecord.h"
#include "kit/HoverTracking.h"

class AppButton;
class ClipboardStore;
class QAbstractButton;

// One record of the settings page's history list: a 44 × 34 preview (image
// thumbnail, file icon or text glyph), a title of up to two lines, a
// metadata line ("当前" and "置顶" badges, format badges, source, size
// detail, age) and the copy, plain-text, pin and delete buttons. The copy
// buttons show "已复制" while the page says so. It keeps no history state.
class ClipboardHistoryRow final : public HoverTracking<QWidget> {
    Q_OBJECT
public:
    struct Flags {
        bool isActiveOnPasteboard = false;
        bool isCopiedPrimary = false;
        bool isCopiedPlain = false;
        bool showsDivider = true;
        friend bool operator==(const Flags &, const Flags &) = default;
    };
    using Callbacks = ClipboardItemActions;


    ClipboardHistoryRow(ClipboardStore &store, QWidget *parent = nullptr);
    ~ClipboardHistoryRow() override;

    void setItem(const ClipboardItem &item, const Flags &flags);
    void setCallbacks(Callbacks callbacks) { m_callbacks = std::move(callbacks); }
    const ClipboardItem &item() const { return m_record.item(); }
    const Flags &flags() const { return m_flags; }
    bool hasThumbnail() const { return m_record.thumbnail().hasImage(); }

    QString title() const;
    QString leadingSymbol() const;
    // The metadata line's texts in order (badges, source, "· detail", "· age").
    QStringList metadataTexts() const;
    AppButton *plainTextButton() const { return m_plainButton; }
    AppButton *copyButton() const { return m_copyButton; }
    QAbstractButton *pinButton() const { return m_pinButton; }
    QAbstractButton *deleteButton() const { return m_deleteButton; }

    QSize sizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void syncButtons();
    void layoutButtons();
    double textColumnWidth() const;
    QStringList titleLines(double width) const;
    QStringList layoutTitleLines(double width) const;

    ClipboardShownRecord m_record;
    Flags m_flags;
    Callbacks m_callbacks;
    AppButton *m_plainButton = nullptr;
    AppButton *m_copyButton = nullptr;
    QAbstractButton *m_pinButton = nullptr;
    QAbstractButton *m_deleteButton = nullptr;
    struct LinesCache {
        double width = 0;
        QStringList lines;
    };
    mutable std::optional<LinesCache> m_linesCache;
    mutable double m_buttonsWidth = -1;
};
