/*
 * Shows one legal document as a fixed-size, window-modal sheet. The constructor picks the
 * document, which it refers to and does not copy, and builds the sheet from top to bottom: header,
 * scrolling cards and links, bottom bar. Leaving by either button, Return or Escape runs through
 * done(), which emits dismissed() for the owner to react to. A click on a link goes to
 * openReference(), which turns a failed opening into a banner and leaves the sheet open. The solid
 * backgrounds of the two bars are painted by the sheet itself.
 */
#include "settingswindow/about/AboutLegalDocumentView.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>

#include "foundation/Scheduler.h"
#include "kit/AppButton.h"
#include "kit/AppSurface.h"
#include "kit/AppleSettingsIconBadge.h"
#include "kit/BoxLayouts.h"
#include "kit/settings/KitTextLabel.h"
#include "notifications/InAppNotificationWindowController.h"
#include "platform/UrlOpener.h"
#include "settingswindow/about/AboutWidgets.h"
#include "kit/ClearScrollArea.h"

namespace {

QColor legalViewRgb(double r, double g, double b)
{
    return QColor::fromRgbF(float(r), float(g), float(b));
}

// Resolves both schemes separately and pairs the results again, so the paler colour still follows
// a switch between light and dark.
DynamicColor faded(const DynamicColor &color, double opacity)
{
    return DynamicColor(withOpacity(color.resolve(ColorScheme::light), opacity),
                        withOpacity(color.resolve(ColorScheme::dark), opacity));
}

KitTextLabel *wrappingLabel(const QString &text, double size, QFont::Weight weight, const DynamicColor &color,
                            QWidget *parent)
{
    auto *label = new KitTextLabel(text, {size, weight, true}, color, parent);
    label->setWraps(true);
    return label;
}

// A filled 5 × 5 dot beside an item's first line.
class ItemDot final : public QWidget {
public:
    // The widget is 16 high and the circle spans 5.5 to 10.5, so its middle lies at 8, half the
    // height. Rows align the dot to the top, which keeps it by the first line when the text wraps.
    ItemDot(const QColor &color, QWidget *parent) : QWidget(parent), m_color(color) { setFixedSize(5, 16); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(withOpacity(m_color, 0.75));
        p.drawEllipse(QRectF(0, 5.5, 5, 5));
    }

private:
    QColor m_color;
};

// The scrolling body: the page colour of the current scheme behind the
// cards, drawn by itself so that it never shows the palette's window colour.
class LegalBody final : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter(this).fillRect(rect(), AppColor::pageBackground().resolve(this));
    }
};

// A link row: "link" symbol, title, gap, "arrow.up.right", all in the accent.
class ReferenceRow final : public QAbstractButton {
public:
    // The row's look comes from child widgets. The button text is set all the same, since Qt
    // offers it to assistive tools as the button's name, though nothing paints it.
    ReferenceRow(const AboutLegalReference &reference, QWidget *parent) : QAbstractButton(parent)
    {
        setText(reference.title);
        setToolTip(reference.id());
        setCursor(Qt::PointingHandCursor);
        auto *row = BoxLayouts::row(this, 8, {14, 10, 14, 10});
        row->addWidget(aboutSymbol(QStringLiteral("link"), 11, faded(AppColor::accent(), 0.85), this));
        auto *title = new KitTextLabel(reference.title, {12.5, QFont::Medium, true}, AppColor::accent(), this);
        // Lets presses on the title pass through to the row, which is the button that has to see
        // them.
        title->setAttribute(Qt::WA_TransparentForMouseEvents);
        row->addWidget(title);
        row->addStretch(1);
        row->addWidget(aboutSymbol(QStringLiteral("arrow.up.right"), 10.5, AppColor::accent(), this));
    }
    QSize sizeHint() const override { return layout()->sizeHint(); }

protected:
    // QAbstractButton leaves painting pure virtual, so an override is required; it is empty
    // because the child widgets show the content.
    void paintEvent(QPaintEvent *) override {}
};

} // namespace

