/*
 * Keeps the to-do list in the view model's relay up to date from the reminder provider, and turns
 * the card's callbacks into writes followed by reloads. A load takes a number, asks the provider,
 * and hands the answer to assignLoad, the one function here that sets the list; cards then redraw
 * from the relay's change signal. The provider's callbacks hold guarded pointers and call static
 * helpers, so an answer may arrive after the feed is gone. A shared token marks the current sync,
 * while two flags merge store changes into follow-up loads.
 */
#include "island/views/TodoCardFeed.h"

#include "core/settings/IslandSettings.h"
#include "island/geometry/IslandDesignTokens.h"
#include "island/geometry/IslandShellLayout.h"
#include "island/views/ExpandedIslandState.h"
#include "kit/AppColor.h"
#include "kit/HandCursor.h"
#include "kit/SymbolRegistry.h"
#include "todo/ReminderProvider.h"
#include "todo/panel/TodoFloatingPanelPresenter.h"

#include <QPainter>
#include <QScopeGuard>

#include <algorithm>
#include <cmath>
#include <utility>

namespace {

// The numbering of the island's to-do loads, kept with the view model so
// that a reload outliving one opening of the island still obeys it.
class TodoLoadLedger final : public QObject {
public:
    using QObject::QObject;
    // Raised before it is read, so the first load gets number 1.
    quint64 started = 0;
    // Number of the newest load whose answer was accepted. It starts at 0, so load 1 passes, and
    // it never falls.
    quint64 assigned = 0;

    // Finds the ledger among the view model's direct children or creates it there on first use.
    // The view model owns it, so a second feed on the same view model continues the same
    // numbering.
    static TodoLoadLedger &of(IslandViewModel &viewModel)
    {
        // The cast below relies on this name alone, so no other direct child of the view model may
        // carry it.
        static const QString name = QStringLiteral("todoLoadLedger");
        if (auto *found = viewModel.findChild<QObject *>(name, Qt::FindDirectChildrenOnly))
            return *static_cast<TodoLoadLedger *>(found);
        auto *ledger = new TodoLoadLedger(&viewModel);
        ledger->setObjectName(name);
        return *ledger;
    }
};

// Used for reloads after actions and store changes; a sync assigns its list without animation.
const Animation &reloadAnimation()
{
    static const Animation curve = Animation::easeOut(0.18);
    return curve;
}

} // namespace

// ---------------------------------------------------------------- plus button

TodoAddButton::TodoAddButton(QWidget *parent)
    : QAbstractButton(parent)
{
    setObjectName(QStringLiteral("TodoAddButton"));
    setToolTip(QStringLiteral("新增待办"));
    setFixedSize(20, 20);
    HandCursor::install(this);
}

// Accepts presses within 10 of the centre, matching the painted circle and leaving out the corners
// of the square. In the 20 by 20 button the centre is (10, 10): point (3, 3) gives 49 + 49 = 98
// and hits, (2, 2) gives 64 + 64 = 128 and misses.
bool TodoAddButton::hitButton(const QPoint &pos) const
{
    const QPointF d = QPointF(pos) - QRectF(rect()).center();
    return d.x() * d.x() + d.y() * d.y() <= 100;
}

void TodoAddButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(whiteColor(0.075));
    painter.drawEllipse(QRectF(rect()));
    SymbolRegistry::paint(painter, SymbolRegistry::boxForPointSize(10, QRectF(rect()).center()),
                          QStringLiteral("plus"), IslandDesignTokens::primaryText());
}

// ---------------------------------------------------------------- feed

TodoCardFeed::TodoCardFeed(IslandViewModel &viewModel, IslandSettings &settings, ReminderProvider &provider,
                           TodoFloatingPanelPresenter *presenter, NewReminderPanelPresenter *newReminder,
                           QObject *parent)
    : QObject(parent)
    , m_viewModel(viewModel)
    , m_settings(settings)
    , m_provider(&provider)
    , m_presenter(presenter)
    , m_newReminder(newReminder)
{
    TodoLoadLedger::of(viewModel);
    connect(&provider, &ReminderProvider::storeChanged, this, &TodoCardFeed::onStoreChanged);
    connect(&provider, &ReminderProvider::notice, this, [this](const QString &text) {
        m_viewModel.relay().presentStandaloneAlert(QString::fromUtf8(noticeTitle), text, QString::fromUtf8(noticeButton));
    });
}

TodoCardFeed::~TodoCardFeed()
{
    stopSync();
}

