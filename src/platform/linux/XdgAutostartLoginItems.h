#pragma once

#include "platform/LoginItemService.h"

// The login item as an XDG autostart entry:
// $XDG_CONFIG_HOME/autostart/com.personal.Tarrowin.desktop.
//
// Registered means the entry exists and is not marked Hidden=true (the way
// desktops switch an autostart entry off). Registering writes a fresh entry
// (atomically) that starts the running executable; unregistering removes the
// entry and succeeds when there is none.
class XdgAutostartLoginItems final : public LoginItemService {
public:
    // `autostartDirectory` and `executablePath` default to
    // $XDG_CONFIG_HOME/autostart (read on every call) and the running
    // executable.
    explicit XdgAutostartLoginItems(QString autostartDirectory = {}, QString executablePath = {});

    Status status() const override;
    std::optional<LoginItemError> registerItem() override;
    std::optional<LoginItemError> unregisterItem() override;

    QString autostartDirectory() const;
    QString entryPath() const;

    // The text of the entry that starts `executablePath`.
    static QByteArray desktopEntry(const QString &executablePath);
    // `argument` quoted for an Exec key (desktop entry rules), before the
    // string-value escaping of the file format.
    static QString quotedExecArgument(const QString &argument);

private:
    // Far above any entry; a larger file is not read.
    static constexpr qint64 maximumEntryBytes = 64 * 1024;

    QString m_autostartDirectory;
    QString m_executablePath;
};
