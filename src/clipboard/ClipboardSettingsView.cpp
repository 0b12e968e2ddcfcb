/*
 * Builds the clipboard settings page, an options card and a history card, and keeps its widgets in
 * step with the store. Controls write through the page state, while the clear alert calls the
 * store directly. Changes come back as `changed`, upon which `refresh` reads everything again and
 * pushes it into the widgets, so setting a value already shown has to be harmless. `build` creates
 * the widgets that `refresh` uses and must run first. History rows, the accessibility rows and the
 * empty view are kept between refreshes as long as they still fit.
 */
#include "clipboard/ClipboardSettingsView.h"

#include <QAbstractButton>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHideEvent>
#include <QShowEvent>
#include <QLineEdit>
#include <QMessageBox>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

#include <cmath>

#include "clipboard/ClipboardHistoryRow.h"
#include "clipboard/ClipboardHotKeyManager.h"
#include "clipboard/ClipboardHotKeyRecorder.h"
#include "clipboard/ClipboardHotKeyRecorderView.h"
#include "clipboard/ClipboardSettingsPageState.h"
#include "clipboard/ClipboardStore.h"
#include "clipboard/ClipboardWindowTexts.h"
#include "foundation/AnimatedValue.h"
#include "foundation/AppIdentity.h"
#include "kit/AppButton.h"
#include "kit/AppColor.h"
#include "kit/AppFonts.h"
#include "kit/AppMotion.h"
#include "kit/BoxLayouts.h"
#include "kit/Painting.h"
#include "kit/RoundedBackground.h"
#include "kit/SymbolRegistry.h"
#include "kit/Theme.h"
#include "kit/settings/EmptyStateView.h"
#include "kit/settings/InsetDivider.h"
#include "kit/settings/KitTextLabel.h"
#include "kit/settings/PillSegmentedControl.h"
#include "kit/settings/SettingsFilterField.h"
#include "kit/settings/SettingsPageScaffold.h"
#include "kit/settings/SettingsRow.h"
#include "kit/settings/SettingsSectionCard.h"
#include "kit/settings/SettingsSliderRow.h"
#include "platform/AlertTextLayout.h"

namespace {

using State = ClipboardSettingsPageState::AccessibilityState;

// The history card's search field: 30 high, radius 8, white at 7 % (dark)
// or black at 4.5 % (light), bordered inside 0.6 wide.
SettingsFilterField *makeSearchField(QWidget *parent)
{
    auto *field = new SettingsFilterField(QStringLiteral("搜索文本、文件名、格式或来源应用"), parent);
    field->setFieldHeight(30);
    field->setLook({8, DynamicColor(blackColor(0.045), whiteColor(0.07)), AppColor::border(), 0.6, {}});
    // The filter pills beside the field have a fixed size, so the field is what shrinks on a
    // narrow page; this is its limit.
    field->setMinimumWidth(180);
    field->clearButton()->setAccessibleName(QStringLiteral("清除搜索"));
    return field;
}

// The error banner's background, inset from the card's edges, with its
// warning sign.
class BannerBox final : public RoundedBackground {
public:
    explicit BannerBox(QWidget *parent)
        : RoundedBackground({8, AppColor::destructive().opacity(0.1), AppColor::destructive().opacity(0.24), 0.6,
                             QMarginsF(14, 10, 14, 0)},
                            parent)
    {
    }

protected:
    void paintEvent(QPaintEvent *event) override
    {
        // The background goes first, so that the sign lies on top of it.
        RoundedBackground::paintEvent(event);
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QRectF r = shapeRect();
        // The sign's point is 16 right of the shape's left edge: 10 of padding and half of the
        // sign's 12. The text margins in `buildHistoryCard` count on the same numbers.
        SymbolRegistry::paint(painter, SymbolRegistry::boxForPointSize(12, QPointF(r.left() + 10 + 6, r.center().y())),
                              QStringLiteral("exclamationmark.triangle.fill"), AppColor::destructive().resolve(this));
    }
};

} // namespace

// ---- capacity summary ----

ClipboardCapacitySummary::ClipboardCapacitySummary(QWidget *parent)
    : QWidget(parent), m_ratio(new AnimatedValue(0, this))
{
    // Each step of the bar's animation repaints the widget.
    connect(m_ratio, &AnimatedValue::changed, this, qOverload<>(&QWidget::update));
    // Padding, text line, gap, bar and padding add up to 51.5, rounded up to 52. `paintEvent` lays
    // out with the same numbers, so both change together.
    setFixedHeight(int(std::ceil(11 + 18 + 8 + 3.5 + 11)));
}