void TodoCardFeed::attach(ExpandedIslandState &state)
{
    // Earlier connections go first, so attaching again, to the same state or another, never makes
    // one request run twice.
    for (const auto &c : std::as_const(m_stateConnections))
        disconnect(c);
    m_stateConnections.clear();
    m_stateConnections << connect(&state, &ExpandedIslandState::todoSyncRequested, this,
                                  &TodoCardFeed::syncTodoTasksIfNeeded);
    m_stateConnections << connect(&state, &ExpandedIslandState::todoWorkStopped, this, &TodoCardFeed::stopSync);
    m_stateConnections << connect(&state, &ExpandedIslandState::todoFloatingPanelCloseRequested, this,
                                  &TodoCardFeed::closeTodoFloatingPanel);
}

quint64 TodoCardFeed::loadsStarted() const
{
    return TodoLoadLedger::of(m_viewModel).started;
}

// Null entries are skipped, so the result can be shorter than the list.
QList<TodoTask> TodoCardFeed::values(const TodoTaskList &tasks)
{
    QList<TodoTask> result;
    result.reserve(tasks.size());
    for (const auto &task : tasks) {
        if (task)
            result.append(*task);
    }
    return result;
}

// Compares position by position: the same tasks in another order count as different, and so does a
// list with a null entry.
bool TodoCardFeed::sameTasks(const TodoTaskList &a, const QList<TodoTask> &b)
{
    if (a.size() != b.size())
        return false;
    for (qsizetype i = 0; i < a.size(); ++i) {
        if (!a.at(i) || !(*a.at(i) == b.at(i)))
            return false;
    }
    return true;
}

Calendar TodoCardFeed::cardCalendar()
{
    return Calendar::current();
}

// Call this before asking the provider, since the number has to reflect the order in which loads
// start, not the order of their answers.
quint64 TodoCardFeed::numberLoad(IslandViewModel &viewModel)
{
    return ++TodoLoadLedger::of(viewModel).started;
}

void TodoCardFeed::assignLoad(IslandViewModel *viewModel, quint64 number, QList<TodoTask> tasks, bool animated)
{
    if (!viewModel)
        return;
    TodoLoadLedger &ledger = TodoLoadLedger::of(*viewModel);
    // With loads 4 and 5 under way, if 5 answers first, assigned becomes 5 and the answer of 4 is
    // dropped. If 4 answers first, both are taken in turn.
    if (number <= ledger.assigned)
        return; // a later load has been assigned: this one is stale
    // Recorded before the comparison below, so that an answer that changes nothing still makes
    // older loads stale.
    ledger.assigned = number;
    if (sameTasks(viewModel->relay().todoTasks(), tasks))
        return;
    TodoTaskList list;
    list.reserve(tasks.size());
    for (TodoTask &task : tasks)
        list.append(std::make_shared<const TodoTask>(std::move(task)));
    if (animated)
        viewModel->relay().setTodoTasks(std::move(list), reloadAnimation());
    else
        viewModel->relay().setTodoTasks(std::move(list));
}

void TodoCardFeed::startLoad(ReminderProvider *provider, IslandViewModel *viewModel, bool animated,
                             std::shared_ptr<bool> sync, QPointer<TodoCardFeed> self,
                             std::function<void()> finished)
{
    // No number is used up here, but finished still runs, so a caller waiting for the end of the
    // load is not left hanging.
    if (!provider || !viewModel) {
        if (finished)
            finished();
        return;
    }
    const quint64 number = numberLoad(*viewModel);
    QPointer<IslandViewModel> vm(viewModel);
    provider->loadTodoTasksForSync(true, viewModel,
                                   [vm, self, number, animated, sync, finished](QList<TodoTask> tasks) {
        // Runs finished when the callback is left, after assignLoad. A follow-up load started from
        // there therefore gets its number once this answer has been dealt with.
        const auto afterwards = qScopeGuard([&finished] {
            if (finished)
                finished();
        });
        // A sync stopped meanwhile (the island closed) still keeps what it
        // read: the next opening shows it at once.
        if (sync && self && self->m_syncToken == sync)
            self->m_syncToken.reset();
        assignLoad(vm, number, std::move(tasks), animated);
    });
}

void TodoCardFeed::onStoreChanged()
{
    if (!m_card)
        return; // the next card loads the list afresh
    // Changes during a load only set a flag, so three of them bring one further load, not three.
    if (m_storeReloadRunning) {
        m_storeReloadAgain = true;
        return;
    }
    m_storeReloadRunning = true;
    QPointer<TodoCardFeed> self(this);
    startLoad(m_provider, &m_viewModel, true, nullptr, self, [self] {
        if (!self)
            return;
        // Must be cleared before the call below, which would otherwise take the load as still
        // running and only set the flag again.
        self->m_storeReloadRunning = false;
        // The exchange clears the flag before the next load starts, so a change announced during
        // that load can set it anew. If the card has gone by then, the call returns without
        // loading.
        if (std::exchange(self->m_storeReloadAgain, false))
            self->onStoreChanged();
    });
}

