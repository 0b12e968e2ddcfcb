#pragma once

#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

#include "core/settings/IslandPanelModule.h"
#include "island/window/SettingsPresenter.h"
#include "settingswindow/SettingsPages.h"
#include "settingswindow/SettingsWindowServices.h"

class IslandSettings;
class LyricsProvider;
class PlaybackProvider;
#include <QMessageBox>
class ScreenSource;
class SettingsEditorModel;
class SettingsRootView;
class SettingsSidebar;

// What a page, slot or sheet factory receives. The widget it returns is
// placed under the root view, so it reads the window's environment
// (`appFontPreference`, `settingsWindowToggleMaximize`,
// `settingsLockedLayoutTier`). Edits go to `settings` (or the owning
// store) and, for the mirrored home and music values, to `model`.
struct SettingsPageContext {
    IslandSettings &settings;
    SettingsEditorModel &model;
    PlaybackProvider *playbackProvider;
    LyricsProvider *lyricsProvider;
    SettingsRootView &root;
};

// The places on the home and music pages that their components fill.
// An empty slot takes no space; the side icons and the widgets section have
// built-in defaults.
enum class SettingsHomeSlot {
    previewCard,    // home: the live island preview
    sideIconsCard,  // home: the two side icons of the capsule
    widgetsSection, // home: card switches and their order sheet
    lyricsDisplay,  // music: the lyrics display card, footer included
    playerSources,  // music: the player access switches
};

// The whole content of the settings window: the sidebar beside the selected
// page. Selecting a page builds its widget afresh from the page's factory
// and drops the old one; a page without a factory shows an empty state with
// its title. The home, music and general pages are built here.
//
// The root view hands the environment to everything below it, turns the
// page triggers of IslandSettings into page changes (and lowers them), keeps
// the model's widget set in line with the module switches, and shows the
// feedback sheet while the model asks for it.
class SettingsRootView final : public QWidget {
    Q_OBJECT
public:
    using PageFactory = std::function<QWidget *(const SettingsPageContext &)>;
    using SlotFactory = std::function<QWidget *(const SettingsPageContext &)>;
    // The sheet calls `onClose` when the user closes it.
    using SheetFactory = std::function<QWidget *(const SettingsPageContext &, std::function<void()> onClose)>;
    // Lets the user pick the image card's picture or folder, starting at
    // `current` (the chosen picture or folder; empty when none is): the
    // chosen path, or nothing when cancelled.
    using ImageSourceChooser = std::function<std::optional<QString>(QWidget *parent, const QString &current)>;

    // Process-wide registrations, used by every root view built afterwards
    // (and by the page on show when it is rebuilt). An empty factory removes
    // the registration.
    static void setPageFactory(SettingsPage page, PageFactory factory);
    static bool hasPageFactory(SettingsPage page);
    static void setSlotFactory(SettingsHomeSlot slot, SlotFactory factory);
    static void setFeedbackSheetFactory(SheetFactory factory);
    static void setImageSourceChooser(ImageSourceChooser chooser);
    // The address the feedback sheet writes to.
    static QString supportEmail();

    // `screens` (not owned) are the ones the general page offers.
    SettingsRootView(IslandSettings &settings, SettingsEditorModel &model, PlaybackProvider *playbackProvider,
                     LyricsProvider *lyricsProvider, ScreenSource &screens,
                     std::function<void()> onToggleWindowMaximize, SettingsWindowServices services = {},
                     QWidget *parent = nullptr);
    ~SettingsRootView() override;

    IslandSettings &settings() const { return m_settings; }
    SettingsEditorModel &model() const { return m_model; }
    PlaybackProvider *playbackProvider() const { return m_playbackProvider; }
    LyricsProvider *lyricsProvider() const { return m_lyricsProvider; }
    const SettingsWindowServices &services() const { return m_services; }
    SettingsPageContext context();

    SettingsSidebar *sidebar() const { return m_sidebar; }
    // The widget of the page on show, and which page it is.
    QWidget *currentPage() const { return m_page; }
    std::optional<SettingsPage> currentPageKind() const { return m_pageKind; }
    QWidget *feedbackSheet() const { return m_feedbackSheet; }

    // Turns raised page triggers into the page (quick apps, shortcuts,
    // clipboard, the last raised deciding) and lowers them.
    void consumeNavigationTriggers();

    // ---- home page --------------------------------------------------------
    // mirror, imageCard, todo, deviceInfo, weather, music, quickApps, shortcuts.
    static const QList<SettingsWidget> &homeWidgets();
    int enabledHomeWidgetCount() const;
    bool isWidgetEffectivelyEnabled(SettingsWidget widget) const;
    // The widgets section's callbacks.
    void toggleWidget(SettingsWidget widget);
    void openWidgetSettings(SettingsWidget widget);
    void moveModule(IslandPanelModule module, IslandPanelModule target, bool animated);
    void stepModule(IslandPanelModule module, int step);
    // Runs the image chooser; a chosen path becomes the image card's source
    // (its bookmark is the path) and switches the card on.
    void chooseImageCardSource();

    // ---- music page -------------------------------------------------------
    // Asks "恢复音乐默认设置？"; "恢复默认" runs resetMusicDisplayDefaults().
    void requestMusicReset();
    QMessageBox *musicResetConfirmation() const { return m_musicReset; }
    // Restores the lyrics display (the player switches stay).
    void resetMusicDisplayDefaults();

    // The opacity of the home page's components: 1, or 0.62 while the
    // island is off.
    static double homeComponentOpacity(bool islandEnabled) { return islandEnabled ? 1.0 : 0.62; }

protected:
    void showEvent(QShowEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void showPage(SettingsPage page);
    QWidget *buildPage(SettingsPage page);
    QWidget *buildEmptyPage(SettingsPage page);
    QWidget *buildHomePage();
    QWidget *buildMusicPage();
    QWidget *buildSlot(SettingsHomeSlot slot);
    QWidget *buildWidgetsSection();
    void updateFeedbackSheet();

    IslandSettings &m_settings;
    SettingsEditorModel &m_model;
    PlaybackProvider *m_playbackProvider;
    LyricsProvider *m_lyricsProvider;
    ScreenSource &m_screens;
    SettingsWindowServices m_services;
    std::function<void()> m_onToggleWindowMaximize;
    SettingsSidebar *m_sidebar = nullptr;
    QWidget *m_content = nullptr;
    QPointer<QWidget> m_page;
    std::optional<SettingsPage> m_pageKind;
    QPointer<QWidget> m_feedbackSheet;
    QPointer<QMessageBox> m_musicReset;
};
