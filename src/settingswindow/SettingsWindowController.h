#pragma once

#include <QObject>
#include <QPointer>

#include "island/window/SettingsPresenter.h"

class IslandSettings;
class LyricsProvider;
class PlaybackProvider;
class QLabel;
#include <QWidget>

// Owns the settings window: created on the first request, then shown on the
// requested page and brought to the front.
class SettingsWindowController final : public QObject, public SettingsPresenter {
    Q_OBJECT
public:
    SettingsWindowController(IslandSettings &settings, PlaybackProvider *playbackProvider,
                             LyricsProvider *lyricsProvider, QObject *parent = nullptr);
    ~SettingsWindowController() override;

    // The window, nullptr until first shown.
    QWidget *window() const { return m_window; }
    SettingsPage selectedPage() const { return m_page; }
    bool isPresentingFeedback() const { return m_presentFeedback; }

    bool isWindowVisible() const override;
    void show(SettingsPage page, bool presentFeedback) override;
    void presentWindowOnTop(bool centerOnScreen) override;

    static QString pageTitle(SettingsPage page);

private:
    IslandSettings &m_settings;
    PlaybackProvider *m_playbackProvider;
    LyricsProvider *m_lyricsProvider;
    QPointer<QWidget> m_window;
    QLabel *m_title = nullptr;
    SettingsPage m_page = SettingsPage::home;
    bool m_presentFeedback = false;
};
