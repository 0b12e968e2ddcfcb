/*
 * Builds the settings section in which the user allows or forbids each supported music player.
 * Static tables map a player to its texts, launch target and icon, and a process-wide cache keeps
 * the icons that were found. The section creates one card per player and keeps the model as the
 * source of truth: a flip goes from switch to card to setAllowed(), and refresh() then writes the
 * model's values back into the cards and the count. Installed state and icons arrive separately,
 * when the section is shown, and the number of columns follows the layout tier.
 */
#include "settingswindow/music/MusicPlayerSources.h"
#include "kit/BoxLayouts.h"
#include "kit/settings/SettingsCardGrid.h"

#include <QEnterEvent>
#include <QFontMetricsF>
#include <QShowEvent>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QIcon>
#include <QPainter>
#include <QVBoxLayout>

#include "kit/AppCachedImageAssets.h"
#include "kit/AppColor.h"
#include "kit/AppSurface.h"
#include "kit/AppSwitch.h"
#include "kit/AppTypography.h"
#include "kit/AppleSettingsIconBadge.h"
#include "kit/KitEnvironment.h"
#include "kit/Painting.h"
#include "kit/RoundedBackground.h"
#include "kit/Theme.h"
#include "kit/settings/KitTextLabel.h"
#include "kit/settings/OptionCardFill.h"
#include "kit/settings/SettingsLayoutTier.h"
#include "platform/DesktopEntry.h"
#include "settingswindow/SettingsEditorModel.h"
#include "settingswindow/music/MusicNowPlayingStatusPill.h"

// ---- SettingsMusicSupportedApps ----------------------------------------------

namespace SettingsMusicSupportedApps {

const QList<SettingsMusicSupportedApp> &allCases()
{
    // This order is the order in which the cards are created, and the list's size is the total in
    // the count text. A player added to the enum also needs a case in the switches below and in
    // accessSwitch().
    static const QList<SettingsMusicSupportedApp> cases{
        SettingsMusicSupportedApp::appleMusic, SettingsMusicSupportedApp::spotify, SettingsMusicSupportedApp::qqMusic,
        SettingsMusicSupportedApp::netEaseMusic};
    return cases;
}

QString title(SettingsMusicSupportedApp app)
{
    switch (app) {
    case SettingsMusicSupportedApp::appleMusic: return QStringLiteral("音乐播放器");
    case SettingsMusicSupportedApp::spotify: return QStringLiteral("Spotify");
    case SettingsMusicSupportedApp::qqMusic: return QStringLiteral("QQ音乐");
    case SettingsMusicSupportedApp::netEaseMusic: return QStringLiteral("网易云音乐");
    }
    return {};
}

QStringList bundleIdentifiers(SettingsMusicSupportedApp app)
{
    switch (app) {
    case SettingsMusicSupportedApp::appleMusic: return {QStringLiteral("com.apple.Music")};
    case SettingsMusicSupportedApp::spotify: return {QStringLiteral("com.spotify.client")};
    case SettingsMusicSupportedApp::qqMusic: return {QStringLiteral("com.tencent.QQMusicMac")};
    case SettingsMusicSupportedApp::netEaseMusic:
        // The first entry doubles as the player's id, so reordering this list changes the object
        // name of its card.
        return {QStringLiteral("com.netease.163music"), QStringLiteral("com.netease.163music.mac"),
                QStringLiteral("com.netease.cloudmusic")};
    }
    return {};
}

QString id(SettingsMusicSupportedApp app)
{
    // value(0) gives an empty string for an empty list, so an app outside the switch yields an
    // empty id instead of an out-of-range access.
    return bundleIdentifiers(app).value(0);
}

MusicLaunchTarget launchTarget(SettingsMusicSupportedApp app)
{
    switch (app) {
    case SettingsMusicSupportedApp::appleMusic: return MusicLaunchTarget::music;
    case SettingsMusicSupportedApp::spotify: return MusicLaunchTarget::spotify;
    case SettingsMusicSupportedApp::qqMusic: return MusicLaunchTarget::qqMusic;
    case SettingsMusicSupportedApp::netEaseMusic: return MusicLaunchTarget::netEaseMusic;
    }
    // Reached only for a value outside the enum's cases; the symbol and colour lookups then use
    // the music target as well.
    return MusicLaunchTarget::music;
}

QString symbolName(SettingsMusicSupportedApp app)
{
    return MusicPlayers::fallbackSymbol(launchTarget(app));
}

QColor fallbackColor(SettingsMusicSupportedApp app)
{
    return MusicPlayers::fallbackColor(launchTarget(app));
}

QString connectionLabel(SettingsMusicSupportedApp app)
{
    switch (app) {
    case SettingsMusicSupportedApp::appleMusic:
    case SettingsMusicSupportedApp::spotify: return QStringLiteral("直连");
    case SettingsMusicSupportedApp::qqMusic:
    // The players with this label are the two that the section's footnote describes as synced
    // through MPRIS.
    case SettingsMusicSupportedApp::netEaseMusic: return QStringLiteral("媒体中心");
    }
    return {};
}

QImage resolveIcon(SettingsMusicSupportedApp app, const std::optional<DesktopEntry> &installed)
{
    // This picture wins over the desktop entry and does not depend on the player being installed,
    // so the card can show it next to "未安装".
    if (app == SettingsMusicSupportedApp::netEaseMusic && !AppCachedImageAssets::netEaseMusicIcon().isNull())
        return AppCachedImageAssets::netEaseMusicIcon();
    if (!installed || installed->icon.isEmpty())
        return {}; // no player pictures ship with the program
    const QString value = installed->icon;
    QIcon icon;
    // A desktop entry's icon is either an absolute path or a theme name. A path whose file is
    // missing leaves the icon null and ends in an empty image, for which the card shows its symbol
    // badge.
    if (QFileInfo(value).isAbsolute()) {
        if (QFileInfo(value).isFile())
            icon = QIcon(value);
    } else {
        icon = QIcon::fromTheme(value);
    }
    if (icon.isNull())
        return {};
    // Asks for 68 pixels, twice the 34 pixel icon view, which leaves detail for high-density
    // screens. The pixmap may come back smaller than asked, and the view scales whatever it gets.
    return icon.pixmap(QSize(68, 68)).toImage();
}

} // namespace SettingsMusicSupportedApps

