/*
 * Builds the settings page for the file manager's context menu and keeps it in step with
 * FinderMenuStore. Controls write to the store, and the store's change signals bring the page back
 * to rebuild or refresh the parts concerned. The notice, guide, menu and folder cards are thrown
 * away and remade inside fixed holders, while the type and order cards stay alive and are adjusted
 * in place. Showing the page rereads the extension state and the installed terminals, and so does
 * returning to the application while the page is shown. The helpers at the top dim cards, empty
 * holders and draw small pieces of the cards.
 */
#include "findermenu/FinderMenuSettingsView.h"
#include "kit/settings/SettingsMenuPicker.h"

#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>
#include <QAbstractButton>
#include <QFontMetricsF>

#include <cmath>
#include <unistd.h>

#include "findermenu/FinderMenuStore.h"
#include "findermenu/FinderTemplateOrderList.h"
#include "findermenu/FinderTemplateTiles.h"
#include "findermenu/FinderTerminals.h"
#include "foundation/Scheduler.h"
#include "kit/AppButton.h"
#include "kit/AppColor.h"
#include "kit/AppSurface.h"
#include "kit/AppFonts.h"
#include "kit/Painting.h"
#include "kit/SeenFrames.h"
#include "kit/SymbolRegistry.h"
#include "kit/Theme.h"
#include "kit/settings/KitTextLabel.h"
#include "kit/settings/SettingsDirectoryRow.h"
#include "kit/settings/SettingsLayoutTier.h"
#include "kit/settings/SettingsRow.h"
#include "kit/settings/SettingsSectionCard.h"
#include "kit/settings/SettingsSliderRow.h"
#include "platform/AlertPresenter.h"

