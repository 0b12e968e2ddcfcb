#pragma once

#include <QObject>
#include <QStringList>

#include "findermenu/FinderMenuActionRequest.h"

class UserDefaults;

// The application's file-manager menu store: whether the menu is on, the
// folders the user authorised, the link with the menu's side and the
// requests it hands over.
class FinderMenuStore : public QObject {
    Q_OBJECT
public:
    static FinderMenuStore &shared();
    explicit FinderMenuStore(UserDefaults &defaults, QObject *parent = nullptr);

    bool isEnabled() const { return m_isEnabled; }
    // Absolute paths of the authorised folders, as stored.
    QStringList authorizedFolderPaths() const { return m_authorizedFolderPaths; }
    bool isObserving() const { return m_isObserving; }
    void setEnabled(bool enabled) { m_isEnabled = enabled; }
    void setAuthorizedFolderPaths(const QStringList &paths) { m_authorizedFolderPaths = paths; }
    bool isExtensionEnabledInSystem() const { return m_isExtensionEnabledInSystem; }

    // Starts listening to the menu's side and sends it the preferences.
    void start();
    // Stops its pending work and its listeners.
    void stop();
    // The menu's side showed signs of life.
    void markExtensionAliveFromIPC();

    // Acts on a request: nothing unless the menu is on, the request is new
    // (the last 64 identifiers are remembered; an empty one is always new)
    // and its folder lies inside an authorised folder once every symbolic
    // link is resolved.
    void handleIncomingActionRequest(const FinderMenuActionRequest &request);

    // The request's folder, fully resolved, when it exists and lies inside
    // an authorised folder (resolved the same way); else nothing.
    std::optional<QString> authorizedTargetDirectory(const FinderMenuActionRequest &request) const;

signals:
    void observingChanged(bool observing);
    void extensionAliveChanged(bool alive);
    // A request passed every check and is carried out in `directory`.
    void actionAccepted(const FinderMenuActionRequest &request, const QString &directory);

private:
    bool markRequestHandledIfNew(const QString &requestID);

    bool m_isEnabled = true;
    QStringList m_authorizedFolderPaths;
    bool m_isObserving = false;
    bool m_isExtensionEnabledInSystem = false;
    QStringList m_handledRequestIDs;
};