void ClipboardCapacitySummary::setCounts(qsizetype count, qint64 maximum, qsizetype text, qsizetype image,
                                         qsizetype file, qsizetype pinned)
{
    // Both flags compare with the previous count and must be worked out before `m_count` is
    // overwritten. A negative `m_count` means that no counts have been set yet.
    const bool countChanged = count != m_count;
    const bool first = m_count < 0;
    m_count = count;
    m_maximum = maximum;
    m_counts[0] = text;
    m_counts[1] = image;
    m_counts[2] = file;
    m_counts[3] = pinned;
    const double ratio = ClipboardWindowTexts::usageRatio(count, maximum);
    // Only a changed number of records animates. The first value appears in place instead of
    // growing from 0, and a new maximum alone moves the bar at once, so it keeps up with the
    // slider that sets it.
    if (first || !countChanged)
        m_ratio->setWithoutAnimation(ratio);
    else
        m_ratio->set(ratio, AppMotion::unlessReduced(AppMotion::standard(), KitStyle::of(this).reduceMotion));
    // The texts may differ even when the ratio, and with it the bar, stays the same.
    update();
}

QString ClipboardCapacitySummary::summaryText() const
{
    // Before the first `setCounts` the negative count reads as 0.
    return QStringLiteral("已保存 %1 / %2").arg(std::max<qsizetype>(m_count, 0)).arg(m_maximum);
}

bool ClipboardCapacitySummary::usesWarningColor() const
{
    // Judged by the count, not by the drawn ratio: the colour switches at once while the bar is
    // still moving.
    return ClipboardWindowTexts::isNearLimit(std::max<qsizetype>(m_count, 0), m_maximum);
}

double ClipboardCapacitySummary::drawnRatio() const
{
    // The ratio at this moment of the animation, which may still be on its way to the one last
    // set.
    return m_ratio->value();
}

QSize ClipboardCapacitySummary::sizeHint() const
{
    return QSize(400, height());
}

void ClipboardCapacitySummary::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const KitStyle style = KitStyle::of(this);
    // The 11 above and below are those counted in the fixed height; the 14 at the sides lines up
    // with the toolbar's margins.
    const QRectF content = QRectF(rect()).adjusted(14, 11, -14, -11);
    const QFont summaryFont = AppFonts::font(12.5, QFont::Medium);
    painter.setFont(summaryFont);
    painter.setPen(AppColor::textPrimary().resolve(style));
    painter.drawText(QRectF(content.left(), content.top(), content.width(), 18), Qt::AlignLeft | Qt::AlignVCenter,
                     summaryText());
    // The quiet counts, trailing.
    const QFont label = AppFonts::font(11.5, QFont::Normal);
    const QFont number = AppFonts::font(11.5, QFont::Medium);
    static const char *const titles[] = {"文本", "图片", "文件", "置顶"};
    // The right edge of the space still free. The loop runs from the last count to the first, so
    // that they read in the order of `titles` from left to right.
    double x = content.right();
    for (int i = 3; i >= 0; --i) {
        const QString n = QString::number(m_counts[i]);
        const QString t = QString::fromUtf8(titles[i]);
        const double nw = QFontMetricsF(number).horizontalAdvance(n);
        const double tw = QFontMetricsF(label).horizontalAdvance(t);
        painter.setFont(number);
        painter.setPen((m_counts[i] == 0 ? AppColor::textTertiary() : AppColor::textSecondary()).resolve(style));
        // The number stands right of its title, so it is drawn first. With x at 500, a number 20
        // wide and a title 23 wide, the title ends at 477 and the next number at 442. The
        // rectangle is 1 wider than the text, and right alignment keeps the text's end at x.
        painter.drawText(QRectF(x - nw - 1, content.top(), nw + 1, 18), Qt::AlignRight | Qt::AlignVCenter, n);
        x -= nw + 3;
        painter.setFont(label);
        painter.setPen(AppColor::textTertiary().resolve(style));
        painter.drawText(QRectF(x - tw - 1, content.top(), tw + 1, 18), Qt::AlignRight | Qt::AlignVCenter, t);
        x -= tw + 12;
    }
    const QRectF track(content.left(), content.top() + 18 + 8, content.width(), 3.5);
    painter.fillPath(Painting::capsule(track), AppColor::controlFillHover().resolve(style));
    // The history can hold more than the maximum allows for a moment, or the animation can pass
    // its end; the fill still stays within the track. At 0 nothing is drawn.
    const double ratio = std::clamp(m_ratio->value(), 0.0, 1.0);
    if (ratio > 0) {
        const QRectF fill(track.left(), track.top(), track.width() * ratio, track.height());
        painter.fillPath(Painting::capsule(fill),
                         (usesWarningColor() ? AppColor::warning() : AppColor::accent()).resolve(style));
    }
}

