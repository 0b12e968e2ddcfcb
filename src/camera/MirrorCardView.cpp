/*
 * Draws the mirror card and steers its camera from clicks, activity and visibility. Camera
 * changes, clicks and activity changes all end in refresh(), which brings the preview, buttons,
 * fades and spinner in line with the camera's state. The texts, the symbol and the spinner test
 * derive from that state and the card's own switch, so nothing is stored twice. Painting and the
 * reported layout boxes take the centre geometry from the same function, which relies on the
 * action button having been placed first.
 */
#include "camera/MirrorCardView.h"

#include <QHideEvent>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

#include "camera/MirrorControlButton.h"
#include "camera/MirrorPreviewView.h"
#include "foundation/AnimatedValue.h"
#include "kit/AppColor.h"
#include "kit/AppFonts.h"
#include "kit/SymbolRegistry.h"
#include "platform/AccessibilityPreferences.h"

namespace {

// Shared by child placement, painting and the reported boxes; changing one moves all three
// together.
constexpr double inset = 10;
constexpr double headerHeight = 22;
constexpr double spacing = 6;
constexpr double surfaceRadius = 12;

QColor white(double alpha)
{
    return whiteColor(alpha);
}

} // namespace

MirrorCardView::MirrorCardView(bool isActive, MirrorCameraController::Services services, QWidget *parent)
    : QWidget(parent)
    , m_camera(std::make_unique<MirrorCameraController>(std::move(services)))
    , m_isActive(isActive)
    , m_offButton(new MirrorControlButton(MirrorControlButton::Look::invisible, QString(), this))
    , m_closeButton(new MirrorControlButton(MirrorControlButton::Look::symbol, QStringLiteral("xmark"), this))
    , m_actionButton(new MirrorControlButton(MirrorControlButton::Look::capsuleText, QString(), this))
    , m_pictureOpacity(new AnimatedValue(0, this))
    , m_contentOpacity(new AnimatedValue(1, this))
{
    setAccessibleName(QStringLiteral("镜子卡片"));
    m_offButton->setToolTip(QStringLiteral("开启镜子 · 仅实时预览，不会保存"));
    m_offButton->setAccessibleName(QStringLiteral("开启镜子"));
    m_closeButton->setToolTip(QStringLiteral("关闭镜子"));
    m_closeButton->setAccessibleName(QStringLiteral("关闭镜子"));
    connect(m_offButton, &QAbstractButton::clicked, this, &MirrorCardView::activateCamera);
    connect(m_offButton, &MirrorControlButton::pressChanged, this, qOverload<>(&QWidget::update));
    connect(m_closeButton, &QAbstractButton::clicked, this, &MirrorCardView::turnOff);
    connect(m_actionButton, &QAbstractButton::clicked, this, [this] {
        if (m_camera->state() == State::denied)
            m_camera->openCameraPrivacySettings();
        else
            restartCamera();
    });
    connect(m_camera.get(), &MirrorCameraController::changed, this, &MirrorCardView::refresh);
    connect(m_pictureOpacity, &AnimatedValue::changed, this, [this](double value) {
        // The animated value outlives the preview, which exists only while the camera is switched
        // on.
        if (m_preview)
            m_preview->setPictureOpacity(value);
    });
    connect(m_contentOpacity, &AnimatedValue::changed, this, qOverload<>(&QWidget::update));
    AccessibilityPreferences::subscribe(this, [this] {
        m_reduceMotion = AccessibilityPreferences::instance().reduceMotion();
        for (MirrorControlButton *button : {m_offButton, m_closeButton, m_actionButton})
            button->setReduceMotion(m_reduceMotion);
    });
    m_reduceMotion = AccessibilityPreferences::instance().reduceMotion();
    for (MirrorControlButton *button : {m_offButton, m_closeButton, m_actionButton})
        button->setReduceMotion(m_reduceMotion);
    // Sets the first button visibility, texts and geometry, as no camera signal has arrived yet.
    refresh();
}

