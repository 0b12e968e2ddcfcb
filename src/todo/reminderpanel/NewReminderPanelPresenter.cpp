/*
 * Shows at most one new-reminder panel at a time and carries its add request to the caller's
 * action. Presenting creates the panel, or repositions and raises the one already open with its
 * draft intact. Closing, whether from the form, after a saved add or by the window itself, runs
 * through the panel's close event into windowWillClose, which resets the state. A generation
 * number, raised by each add and each close, keeps late add replies away from a panel they do not
 * belong to.
 */
#include "todo/reminderpanel/NewReminderPanelPresenter.h"

#include "kit/Painting.h"
#include "platform/PopupWindowSupport.h"
#include "todo/reminderpanel/NewReminderDraft.h"
#include "todo/reminderpanel/NewReminderPanelView.h"
#include "todo/reminderpanel/ReminderPanelControls.h"

#include <QBitmap>
#include <QCloseEvent>
#include <QGuiApplication>
#include <QLineEdit>
#include <QPainter>
#include <QScreen>
#include <QVBoxLayout>

NewReminderEditorPanel::NewReminderEditorPanel(QWidget *parent)
    : QWidget(parent, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint)
{
    setObjectName(QStringLiteral("NewReminderEditorPanel"));
    setWindowTitle(QStringLiteral("新增待办"));
}

void NewReminderEditorPanel::closeEvent(QCloseEvent *event)
{
    // The base class decides first; a close event it leaves unaccepted must not tear down the
    // presenter's state.
    QWidget::closeEvent(event);
    if (event->isAccepted())
        emit closing();
}

NewReminderPanelPresenter::NewReminderPanelPresenter(Services services, QObject *parent)
    : QObject(parent), m_services(std::move(services))
{
    Q_ASSERT(m_services.screens);
}

NewReminderPanelPresenter::~NewReminderPanelPresenter()
{
    // The panel is created without a parent, so the presenter deletes it here. After a close the
    // pointer is already null and this does nothing.
    delete m_panel.data();
}

NewReminderAddAction NewReminderPanelPresenter::addAction(ReminderProvider &provider)
{
    // The returned action may outlive the provider, so it holds a guarded pointer and answers with
    // a failure once the provider is gone.
    QPointer<ReminderProvider> guard(&provider);
    return [guard](const ReminderCreationRequest &request, std::function<void(NewReminderAddOutcome)> reply) {
        if (!guard) {
            reply({false, QStringLiteral("新增失败")});
            return;
        }
        guard->addReminder(request, [guard, reply](std::optional<QString> identifier) {
            if (identifier) {
                reply({true, {}});
                return;
            }
            // The provider's status text explains the failure. It may be empty, in which case
            // handleAdd supplies a general message.
            reply({false, guard ? guard->snapshot().statusText : QString()});
        });
    };
}

// Works in coordinates whose y grows upwards, so the origin is the panel's lower left corner;
// position() converts the result to Qt's. With the frame's top at 900, an island of 32, a panel
// 400 high and a margin of 12, y is 900 - 32 - 400 - 12 = 456 before clamping.
QPointF NewReminderPanelPresenter::panelOrigin(const ScreenDescription &screen, QSizeF size, double islandHeight)
{
    const QRectF visible = screen.visibleFrame;
    const double w = size.width();
    const double h = size.height();
    const double visibleMinY = visible.y();
    const double visibleMaxY = visible.y() + visible.height();
    const double frameMaxY = screen.frame.y() + screen.frame.height();

    double x = visible.center().x() - w / 2;
    x = std::max(x, visible.x() + margin);
    // The upper bound is applied last and wins when the panel does not fit: it then sticks out on
    // the left, and below by the same rule for y.
    x = std::min(x, visible.x() + visible.width() - w - margin);

    double y = frameMaxY - islandHeight - h - margin;
    y = std::max(y, visibleMinY + margin);
    y = std::min(y, visibleMaxY - h - margin);
    return {x, y};
}

void NewReminderPanelPresenter::present(double islandHeight, NewReminderAddAction onAdd)
{
    m_onAdd = std::move(onAdd);
    m_lastIslandHeight = islandHeight;
    // An open panel keeps what the user has typed; only the action and the position are renewed.
    if (m_panel) {
        position();
        showAndActivate(false);
        return;
    }
    createPanel();
    position();
    showAndActivate(true);
}

