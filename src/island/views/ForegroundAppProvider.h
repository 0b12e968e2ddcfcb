#pragma once

#include <QImage>
#include <QObject>
#include <QString>

#include <optional>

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

// Watches which application comes to the front and publishes a prompt for
// it. The island's root view starts and stops it. Main thread only.
class ForegroundAppProvider : public QObject {
    Q_OBJECT
public:
    explicit ForegroundAppProvider(QObject *parent = nullptr);
    ~ForegroundAppProvider() override;

    const std::optional<ForegroundAppPrompt> &prompt() const { return m_prompt; }
    bool isObserving() const { return m_isObserving; }

    // Starts observing; nothing when already observing.
    void start();
    // Stops observing and publishes an absent prompt (also when it was absent).
    void stop();

signals:
    void promptChanged(const std::optional<ForegroundAppPrompt> &prompt);

private:
    std::optional<ForegroundAppPrompt> m_prompt;
    bool m_isObserving = false;
};