namespace {

constexpr double dimmedOpacity = 0.45;

// Dims a card by laying the page's canvas over it at the rest of the
// opacity: the card then shows as if drawn at `opacity` on the page. An
// opacity effect cannot do this, as the cards' surfaces carry shadow
// effects of their own and nested effects misplace and cut the content.
// The veil lets every press through (a dimmed folder can still be removed).
class FinderCardDimVeil final : public QWidget {
public:
    explicit FinderCardDimVeil(QWidget *card) : QWidget(card)
    {
        setObjectName(QStringLiteral("finderCardDimVeil"));
        setAttribute(Qt::WA_TransparentForMouseEvents);
        // The veil is in no layout of the card, so it has to watch the card's events to learn of a
        // new size.
        card->installEventFilter(this);
        follow();
    }
    void setVeilOpacity(double opacity)
    {
        m_opacity = opacity;
        update();
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // A resize changes the area to cover. A newly added child is stacked above its siblings,
        // so without the raise in follow() it would show undimmed on top of the veil.
        if (watched == parentWidget() && (event->type() == QEvent::Resize || event->type() == QEvent::ChildAdded))
            follow();
        // False lets the card still handle the event itself; the filter just listens.
        return false;
    }
    void paintEvent(QPaintEvent *) override
    {
        // Climbs to the enclosing settings page, whose whole area the backdrop is laid out for.
        // Without such an ancestor the loop ends at the topmost widget, and that is used instead.
        QWidget *page = this;
        while (page->parentWidget() && !qobject_cast<SettingsPageScaffold *>(page))
            page = page->parentWidget();
        QPainter painter(this);
        painter.setOpacity(m_opacity);
        const QPoint origin = mapTo(page, QPoint(0, 0));
        // Shifts the painter to page coordinates, so that the piece of backdrop drawn here lines
        // up with the page around the card. For a veil at (20, 300) on the page, page point (20,
        // 300) lands on the veil's (0, 0). The clip is set after the shift and is therefore given
        // in page coordinates too.
        painter.translate(-origin);
        painter.setClipRect(QRect(origin, size()));
        SettingsCanvasBackdrop::paint(painter, QRectF(page->rect()), KitStyle::of(this));
    }

private:
    void follow()
    {
        setGeometry(parentWidget()->rect());
        raise();
    }
    double m_opacity = 0;
};

// Records the opacity as a property, which cardOpacity() reads back, and shows it through a veil
// made on first need. The veil takes the complement: 0.45 for the card gives a veil of 0.55.
void setCardOpacity(QWidget *card, double opacity)
{
    card->setProperty("finderCardOpacity", opacity);
    // The veil is looked up by name among the card's direct children, so a card nested inside
    // cannot lend its own. The class has no Q_OBJECT, hence dynamic_cast and not qobject_cast.
    auto *veil = dynamic_cast<FinderCardDimVeil *>(
        card->findChild<QWidget *>(QStringLiteral("finderCardDimVeil"), Qt::FindDirectChildrenOnly));
    if (opacity >= 1.0) {
        // At full opacity an existing veil is kept hidden for the next dimming; a card that was
        // not dimmed before gets none.
        if (veil)
            veil->hide();
        return;
    }
    if (!veil)
        veil = new FinderCardDimVeil(card);
    veil->setVeilOpacity(1.0 - opacity);
    // A child created after its parent became visible stays hidden until shown, so a fresh veil
    // needs this as much as a reused one.
    veil->show();
    veil->raise();
}

// Empties a holder before its card is remade. It handles widgets placed directly in the layout;
// takeAt(0) gives null once nothing is left, which ends the loop.
void clearLayout(QVBoxLayout *layout)
{
    while (QLayoutItem *item = layout->takeAt(0)) {
        if (QWidget *w = item->widget()) {
            // Deletion waits for the event loop because a rebuild can start from a signal of a
            // control inside the very card being removed. Hiding at once keeps the old card from
            // showing beside the new one until then.
            w->hide();
            w->deleteLater();
        }
        // takeAt hands over the layout item, which is separate from the widget it held, so it is
        // deleted here.
        delete item;
    }
}

// Adds an empty section that keeps its place on the page while its content is replaced. The
// returned layout is the handle to it: its parentWidget() is the holder, which the callers hide
// when there is nothing to show.
QVBoxLayout *holderLayout(SettingsPageScaffold *page)
{
    auto *holder = new QWidget;
    auto *layout = new QVBoxLayout(holder);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    page->addSection(holder);
    return layout;
}

// The notice under the header: a tone symbol and the message on a tinted,
// bordered rounded rectangle.
class NoticeBanner final : public QWidget {
public:
    NoticeBanner(const QString &message, bool isError, QWidget *parent = nullptr) : QWidget(parent), m_isError(isError)
    {
        setObjectName(QStringLiteral("finderNoticeBanner"));
        auto *row = new QHBoxLayout(this);
        row->setContentsMargins(12, 9, 12, 9);
        row->setSpacing(8);
        auto *symbol = FinderTemplateTiles::symbol(isError ? QStringLiteral("exclamationmark.triangle.fill")
                                                           : QStringLiteral("checkmark.circle.fill"),
                                                   13, tone());
        symbol->setObjectName(QStringLiteral("finderNoticeSymbol"));
        row->addWidget(symbol, 0, Qt::AlignVCenter);
        auto *text = new KitTextLabel(message, {12, QFont::Normal, true}, AppColor::textPrimary());
        text->setWraps(true);
        row->addWidget(text, 1);
    }
    bool isError() const { return m_isError; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // The colour is resolved at each paint, not stored, so a repaint after a theme change
        // picks up the new one.
        const QColor color = tone().resolve(KitStyle::of(this));
        const QRectF r = QRectF(rect());
        p.fillPath(Painting::continuousRoundedRect(r, 11), withOpacity(color, 0.11));
        Painting::strokeInside(p, r, 11, withOpacity(color, 0.28), 0.7);
    }

private:
    // Chosen from m_isError, which the initialiser list sets before the constructor body asks for
    // the symbol's tone.
    const DynamicColor &tone() const { return m_isError ? AppColor::warning() : AppColor::positive(); }
    bool m_isError;
};

// A text-only button in the accent colour.
class PlainTextButton final : public QAbstractButton {
public:
    explicit PlainTextButton(const QString &text, QWidget *parent = nullptr) : QAbstractButton(parent)
    {
        setText(text);
        setCursor(Qt::PointingHandCursor);
    }
    QSize sizeHint() const override
    {
        // Must be the same font as in paintEvent, or the text would be measured for one size and
        // drawn in another. Fractions round up and two pixels are added to the width: an advance
        // of 45.2 gives 48.
        const QFontMetricsF metrics(AppFonts::font(11.5, QFont::Medium));
        return {int(std::ceil(metrics.horizontalAdvance(text()))) + 2, int(std::ceil(metrics.height()))};
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setFont(AppFonts::font(11.5, QFont::Medium));
        QColor color = AppColor::accent().resolve(KitStyle::of(this));
        // Disabled is tested before pressed, so a disabled button shows the 0.45 tint whatever its
        // pressed state.
        if (!isEnabled())
            color = withOpacity(color, 0.45);
        else if (isDown())
            color = withOpacity(color, 0.7);
        p.setPen(color);
        p.drawText(rect(), Qt::AlignCenter, text());
    }
};

// A small turning arc, shown while the file manager restarts; it turns
// only while it can be seen.
class Spinner final : public QWidget {
public:
    explicit Spinner(QWidget *parent = nullptr)
        : QWidget(parent)
        , m_frames(new SeenFrames(*this, [this](double) { update(); }))
    {
        setFixedSize(12, 12); // a 16 point indicator at 0.75
    }
    ~Spinner() override { delete m_frames; } // before the widget it looks at is taken apart

protected:
    void showEvent(QShowEvent *) override
    {
        // Each showing starts the turn from angle zero, and the frames are asked for from here on.
        m_start = Scheduler::instance().now();
        m_frames->setWanted(true);
    }
    void hideEvent(QHideEvent *) override
    {
        // When just the window goes away, isHidden() is false and the request for frames stands.
        if (isHidden()) // hidden itself, not with its window
            m_frames->setWanted(false);
    }
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QPen pen(AppColor::textSecondary().resolve(KitStyle::of(this)), 1.5, Qt::SolidLine, Qt::RoundCap);
        p.setPen(pen);
        // The fraction of the current turn, from 0 up to but not including 1, in degrees. At 0.225
        // s after the start it is 0.225 / 0.9 = 0.25, so 90 degrees.
        const double angle = 360 * std::fmod((Scheduler::instance().now() - m_start) / turnSeconds, 1.0);
        // Qt counts arc angles in sixteenths of a degree, counter-clockwise, so the negated start
        // makes the arc turn clockwise: 90 degrees becomes -1440. The span stays at 270 degrees,
        // leaving a quarter open. The inset keeps the round-capped stroke inside the widget.
        p.drawArc(QRectF(rect()).adjusted(1.5, 1.5, -1.5, -1.5), int(-angle * 16), 270 * 16);
    }

private:
    static constexpr double turnSeconds = 0.9;
    SeenFrames *m_frames;
    double m_start = 0;
};