// ---- SettingsMusicAppMetadataCache ---------------------------------------------

namespace SettingsMusicAppMetadataCache {
namespace {
QHash<SettingsMusicSupportedApp, QImage> &icons()
{
    // Created on first use and shared by all sections until the process ends. There is no locking,
    // so callers have to stay on one thread.
    static QHash<SettingsMusicSupportedApp, QImage> cache;
    return cache;
}
} // namespace

QHash<SettingsMusicSupportedApp, MusicAppMetadata> resolveAll()
{
    QHash<SettingsMusicSupportedApp, MusicAppMetadata> result;
    for (SettingsMusicSupportedApp app : SettingsMusicSupportedApps::allCases()) {
        const std::optional<DesktopEntry> entry = MusicPlayers::entryFor(SettingsMusicSupportedApps::launchTarget(app));
        MusicAppMetadata metadata;
        // The installed state is looked up afresh on each call and is not cached, so installing or
        // removing a player shows at the next resolve even when its icon comes from the cache.
        metadata.isInstalled = entry.has_value();
        const auto cached = icons().constFind(app);
        if (cached != icons().cend()) {
            metadata.icon = cached.value();
        } else {
            metadata.icon = SettingsMusicSupportedApps::resolveIcon(app, entry);
            // An empty result is not stored. A player that had no icon because it was not
            // installed is therefore tried again next time, while a found icon stays cached even
            // after the player is removed.
            if (!metadata.icon.isNull())
                icons().insert(app, metadata.icon);
        }
        result.insert(app, metadata);
    }
    return result;
}

const QHash<SettingsMusicSupportedApp, QImage> &cachedIcons()
{
    return icons();
}

void clearForTesting()
{
    icons().clear();
}

} // namespace SettingsMusicAppMetadataCache

// ---- MusicPlayerSourceCard ---------------------------------------------------------

