#pragma once

#include <QImage>
#include <QObject>
#include <QString>

#include <memory>
#include <optional>

class FrontApplicationSource;
class WindowManagerObserver;

// The application the user switched to, as the capsule shows it.
struct ForegroundAppPrompt {
    QString appName;
    QString memoryText;
    QImage icon;

    // The icon is not compared.
    friend bool operator==(const ForegroundAppPrompt &a, const ForegroundAppPrompt &b)
    {
        return a.appName == b.appName && a.memoryText == b.memoryText;
    }
};

// Where the provider learns about the front application (the application's
// own services; not owned). Without a window manager there is nothing to
// observe; without a front-application source the prompt names no
// application of its own.
struct ForegroundAppSources {
    WindowManagerObserver *windowManager = nullptr;
    const FrontApplicationSource *frontApplications = nullptr;
    // The process table ("/proc" unless a test gives its own tree).
    QString procRoot;
    // This process (activating our own windows publishes nothing); 0 means
    // the running process.
    qint64 ownProcessId = 0;
};

// Watches which application comes to the front and publishes a prompt for
// it: its desktop entry's name and icon (else the window's own icon) and its
// resident memory. Every activation publishes, also of the same
// application again; activating our own process publishes nothing. It does
// not publish for the application in front when observing starts. The
// island's root view starts and stops it. Main thread only.
class ForegroundAppProvider : public QObject {
    Q_OBJECT
public:
    explicit ForegroundAppProvider(const ForegroundAppSources &sources = ForegroundAppSources(),
                                   QObject *parent = nullptr);
    ~ForegroundAppProvider() override;

    const std::optional<ForegroundAppPrompt> &prompt() const { return m_prompt; }
    bool isObserving() const { return m_observing; }

    // Starts observing; nothing when already observing.
    void start();
    // Stops observing and publishes an absent prompt (also when it was absent).
    void stop();

    // Resident memory as the prompt shows it: below 1 GiB "%.0f MB", else
    // "%.1f GB"; 0 bytes gives "--".
    static QString formatMemory(quint64 residentBytes);
    // Resident memory of process `pid` read from `procRoot`/PID/statm;
    // "--" when it cannot be read or is 0.
    static QString memoryText(qint64 pid, const QString &procRoot = QString());

signals:
    void promptChanged(const std::optional<ForegroundAppPrompt> &prompt);

private:
    void activationArrived();
    void updatePrompt();
    QImage iconFor(const std::optional<QString> &iconName) const;

    ForegroundAppSources m_sources;
    std::optional<ForegroundAppPrompt> m_prompt;
    QMetaObject::Connection m_observer;
    bool m_observing = false;
};