// A row of a symbol and a secondary text (the empty states).
QWidget *infoLine(const QString &symbol, const QString &text, double vertical)
{
    auto *line = new QWidget;
    auto *row = new QHBoxLayout(line);
    row->setContentsMargins(14, int(vertical), 14, int(vertical));
    row->setSpacing(8);
    row->addWidget(FinderTemplateTiles::symbol(symbol, 12, AppColor::textTertiary()), 0, Qt::AlignVCenter);
    auto *label = new KitTextLabel(text, {12, QFont::Normal, true}, AppColor::textSecondary());
    label->setWraps(true);
    row->addWidget(label, 1);
    return line;
}

// Shortens paths in the home directory for display. With a home of /home/u, /home/u itself gives ~
// and /home/u/docs gives ~/docs. The slash in the prefix test keeps /home/u2 from being taken for
// a folder inside it.
QString tildePath(const QString &path)
{
    const QString home = QDir::homePath();
    if (path == home)
        return QStringLiteral("~");
    if (path.startsWith(home + QLatin1Char('/')))
        return QStringLiteral("~") + path.mid(home.size());
    return path;
}

} // namespace

FinderMenuSettingsView::FinderMenuSettingsView(FinderMenuStore &store, AlertPresenter &alerts, QWidget *parent)
    : SettingsPageScaffold(standardVerticalPadding, standardSectionSpacing, standardContentTopPadding, 820,
                           [] {
                               // The header is built while the base class is being constructed,
                               // before the members exist, so the badge's place is an empty named
                               // widget that the constructor body finds again by that name.
                               auto *badge = new QWidget;
                               badge->setObjectName(QStringLiteral("finderStatusHolder"));
                               auto *layout = new QHBoxLayout(badge);
                               layout->setContentsMargins(0, 0, 0, 0);
                               return new PageHeaderView(QStringLiteral("文件管理器右键"),
                                                         QStringLiteral("在文件管理器右键直接新建文件、打开终端或复制路径。"),
                                                         QStringLiteral("cursorarrow.click.2"),
                                                         srgbColor(0.12, 0.60, 0.98), badge);
                           }(),
                           nullptr, parent),
      m_store(store), m_alerts(alerts), m_terminalSource(&FinderTerminals::installedTerminals),
      m_installedTerminals{FinderTerminalApp::terminal}
{
    setObjectName(QStringLiteral("finderMenuSettingsPage"));
    m_badgeHolder = findChild<QWidget *>(QStringLiteral("finderStatusHolder"));

    // The order of these calls is the order of the sections on the page, so holders are made even
    // for parts that may start out empty.
    m_noticeHolder = holderLayout(this);
    m_guideHolder = holderLayout(this);
    m_menuHolder = holderLayout(this);
    m_typesCard = new FinderTemplateTypesCard(m_store);
    addSection(m_typesCard);

    // The order card keeps its list (and a running drag) across changes.
    m_orderCard = new SettingsSectionCard(QString(), std::nullopt, std::nullopt);
    m_orderCard->setObjectName(QStringLiteral("finderOrderCard"));
    m_orderEmpty = infoLine(QStringLiteral("line.3.horizontal"), QStringLiteral("请先在上方勾选至少一种文件类型。"), 12);
    m_orderCard->addRow(m_orderEmpty);
    m_orderHeader = new QWidget;
    auto *headerColumn = new QVBoxLayout(m_orderHeader);
    headerColumn->setContentsMargins(0, 0, 0, 0);
    headerColumn->setSpacing(0);
    auto *headerRow = new QHBoxLayout;
    headerRow->setContentsMargins(14, 9, 14, 9);
    headerRow->addWidget(FinderTemplateTiles::symbol(QStringLiteral("arrow.up.arrow.down"), 12, AppColor::textTertiary()));
    headerRow->addWidget(new KitTextLabel(QStringLiteral("拖动条目或点击上下箭头调整顺序"), {12, QFont::Normal, true},
                                          AppColor::textTertiary()));
    headerRow->addStretch(1);
    headerRow->addSpacing(8);
    m_orderReset = new PlainTextButton(QStringLiteral("恢复默认"));
    m_orderReset->setObjectName(QStringLiteral("finderOrderReset"));
    connect(m_orderReset, &QAbstractButton::clicked, this, [this] {
        // A drag settle still pending is flushed before the reset, so that it is not left to run
        // after the order was restored.
        m_orderList->drag().flushPendingSettle();
        m_store.resetTemplateOrder();
    });
    headerRow->addWidget(m_orderReset);
    headerColumn->addLayout(headerRow);
    headerColumn->addWidget(FinderTemplateTiles::divider(14, 14));
    m_orderList = new FinderTemplateOrderList(m_store);
    headerColumn->addWidget(m_orderList);
    m_orderCard->addRow(m_orderHeader);
    addSection(m_orderCard);

    m_foldersHolder = holderLayout(this);

    // The type card lives as long as the page, so a change of width tier is passed to it without a
    // rebuild.
    connect(this, &SettingsPageScaffold::effectiveTierChanged, this,
            [this](SettingsLayoutTier tier) { m_typesCard->setCompact(tier == SettingsLayoutTier::compact); });
    // Every control on the page that edits preferences is answered here. The order card is
    // refreshed in place, the other two are remade; the fixed type card gets its dimming from
    // rebuildOrderCard().
    connect(&m_store, &FinderMenuStore::preferencesChanged, this, [this] {
        rebuildMenuCard();
        rebuildOrderCard();
        rebuildFolders();
    });
    connect(&m_store, &FinderMenuStore::authorizedFoldersChanged, this, &FinderMenuSettingsView::rebuildFolders);
    connect(&m_store, &FinderMenuStore::extensionEnabledChanged, this, [this] {
        refreshStatus();
        rebuildGuide();
    });
    connect(&m_store, &FinderMenuStore::restartingFinderChanged, this, &FinderMenuSettingsView::refreshRestart);
    connect(&m_store, &FinderMenuStore::lastNoticeChanged, this, &FinderMenuSettingsView::rebuildNotice);

    // The signals above report later changes, so the first state has to be drawn by hand. The
    // terminal list still holds just the system terminal here; showing the page loads the real
    // one.
    refreshStatus();
    rebuildNotice();
    rebuildGuide();
    rebuildMenuCard();
    rebuildOrderCard();
    rebuildFolders();
}

