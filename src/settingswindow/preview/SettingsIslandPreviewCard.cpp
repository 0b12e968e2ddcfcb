/*
 * Lays out the preview card and connects its controls to a preview island that is built on the
 * first show. The mode picker writes through the driver to the editor model, and the model's
 * change signal brings the new mode back to the picker, the hint and the driver, which in turn
 * updates the canvas. The shape button only flips the session's notch setting and redraws when the
 * session reports the change. Session, driver, canvas and stage are created in that order because
 * the later ones use the earlier ones, and they must be gone before the session is.
 */
#include "settingswindow/preview/SettingsIslandPreviewCard.h"

#include "core/settings/IslandSettings.h"
#include "kit/AppButton.h"
#include "kit/AppColor.h"
#include "kit/AppFonts.h"
#include "kit/AppSurface.h"
#include "kit/AppTypography.h"
#include "kit/KitEnvironment.h"
#include "kit/SymbolRegistry.h"
#include "kit/Theme.h"
#include "kit/settings/KitTextLabel.h"
#include "kit/settings/PillSegmentedControl.h"
#include "kit/settings/SettingsContentOpacity.h"
#include "settingswindow/SettingsEditorModel.h"
#include "settingswindow/preview/HomeIslandPreviewSession.h"
#include "settingswindow/preview/HomeIslandSimulationCanvas.h"
#include "settingswindow/preview/PreviewDisplayStage.h"
#include "settingswindow/preview/SettingsIslandPreviewDriver.h"

#include <QAbstractButton>
#include <QHBoxLayout>
#include <QHideEvent>
#include <QPainter>
#include <QShowEvent>
#include <QVBoxLayout>

namespace {

constexpr double panelRadius = 13;

// The screen-shape switch: a capsule with the shape's symbol and its name.
class ScreenShapeButton final : public QAbstractButton {
public:
    explicit ScreenShapeButton(QWidget *parent = nullptr) : QAbstractButton(parent)
    {
        setObjectName(QStringLiteral("previewScreenShapeButton"));
        setToolTip(QStringLiteral("切换刘海屏或普通屏幕预览形态"));
        setCursor(Qt::PointingHandCursor);
        auto *row = new QHBoxLayout(this);
        row->setContentsMargins(9, 0, 9, 0);
        row->setSpacing(5);
        // Keeps the place of the 14-point symbol, which paintEvent draws itself and the layout
        // knows nothing about.
        row->addSpacing(14);
        // The initial true matches the default of m_notched, so title and symbol agree before
        // setNotched is first called.
        m_title = new StableButtonTitle(QStringLiteral("普通屏"), QStringLiteral("刘海屏"), true, this);
        m_title->setFont(AppFonts::font(11.5, QFont::Medium));
        m_title->setColor(AppColor::textPrimary());
        // Mouse events pass through the title to the button, so a press on the text counts like
        // one beside it.
        m_title->setAttribute(Qt::WA_TransparentForMouseEvents);
        row->addWidget(m_title);
        setFixedHeight(26);
    }

    void setNotched(bool notched)
    {
        m_notched = notched;
        m_title->setActive(notched);
        update();
    }
    bool isNotched() const { return m_notched; }

    QSize sizeHint() const override
    {
        // Left margin, symbol, gap, title and right margin: a title 40 wide gives 77. These
        // numbers repeat the constructor's margins and spacing and the symbol box in paintEvent,
        // so change them together.
        return QSize(9 + 14 + 5 + m_title->sizeHint().width() + 9, 26);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setOpacity(SettingsEnvironment::contentOpacity(this));
        // The inset is half the 0.6 pen width, which keeps the whole outline inside the widget. At
        // a height of 26 the capsule is 25.4 high with a radius of 12.7.
        const QRectF r = QRectF(rect()).adjusted(0.3, 0.3, -0.3, -0.3);
        const double radius = r.height() / 2;
        painter.setPen(QPen(AppColor::border().resolve(this), 0.6));
        painter.setBrush(AppColor::controlFill().resolve(this));
        painter.drawRoundedRect(r, radius, radius);
        SymbolRegistry::paint(painter, QRectF(9, (height() - 14) / 2.0, 14, 14),
                              m_notched ? QStringLiteral("laptopcomputer") : QStringLiteral("display"),
                              AppColor::accent().resolve(this));
    }

private:
    StableButtonTitle *m_title;
    bool m_notched = true;
};

} // namespace