// ---- page ----

ClipboardSettingsView::ClipboardSettingsView(ClipboardStore &store, ClipboardHotKeyManager &manager,
                                             AccessibilityBusStatus &accessibilityBus, AutoPasteService &autoPaste,
                                             QWidget *parent)
    : QWidget(parent), m_store(store), m_manager(manager),
      m_state(new ClipboardSettingsPageState(store, accessibilityBus, autoPaste, this)),
      m_appearance(this, [this] { m_state->appeared(); }, [this] { m_state->disappeared(); })
{
    setObjectName(QStringLiteral("ClipboardSettingsPage"));
    // Comes before the connections and the first refresh, which use the widgets made here without
    // checking them.
    build();
    connect(m_state, &ClipboardSettingsPageState::changed, this, &ClipboardSettingsView::refresh);
    connect(&m_manager, &ClipboardHotKeyManager::registrationErrorChanged, this, &ClipboardSettingsView::refreshOptions);
    // The state signal belongs to QGuiApplication, so nothing is connected under a plain
    // QCoreApplication.
    if (auto *app = qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
        connect(app, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
            // The desktop's accessibility support may have been switched while another application
            // was in front, so it is read again on return.
            if (state == Qt::ApplicationActive)
                m_state->refreshAccessibility();
        });
    // This refreshes the page only if the state differs from its initial value; the call below
    // covers the other case.
    m_state->refreshAccessibility();
    refresh();
}

ClipboardSettingsView::~ClipboardSettingsView() = default;

void ClipboardSettingsView::build()
{
    auto *actions = new QWidget;
    auto *actionRow = BoxLayouts::row(actions, 8);
    m_popupButton = new AppButton(AppButtonRole::secondary, QStringLiteral("呼出浮窗"), actions);
    m_popupButton->setSymbol(QStringLiteral("rectangle.on.rectangle"));
    m_clearButton = new AppButton(AppButtonRole::secondary, QStringLiteral("清空历史"), actions);
    m_clearButton->setSymbol(QStringLiteral("trash"));
    actionRow->addWidget(m_popupButton);
    actionRow->addWidget(m_clearButton);
    // Looked up at each click, so `onOpenPopup` can be set after construction; while it is empty
    // the button does nothing.
    connect(m_popupButton, &QAbstractButton::clicked, this, [this] {
        if (onOpenPopup)
            onOpenPopup();
    });
    connect(m_clearButton, &QAbstractButton::clicked, this, &ClipboardSettingsView::presentClearAlert);

    auto *header = new PageHeaderView(QStringLiteral("剪贴板"), QStringLiteral("复制即存，按快捷键随时呼出历史。"),
                                      QStringLiteral("doc.on.clipboard.fill"), DynamicColor(srgbColor(0.16, 0.68, 0.62)),
                                      actions);
    m_scaffold = new SettingsPageScaffold(16, 20, 20, 820, header, nullptr, this);
    m_scaffold->addSection(buildOptionsCard());
    m_scaffold->addSection(buildHistoryCard());
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_scaffold);
}