// Ends the link to the application object before the members used by its handler are destroyed. If
// the page was hidden or not yet shown there is no connection, and the call does nothing.
FinderMenuSettingsView::~FinderMenuSettingsView() { QObject::disconnect(m_activation); }

QString FinderMenuSettingsView::terminalDisplayName(FinderTerminalApp app)
{
    if (app == FinderTerminalApp::terminal)
        return QStringLiteral("系统终端");
    return FinderTerminals::displayName(app);
}

// Replaces where the terminal list comes from. The picker is not rebuilt here; the new source is
// first asked at the next reloadTerminals(), on showing the page or on activation.
void FinderMenuSettingsView::setTerminalSource(std::function<QList<FinderTerminalApp>()> source)
{
    m_terminalSource = std::move(source);
}

// Reads what setCardOpacity() recorded. A null card, or one whose opacity was not set, counts as
// fully opaque.
double FinderMenuSettingsView::cardOpacity(const QWidget *card)
{
    const QVariant value = card ? card->property("finderCardOpacity") : QVariant();
    return value.isValid() ? value.toDouble() : 1.0;
}

void FinderMenuSettingsView::showEvent(QShowEvent *event)
{
    SettingsPageScaffold::showEvent(event);
    onAppear();
    // The connection exists while the page is shown, and this test keeps a second one from being
    // added, which would run the handler twice for one activation.
    if (!m_activation) {
        m_activation = connect(qApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
            if (state == Qt::ApplicationActive)
                onApplicationActive();
        });
    }
}

