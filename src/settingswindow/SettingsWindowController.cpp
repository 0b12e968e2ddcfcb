#include "settingswindow/SettingsWindowController.h"

#include <QGuiApplication>
#include <QLabel>
#include <QScreen>
#include <QVBoxLayout>
#include <QWidget>

SettingsWindowController::SettingsWindowController(IslandSettings &settings, PlaybackProvider *playbackProvider,
                                                   LyricsProvider *lyricsProvider, QObject *parent)
    : QObject(parent), m_settings(settings), m_playbackProvider(playbackProvider), m_lyricsProvider(lyricsProvider)
{
}

SettingsWindowController::~SettingsWindowController()
{
    delete m_window;
}

QString SettingsWindowController::pageTitle(SettingsPage page)
{
    switch (page) {
    case SettingsPage::home: return QStringLiteral("首页");
    case SettingsPage::todo: return QStringLiteral("待办");
    case SettingsPage::music: return QStringLiteral("音乐");
    case SettingsPage::quickApps: return QStringLiteral("应用");
    case SettingsPage::clipboard: return QStringLiteral("剪贴板");
    case SettingsPage::finderMenu: return QStringLiteral("文件管理器右键");
    case SettingsPage::shortcuts: return QStringLiteral("指令");
    case SettingsPage::notifications: return QStringLiteral("通知");
    case SettingsPage::general: return QStringLiteral("通用");
    case SettingsPage::about: return QStringLiteral("关于");
    }
    return QString();
}

bool SettingsWindowController::isWindowVisible() const
{
    return m_window && m_window->isVisible();
}

void SettingsWindowController::show(SettingsPage page, bool presentFeedback)
{
    m_page = page;
    m_presentFeedback = presentFeedback;
    if (!m_window) {
        m_window = new QWidget;
        m_window->setWindowTitle(QStringLiteral("Tarrowin"));
        m_window->resize(880, 620);
        auto *layout = new QVBoxLayout(m_window);
        m_title = new QLabel(m_window);
        m_title->setAlignment(Qt::AlignCenter);
        layout->addWidget(m_title);
    }
    m_title->setText(pageTitle(page));
    presentWindowOnTop(true);
}

void SettingsWindowController::presentWindowOnTop(bool centerOnScreen)
{
    if (!m_window)
        return;
    if (centerOnScreen) {
        if (QScreen *screen = m_window->screen() ? m_window->screen() : QGuiApplication::primaryScreen()) {
            QRect frame = m_window->frameGeometry();
            frame.moveCenter(screen->availableGeometry().center());
            m_window->move(frame.topLeft());
        }
    }
    m_window->show();
    m_window->raise();
    m_window->activateWindow();
}