// Builds all but the preview itself, whose place is held by the empty stage holder. The settings,
// the model and the sample context are kept as references and must outlive the card.
SettingsIslandPreviewCard::SettingsIslandPreviewCard(IslandSettings &settings, SettingsEditorModel &model,
                                                     const SideStatusContext &sampleSideStatusContext,
                                                     const IslandRootViewSources &sources, QWidget *parent)
    : QWidget(parent), m_settings(settings), m_model(model), m_sample(sampleSideStatusContext), m_sources(sources)
{
    setObjectName(QStringLiteral("settingsIslandPreviewCard"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);

    // Header: title block, then the screen-shape switch and the mode picker.
    m_header = new QWidget(this);
    m_titleBlock = new QWidget(m_header);
    auto *titles = new QVBoxLayout(m_titleBlock);
    titles->setContentsMargins(0, 0, 0, 0);
    titles->setSpacing(2);
    titles->addWidget(new KitTextLabel(QStringLiteral("灵动岛预览"), {13.5, QFont::DemiBold, true},
                                       AppColor::textPrimary()));
    auto *subtitle = new KitTextLabel(QStringLiteral("与真实灵动岛共用布局与动效（静态示例数据），下方修改即时生效。"),
                                      {12, QFont::Normal, true}, AppColor::textSecondary());
    subtitle->setWraps(true);
    titles->addWidget(subtitle);

    m_controls = new QWidget(m_header);
    auto *controls = new QHBoxLayout(m_controls);
    controls->setContentsMargins(0, 0, 0, 0);
    controls->setSpacing(8);
    auto *shape = new ScreenShapeButton(m_controls);
    m_shapeButton = shape;
    controls->addWidget(shape);
    // The picker carries the modes as plain integers, so they are cast to int here and back to
    // SettingsPreviewMode wherever an option is read.
    m_picker = PillSegmentedControl::create<int>(
        {int(SettingsPreviewMode::normal), int(SettingsPreviewMode::playing), int(SettingsPreviewMode::expanded)},
        int(m_model.selectedPreviewMode()),
        [](const int &mode) {
            switch (SettingsPreviewMode(mode)) {
            case SettingsPreviewMode::normal: return QStringLiteral("默认");
            case SettingsPreviewMode::playing: return QStringLiteral("播放中");
            case SettingsPreviewMode::expanded: return QStringLiteral("展开");
            }
            return QString();
        },
        m_controls);
    m_picker->setObjectName(QStringLiteral("previewModePicker"));
    controls->addWidget(m_picker);
    column->addWidget(m_header);

    // The panel: the display and the hint.
    m_panel = new QWidget(this);
    m_panel->setObjectName(QStringLiteral("previewPanel"));
    m_panelLayout = new QVBoxLayout(m_panel);
    m_panelLayout->setSpacing(8);
    m_stageHolder = new QWidget(m_panel);
    // The holder gets its layout now because buildPreview adds the stage to it later.
    auto *holderLayout = new QVBoxLayout(m_stageHolder);
    holderLayout->setContentsMargins(0, 0, 0, 0);
    m_panelLayout->addWidget(m_stageHolder);
    auto *hintRow = new QHBoxLayout;
    hintRow->setSpacing(6);
    hintRow->addStretch(1);
    auto *sparkles = new QWidget(m_panel);
    sparkles->setFixedSize(12, 12);
    sparkles->setObjectName(QStringLiteral("previewHintSymbol"));
    hintRow->addWidget(sparkles, 0, Qt::AlignVCenter);
    m_hint = new KitTextLabel(QString(), {11, QFont::Normal, true}, AppColor::textTertiary(), m_panel);
    m_hint->setObjectName(QStringLiteral("previewHint"));
    hintRow->addWidget(m_hint, 0, Qt::AlignVCenter);
    hintRow->addStretch(1);
    m_panelLayout->addLayout(hintRow);
    column->addWidget(m_panel);

    // Before the first show there is no driver, so a pick is stored in the model alone; shown()
    // then applies the stored mode.
    connect(m_picker, &PillSegmentedControl::selectionWritten, this, [this](const QVariant &option) {
        if (m_driver)
            m_driver->pickMode(SettingsPreviewMode(option.toInt()));
        else
            m_model.setSelectedPreviewMode(SettingsPreviewMode(option.toInt()));
    });
    // The button is not changed here. Its look follows the session's simulatesNotchChanged signal,
    // and without a session a click does nothing.
    connect(shape, &QAbstractButton::clicked, this, [this] {
        if (m_session)
            m_session->setSimulatesNotch(!m_session->simulatesNotch());
    });
    // The picker follows the model, so mode changes that did not come from it, such as a tap on
    // the capsule, show there too.
    connect(&m_model, &SettingsEditorModel::selectedPreviewModeChanged, this, [this](SettingsPreviewMode mode) {
        m_picker->setSelection(int(mode));
        updateHint();
    });
    updateHint();
    // Comes last because it arranges the header, the controls, the panel layout and the stage
    // holder, which must all exist by now.
    applyTier();
}

// Takes the preview apart by hand. The stage and the driver are child objects of the card's tree,
// and Qt deletes children only after the card's own members, so left alone they would outlive
// m_session, which both were given by reference.
SettingsIslandPreviewCard::~SettingsIslandPreviewCard()
{
    // Ends the preview while the session is alive, unless hideEvent already did.
    if (m_driver && m_driver->isOnScreen())
        m_driver->removed();
    // The views on the session's view model go before the session.
    delete m_stage;
    m_stage = nullptr;
    m_canvas = nullptr;
    delete m_driver;
    m_driver = nullptr;
}

double SettingsIslandPreviewCard::displayHeight(SettingsLayoutTier tier)
{
    switch (tier) {
    case SettingsLayoutTier::compact: return 256;
    case SettingsLayoutTier::regular: return 296;
    case SettingsLayoutTier::expanded: return 332;
    }
    // Reached only for a value outside the enumerators; it gets the regular height.
    return 296;
}

QString SettingsIslandPreviewCard::hintText() const
{
    return m_model.selectedPreviewMode() == SettingsPreviewMode::expanded
               ? QStringLiteral("使用真实灵动岛视图与动效模拟：可切换顶部标签、拖动文件预演，或点击空白处收起")
               : QStringLiteral("悬停或点击灵动岛体验真实展开动效，拖入文件可预演投放界面");
}

void SettingsIslandPreviewCard::updateHint()
{
    m_hint->setText(hintText());
}

// Runs once, from the first showEvent. Each object is handed the ones made before it: the driver
// takes the session, the canvas takes the view model and the driver's override, and the stage
// takes the canvas.
void SettingsIslandPreviewCard::buildPreview()
{
    m_session = std::make_unique<HomeIslandPreviewSession>(m_settings);
    m_driver = new SettingsIslandPreviewDriver(*m_session, m_model, this);
    m_canvas = new HomeIslandSimulationCanvas(m_session->viewModel(), m_settings, m_sample,
                                              m_driver->previewOverride(), m_sources);
    // The tap goes through the driver rather than straight to the model, so that the compact mode
    // to return to is remembered.
    m_canvas->onExpandRequested = [this] { m_driver->requestExpand(); };
    m_stage = new PreviewDisplayStage(*m_session, m_canvas, m_sample, m_stageHolder);
    m_stageHolder->layout()->addWidget(m_stage);
    // Set by hand once, because the connection below reports only later changes.
    m_canvas->setKeepsExpandedOpen(m_model.selectedPreviewMode() == SettingsPreviewMode::expanded);
    // The driver emits this on every mode change and before it moves the island, so the canvas has
    // its new override and keep-open state when the island starts to expand or collapse.
    connect(m_driver, &SettingsIslandPreviewDriver::previewOverrideChanged, this, [this] {
        m_canvas->setPreviewOverride(m_driver->previewOverride());
        m_canvas->setKeepsExpandedOpen(m_model.selectedPreviewMode() == SettingsPreviewMode::expanded);
    });
    // The button is declared as QAbstractButton because its class is local to this file; the cast
    // holds since the constructor stores nothing else there.
    connect(m_session.get(), &HomeIslandPreviewSession::simulatesNotchChanged, this,
            [this](bool notched) { static_cast<ScreenShapeButton *>(m_shapeButton)->setNotched(notched); });
    // Opacity changes that came before the stage existed were only stored in m_opacity, so the
    // stage is brought up to date here.
    m_stage->setContentOpacity(m_opacity);
}

void SettingsIslandPreviewCard::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // A spontaneous show comes from the window system, for example when a minimised window is
    // restored, and is left to the window's visibility signal.
    if (event->spontaneous())
        return;
    if (!m_session)
        buildPreview();
    // The check keeps shown() and removed() in pairs; the session is kept across hides, so later
    // shows reuse it.
    if (!m_driver->isOnScreen())
        m_driver->shown();
}