void FinderMenuSettingsView::hideEvent(QHideEvent *event)
{
    QObject::disconnect(m_activation);
    // An empty handle tells the next showEvent that it has to connect again.
    m_activation = {};
    // The list is leaving the screen, so a pending settle of a drag is finished now and not left
    // waiting.
    m_orderList->drag().flushPendingSettle();
    SettingsPageScaffold::hideEvent(event);
}

// Work for each showing of the page. Unlike onApplicationActive(), it also sends the preferences
// to the extension; a mere return to the application rereads state and sends nothing.
void FinderMenuSettingsView::onAppear()
{
    m_store.refreshExtensionStatus();
    reloadTerminals();
    m_store.broadcastPreferencesToExtension();
}

void FinderMenuSettingsView::onApplicationActive()
{
    m_store.refreshExtensionStatus();
    reloadTerminals();
}

void FinderMenuSettingsView::reloadTerminals()
{
    // An unset source falls back to the system terminal alone, so the picker still has that
    // choice. The card is remade even if the list is unchanged.
    m_installedTerminals = m_terminalSource ? m_terminalSource() : QList<FinderTerminalApp>{FinderTerminalApp::terminal};
    rebuildMenuCard();
}

// Edits a copy of the current preferences and hands the whole set back, so a control changes its
// own field and carries the others over. The copy is taken at the moment of the change, not when
// the control was built.
void FinderMenuSettingsView::setPreferences(const std::function<void(FinderMenuPreferences &)> &edit)
{
    FinderMenuPreferences preferences = m_store.preferences();
    edit(preferences);
    m_store.setPreferences(preferences);
}

void FinderMenuSettingsView::refreshStatus()
{
    if (!m_badgeHolder)
        return;
    const bool enabled = m_store.isExtensionEnabledInSystem();
    if (m_badge) {
        // The old badge stays in the layout until the event loop deletes it; hidden, it takes no
        // room beside its successor.
        m_badge->hide();
        m_badge->deleteLater();
    }
    m_badge = enabled ? new SettingsStatusBadge(QStringLiteral("扩展已启用"), QStringLiteral("checkmark.circle.fill"),
                                                SettingsStatusTone::positive)
                      : new SettingsStatusBadge(QStringLiteral("扩展未启用"),
                                                QStringLiteral("exclamationmark.circle.fill"), SettingsStatusTone::warning);
    m_badgeHolder->layout()->addWidget(m_badge);
    m_badge->show();
}

