#pragma once

#include <QObject>

#include <functional>

// What the desktop says about light and dark: the user's preferred colour
// scheme, or no preference (then the application decides from its palette).
enum class ColorSchemePreference { noPreference, dark, light };

// The desktop's appearance. Readers connect to `changed()` (or use
// `subscribe()`, which also follows a replaced instance) and read again.
class AppearanceSource : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    ~AppearanceSource() override = default;

    virtual ColorSchemePreference colorSchemePreference() const = 0;

    // The process-wide source. Unless one was installed with `setInstance()`,
    // the desktop settings portal is asked on first use.
    static AppearanceSource &instance();
    // Installs `source` (not owned) until replaced; nullptr restores the
    // default. Subscribers are told about the swap.
    static void setInstance(AppearanceSource *source);
    // Calls `onChange` whenever the current instance reports a change or the
    // instance is replaced, until `context` is destroyed.
    static void subscribe(QObject *context, std::function<void()> onChange);

signals:
    void changed();
};