namespace {

// The installed dot and its text.
class InstalledIndicator final : public QWidget {
public:
    // Has no Q_OBJECT, so the card finds it again by object name and casts statically.
    explicit InstalledIndicator(QWidget *parent = nullptr) : QWidget(parent)
    {
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    }
    void setInstalled(bool installed)
    {
        m_installed = installed;
        // The width hint depends on the text, so the layout has to ask again when the text
        // changes.
        updateGeometry();
        update();
    }
    QString text() const { return m_installed ? QStringLiteral("已安装") : QStringLiteral("未安装"); }
    QSize sizeHint() const override
    {
        // 5.5 for the dot and 3.5 for the gap make the 9 at which paintEvent() starts the text. A
        // text 33.2 wide gives ceil(42.2) + 1 = 44; the extra pixel is slack against clipping.
        return QSize(int(std::ceil(5.5 + 3.5 + QFontMetricsF(font()).horizontalAdvance(text()))) + 1, 16);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const double cy = height() / 2.0;
        p.setPen(Qt::NoPen);
        p.setBrush(m_installed ? AppColor::positive().resolve(this)
                               : AppColor::textTertiary().opacity(0.45).resolve(this));
        p.drawEllipse(QRectF(0, cy - 2.75, 5.5, 5.5));
        p.setFont(font());
        p.setPen(m_installed ? AppColor::textSecondary().resolve(this) : AppColor::textTertiary().resolve(this));
        p.drawText(QRectF(9, 0, width() - 9, height()), Qt::AlignLeft | Qt::AlignVCenter, text());
    }

private:
    bool m_installed = false;
};

// The "直连" / "媒体中心" capsule.
class ConnectionBadge final : public QWidget {
public:
    explicit ConnectionBadge(const QString &text, QWidget *parent = nullptr) : QWidget(parent), m_text(text)
    {
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
        // Tertiary on its capsule: quiet by design.
        setProperty("quietText", true);
    }
    QSize sizeHint() const override
    {
        // 11 is the padding of both ends together, 5.5 on each side, since the text is drawn
        // centred.
        return QSize(int(std::ceil(11 + QFontMetricsF(font()).horizontalAdvance(m_text))), 16);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.fillPath(Painting::capsule(QRectF(rect())), AppColor::controlFill().resolve(this));
        p.setFont(font());
        p.setPen(AppColor::textTertiary().resolve(this));
        p.drawText(QRectF(rect()), Qt::AlignCenter, m_text);
    }

private:
    QString m_text;
};

// The card's icon: the player's picture or its symbol badge.
class PlayerIconView final : public QWidget {
public:
    PlayerIconView(AppleSettingsIconBadge *badge, QWidget *parent = nullptr) : QWidget(parent), m_badge(badge)
    {
        setFixedSize(34, 34);
        // The badge becomes a child of this view, which from then on owns it. The card keeps its
        // own pointer to it, valid as long as the view lives.
        badge->setParent(this);
        badge->move(0, 0);
    }
    void setImage(const QImage &image)
    {
        m_image = image;
        // The badge paints itself above this widget, so it has to be hidden once there is a
        // picture, and it returns when the image is null.
        m_badge->setVisible(image.isNull());
        update();
    }
    void setDimmed(bool dimmed)
    {
        m_dimmed = dimmed;
        update();
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        if (m_image.isNull())
            return;
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        // The opacity applies to the picture drawn here; the badge is a separate child widget and
        // is not affected by it.
        p.setOpacity(m_dimmed ? 0.65 : 1.0);
        p.setClipPath(Painting::continuousRoundedRect(QRectF(rect()), 8.5));
        const QRectF box = QRectF(rect()).adjusted(1.5, 1.5, -1.5, -1.5);
        QSizeF size = m_image.size();
        // Fits the picture into the 31 by 31 box without distorting it: 68 by 34 becomes 31 by
        // 15.5, centred with equal space above and below.
        size.scale(box.size(), Qt::KeepAspectRatio);
        p.drawImage(QRectF(box.center() - QPointF(size.width() / 2, size.height() / 2), size), m_image);
    }

private:
    AppleSettingsIconBadge *m_badge;
    QImage m_image;
    bool m_dimmed = false;
};

QFont systemFont(double size, QFont::Weight weight)
{
    QFont f;
    f.setPointSizeF(size);
    f.setWeight(weight);
    return f;
}

} // namespace