MirrorCardView::~MirrorCardView()
{
    // Stopping a wanted camera emits changed and so runs refresh() from here, while the child
    // widgets and members still exist. The state is idle by then, so no new spinner frame is
    // scheduled.
    m_spinnerFrame.cancel();
    // Leaving the row turns the camera off.
    m_camera->stop();
}

void MirrorCardView::setActive(bool active)
{
    if (m_isActive == active)
        return;
    m_isActive = active;
    // Losing activity also clears the switch, so becoming active again does not by itself turn the
    // camera back on.
    if (!active)
        m_isCameraEnabled = false;
    applyWanted();
    // Called explicitly because the status text and the off button depend on m_isActive, which can
    // change without any signal from the camera.
    refresh();
}

void MirrorCardView::activateCamera()
{
    m_isCameraEnabled = true;
    applyWanted();
    refresh();
}

void MirrorCardView::restartCamera()
{
    // The controller ignores start() while the camera is wanted, and it stays wanted after a
    // failure or denial. Only a stop in between makes the retry take effect.
    m_camera->stop();
    activateCamera();
}

void MirrorCardView::turnOff()
{
    m_isCameraEnabled = false;
    m_camera->stop();
    refresh();
}

void MirrorCardView::applyWanted()
{
    if (m_isActive && m_isCameraEnabled)
        m_camera->start();
    else
        m_camera->stop();
}

void MirrorCardView::hideEvent(QHideEvent *event)
{
    // Hidden by the host (not merely by a minimised window): off.
    if (!event->spontaneous() && m_isCameraEnabled)
        turnOff();
    QWidget::hideEvent(event);
}

// An inactive card reports that it is getting ready whatever the camera does. Running counts as in
// use only once the first picture has arrived; until then it reads as connecting.
QString MirrorCardView::statusText(bool isActive, State state, bool previewReady)
{
    if (!isActive)
        return QStringLiteral("准备中");
    switch (state) {
    case State::idle: return QStringLiteral("未开启");
    case State::requestingPermission: return QStringLiteral("等待权限");
    case State::starting: return QStringLiteral("正在开启");
    case State::running: return previewReady ? QStringLiteral("使用中") : QStringLiteral("正在连接");
    case State::denied: return QStringLiteral("权限受限");
    case State::unavailable:
    case State::failed: return QStringLiteral("暂不可用");
    }
    return {};
}

QColor MirrorCardView::statusColor(State state, bool previewReady)
{
    switch (state) {
    case State::denied:
    case State::unavailable:
    case State::failed: return QColor(255, 159, 10); // orange
    case State::running:
        if (previewReady)
            return AppColor::liveGreen(); // green
        // Running without a picture falls through to the same faint white as idle and starting.
        break;
    default: break;
    }
    return white(0.55);
}

QString MirrorCardView::statusText() const
{
    return statusText(m_isActive, m_camera->state(), m_camera->isPreviewReady());
}

QColor MirrorCardView::statusColor() const
{
    return statusColor(m_camera->state(), m_camera->isPreviewReady());
}

QString MirrorCardView::centreText() const
{
    if (!m_isCameraEnabled)
        return QStringLiteral("开启镜子");
    switch (m_camera->state()) {
    case State::running: return m_camera->isPreviewReady() ? QString() : QStringLiteral("正在连接画面");
    case State::denied: return QStringLiteral("需要摄像头权限");
    case State::unavailable:
    case State::failed: return QStringLiteral("摄像头暂时不可用");
    case State::requestingPermission: return QStringLiteral("等待权限确认");
    case State::starting: return QStringLiteral("正在开启");
    case State::idle: break;
    }
    // Empty while the camera is switched on but idle, as during system sleep, and also once the
    // picture shows: the centre then stays blank.
    return {};
}

QString MirrorCardView::centreSymbol() const
{
    // While the camera is switched on, a symbol is given only for the states that show the message
    // with its button; painting and layoutBoxes() take an empty one to mean no message.
    if (!m_isCameraEnabled)
        return QStringLiteral("camera");
    switch (m_camera->state()) {
    case State::denied: return QStringLiteral("camera.fill.badge.ellipsis");
    case State::unavailable:
    case State::failed: return QStringLiteral("camera.slash.fill");
    default: return {};
    }
}