void TodoCardFeed::syncTodoTasksIfNeeded(bool force)
{
    // A list that missed changes counts as empty.
    if (!force && !m_listIsStale && !m_viewModel.relay().todoTasks().isEmpty())
        return;
    // Holds for a forced request too: it is not queued behind the running sync.
    if (m_syncToken)
        return;
    // Cleared as the load starts, so a card made while it runs marks the list stale again.
    m_listIsStale = false;
    // The bool is never read; the pointer's identity is the token. If sync A is stopped and B
    // starts, A's answer finds B's token in place and leaves it, so B still counts as running.
    m_syncToken = std::make_shared<bool>(false);
    startLoad(m_provider, &m_viewModel, false, m_syncToken, this);
}

void TodoCardFeed::stopSync()
{
    // The load itself runs on and its answer is kept (unless a later load
    // was assigned first); a new sync may start meanwhile.
    m_syncToken.reset();
}

void TodoCardFeed::createTodoFromCard(const TodoCardCreateDraft &draft)
{
    if (!m_provider)
        return;
    // The callback captures guarded pointers instead of the feed, so the reload also happens when
    // the feed has been destroyed meanwhile.
    QPointer<ReminderProvider> provider = m_provider;
    QPointer<IslandViewModel> vm(&m_viewModel);
    m_provider->createTodoReminder(draft.reminderCreationRequest(), &m_viewModel,
                                   [provider, vm](std::optional<QString>) {
        // Reloaded whether or not the reminder was made.
        reload(provider, vm);
    });
}

void TodoCardFeed::completeTodoFromCard(const TodoSchedulePreviewItem &item, std::function<void(bool)> done)
{
    // Wraps the possibly null callback so that every path below can answer without a check. Each
    // path answers once.
    const auto answer = [done = std::move(done)](bool ok) {
        if (done)
            done(ok);
    };
    // An item without a reminder identifier has nothing to write to, so it fails before access is
    // requested.
    if (!item.reminderIdentifier || !m_provider) {
        answer(false);
        return;
    }
    // Copied because the item is only a reference and the callbacks may run after it has gone.
    const QString identifier = *item.reminderIdentifier;
    QPointer<ReminderProvider> provider = m_provider;
    QPointer<IslandViewModel> vm(&m_viewModel);
    m_provider->requestTodoSyncAccess(&m_viewModel, [provider, vm, identifier, answer](bool granted) {
        if (!granted || !provider || !vm) {
            answer(false);
            return;
        }
        // The row may show an old state (another program may have completed
        // or removed the to-do since): the reminders as they are now decide.
        const quint64 number = numberLoad(*vm);
        provider->loadTodoTasksForSync(true, vm, [provider, vm, identifier, answer, number](QList<TodoTask> tasks) {
            const auto now = std::find_if(tasks.cbegin(), tasks.cend(), [&](const TodoTask &task) {
                return task.reminderIdentifier == identifier;
            });
            if (now == tasks.cend() || !provider) {
                // Gone, or the reminders could not be read: nothing is written.
                answer(false);
                return;
            }
            // This read already shows the to-do as completed, so it is assigned under its own
            // number and no second load is needed.
            if (now->isCompleted) {
                // Completed meanwhile: it stays as it is; the list shows it so.
                assignLoad(vm, number, std::move(tasks), true);
                answer(true);
                return;
            }
            // The list just read still shows the to-do as pending, so it is not assigned; after a
            // successful write a fresh load brings the new state. The unused number does no harm,
            // since only the order of numbers counts.
            if (!provider->updateReminderCompletion(identifier, true, false)) {
                answer(false);
                return;
            }
            reload(provider, vm);
            answer(true);
        });
    });
}

// Unlike a completion, this writes without reading the reminders first.
void TodoCardFeed::restoreTodoFromCard(const TodoSchedulePreviewItem &item, std::function<void(bool)> done)
{
    writeReminder(
        item,
        [](ReminderProvider &provider, const QString &identifier) {
            return provider.updateReminderCompletion(identifier, false, false);
        },
        std::move(done));
}

void TodoCardFeed::deleteTodoFromCard(const TodoSchedulePreviewItem &item, std::function<void(bool)> done)
{
    writeReminder(
        item,
        [](ReminderProvider &provider, const QString &identifier) {
            return provider.removeReminder(identifier, false);
        },
        std::move(done));
}