void FinderMenuSettingsView::rebuildNotice()
{
    clearLayout(m_noticeHolder);
    // The old banner is already on its way to deletion, so the pointer is cleared in case no new
    // notice replaces it.
    m_notice = nullptr;
    if (const auto &notice = m_store.lastNotice()) {
        m_notice = new NoticeBanner(notice->message, notice->isError);
        m_noticeHolder->addWidget(m_notice);
        m_notice->show();
    }
    // An empty holder would still take the sections' spacing.
    m_noticeHolder->parentWidget()->setVisible(m_notice != nullptr);
}

void FinderMenuSettingsView::rebuildGuide()
{
    clearLayout(m_guideHolder);
    m_guideCard = nullptr;
    // The guide is for users without the extension. Once it is enabled the holder is hidden, so
    // that it takes no spacing, and m_guideCard stays null.
    m_guideHolder->parentWidget()->setVisible(!m_store.isExtensionEnabledInSystem());
    if (m_store.isExtensionEnabledInSystem())
        return;
    m_guideCard = new SettingsSectionCard(std::nullopt, std::nullopt, std::nullopt);
    m_guideCard->setObjectName(QStringLiteral("finderGuideCard"));
    m_guideCard->addRow(new SettingsActionRow(QStringLiteral("puzzlepiece.extension"),
                                              QStringLiteral("安装 Tarrowin 的文件管理器扩展"),
                                              QStringLiteral("安装后重启文件管理器即可在右键菜单生效"),
                                              QStringLiteral("查看安装方法"), true, false, AppButtonRole::primary,
                                              [this] { showInstallGuide(); }));
    m_guideHolder->addWidget(m_guideCard);
    m_guideCard->show();
}

void FinderMenuSettingsView::showInstallGuide()
{
    AlertContent alert;
    alert.messageText = QStringLiteral("安装 Tarrowin 的文件管理器扩展");
    // The command as this user types it: a root shell has no sudo (and
    // needs none).
    const QString install = QLatin1String(::geteuid() == 0 ? "" : "sudo ")
                            + QStringLiteral("cmake --install build/release --component nautilus");
    alert.informativeText = QStringLiteral("文件管理器（Nautilus）只从系统文件夹载入扩展。在源码目录的终端中运行：\n\n")
                            + install
                            + QStringLiteral("\n\n（或运行 scripts/run，它会一并安装），然后点「重启文件管理器」。");
    alert.buttonTitle = QStringLiteral("知道了");
    alert.style = AlertContent::Style::informational;
    m_alerts.runModal(alert);
}