bool MirrorCardView::showsSpinner() const
{
    if (!m_isCameraEnabled)
        return false;
    const State state = m_camera->state();
    return state == State::requestingPermission || state == State::starting ||
           (state == State::running && !m_camera->isPreviewReady());
}

double MirrorCardView::stateFadeDuration() const
{
    return m_reduceMotion ? 0.08 : 0.16;
}

// Can be called at any time and as often as needed: the preview is created or deleted only when
// the switch has changed, and the content fade restarts only when the state has.
void MirrorCardView::refresh()
{
    const State state = m_camera->state();
    const Animation fade = Animation::easeOut(stateFadeDuration());
    if (m_isCameraEnabled && !m_preview) {
        m_preview = new MirrorPreviewView(m_camera->captureSession().videoSink(), m_camera->previewGeneration(), this);
        m_preview->setCornerRadius(surfaceRadius);
        // A new preview takes over the current animated value, as the signal that forwards it
        // fires only on later changes.
        m_preview->setPictureOpacity(m_pictureOpacity->value());
        m_preview->show();
    } else if (!m_isCameraEnabled && m_preview) {
        delete m_preview;
        // Reset without a fade, so the next preview starts dark and fades in again.
        m_pictureOpacity->setWithoutAnimation(0);
    }
    if (m_preview)
        m_preview->attach(m_camera->captureSession().videoSink(), m_camera->previewGeneration());
    m_pictureOpacity->set(m_isCameraEnabled && state == State::running ? 1 : 0, fade);
    // The first picture changes readiness but not the state, so its refresh does not restart the
    // fade.
    if (state != m_shownState) {
        m_shownState = state;
        m_contentOpacity->setWithoutAnimation(0);
        m_contentOpacity->set(1, fade);
    }

    m_offButton->setVisible(!m_isCameraEnabled);
    m_offButton->setEnabled(m_isActive);
    m_closeButton->setVisible(m_isCameraEnabled);
    m_closeButton->setAccessibleDescription(statusText());
    const bool denied = state == State::denied;
    const bool broken = state == State::unavailable || state == State::failed;
    m_actionButton->setVisible(m_isCameraEnabled && (denied || broken));
    // The text comes before layoutParts(), which sizes and centres the button by its size hint.
    m_actionButton->setText(denied ? QStringLiteral("查看原因") : QStringLiteral("重试"));
    layoutParts();
    followSpinner();
    update();
}

QRectF MirrorCardView::surfaceRect() const
{
    // A card of 160 by 120 has content from 10,10 sized 140 by 100. The surface then starts at y =
    // 10 + 22 + 6 = 38 and is 100 - 22 - 6 = 72 high. On a very low card the height stops at 0
    // instead of going negative.
    const QRectF content = QRectF(rect()).adjusted(inset, inset, -inset, -inset);
    return QRectF(content.left(), content.top() + headerHeight + spacing, content.width(),
                  std::max(0.0, content.height() - headerHeight - spacing));
}

void MirrorCardView::layoutParts()
{
    const QRectF content = QRectF(rect()).adjusted(inset, inset, -inset, -inset);
    // Covers the whole card, so a click anywhere on it turns the camera on.
    m_offButton->setGeometry(rect());
    m_closeButton->setGeometry(QRectF(content.right() - 26, content.top(), 26, headerHeight).toRect());
    const QRectF surface = surfaceRect();
    if (m_preview) {
        m_preview->setGeometry(surface.toRect());
        m_preview->raise();
    }
    // The message: symbol 17, title, button 21, spacing 6, centred.
    const QSize button = m_actionButton->sizeHint();
    const double titleHeight = 12;
    // With a button 21 high the block is 17 + 6 + 12 + 6 + 21 = 62 high. For a surface centred at
    // y = 74 it starts at 43, and the button at 43 + 41 = 84. The symbol and title are painted,
    // not widgets; centreLayout() finds their place from the button.
    const double total = 17 + spacing + titleHeight + spacing + button.height();
    const double top = surface.center().y() - total / 2;
    m_actionButton->setGeometry(QRectF(surface.center().x() - button.width() / 2.0,
                                       top + 17 + spacing + titleHeight + spacing, button.width(), button.height())
                                    .toRect());
    // The preview was raised above its siblings just before, so the buttons have to follow or it
    // would cover them.
    m_actionButton->raise();
    m_offButton->raise();
    m_closeButton->raise();
}

