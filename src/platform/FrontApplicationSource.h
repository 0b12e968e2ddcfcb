#pragma once

#include <QImage>
#include <QObject>
#include <QString>

#include <memory>
#include <optional>

// The application in front, as the desktop names it.
struct FrontApplication {
    // Localised name of its desktop entry, else its WM_CLASS class.
    std::optional<QString> name;
    // Desktop entry id without ".desktop" ("org.keepassxc.KeePassXC");
    // absent when no entry matched.
    std::optional<QString> identifier;
    // Icon name of its desktop entry (themed name or absolute path).
    std::optional<QString> iconName;

    friend bool operator==(const FrontApplication &, const FrontApplication &) = default;
};

class FrontApplicationSource {
public:
    virtual ~FrontApplicationSource() = default;
    // Nothing when no application window is active.
    virtual std::optional<FrontApplication> frontApplication() const = 0;
    // The active window's own icon (_NET_WM_ICON), for applications whose
    // desktop entry names none; null when there is none.
    virtual QImage frontWindowIcon() const { return {}; }
    // The application the content on the clipboard now came from: the
    // front one when the clipboard's owner belongs to it (one X client or
    // one process), else the owner's own application when one of its
    // windows names it, else nothing (a script's xclip, a tool without a
    // window). As `frontApplication()` where the owner cannot be told.
    virtual std::optional<FrontApplication> clipboardOwnerApplication() const { return frontApplication(); }
    // Whether the active window, read now, is one of ours (then
    // `frontApplication` names the application it covers).
    virtual bool activeWindowIsOwn() const { return false; }

    // The active X11 window's application: _NET_ACTIVE_WINDOW, then its
    // desktop entry by _GTK_APPLICATION_ID, StartupWMClass, WM_CLASS or the
    // process's executable. Our own windows never count: while one is
    // active, the application it covers is the front one.
    static std::unique_ptr<FrontApplicationSource> create();
};