QWidget *ClipboardSettingsView::buildOptionsCard()
{
    auto *card = new SettingsSectionCard(QStringLiteral("记录与快捷键"), std::nullopt, std::nullopt);
    // Kept because `rebuildAccessibilityRow` adds its rows to this layout later, outside `build`.
    m_optionsLayout = card->contentLayout();
    const ClipboardPreferences &preferences = m_store.preferences();
    m_enabledRow = new AppSettingsToggleRow(QStringLiteral("doc.on.clipboard"), QStringLiteral("启用剪贴板历史"),
                                            QStringLiteral("记录文本、图片与复制的文件"), true, true,
                                            preferences.isEnabled);
    connect(m_enabledRow, &AppSettingsToggleRow::toggled, m_state, &ClipboardSettingsPageState::setEnabled);
    card->addRow(m_enabledRow);

    // The recorder asks for the hot key through a function instead of holding a copy, so its
    // `refresh` finds the store's current one. A newly recorded key goes through the page state
    // like the other preferences.
    m_recorder = new ClipboardHotKeyRecorderView(
        m_manager, [this] { return m_store.preferences().hotKey; },
        [this](const ClipboardHotKey &key) { m_state->setHotKey(key); }, preferences.isEnabled);
    // The subtitle is the place for a failed registration; `refreshOptions` renews it when the
    // manager reports a change.
    m_hotKeyRow = new SettingsRow(QStringLiteral("keyboard"), QStringLiteral("呼出快捷键"), m_manager.registrationError(),
                                  preferences.isEnabled, true, m_recorder);
    card->addRow(m_hotKeyRow);

    m_capacityRow = new SettingsSliderRow(QStringLiteral("tray.full"), QStringLiteral("保存上限"), std::nullopt, 10, 50, 1,
                                          &ClipboardWindowTexts::historyCountText, preferences.isEnabled, true,
                                          double(preferences.maxHistoryCount));
    connect(m_capacityRow, &SettingsSliderRow::valueEdited, m_state, &ClipboardSettingsPageState::writeMaxHistory);
    card->addRow(m_capacityRow);

    m_privacyRow = new AppSettingsToggleRow(QStringLiteral("lock.shield"), QStringLiteral("跳过密码与隐私内容"),
                                            std::nullopt, preferences.isEnabled, true,
                                            preferences.ignoreConcealedContent);
    connect(m_privacyRow, &AppSettingsToggleRow::toggled, m_state,
            &ClipboardSettingsPageState::setIgnoreConcealedContent);
    card->addRow(m_privacyRow);
    // Has to be last: this method appends its rows to the end of the card, also on each later
    // rebuild, so a fixed row added after it would change places with them.
    rebuildAccessibilityRow();
    return card;
}

void ClipboardSettingsView::rebuildAccessibilityRow()
{
    const ClipboardPreferences &preferences = m_store.preferences();
    // Packs all that the two rows depend on into one number: bit 0 for automatic pasting, bit 1
    // for the history being enabled, the accessibility state from bit 2 up. Both on with
    // `notGranted` (1) gives 1 + 2 + 4 = 7; with `unavailable` (2) it gives 11. Anything else the
    // rows come to depend on must go in here, or they would keep showing the old value.
    const int key = (preferences.autoPasteOnSelect ? 1 : 0) | (preferences.isEnabled ? 2 : 0)
                    | (int(m_state->accessibilityState()) << 2);
    if (key == m_accessibilityRowState) {
        // The switch shows the value in force, also after a write the store
        // normalised away.
        m_autoPasteRow->setOn(preferences.autoPasteOnSelect);
        return;
    }
    m_accessibilityRowState = key;
    delete m_autoPasteRow;
    delete m_accessibilityRow;
    // With automatic pasting off the method returns before making a new accessibility row, so
    // these three have to be null by then. The badge and button lived inside the old row.
    m_accessibilityRow = nullptr;
    m_accessibilityBadge = nullptr;
    m_accessibilityButton = nullptr;
    // The enabled flag is given to both rows only here; `refreshOptions` does not set it on them
    // later, which is why it is part of the key.
    m_autoPasteRow = new AppSettingsToggleRow(QStringLiteral("text.insert"), QStringLiteral("选中记录后直接粘贴"),
                                              QStringLiteral("前台应用处于输入状态时直接粘贴到当前输入框"),
                                              preferences.isEnabled, preferences.autoPasteOnSelect,
                                              preferences.autoPasteOnSelect);
    connect(m_autoPasteRow, &AppSettingsToggleRow::toggled, m_state, &ClipboardSettingsPageState::setAutoPasteOnSelect);
    m_optionsLayout->addWidget(m_autoPasteRow);
    // What pasting requires is of interest only while automatic pasting is on.
    if (!preferences.autoPasteOnSelect)
        return;
    const State state = m_state->accessibilityState();
    auto *accessory = new QWidget;
    auto *row = BoxLayouts::row(accessory, 8);
    const bool granted = state == State::granted;
    m_accessibilityBadge = new SettingsStatusBadge(
        ClipboardSettingsPageState::accessibilityBadgeTitle(state),
        granted ? QStringLiteral("checkmark.circle.fill")
                : (state == State::notGranted ? QStringLiteral("exclamationmark.circle.fill")
                                              : QStringLiteral("xmark.circle.fill")),
        granted ? SettingsStatusTone::positive
                : (state == State::notGranted ? SettingsStatusTone::warning : SettingsStatusTone::neutral),
        accessory);
    row->addWidget(m_accessibilityBadge);
    // Only a switched-off bus can be helped by a button. When keystrokes cannot be posted,
    // switching the bus on would leave the state at `unavailable`.
    if (state == State::notGranted) {
        m_accessibilityButton = new AppButton(AppButtonRole::secondary, QStringLiteral("开启"), accessory);
        connect(m_accessibilityButton, &QAbstractButton::clicked, m_state,
                &ClipboardSettingsPageState::requestAccessibility);
        row->addWidget(m_accessibilityButton);
    }
    m_accessibilityRow = new SettingsRow(QStringLiteral("hand.raised"), QStringLiteral("辅助功能权限"),
                                         ClipboardSettingsPageState::accessibilitySubtitle(state), preferences.isEnabled,
                                         false, accessory);
    m_optionsLayout->addWidget(m_accessibilityRow);
}