void MirrorCardView::resizeEvent(QResizeEvent *)
{
    layoutParts();
}

// Keeps a chain of single timers going: each one repaints and calls this again. The chain ends
// when nothing is awaited or the card is hidden, and the paint after the card is shown again
// restarts it.
void MirrorCardView::followSpinner()
{
    if (!showsSpinner() || !isVisible()) {
        m_spinnerFrame.cancel();
        return;
    }
    // refresh() and each paint call this too; without the test they would keep replacing the
    // pending timer.
    if (m_spinnerFrame.isPending())
        return;
    // About 30 frames a second while something is on its way.
    m_spinnerFrame.set(Scheduler::instance().after(1.0 / 30, this, [this] {
        update();
        followSpinner();
    }));
}

// Describes the visible parts as maps with a name, a rectangle and, where they apply, a parent,
// text and font. The branches follow the order of paintCentre(), so the boxes match what is drawn;
// a new centre appearance has to be added in both.
QVariantList MirrorCardView::layoutBoxes() const
{
    auto box = [](const QString &name, const QRectF &rect, const QString &parent = {}) {
        QVariantMap b{{QStringLiteral("name"), name}, {QStringLiteral("rect"), rect}};
        // Parts without the key lie directly on the card; the others name the box that contains
        // them.
        if (!parent.isEmpty())
            b.insert(QStringLiteral("parent"), parent);
        return b;
    };
    auto textBox = [&](const QString &name, const QRectF &rect, const QString &text, const QFont &font,
                       const QString &parent) {
        QVariantMap b = box(name, rect, parent);
        b.insert(QStringLiteral("text"), text);
        b.insert(QStringLiteral("font"), font);
        return b;
    };
    const QRectF content = QRectF(rect()).adjusted(inset, inset, -inset, -inset);
    const QRectF surface = surfaceRect();
    const QString surfaceName = QStringLiteral("surface");
    QVariantList boxes{textBox(QStringLiteral("title"), QRectF(content.left(), content.top(), content.width(), headerHeight),
                               QStringLiteral("镜子"), AppFonts::font(11, QFont::DemiBold), {}),
                       box(surfaceName, surface)};
    if (!m_isCameraEnabled) {
        const CentreLayout at = centreLayout(surface);
        boxes << box(QStringLiteral("off capsule"), at.capsule, surfaceName)
              << textBox(QStringLiteral("off text"), at.text, centreText(), at.font, QStringLiteral("off capsule"));
        return boxes;
    }
    if (showsSpinner()) {
        const CentreLayout at = centreLayout(surface);
        boxes << box(QStringLiteral("spinner"), at.ring, surfaceName)
              << textBox(QStringLiteral("spinner text"), at.text, centreText(), at.font, surfaceName);
        return boxes;
    }
    // Either the picture is showing or the camera is idle while switched on, so the title and the
    // surface are all there is.
    if (centreSymbol().isEmpty())
        return boxes;
    const CentreLayout at = centreLayout(surface);
    boxes << box(QStringLiteral("message symbol"), at.symbol, surfaceName)
          << box(QStringLiteral("message button"), m_actionButton->geometry(), surfaceName)
          << textBox(QStringLiteral("message"), at.text, centreText(), at.font, surfaceName);
    return boxes;
}