MusicPlayerSourceCard::MusicPlayerSourceCard(SettingsMusicSupportedApp app, bool isOn, QWidget *parent)
    : HoverTracking(parent), m_app(app), m_on(isOn)
{
    setObjectName(QStringLiteral("musicPlayerSourceCard.") + SettingsMusicSupportedApps::id(app));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    auto *row = BoxLayouts::row(this, 11, {13, 12, 13, 12});
    m_badge = new AppleSettingsIconBadge(SettingsMusicSupportedApps::symbolName(app),
                                         SettingsMusicSupportedApps::fallbackColor(app), 34);
    auto *icon = new PlayerIconView(m_badge, this);
    icon->setObjectName(QStringLiteral("playerIcon"));
    icon->setDimmed(!isOn);
    row->addWidget(icon, 0, Qt::AlignVCenter);

    auto *column = new QVBoxLayout;
    column->setSpacing(3);
    m_title = new KitTextLabel(SettingsMusicSupportedApps::title(app), {13.5, QFont::DemiBold, false},
                               isOn ? AppColor::textPrimary() : AppColor::textSecondary());
    m_title->setElideMode(Qt::ElideRight);
    column->addWidget(m_title);
    auto *status = new QHBoxLayout;
    status->setSpacing(6);
    auto *installed = new InstalledIndicator;
    installed->setObjectName(QStringLiteral("installedIndicator"));
    installed->setFont(systemFont(11, QFont::Medium));
    // Stays hidden until setMetadata() brings a result, so the card does not claim "未安装" before
    // anything was looked up.
    installed->hide();
    status->addWidget(installed);
    auto *connection = new ConnectionBadge(SettingsMusicSupportedApps::connectionLabel(app));
    connection->setFont(systemFont(10, QFont::Medium));
    status->addWidget(connection);
    status->addStretch(1);
    column->addLayout(status);
    row->addLayout(column, 1);
    row->addSpacing(6);

    m_switch = new AppSwitch;
    m_switch->setObjectName(QStringLiteral("playerAccessSwitch"));
    m_switch->setAccessibleName(SettingsMusicSupportedApps::title(app));
    // Sets the starting value before the signal is connected and without the sliding motion, since
    // nothing has been flipped yet.
    m_switch->setOnWithoutAnimation(isOn);
    // The switch reports the user's flip; the shown value comes back
    // through setOn().
    connect(m_switch, &QAbstractButton::clicked, this, [this](bool checked) { emit toggled(checked); });
    row->addWidget(m_switch, 0, Qt::AlignVCenter);
}

void MusicPlayerSourceCard::setOn(bool on)
{
    // The switch is compared on its own because a click moves it ahead of m_on. If the model keeps
    // the old value, on equals m_on but the switch differs and is put back here. setChecked() does
    // not emit clicked, so this does not loop back into toggled().
    if (m_switch->isChecked() != on)
        m_switch->setChecked(on);
    if (m_on == on)
        return;
    m_on = on;
    m_title->setColor(on ? AppColor::textPrimary() : AppColor::textSecondary());
    // The lookup goes by name and the cast is unchecked, so no other child of the card may carry
    // the name "playerIcon".
    if (auto *icon = static_cast<PlayerIconView *>(findChild<QWidget *>(QStringLiteral("playerIcon"))))
        icon->setDimmed(!on);
    update();
}

void MusicPlayerSourceCard::setMetadata(const std::optional<MusicAppMetadata> &metadata)
{
    m_metadata = metadata;
    // Without metadata the view gets a null image and falls back to the symbol badge.
    if (auto *icon = static_cast<PlayerIconView *>(findChild<QWidget *>(QStringLiteral("playerIcon"))))
        icon->setImage(metadata ? metadata->icon : QImage());
    if (auto *installed = static_cast<InstalledIndicator *>(findChild<QWidget *>(QStringLiteral("installedIndicator")))) {
        installed->setVisible(metadata.has_value());
        installed->setInstalled(metadata && metadata->isInstalled);
    }
}

QString MusicPlayerSourceCard::installedText() const
{
    // Empty means not looked up yet, which is different from "未安装"; the indicator is hidden in the
    // same case.
    if (!m_metadata)
        return {};
    return m_metadata->isInstalled ? QStringLiteral("已安装") : QStringLiteral("未安装");
}

QColor MusicPlayerSourceCard::cardFill() const
{
    return optionCardFill(KitStyle::of(this), m_on, isHovering());
}

