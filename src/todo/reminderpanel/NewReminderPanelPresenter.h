#pragma once

#include "foundation/Calendar.h"
#include "platform/ScreenDescription.h"
#include "todo/ReminderProvider.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class LocationSource;
class NewReminderDraft;
class NewReminderPanelView;
class PlaceNameResolver;

// What became of an add: saved, or the text the panel shows in its footer.
struct NewReminderAddOutcome {
    bool saved = false;
    QString failureText;
};

// The caller's add: receives the request and answers once through `reply`.
using NewReminderAddAction =
    std::function<void(const ReminderCreationRequest &request, std::function<void(NewReminderAddOutcome)> reply)>;

// The floating panel's window: frameless, above other windows on every
// desktop, out of the taskbar and pager, and able to take the keyboard.
class NewReminderEditorPanel final : public QWidget {
    Q_OBJECT
public:
    explicit NewReminderEditorPanel(QWidget *parent = nullptr);

signals:
    // The window is closing, however that came about.
    void closing();

protected:
    void closeEvent(QCloseEvent *event) override;
};

// Creates, places, shows and forgets the one new-reminder panel. Presenting
// while a panel is open brings that same panel (and what was typed in it)
// to the front and only swaps the add action and the island height. Any
// close ends the panel's draft; the next opening starts empty. An add
// waits for the caller's answer: saved closes the panel; a failure keeps it
// open with its draft and shows the failure in the footer. Main thread only.
class NewReminderPanelPresenter final : public QObject {
    Q_OBJECT
public:
    static constexpr double margin = 18;
    static constexpr double defaultIslandHeight = 280;

    struct Services {
        // Where the panel goes (not owned; required).
        ScreenSource *screens = nullptr;
        // The island's screen; unset or none: the main screen.
        std::function<std::optional<ScreenDescription>()> islandScreen;
        // The application's location source and place-name resolver (not
        // owned); without them the draft answers "定位不可用" / "当前位置".
        LocationSource *location = nullptr;
        PlaceNameResolver *resolver = nullptr;
        Calendar calendar = Calendar::current();
    };

    explicit NewReminderPanelPresenter(Services services, QObject *parent = nullptr);
    ~NewReminderPanelPresenter() override;

    void present(double islandHeight, NewReminderAddAction onAdd);
    // Closes the open panel, if any.
    void close();

    // The add action that saves through `provider.addReminder` and reports
    // the provider's status text on failure.
    static NewReminderAddAction addAction(ReminderProvider &provider);

    // Where a panel of `size` goes (bottom-left origin, y up): centred on the
    // visible area, 18 pt inside its sides (the right margin wins), its top
    // 18 pt below an island of `islandHeight` hanging from the screen's top,
    // but at least 18 pt above the visible bottom (the top margin wins).
    static QPointF panelOrigin(const ScreenDescription &screen, QSizeF size, double islandHeight);

    NewReminderEditorPanel *panel() const { return m_panel; }
    NewReminderDraft *draft() const { return m_draft; }
    NewReminderPanelView *view() const { return m_view; }
    double lastIslandHeight() const { return m_lastIslandHeight; }
    bool hasAddAction() const { return bool(m_onAdd); }

    // The display server's time of the press that opens the panel (0: now).
    std::function<quint32()> userTimestamp;

signals:
    void panelShown();
    void panelClosed();

private:
    void createPanel();
    void position();
    void showAndActivate(bool firstShow);
    void handleAdd(const ReminderCreationRequest &request);
    void windowWillClose(NewReminderEditorPanel *panel);

    Services m_services;
    QPointer<NewReminderEditorPanel> m_panel;
    QPointer<NewReminderDraft> m_draft;
    QPointer<NewReminderPanelView> m_view;
    NewReminderAddAction m_onAdd;
    double m_lastIslandHeight = defaultIslandHeight;
    quint64 m_addGeneration = 0;
};