// Fills only the fields that the current appearance uses: the capsule when off, the ring while
// waiting, the symbol for a message. The font and text rectangle are set in each case, and the
// rest keep their defaults.
MirrorCardView::CentreLayout MirrorCardView::centreLayout(const QRectF &surface) const
{
    CentreLayout at;
    const QPointF centre = surface.center();
    if (!m_isCameraEnabled) {
        at.font = AppFonts::font(10.5, QFont::Medium);
        const double textWidth = QFontMetricsF(at.font).horizontalAdvance(centreText());
        // Margin 11, symbol 12, gap 5, the text, margin 11. A text 42 wide gives a capsule of 81,
        // with the text starting 28 from its left edge.
        const double width = 11 + 12 + 5 + textWidth + 11;
        at.capsule = QRectF(centre.x() - width / 2, centre.y() - 13, width, 26);
        at.text = QRectF(at.capsule.left() + 11 + 12 + 5, at.capsule.top(), textWidth + 1, 26);
        return at;
    }
    if (showsSpinner()) {
        const bool connecting = m_camera->state() == State::running;
        at.font = connecting ? AppFonts::font(8.5, QFont::Medium)
                             : AppFonts::font(9.5, QFont::DemiBold, FontDesign::rounded);
        const double gap = connecting ? 6 : 7;
        const double spinner = 14;
        const double textHeight = QFontMetricsF(at.font).height();
        // Centres ring, gap and text as one block. While connecting, with text 11 high, that is 14
        // + 6 + 11 = 31, so the ring starts 15.5 above the centre.
        const double top = centre.y() - (spinner + gap + textHeight) / 2;
        at.ring = QRectF(centre.x() - spinner / 2, top, spinner, spinner);
        at.text = QRectF(surface.left(), top + spinner + gap, surface.width(), textHeight);
        return at;
    }
    at.font = AppFonts::font(9.5, QFont::DemiBold, FontDesign::rounded);
    // Works back from the placed button, undoing the sums in layoutParts(): a button top of 84
    // gives 84 - 6 - 12 - 6 - 17 = 43. layoutParts() must therefore have run for the current size
    // and button text.
    const double top = m_actionButton->geometry().top() - spacing - 12 - spacing - 17;
    at.symbol = QRectF(centre.x() - 8.5, top, 17, 17);
    at.text = QRectF(surface.left(), top + 17 + spacing, surface.width(), 12);
    return at;
}

void MirrorCardView::paintEvent(QPaintEvent *)
{
    // Restarts the spinner after the card was hidden, since hiding ends the timer chain and
    // showing causes a paint.
    followSpinner();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (!m_isCameraEnabled) {
        // The whole card is the button: its press style applies to all.
        const QPointF centre = QRectF(rect()).center();
        // Moves the centre to the origin, scales, and moves back, so the card shrinks towards its
        // middle. At a scale of 0.9 a point 50 left of the centre lands 45 left of it.
        painter.translate(centre);
        painter.scale(m_offButton->pressScale(), m_offButton->pressScale());
        painter.translate(-centre);
        painter.setOpacity(m_offButton->pressOpacity());
    }
    const QRectF content = QRectF(rect()).adjusted(inset, inset, -inset, -inset);

    // Header.
    const QFont titleFont = AppFonts::font(11, QFont::DemiBold);
    painter.setFont(titleFont);
    painter.setPen(white(0.88));
    const QString title = QStringLiteral("镜子");
    const double titleWidth = QFontMetricsF(titleFont).horizontalAdvance(title);
    const QRectF header(content.left(), content.top(), content.width(), headerHeight);
    painter.drawText(header, Qt::AlignLeft | Qt::AlignVCenter, title);
    if (m_isCameraEnabled) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(statusColor());
        // The dot is 4 across; taking 2 from the header's centre line puts it level with the
        // title, one spacing after the measured text.
        painter.drawEllipse(QRectF(header.left() + titleWidth + spacing, header.center().y() - 2, 4, 4));
    }

    const QRectF surface = surfaceRect();
    paintSurface(painter, surface);
    painter.save();
    // Multiplied rather than replaced, so that the press opacity set above still counts: 0.8
    // pressed and a fade at 0.5 give 0.4. The save and restore keep the fade to the centre
    // content.
    painter.setOpacity(painter.opacity() * m_contentOpacity->value());
    paintCentre(painter, surface);
    painter.restore();
}