AboutLegalSectionView::AboutLegalSectionView(const AboutLegalSection &section, QWidget *parent) : QWidget(parent)
{
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto *card = new AppSurfaceWidget(AppSurfaceKind::elevated, 13, this);
    outer->addWidget(card);
    auto *column = BoxLayouts::column(card, 10, {15, 15, 15, 15});
    auto *titleRow = new QHBoxLayout;
    titleRow->setSpacing(10);
    titleRow->addWidget(new AppleSettingsIconBadge(section.icon, section.iconColor, 28, std::nullopt, card));
    titleRow->addWidget(new KitTextLabel(section.title, {14, QFont::DemiBold, true}, AppColor::textPrimary(), card));
    titleRow->addStretch(1);
    column->addLayout(titleRow);
    column->addWidget(wrappingLabel(section.body, 12.5, QFont::Normal, AppColor::textSecondary(), card));
    // Stops before the hairline, so a card without items does not end in a line with nothing below
    // it.
    if (section.items.isEmpty())
        return;
    column->addWidget(new InsetDivider(0, 0, card));
    auto *items = new QVBoxLayout;
    items->setSpacing(8);
    for (const QString &item : section.items) {
        auto *row = new QHBoxLayout;
        row->setSpacing(8);
        row->addWidget(new ItemDot(section.iconColor, card), 0, Qt::AlignTop);
        auto *text = wrappingLabel(item, 12, QFont::Normal, AppColor::textSecondary(), card);
        text->setObjectName(QStringLiteral("legalItem"));
        row->addWidget(text, 1);
        items->addLayout(row);
    }
    column->addLayout(items);
}

// A given document wins over the one info would select, yet info still decides the badges. Since
// m_document is a reference, a passed document must outlive the sheet; the two standard ones are
// statics and do.
AboutLegalDocumentView::AboutLegalDocumentView(AboutViewModel::LegalInfo info, QWidget *parent,
                                               const AboutLegalDocument *document, UrlOpener *urls,
                                               InAppNotificationWindowController *banners)
    : QDialog(parent), m_info(info),
      m_document(document ? *document
                          : (info == AboutViewModel::LegalInfo::privacy ? AboutLegalDocument::privacy()
                                                                        : AboutLegalDocument::license())),
      m_urls(urls), m_banners(banners)
{
    setObjectName(QStringLiteral("legalDocumentSheet"));
    setWindowTitle(m_document.title);
    setWindowModality(Qt::WindowModal);
    setFixedSize(620, 660);
    auto *layout = BoxLayouts::column(this, 0);
    layout->addWidget(buildHeader());
    layout->addWidget(new InsetDivider(0, 0, this));

    m_scroll = ClearScrollArea::make(this);
    m_scroll->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"));
    // Created without a parent and filled first; setContent() below hands it to the scroll area
    // once the column is complete.
    auto *content = new LegalBody;
    content->setObjectName(QStringLiteral("legalBody"));
    auto *column = BoxLayouts::column(content, 14, {22, 18, 22, 18});
    column->addWidget(buildIntroduction());
    for (const AboutLegalSection &section : m_document.sections)
        column->addWidget(new AboutLegalSectionView(section, content));
    if (!m_document.references.isEmpty()) {
        column->addSpacing(2);
        column->addWidget(buildReferences());
    }
    column->addSpacing(2);
    auto *footer = wrappingLabel(m_document.footer, 11.5, QFont::Normal, AppColor::textTertiary(), content);
    footer->setObjectName(QStringLiteral("legalFooter"));
    footer->setContentsMargins(4, 0, 4, 0);
    column->addWidget(footer);
    column->addStretch(1);
    ClearScrollArea::setContent(m_scroll, content);
    // The stretch goes to the scroll area, so header and bottom bar keep their natural height and
    // stay in place while the cards move.
    layout->addWidget(m_scroll, 1);

    layout->addWidget(new InsetDivider(0, 0, this));
    layout->addWidget(buildBottomBar());
}

QWidget *AboutLegalDocumentView::buildHeader()
{
    auto *header = new QWidget(this);
    // paintEvent() looks the header up by this name to fill its background; renaming it on one
    // side alone makes the solid strip vanish.
    header->setObjectName(QStringLiteral("legalHeader"));
    header->setAutoFillBackground(false);
    auto *row = BoxLayouts::row(header, 13, {22, 16, 22, 16});
    // The same two colours as the badges of the matching rows in AboutView, so a change belongs in
    // both places.
    const QColor color = m_info == AboutViewModel::LegalInfo::privacy ? legalViewRgb(0.04, 0.52, 1.0) : legalViewRgb(0.5, 0.53, 0.57);
    row->addWidget(new AppleSettingsIconBadge(m_document.icon, color, 40, std::nullopt, header));
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2.5);
    texts->addWidget(new KitTextLabel(m_document.title, {18, QFont::Bold, true}, AppColor::textPrimary(), header));
    texts->addWidget(new KitTextLabel(m_document.subtitle, {12.5, QFont::Normal, true}, AppColor::textSecondary(),
                                      header));
    row->addLayout(texts);
    row->addSpacing(10);
    row->addStretch(1);
    m_close = new AboutCloseButton(header);
    connect(m_close, &QAbstractButton::clicked, this, &QDialog::accept);
    row->addWidget(m_close);
    return header;
}