QWidget *ClipboardSettingsView::buildHistoryCard()
{
    auto *card = new SettingsSectionCard(QStringLiteral("剪贴板记录"), std::nullopt, std::nullopt);
    auto *host = new QWidget;
    auto *column = BoxLayouts::column(host, 0);
    m_summary = new ClipboardCapacitySummary(host);
    column->addWidget(m_summary);
    column->addWidget(new InsetDivider(host));

    auto *toolbar = new QWidget(host);
    auto *toolbarRow = BoxLayouts::row(toolbar, 12, {14, 10, 14, 10});
    SettingsFilterField *searchField = makeSearchField(toolbar);
    // The inner line edit is what the rest of the page works with; the field around it supplies
    // the look and the clear button.
    m_search = searchField->lineEdit();
    toolbarRow->addWidget(searchField, 1);
    m_pills = PillSegmentedControl::create<ClipboardFilterMode>(
        ClipboardWindowTexts::filterModes(), ClipboardFilterMode::all,
        [](const ClipboardFilterMode &mode) { return ClipboardWindowTexts::filterTitle(mode); }, toolbar);
    // Leaves the remaining width of the toolbar to the search field, which has the stretch.
    m_pills->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    toolbarRow->addWidget(m_pills);
    column->addWidget(toolbar);
    column->addWidget(new InsetDivider(host));
    // Each edit of the text filters at once: the state emits `changed`, and `refresh` lists the
    // matching records.
    connect(m_search, &QLineEdit::textChanged, m_state, &ClipboardSettingsPageState::setSearchQuery);
    // The control passes its options as QVariant, so the mode is unpacked here and packed again in
    // `refresh`.
    connect(m_pills, &PillSegmentedControl::selectionWritten, this,
            [this](const QVariant &option) { m_state->setFilterMode(option.value<ClipboardFilterMode>()); });

    m_banner = new BannerBox(host);
    auto *bannerRow = new QHBoxLayout(m_banner);
    // The left margin clears the banner's sign: 14 of inset, 10 of padding, 12 for the sign and 8
    // of gap make 44. At the top the background's inset of 10 comes on top of the padding of 7,
    // which keeps the text centred in the painted shape.
    bannerRow->setContentsMargins(14 + 10 + 12 + 8, 10 + 7, 14 + 10, 7);
    bannerRow->setSpacing(8);
    m_bannerText = new KitTextLabel(QString(), {12, QFont::Medium, false}, AppColor::textPrimary(), m_banner);
    auto *close = new AppButton(AppButtonRole::quiet, QString(), m_banner);
    close->setSymbol(QStringLiteral("xmark"), 10);
    connect(close, &QAbstractButton::clicked, m_state, &ClipboardSettingsPageState::dismissActionError);
    bannerRow->addWidget(m_bannerText, 1);
    bannerRow->addSpacing(4);
    bannerRow->addWidget(close);
    // Stays hidden until a refresh finds an error message in the state.
    m_banner->hide();
    column->addWidget(m_banner);

    // Holds the record rows and the empty view in one layout, so that the list can change without
    // touching the toolbar and banner above it.
    m_listHost = new QWidget(host);
    m_listLayout = BoxLayouts::column(m_listHost, 0);
    column->addWidget(m_listHost);
    card->addRow(host);
    return card;
}