QSize MusicPlayerSourceCard::sizeHint() const
{
    QSize size = QWidget::sizeHint();
    // Sets a floor of 62 for the height and leaves the width as the layout reports it. The
    // vertical policy is Fixed, so this hint decides the card's height.
    return size.expandedTo(QSize(0, 62));
}

QSize MusicPlayerSourceCard::minimumSizeHint() const
{
    return QWidget::minimumSizeHint().expandedTo(QSize(0, 62));
}

void MusicPlayerSourceCard::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF box = rect();
    painter.fillPath(Painting::continuousRoundedRect(box, 11), cardFill());
    QColor line = AppColor::border().resolve(this);
    // A card that is off has a fainter border until the pointer is over it, in step with the fill,
    // which also depends on both states.
    if (!m_on && !isHovering())
        line = withOpacity(line, 0.6);
    Painting::strokeInside(painter, box, 11, line, borderWidth());
}

// ---- MusicSourcesSectionView -------------------------------------------------------

MusicSourcesSectionView::MusicSourcesSectionView(SettingsEditorModel &model, PlaybackProvider *provider,
                                                 QWidget *parent)
    : QWidget(parent), m_model(model)
{
    setObjectName(QStringLiteral("musicSourcesSection"));
    auto *column = BoxLayouts::column(this, 8);

    auto *header = BoxLayouts::row(nullptr, 8, {4, 0, 4, 0});
    auto *title = new KitTextLabel(QStringLiteral("播放来源"), {13.5, QFont::DemiBold, true}, AppColor::textPrimary());
    header->addWidget(title, 0, Qt::AlignVCenter);
    m_count = new KitTextLabel(QString(), {11, QFont::DemiBold, false}, AppColor::textSecondary());
    m_count->setObjectName(QStringLiteral("playerCount"));
    m_count->setMonospacedDigits(true);
    m_count->setAlignment(Qt::AlignCenter);
    // A capsule of the control fill behind the count.
    auto *countCapsule = new RoundedBackground({-1, AppColor::controlFill(), {}, 0, {}});
    countCapsule->setObjectName(QStringLiteral("playerCountCapsule"));
    auto *countLayout = new QHBoxLayout(countCapsule);
    countLayout->setContentsMargins(7, 0, 7, 0);
    countLayout->addWidget(m_count);
    countCapsule->setFixedHeight(19);
    header->addWidget(countCapsule, 0, Qt::AlignVCenter);
    header->addStretch(1);
    // Without a provider there is no pill, and the header ends in the stretch.
    if (provider) {
        m_pill = new MusicNowPlayingStatusPill(provider);
        header->addWidget(m_pill, 0, Qt::AlignVCenter);
    }
    column->addLayout(header);

    auto *grid = new AppSurfaceWidget(AppSurfaceKind::elevated, 13);
    grid->setObjectName(QStringLiteral("playerGrid"));
    m_grid = new QGridLayout(grid);
    m_grid->setContentsMargins(14, 14, 14, 14);
    m_grid->setSpacing(10);
    for (SettingsMusicSupportedApp app : SettingsMusicSupportedApps::allCases()) {
        // The card is created without a parent and is handed to the grid by layoutGrid() at the
        // end of the constructor.
        auto *card = new MusicPlayerSourceCard(app, isAllowed(app));
        connect(card, &MusicPlayerSourceCard::toggled, this, [this, app](bool on) {
            // Stores the wish first and then reads the model back. The direct refresh() corrects
            // the switch even if the model did not take the value and sent no signal. A second
            // refresh through playerAccessChanged does no harm, since setOn() skips values already
            // shown.
            setAllowed(app, on);
            refresh();
        });
        m_cards.append(card);
    }
    column->addWidget(grid);

    auto *note = new KitTextLabel(footnote(), {12, QFont::Normal, true}, AppColor::textTertiary());
    note->setObjectName(QStringLiteral("playerSourcesFootnote"));
    // Tertiary on the settings canvas: quiet by design.
    note->setProperty("quietText", true);
    note->setWraps(true);
    auto *noteHolder = new QHBoxLayout;
    noteHolder->setContentsMargins(4, 0, 4, 0);
    noteHolder->addWidget(note);
    column->addLayout(noteHolder);

    connect(&m_model, &SettingsEditorModel::playerAccessChanged, this, &MusicSourcesSectionView::refresh);
    // Fills the count, which was created empty. The layout follows once all cards are in m_cards,
    // because the grid is built from that list.
    refresh();
    layoutGrid();
}