void FinderMenuSettingsView::rebuildMenuCard()
{
    clearLayout(m_menuHolder);
    const FinderMenuPreferences &prefs = m_store.preferences();
    const bool menuEnabled = prefs.isEnabled;
    // The terminal choice depends on two switches: the menu as a whole and its open-terminal item.
    // The toggles below depend on the first alone, and the main switch stays enabled so that the
    // menu can be turned back on.
    const bool terminalChoosable = prefs.isEnabled && prefs.isOpenTerminalEnabled;

    m_menuCard = new SettingsSectionCard(QStringLiteral("右键菜单"), std::nullopt, std::nullopt);
    m_menuCard->setObjectName(QStringLiteral("finderMenuCard"));

    // Adds one switch row. The helper itself is used only during this call and may capture by
    // reference, but the row's handler outlives it, so `write` is copied into that handler.
    auto toggle = [&](const QString &symbol, const QString &title, bool enabled, bool on,
                      std::function<void(FinderMenuPreferences &, bool)> write) {
        auto *row = new AppSettingsToggleRow(symbol, title, std::nullopt, enabled, true, on);
        connect(row, &AppSettingsToggleRow::toggled, this,
                [this, write](bool value) { setPreferences([&](FinderMenuPreferences &p) { write(p, value); }); });
        m_menuCard->addRow(row);
    };
    toggle(QStringLiteral("cursorarrow.click.2"), QStringLiteral("启用文件管理器右键菜单"), true, prefs.isEnabled,
           [](FinderMenuPreferences &p, bool v) { p.isEnabled = v; });
    toggle(QStringLiteral("doc.badge.plus"), QStringLiteral("新建文件"), menuEnabled, prefs.isNewFileEnabled,
           [](FinderMenuPreferences &p, bool v) { p.isNewFileEnabled = v; });
    toggle(QStringLiteral("terminal"), QStringLiteral("在终端中打开"), menuEnabled, prefs.isOpenTerminalEnabled,
           [](FinderMenuPreferences &p, bool v) { p.isOpenTerminalEnabled = v; });

    QList<SettingsMenuPicker::Entry> terminals;
    // An entry's key is the enum value written as a decimal string; the chosen handler below turns
    // it back with toInt().
    for (const FinderTerminalApp app : std::as_const(m_installedTerminals))
        terminals.append({QString::number(int(app)), terminalDisplayName(app)});
    // A preferred terminal that is not installed is still listed, marked as such, so the picker
    // can show the stored choice instead of having no entry for it.
    if (!m_installedTerminals.contains(prefs.preferredTerminal))
        terminals.append({QString::number(int(prefs.preferredTerminal)),
                          terminalDisplayName(prefs.preferredTerminal) + QStringLiteral("（未安装）")});
    m_terminalPicker = new SettingsMenuPicker(terminals, QString::number(int(prefs.preferredTerminal)), 176);
    m_terminalPicker->setObjectName(QStringLiteral("finderTerminalPicker"));
    m_terminalPicker->setAccessibleName(QStringLiteral("默认终端"));
    m_terminalPicker->setEnabled(terminalChoosable);
    connect(m_terminalPicker, &SettingsMenuPicker::chosen, this, [this](const QString &value) {
        const auto app = FinderTerminalApp(value.toInt());
        setPreferences([app](FinderMenuPreferences &p) { p.preferredTerminal = app; });
    });
    m_menuCard->addRow(new SettingsRow(QStringLiteral("apple.terminal"), QStringLiteral("默认终端"), std::nullopt,
                                       terminalChoosable, true, m_terminalPicker));

    toggle(QStringLiteral("doc.on.clipboard"), QStringLiteral("复制当前路径"), menuEnabled, prefs.isCopyPathEnabled,
           [](FinderMenuPreferences &p, bool v) { p.isCopyPathEnabled = v; });

    auto *restart = new QWidget;
    auto *restartRow = new QHBoxLayout(restart);
    restartRow->setContentsMargins(0, 0, 0, 0);
    restartRow->setSpacing(6);
    m_spinner = new Spinner;
    QSizePolicy keep = m_spinner->sizePolicy();
    keep.setRetainSizeWhenHidden(true); // the row keeps its width while the spinner comes and goes
    m_spinner->setSizePolicy(keep);
    restartRow->addWidget(m_spinner);
    m_restartButton = new AppButton(AppButtonRole::secondary);
    m_restartButton->setObjectName(QStringLiteral("finderRestartButton"));
    m_restartButton->setStableTitle(QStringLiteral("重启文件管理器"), QStringLiteral("正在重启…"));
    connect(m_restartButton, &QAbstractButton::clicked, this, [this] { m_store.restartFinder(); });
    restartRow->addWidget(m_restartButton);
    m_menuCard->addRow(new SettingsRow(QStringLiteral("arrow.clockwise"), QStringLiteral("重启文件管理器"),
                                       QStringLiteral("菜单未刷新时重新载入"), true, false, restart));
    m_menuHolder->addWidget(m_menuCard);
    m_menuCard->show();
    // The new button and spinner know nothing of a restart already under way, so a card remade in
    // the middle of one is brought up to date here.
    refreshRestart();
}

void FinderMenuSettingsView::refreshRestart()
{
    // The button is disabled during a restart, so a second one cannot be asked for by clicking it
    // again.
    const bool restarting = m_store.isRestartingFinder();
    if (m_restartButton) {
        m_restartButton->setTitleActive(restarting);
        m_restartButton->setEnabled(!restarting);
    }
    if (m_spinner)
        m_spinner->setVisible(restarting);
}

