#pragma once

#include "platform/UrlOpener.h"

#include <QObject>

// Opens URLs with `xdg-open URL`, else `gio open URL` (xdg-utils missing),
// each found on PATH and started detached from an argument vector.
class XdgUrlOpener final : public UrlOpener {
public:
    Result open(const QUrl &url) override;
};

// Where QDesktopServices hands the URLs it is asked to open
// (`UrlOpener::routeDesktopServices`).
class DesktopServicesRoute final : public QObject {
    Q_OBJECT
public:
    explicit DesktopServicesRoute(UrlOpener &opener) : m_opener(opener) {}
    Q_INVOKABLE void open(const QUrl &url) { m_opener.open(url); }

private:
    UrlOpener &m_opener;
};