QString MusicSourcesSectionView::footnote()
{
    return QStringLiteral("QQ 音乐与网易云音乐通过桌面的媒体播放接口（MPRIS）同步。");
}

namespace {

// The mirrored access switch of each player.
bool MirroredSettings::*accessSwitch(SettingsMusicSupportedApp app)
{
    // Returns a pointer to a member, so isAllowed() and setAllowed() share one mapping and cannot
    // read one setting and write another.
    switch (app) {
    case SettingsMusicSupportedApp::appleMusic: return &MirroredSettings::allowAppleMusicAccess;
    case SettingsMusicSupportedApp::spotify: return &MirroredSettings::allowSpotifyAccess;
    case SettingsMusicSupportedApp::qqMusic: return &MirroredSettings::allowQQMusicAccess;
    case SettingsMusicSupportedApp::netEaseMusic: return &MirroredSettings::allowNetEaseMusicAccess;
    }
    return nullptr;
}

} // namespace

bool MusicSourcesSectionView::isAllowed(SettingsMusicSupportedApp app) const
{
    const auto setting = accessSwitch(app);
    // A null pointer, for a value outside the cases, counts as not allowed; setAllowed() ignores
    // such a value.
    return setting && m_model.mirrored().*setting;
}

void MusicSourcesSectionView::setAllowed(SettingsMusicSupportedApp app, bool allowed)
{
    if (const auto setting = accessSwitch(app))
        m_model.setMirrored(setting, allowed);
}

int MusicSourcesSectionView::enabledCount() const
{
    int count = 0;
    for (SettingsMusicSupportedApp app : SettingsMusicSupportedApps::allCases())
        count += isAllowed(app) ? 1 : 0;
    return count;
}

QString MusicSourcesSectionView::countText() const
{
    // With three of the four players allowed this gives "3 / 4". The casts match the %lld format,
    // whatever integer type size() returns.
    return QString::asprintf("%lld / %lld", (long long)enabledCount(),
                             (long long)SettingsMusicSupportedApps::allCases().size());
}

MusicPlayerSourceCard *MusicSourcesSectionView::card(SettingsMusicSupportedApp app) const
{
    for (MusicPlayerSourceCard *c : m_cards)
        if (c->app() == app)
            return c;
    return nullptr;
}

void MusicSourcesSectionView::refresh()
{
    m_count->setText(countText());
    // Cards are only updated here, never rebuilt, so this can run after any change of access
    // without disturbing the grid or the icons.
    for (MusicPlayerSourceCard *c : std::as_const(m_cards))
        c->setOn(isAllowed(c->app()));
}

void MusicSourcesSectionView::resolveMetadata()
{
    // One lookup serves all cards. The result has an entry for every listed player, so after this
    // call each card has metadata and shows its installed state.
    const auto metadata = SettingsMusicAppMetadataCache::resolveAll();
    for (MusicPlayerSourceCard *c : std::as_const(m_cards))
        c->setMetadata(metadata.value(c->app()));
}

void MusicSourcesSectionView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Spontaneous show events come from the window system, for example when a minimised window is
    // restored. Skipping them limits the lookup to shows made by the program, such as opening the
    // page, where newly installed players are then picked up.
    if (!event->spontaneous())
        resolveMetadata();
}

void MusicSourcesSectionView::layoutGrid()
{
    const int columns = SettingsEnvironment::layoutTier(this) == SettingsLayoutTier::compact ? 1 : 2;
    // Environment changes that leave the column count alone end here, so the cards are not placed
    // again for nothing.
    if (columns == m_columns)
        return;
    m_columns = columns;
    // m_fillers is passed along with the cards and kept between calls, so the helper works on the
    // same list at each change of columns.
    placeSettingsCardsInColumns(*m_grid, QList<QWidget *>(m_cards.begin(), m_cards.end()), m_fillers, columns);
}

bool MusicSourcesSectionView::event(QEvent *event)
{
    // The tier is read again on each environment change. The event still goes on to QWidget, since
    // this only reacts to it and does not consume it.
    if (event->type() == KitEnvironment::changeEventType())
        layoutGrid();
    return QWidget::event(event);
}