void MirrorCardView::paintSurface(QPainter &painter, const QRectF &surface)
{
    if (surface.isEmpty())
        return;
    QPainterPath shape;
    shape.addRoundedRect(surface, surfaceRadius, surfaceRadius);
    QLinearGradient base(surface.topLeft(), surface.bottomRight());
    base.setColorAt(0, blackColor(0.42));
    base.setColorAt(1, blackColor(0.28));
    painter.fillPath(shape, base);
    QLinearGradient sheen(surface.topLeft(), surface.bottomRight());
    sheen.setColorAt(0, white(0.05));
    // Beyond its last stop a gradient keeps the final colour, so the sheen adds nothing to the
    // lower right part of the surface.
    sheen.setColorAt(0.48, Qt::transparent);
    painter.fillPath(shape, sheen);
    QLinearGradient edge(surface.topLeft(), surface.bottomLeft());
    edge.setColorAt(0, white(0.11));
    edge.setColorAt(1, white(0.04));
    QPainterPath border;
    // A stroke lies half on each side of its path. Moving the path in by 0.3 keeps the 0.6 line
    // wholly inside the surface, and the radius shrinks by the same amount so that the corners
    // stay parallel.
    border.addRoundedRect(surface.adjusted(0.3, 0.3, -0.3, -0.3), surfaceRadius - 0.3, surfaceRadius - 0.3);
    painter.strokePath(border, QPen(QBrush(edge), 0.6));
}

void MirrorCardView::paintCentre(QPainter &painter, const QRectF &surface)
{
    const QPointF centre = surface.center();
    if (!m_isCameraEnabled) {
        // "开启镜子" on a capsule.
        const CentreLayout at = centreLayout(surface);
        const QRectF &capsule = at.capsule;
        painter.setPen(Qt::NoPen);
        painter.setBrush(white(0.08));
        // The radius of 13 is half the capsule's height of 26, which makes the ends full half
        // circles.
        painter.drawRoundedRect(capsule, 13, 13);
        painter.setBrush(Qt::NoBrush);
        painter.setPen(QPen(white(0.14), 0.6));
        painter.drawRoundedRect(capsule.adjusted(0.3, 0.3, -0.3, -0.3), 12.7, 12.7);
        // The box is placed by its centre: 11 of margin plus half of the 12 wide symbol.
        SymbolRegistry::paint(painter, SymbolRegistry::boxForPointSize(12, QPointF(capsule.left() + 11 + 6, centre.y())),
                              centreSymbol(), white(0.86));
        painter.setFont(at.font);
        painter.setPen(white(0.86));
        painter.drawText(at.text, Qt::AlignLeft | Qt::AlignVCenter, centreText());
        return;
    }
    if (showsSpinner()) {
        const bool connecting = m_camera->state() == State::running;
        const CentreLayout at = centreLayout(surface);
        painter.setBrush(Qt::NoBrush);
        painter.setPen(QPen(white(0.2), 1.6));
        // Drawn 1 inside the ring's box, since the pen reaches 0.8 beyond the path and would
        // otherwise spill over.
        painter.drawEllipse(at.ring.adjusted(1, 1, -1, -1));
        painter.setPen(QPen(Qt::white, 1.6, Qt::SolidLine, Qt::RoundCap));
        // Qt counts arc angles in sixteenths of a degree, anticlockwise from three o'clock, so the
        // negated start turns the arc clockwise. A clock value of 2.25 gives 810 degrees, 90 after
        // fmod, and 1440 as the start; the quarter arc then begins at six o'clock. Taking the
        // remainder before the conversion keeps the number within int range however long the clock
        // has run.
        const int start = int(std::fmod(Scheduler::instance().now() * 360.0, 360.0) * 16);
        painter.drawArc(at.ring.adjusted(1, 1, -1, -1), -start, 90 * 16);
        painter.setFont(at.font);
        painter.setPen(white(connecting ? 0.64 : 0.72));
        painter.drawText(at.text, Qt::AlignCenter, centreText());
        return;
    }
    const QString symbol = centreSymbol();
    if (symbol.isEmpty())
        return;
    // A message: symbol, title and the action button (a child widget).
    const CentreLayout at = centreLayout(surface);
    SymbolRegistry::paint(painter, SymbolRegistry::boxForPointSize(17, at.symbol.center()), symbol, white(0.76));
    painter.setFont(at.font);
    painter.setPen(white(0.7));
    painter.drawText(at.text, Qt::AlignCenter, centreText());
}