QString ClipboardSettingsView::errorText() const
{
    // The label keeps its last text after the banner is hidden, so visibility decides.
    // `isVisibleTo` asks about the banner relative to the page, which also works while the page
    // itself is not on screen.
    return m_banner->isVisibleTo(this) ? m_bannerText->text() : QString();
}

QList<ClipboardHistoryRow *> ClipboardSettingsView::rows() const
{
    return m_rows.inOrder();
}

void ClipboardSettingsView::refresh()
{
    refreshOptions();
    const QList<ClipboardItem> &items = m_store.items();
    const ClipboardPreferences &preferences = m_store.preferences();
    m_popupButton->setEnabled(preferences.isEnabled);
    // Goes by the whole history: records can be cleared even when the filter shows none of them.
    m_clearButton->setEnabled(!items.isEmpty());
    m_summary->setCounts(items.size(), preferences.maxHistoryCount, m_state->count(ClipboardItemKind::text),
                         m_state->count(ClipboardItemKind::image), m_state->count(ClipboardItemKind::file),
                         m_state->pinnedItemCount());
    // Differs when the query was changed from elsewhere, as by `clearFilters`. While the user
    // types the two are equal, and leaving the field alone keeps its cursor where it is.
    if (m_search->text() != m_state->searchQuery())
        m_search->setText(m_state->searchQuery());
    m_pills->setSelection(QVariant::fromValue(m_state->filterMode()));
    if (const std::optional<QString> &error = m_state->actionErrorMessage()) {
        m_bannerText->setText(*error);
        m_banner->show();
    } else {
        m_banner->hide();
    }
    refreshList();
}

// Runs as part of `refresh`, and alone when the hot key's registration error changes, since that
// leaves the history list as it was.
void ClipboardSettingsView::refreshOptions()
{
    const ClipboardPreferences &preferences = m_store.preferences();
    m_enabledRow->setOn(preferences.isEnabled);
    m_hotKeyRow->setEnabled(preferences.isEnabled);
    m_hotKeyRow->setSubtitle(m_manager.registrationError());
    m_recorder->setEnabledState(preferences.isEnabled);
    m_recorder->refresh();
    m_capacityRow->setEnabled(preferences.isEnabled);
    // Compares the rounded position, so a slider at 23.6 is left there for a stored 24. It is
    // moved only when the store holds another count, for example after a write it did not take as
    // given.
    if (std::lround(m_capacityRow->value()) != preferences.maxHistoryCount)
        m_capacityRow->setValue(double(preferences.maxHistoryCount));
    m_privacyRow->setEnabled(preferences.isEnabled);
    m_privacyRow->setOn(preferences.ignoreConcealedContent);
    rebuildAccessibilityRow();
}