// The shared path of restoring and deleting; the two differ only in the write they pass in.
void TodoCardFeed::writeReminder(const TodoSchedulePreviewItem &item,
                                 std::function<bool(ReminderProvider &, const QString &)> write,
                                 std::function<void(bool)> done)
{
    const auto answer = [done = std::move(done)](bool ok) {
        if (done)
            done(ok);
    };
    if (!item.reminderIdentifier || !m_provider) {
        answer(false);
        return;
    }
    const QString identifier = *item.reminderIdentifier;
    QPointer<ReminderProvider> provider = m_provider;
    QPointer<IslandViewModel> vm(&m_viewModel);
    m_provider->requestTodoSyncAccess(&m_viewModel, [provider, vm, identifier, write = std::move(write),
                                                     answer](bool granted) {
        // The order of the tests matters: the write runs only with access granted and a provider
        // still alive. The view model needs no test, because a reload with a null one does
        // nothing.
        if (!granted || !provider || !write(*provider, identifier)) {
            answer(false);
            return;
        }
        reload(provider, vm);
        answer(true);
    });
}

void TodoCardFeed::setExternalInteractiveFrame(const std::optional<QRectF> &frame)
{
    // An unchanged frame is not set again.
    if (m_viewModel.relay().externalInteractiveFrame() == frame)
        return;
    m_viewModel.relay().setExternalInteractiveFrame(frame);
}

void TodoCardFeed::closeTodoFloatingPanel()
{
    if (m_presenter)
        m_presenter->close();
    // Done even without a presenter, so a frame left in the relay is cleared either way.
    if (m_viewModel.relay().externalInteractiveFrame())
        m_viewModel.relay().setExternalInteractiveFrame(std::nullopt);
}

void TodoCardFeed::presentNewReminderDialog()
{
    if (!m_provider || !m_newReminder)
        return;
    // Worked out at the click, so the height follows the tab selected at that moment.
    const double islandHeight = IslandShellLayout::contentSize(m_settings, m_viewModel.selectedTopTab()).height() + 40;
    m_newReminder->present(islandHeight, NewReminderPanelPresenter::addAction(*m_provider));
}

// The callbacks may outlive the feed. Those with a done callback then answer false, so a caller
// waiting for the result still gets one; the others do nothing.
TodoScheduleCardActions TodoCardFeed::cardActions()
{
    TodoScheduleCardActions actions;
    QPointer<TodoCardFeed> self(this);
    actions.onCreate = [self](const TodoCardCreateDraft &draft) {
        if (self)
            self->createTodoFromCard(draft);
    };
    actions.onComplete = [self](const TodoSchedulePreviewItem &item, std::function<void(bool)> done) {
        if (self)
            self->completeTodoFromCard(item, std::move(done));
        else if (done)
            done(false);
    };
    actions.onRestore = [self](const TodoSchedulePreviewItem &item, std::function<void(bool)> done) {
        if (self)
            self->restoreTodoFromCard(item, std::move(done));
        else if (done)
            done(false);
    };
    actions.onDelete = [self](const TodoSchedulePreviewItem &item, std::function<void(bool)> done) {
        if (self)
            self->deleteTodoFromCard(item, std::move(done));
        else if (done)
            done(false);
    };
    actions.onExternalInteractiveFrameChange = [self](std::optional<QRectF> frame) {
        if (self)
            self->setExternalInteractiveFrame(frame);
    };
    actions.onOpenSettings = [self] {
        // Looked up at the click, so the handler may be set after the card was built.
        if (self && self->onOpenTodoSettings)
            self->onOpenTodoSettings();
    };
    return actions;
}

TodoScheduleCardView *TodoCardFeed::makeCard(QWidget *parent)
{
    auto *card = new TodoScheduleCardView(cardCalendar(), cardActions(), m_presenter, nullptr, parent);
    // Only the newest card is tracked, and the guarded pointer turns null when it is deleted,
    // which stops reloads on store changes.
    m_card = card;
    // The list was loaded for an earlier card (another opening of the
    // island, or before a switch of tabs): it may have missed changes.
    m_listIsStale = true;
    auto *add = new TodoAddButton;
    connect(add, &QAbstractButton::clicked, this, &TodoCardFeed::presentNewReminderDialog);
    card->setHeaderAccessory(add);
    IslandViewModel *vm = &m_viewModel;
    // Shows the list already held, so the card has content before its first sync answers.
    card->setTasks(values(vm->relay().todoTasks()));
    // The card is the context object, so this connection and the two below end with it.
    connect(&vm->relay(), &IslandRelay::todoTasksChanged, card, [card, vm] {
        card->setTasks(values(vm->relay().todoTasks()), vm->lastAnimation(IslandViewModel::Property::todoTasks));
    });
    // Floating content is allowed only while the island is expanded and the home tab is selected;
    // leaving either state withdraws it.
    const auto follow = [card, vm] {
        card->setAllowsFloatingContent(vm->presentationPhase() == IslandPresentationPhase::expanded &&
                                       vm->selectedTopTab() == IslandTopTab::home);
    };
    connect(vm, &IslandViewModel::presentationPhaseChanged, card, follow);
    connect(vm, &IslandViewModel::selectedTopTabChanged, card, follow);
    // The signals report later changes only, so the present state is applied once by hand.
    follow();
    return card;
}