QWidget *AboutLegalDocumentView::buildIntroduction()
{
    auto *card = new AppSurfaceWidget(AppSurfaceKind::elevated, 13);
    auto *row = BoxLayouts::row(card, 11, {14, 14, 14, 14});
    const bool privacy = m_info == AboutViewModel::LegalInfo::privacy;
    auto *badge = new AppleSettingsIconBadge(privacy ? QStringLiteral("lock.shield.fill") : QStringLiteral("seal.fill"),
                                             privacy ? legalViewRgb(0.16, 0.68, 0.36) : legalViewRgb(0.92, 0.68, 0.16), 28,
                                             std::nullopt, card);
    badge->setObjectName(QStringLiteral("introductionBadge"));
    row->addWidget(badge, 0, Qt::AlignTop);
    row->addWidget(wrappingLabel(m_document.introduction, 13, QFont::Normal, faded(AppColor::textPrimary(), 0.86), card),
                   1);
    return card;
}

QWidget *AboutLegalDocumentView::buildReferences()
{
    auto *block = new QWidget;
    auto *column = BoxLayouts::column(block, 8);
    auto *heading = new KitTextLabel(QStringLiteral("相关条款与开源来源"), {12.5, QFont::DemiBold, true},
                                     AppColor::textSecondary(), block);
    heading->setObjectName(QStringLiteral("legalReferencesHeading"));
    heading->setContentsMargins(4, 0, 4, 0);
    column->addWidget(heading);
    auto *card = new AppSurfaceWidget(AppSurfaceKind::elevated, 13, block);
    auto *links = BoxLayouts::column(card, 0);
    for (qsizetype i = 0; i < m_document.references.size(); ++i) {
        // Copied, because the click handler captures it by value and so does not rely on the list.
        const AboutLegalReference reference = m_document.references[i];
        auto *row = new ReferenceRow(reference, card);
        connect(row, &QAbstractButton::clicked, this, [this, reference] { openReference(reference); });
        m_referenceRows.append(row);
        links->addWidget(row);
        // A hairline goes between rows and not after the last: five links get four.
        if (i + 1 < m_document.references.size())
            links->addWidget(new InsetDivider(14, 14, card));
    }
    column->addWidget(card);
    return block;
}

QWidget *AboutLegalDocumentView::buildBottomBar()
{
    auto *bar = new QWidget(this);
    auto *row = new QHBoxLayout(bar);
    row->setContentsMargins(22, 13, 22, 13);
    // This wording is fixed text, not taken from the document or the build, so it needs a manual
    // edit when the legal texts change.
    row->addWidget(new KitTextLabel(QStringLiteral("Tarrowin · 更新于 2026 年 11 月"), {11, QFont::Medium, true},
                                    AppColor::textTertiary(), bar));
    row->addStretch(1);
    m_done = new AppButton(AppButtonRole::primary, QStringLiteral("完成"), bar);
    connect(m_done, &QAbstractButton::clicked, this, &QDialog::accept);
    row->addWidget(m_done);
    return bar;
}

// There are three outcomes: a started opening returns quietly; a failed one, or a null opener,
// goes on to the banner; without a banner controller it returns with nothing shown. The null test
// on m_urls comes first, as && then skips the call.
void AboutLegalDocumentView::openReference(const AboutLegalReference &reference)
{
    if ((m_urls && m_urls->open(reference.url) == UrlOpener::Result::started) || !m_banners)
        return;
    m_banners->show({QStringLiteral("无法打开链接"), reference.id(), InAppNotificationKind::general,
                     Scheduler::instance().wallClock()});
}

// Handles both the main Return key and the keypad's Enter before QDialog does, so they close the
// sheet whichever button is the default. Other keys go to the base class, where Escape rejects the
// dialog.
void AboutLegalDocumentView::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

// Order matters: the page colour covers the whole sheet first, and the solid strips go over it.
// Child widgets are painted afterwards, on top of both.
void AboutLegalDocumentView::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(rect(), AppColor::pageBackground().resolve(this));
    const QColor solid = AppColor::solidSurface().resolve(this);
    if (QWidget *header = findChild<QWidget *>(QStringLiteral("legalHeader")))
        p.fillRect(header->geometry(), solid);
    // m_done's parent is the bottom bar, a direct child of the sheet, so its y is in sheet
    // coordinates. The strip runs from there to the lower edge: in a sheet 660 high, a bar at y
    // 604 gets 56.
    if (m_done)
        p.fillRect(QRect(0, m_done->parentWidget()->y(), width(), height() - m_done->parentWidget()->y()), solid);
}

// accept() and reject() both end here. The base call hides the sheet and emits finished() first,
// so receivers of dismissed() meet a closed dialog. They must not delete it directly, as this
// function is still running.
void AboutLegalDocumentView::done(int result)
{
    QDialog::done(result);
    emit dismissed();
}