void ClipboardSettingsView::refreshList()
{
    const QList<ClipboardItem> visible = m_state->visibleItems();
    const std::optional<QUuid> active = m_store.activeClipboardItemID();
    for (qsizetype i = 0; i < visible.size(); ++i) {
        const ClipboardItem &item = visible.at(i);
        // A record listed before keeps its row, whatever has changed in it; `setItem` below brings
        // the row up to date.
        ClipboardHistoryRow *row = m_rows.take(item.id);
        if (!row)
            row = new ClipboardHistoryRow(m_store, m_listHost);
        ClipboardHistoryRow::Flags flags;
        // Without an active record the optional is empty and equals no id, so no row is flagged.
        flags.isActiveOnPasteboard = active == item.id;
        flags.isCopiedPrimary = m_state->isCopied(item.id, false);
        flags.isCopiedPlain = m_state->isCopied(item.id, true);
        // The last row gets no divider: of three rows, the first two have one. This depends on the
        // position, so it is worked out again for kept rows too.
        flags.showsDivider = i + 1 < visible.size();
        row->setItem(item, flags);
        // The callbacks hold their own copy of the record and the state pointer, not the row or
        // the loop's reference, which ends with this pass. They are set on every refresh so that a
        // kept row acts on the record it now shows.
        ClipboardSettingsPageState *state = m_state;
        row->setCallbacks({[state, item] { state->copyItem(item, false); }, [state, item] { state->copyItem(item, true); },
                           [state, item] { state->togglePin(item); }, [state, item] { state->deleteItem(item); }});
        m_rows.place(item.id, row);
    }
    // The layout is refilled only when the order changed, which includes a record added or
    // removed. As `addWidget` appends, all rows are taken out first and then added in the new
    // order; adding only the new ones would put a fresh record at the bottom.
    if (m_rows.finish(m_listLayout)) {
        for (const QUuid &id : m_rows.order())
            m_listLayout->removeWidget(m_rows.value(id));
        for (const QUuid &id : m_rows.order()) {
            m_listLayout->addWidget(m_rows.value(id));
            // A child made after its parent is on screen stays hidden until shown, which concerns
            // the rows made in this pass.
            m_rows.value(id)->show();
        }
    }

    // True when the history holds records at all. Together with an empty visible list it means
    // that the search or filter hides them.
    const bool filtered = !m_store.items().isEmpty();
    // An empty view of the right kind is kept. It is replaced when the reason changes, for
    // instance when the history is cleared while a search finds nothing: "no match" then has to
    // give way to "no records yet".
    if (visible.isEmpty() && (!m_empty || filtered != m_emptyIsFiltered)) {
        delete m_empty;
        QWidget *actions = nullptr;
        if (filtered) {
            // Offered only here, since without records clearing the filters would bring nothing
            // back.
            auto *button = new AppButton(AppButtonRole::secondary, QStringLiteral("清除筛选"));
            connect(button, &QAbstractButton::clicked, m_state, &ClipboardSettingsPageState::clearFilters);
            actions = button;
        }
        m_empty = filtered ? new EmptyStateView(QStringLiteral("magnifyingglass"), QStringLiteral("没有匹配的记录"),
                                                QStringLiteral("试试调整搜索关键词或切换筛选标签。"), actions, m_listHost)
                           : new EmptyStateView(QStringLiteral("doc.on.clipboard"), QStringLiteral("暂无剪贴板记录"),
                                                QStringLiteral("复制文本、截图或文件后会自动保存在这里。"), nullptr,
                                                m_listHost);
        m_emptyIsFiltered = filtered;
        m_listLayout->addWidget(m_empty);
        m_empty->show();
    } else if (!visible.isEmpty() && m_empty) {
        delete m_empty;
        m_empty = nullptr;
    }
}

// Returns the box filled but not opened; showing it and deciding how long it lives is up to the
// caller.
QMessageBox *ClipboardSettingsView::makeClearAlert(QWidget *parent)
{
    auto *box = new QMessageBox(parent);
    box->setWindowTitle(QString::fromLatin1(AppIdentity::displayName));
    box->setIcon(QMessageBox::Warning);
    box->setText(QStringLiteral("清空剪贴板历史？"));
    box->setInformativeText(QStringLiteral("已删除的历史记录与本地缓存图片无法恢复。"));
    // The counts are taken now and shape the buttons. If the history changes while the box is
    // open, the titles stay, but a click clears what the store holds by then.
    const qsizetype total = m_store.items().size();
    const qsizetype pinned = m_state->pinnedItemCount();
    const QStringList titles = ClipboardWindowTexts::settingsClearAlertButtons(total, pinned);
    ClipboardStore *store = &m_store;
    for (const QString &title : titles) {
        // Buttons are told apart by their titles, so these literals must match those from
        // `settingsClearAlertButtons`. If the cancel wording changed only there, that button would
        // fall through and clear the whole history.
        if (title == QStringLiteral("取消")) {
            // Cancel is the default, so pressing Return does not delete anything.
            box->setDefaultButton(box->addButton(title, QMessageBox::RejectRole));
            continue;
        }
        QPushButton *button = box->addButton(title, QMessageBox::DestructiveRole);
        // Only the start is compared, so the rest of the title may vary. A title without this
        // start clears everything, pinned records included.
        const bool unpinnedOnly = title.startsWith(QStringLiteral("仅清空未置顶"));
        // The box is the connection's context, so the handler goes away with it.
        connect(button, &QPushButton::clicked, box, [store, unpinnedOnly] {
            if (unpinnedOnly)
                store->clearUnpinned();
            else
                store->clearAll();
        });
    }
    // Comes last, once the texts and buttons it has to fit are in place.
    AlertTextLayout::fit(*box);
    return box;
}

void ClipboardSettingsView::presentClearAlert()
{
    QMessageBox *box = makeClearAlert(this);
    // `open` returns at once, so the box has to outlive this method. It deletes itself on closing;
    // otherwise each click would leave another box behind as a child of the page.
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(Qt::WindowModal);
    box->open();
}