void SettingsIslandPreviewCard::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    // Minimising is a spontaneous hide, handled through the window's visibility.
    if (event->spontaneous() || !m_driver || !m_driver->isOnScreen())
        return;
    m_driver->removed();
}

bool SettingsIslandPreviewCard::event(QEvent *event)
{
    if (event->type() == KitEnvironment::changeEventType()) {
        applyTier();
        // The opacity is cached for paintEvent and passed on only when it differs, which spares
        // repaints for unrelated environment changes.
        const double opacity = SettingsEnvironment::contentOpacity(this);
        if (opacity != m_opacity) {
            m_opacity = opacity;
            if (m_stage)
                m_stage->setContentOpacity(opacity);
            update();
        }
    }
    return QWidget::event(event);
}

void SettingsIslandPreviewCard::applyTier()
{
    const SettingsLayoutTier tier = SettingsEnvironment::layoutTier(this);
    // The header has no layout until the first run. Without this test a first tier of regular,
    // equal to the default of m_tier, would return early and leave the header without a layout.
    const bool first = !m_header->layout();
    if (!first && tier == m_tier)
        return;
    m_tier = tier;
    // A widget holds one layout at a time, so the old one must go before a new one is set. The
    // title block and the controls belong to m_header, not to the layout, and survive; on the
    // first run this deletes null.
    delete m_header->layout();
    if (tier == SettingsLayoutTier::compact) {
        auto *stack = new QVBoxLayout(m_header);
        stack->setContentsMargins(4, 0, 4, 0);
        stack->setSpacing(8);
        stack->addWidget(m_titleBlock);
        auto *row = new QHBoxLayout;
        row->addWidget(m_controls);
        row->addStretch(1);
        stack->addLayout(row);
    } else {
        auto *row = new QHBoxLayout(m_header);
        row->setContentsMargins(4, 0, 4, 0);
        row->setSpacing(12);
        row->addWidget(m_titleBlock, 1);
        row->addSpacing(12);
        row->addWidget(m_controls, 0, Qt::AlignVCenter);
    }
    const int inset = tier == SettingsLayoutTier::compact ? 10 : 14;
    m_panelLayout->setContentsMargins(inset, inset, inset, inset);
    // Only the display has this height. Insets and hint come on top: a compact panel is 256 plus
    // 20 of inset, 8 of spacing and the hint row.
    m_stageHolder->setFixedHeight(int(displayHeight(tier)));
}

QRectF SettingsIslandPreviewCard::panelRect() const
{
    // The panel is a direct child of the card, so its geometry is already in the card's
    // coordinates.
    return QRectF(m_panel->geometry());
}

void SettingsIslandPreviewCard::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setOpacity(m_opacity);
    // The card paints the panel's surface itself, beneath its child widgets; it must come before
    // the symbol, which would otherwise be covered.
    AppSurface::paint(painter, panelRect(), AppSurfaceKind::elevated, panelRadius, KitStyle::of(this));
    // The hint's symbol.
    if (QWidget *symbol = findChild<QWidget *>(QStringLiteral("previewHintSymbol"))) {
        // The symbol widget is an empty 12 × 12 placeholder inside the panel, so its position has
        // to be mapped to the card before painting there.
        const QRectF box(symbol->mapTo(this, QPoint(0, 0)), QSizeF(symbol->size()));
        SymbolRegistry::paint(painter, box, QStringLiteral("sparkles"), AppColor::textTertiary().resolve(this));
    }
}