void FinderMenuSettingsView::rebuildOrderCard()
{
    const FinderMenuPreferences &prefs = m_store.preferences();
    // Order and types matter just for the new-file item, so both cards are dimmed unless the menu
    // and that item are on.
    const bool interactive = prefs.isEnabled && prefs.isNewFileEnabled;
    const int count = int(prefs.enabledDescriptorsInOrder().size());
    if (m_orderCard->titleLabel())
        m_orderCard->titleLabel()->setText(QStringLiteral("新建文件排序（%1 项）").arg(count));
    // Exactly one of the two rows shows: the hint at zero enabled types, otherwise the header row,
    // which also holds the reset button and the list.
    m_orderEmpty->setVisible(count == 0);
    m_orderHeader->setVisible(count > 0);
    // Dimming is purely visual and lets presses through, so the button must be disabled
    // separately.
    m_orderReset->setEnabled(interactive);
    // The list object is reused, so the layout is told to ask for its size again and the list to
    // repaint with the new state.
    m_orderList->updateGeometry();
    m_orderList->update();
    setCardOpacity(m_orderCard, interactive ? 1.0 : dimmedOpacity);
    setCardOpacity(m_typesCard, interactive ? 1.0 : dimmedOpacity);
}

void FinderMenuSettingsView::rebuildFolders()
{
    clearLayout(m_foldersHolder);
    const FinderMenuPreferences &prefs = m_store.preferences();
    // Folders matter if at least one menu item can appear: the menu is on and one of its three
    // items is too. With all three off the card is dimmed even though the menu itself is enabled.
    const bool active = prefs.isEnabled && (prefs.isNewFileEnabled || prefs.isOpenTerminalEnabled || prefs.isCopyPathEnabled);
    m_foldersCard = new SettingsSectionCard(
        QStringLiteral("目录访问授权"),
        QStringLiteral("仅在已授权目录及其子文件夹中右键时，才会显示「新建文件」「在终端中打开」与「复制当前路径」菜单。"),
        std::nullopt);
    m_foldersCard->setObjectName(QStringLiteral("finderFoldersCard"));
    m_foldersCard->addRow(new SettingsActionRow(
        QStringLiteral("folder.badge.plus"), QStringLiteral("添加授权目录"), std::nullopt, QStringLiteral("选择目录…"),
        active, true, AppButtonRole::secondary, [this] {
            m_store.promptToAuthorizeFolder(std::nullopt, QStringLiteral("授权文件管理器操作目录"), std::nullopt,
                                            QStringLiteral("授权此目录"));
        }));
    const QList<FinderAuthorizedFolder> &folders = m_store.authorizedFolders();
    if (folders.isEmpty()) {
        m_foldersCard->addRow(infoLine(QStringLiteral("info.circle"),
                                       QStringLiteral("尚未添加授权目录，请先添加需要启用的文件夹（如主目录、桌面或项目目录），"
                                                      "未添加的目录不会显示右键菜单。"),
                                       10));
    }
    for (qsizetype i = 0; i < folders.size(); ++i) {
        const FinderAuthorizedFolder &folder = folders.at(i);
        // The id is copied because the handler runs long after this loop, when the reference into
        // the store's list may no longer hold. It also names the right folder even if positions
        // have shifted.
        const QUuid id = folder.id;
        auto *remove = new SettingsDirectoryAction(QStringLiteral("trash"), QStringLiteral("移除目录授权"),
                                                   [this, id] { m_store.removeAuthorizedFolder(id); });
        m_foldersCard->addRow(new SettingsDirectoryRow(folder.path, QFileInfo(folder.path).fileName(),
                                                       tildePath(folder.path), {remove}));
        // Separators go between rows, not after the last: three folders get two, a single one gets
        // none.
        if (i < folders.size() - 1) {
            auto *separator = FinderTemplateTiles::divider(50, 14);
            separator->setObjectName(QStringLiteral("finderFolderSeparator"));
            m_foldersCard->addRow(separator);
        }
    }
    // The card is new on each rebuild and carries no earlier dimming, so the state is applied
    // again every time.
    setCardOpacity(m_foldersCard, active ? 1.0 : dimmedOpacity);
    m_foldersHolder->addWidget(m_foldersCard);
    m_foldersCard->show();
}