void NewReminderPanelPresenter::createPanel()
{
    auto *panel = new NewReminderEditorPanel;
    // Only X11 without a compositor lacks translucency here; other platforms are taken to support
    // it.
    const bool translucent =
        PopupWindowSupport::hasCompositor() || QGuiApplication::platformName() != QLatin1String("xcb");
    panel->setAttribute(Qt::WA_TranslucentBackground, translucent);
    panel->setFixedSize(NewReminderPanelView::panelWidth, NewReminderPanelView::panelHeight);
    // The panel is the parent of both draft and view, so the draft the view refers to lasts until
    // the panel is destroyed.
    auto *draft = new NewReminderDraft(m_services.location, m_services.resolver, panel);
    QPointer<NewReminderPanelPresenter> self(this);
    auto *view = new NewReminderPanelView(
        *draft,
        [self] {
            if (self)
                self->close();
        },
        [self](const ReminderCreationRequest &request) {
            if (self)
                self->handleAdd(request);
        },
        m_services.calendar, panel);
    auto *layout = new QVBoxLayout(panel);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(view);
    if (!translucent) {
        // No compositor: the rounded outline is the window's shape.
        QBitmap mask(panel->size());
        mask.fill(Qt::color0);
        QPainter painter(&mask);
        painter.fillPath(Painting::continuousRoundedRect(QRectF(QPointF(0, 0), QSizeF(panel->size())),
                                                         NewReminderPanelView::cornerRadius),
                         Qt::color1);
        // Painting has to finish before the bitmap is handed over as the mask.
        painter.end();
        panel->setMask(mask);
    }
    connect(panel, &NewReminderEditorPanel::closing, this, [this, panel] { windowWillClose(panel); });
    m_panel = panel;
    m_draft = draft;
    m_view = view;
    // Forces the native window into being, since windowHandle() would otherwise be null when
    // showAndActivate prepares the window before its first show.
    panel->winId();
}

void NewReminderPanelPresenter::position()
{
    if (!m_panel)
        return;
    std::optional<ScreenDescription> screen;
    if (m_services.islandScreen)
        screen = m_services.islandScreen();
    // The island's screen comes first, then the main screen if its index is within the list.
    if (!screen) {
        const QList<ScreenDescription> screens = m_services.screens->screens();
        const int index = m_services.screens->mainScreenIndex();
        if (index >= 0 && index < screens.size())
            screen = screens[index];
    }
    const QSizeF size = m_panel->size();
    if (!screen) {
        // No screen known: the middle of the primary screen.
        if (const QScreen *primary = QGuiApplication::primaryScreen()) {
            const QRect area = primary->availableGeometry();
            m_panel->move(area.center() - QPoint(int(size.width() / 2), int(size.height() / 2)));
        }
        return;
    }
    const QPointF origin = panelOrigin(*screen, size, m_lastIslandHeight);
    const QRectF qtRect = m_services.screens->coordinateSpace().toQt(QRectF(origin, size));
    m_panel->move(qtRect.topLeft().toPoint());
}

void NewReminderPanelPresenter::showAndActivate(bool firstShow)
{
    // Zero stands in when no source of user timestamps is set.
    const quint32 timestamp = userTimestamp ? userTimestamp() : 0;
    if (firstShow)
        PopupWindowSupport::prepareForShow(m_panel->windowHandle(), timestamp);
    m_panel->show();
    m_panel->raise();
    m_panel->activateWindow();
    PopupWindowSupport::activate(m_panel->windowHandle(), timestamp);
    // Only a new panel moves the focus to the title; presenting again leaves the form's focus
    // widget as it was.
    if (firstShow && m_view)
        m_view->titleField()->setFocus(Qt::ActiveWindowFocusReason);
    emit panelShown();
}

void NewReminderPanelPresenter::handleAdd(const ReminderCreationRequest &request)
{
    if (!m_panel || !m_view)
        return;
    if (!m_onAdd) {
        close();
        return;
    }
    // Any reply to an earlier add on this same panel is now outdated.
    const quint64 generation = ++m_addGeneration;
    QPointer<NewReminderEditorPanel> panel = m_panel;
    m_view->setFailureText(QString());
    // Set before the action runs, so that an immediate reply can switch it off again.
    m_view->setAdding(true);
    QPointer<NewReminderPanelPresenter> self(this);
    // A copy: the action may be replaced while the add runs.
    const NewReminderAddAction action = m_onAdd;
    action(request, [self, panel, generation](NewReminderAddOutcome outcome) {
        if (!self || !panel || self->m_panel != panel || generation != self->m_addGeneration)
            return; // that panel is gone
        if (self->m_view)
            self->m_view->setAdding(false);
        if (outcome.saved) {
            self->close();
            return;
        }
        // A blank reason would leave the user without an explanation, so the general text replaces
        // it.
        if (self->m_view)
            self->m_view->setFailureText(outcome.failureText.trimmed().isEmpty() ? QStringLiteral("新增失败")
                                                                                 : outcome.failureText);
    });
}

void NewReminderPanelPresenter::close()
{
    if (m_panel)
        m_panel->close();
}

void NewReminderPanelPresenter::windowWillClose(NewReminderEditorPanel *panel)
{
    // Ignores a panel that is no longer the current one, which also makes a second closing signal
    // harmless.
    if (!m_panel || m_panel != panel)
        return;
    m_panel = nullptr;
    m_draft = nullptr;
    m_view = nullptr;
    m_onAdd = nullptr;
    // Invalidates the reply of an add still running when the panel closes.
    ++m_addGeneration;
    panel->hide();
    // Deferred because this runs inside the panel's own close event; deleting it now would destroy
    // the object whose handler is still executing.
    panel->deleteLater(); // the form and the draft go with it
    // Emitted after the reset, so a receiver that calls present() at once gets a new panel.
    emit panelClosed();
}
