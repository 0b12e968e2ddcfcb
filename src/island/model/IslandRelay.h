#pragma once

#include "foundation/Animation.h"
#include "island/model/IslandModelTypes.h"

#include <QList>
#include <QObject>
#include <QRectF>

#include <memory>
#include <optional>

class IslandHoverPinRules;
class IslandModelPublisher;
struct TodoTask;

// The to-do items of the island's to-do card. The view model stores them
// and reads no field of them.
using TodoTaskList = QList<std::shared_ptr<const TodoTask>>;

// What the window controller, the island's views and the to-do sync hand to
// each other through their IslandViewModel, outside the island's motion:
// the alert and the shelf-folder authorisation request the window
// controller answers, the frame of the floating panel opened from the
// island, the to-do card's items and the shelf's refresh token.
//
// Its published members (`fileDataRefreshToken`, `externalInteractiveFrame`,
// `pendingAlertRequest`, `pendingFileAuthorizationRequest`, `todoTasks`) are
// the view model's like any other: announced with the view model's other
// changes of the same step, with the view model's `propertyChanged()` and
// `lastAnimation()`, and with the change signals below.
//
// Main thread only.
class IslandRelay : public QObject {
    Q_OBJECT
public:
    // Publishes its members through `publisher` (its view model); a request
    // cancels the collapse `hoverPin` scheduled.
    IslandRelay(IslandModelPublisher &publisher, IslandHoverPinRules &hoverPin);

    // ---- published state -------------------------------------------------
    int fileDataRefreshToken() const { return m_fileDataRefreshToken; }
    std::optional<QRectF> externalInteractiveFrame() const { return m_externalInteractiveFrame; }
    std::optional<IslandAlertRequest> pendingAlertRequest() const { return m_pendingAlertRequest; }
    std::optional<FileDataAuthorizationRequest> pendingFileAuthorizationRequest() const
    {
        return m_pendingFileAuthorizationRequest;
    }
    const TodoTaskList &todoTasks() const { return m_todoTasks; }

    // ---- writers (no animation) ---------------------------------------------
    // The floating panel opened from the island (to-do panel), screen coordinates.
    void setExternalInteractiveFrame(std::optional<QRectF> frame);
    // The window controller clears a request once it has handled it.
    void setPendingAlertRequest(std::optional<IslandAlertRequest> request);
    void setPendingFileAuthorizationRequest(std::optional<FileDataAuthorizationRequest> request);
    // Written by the expanded island's to-do sync and the settings preview.
    void setTodoTasks(TodoTaskList tasks);
    // The same inside `animation` (the to-do card's reload after an action).
    void setTodoTasks(TodoTaskList tasks, const Animation &animation);
    // Incremented after files were copied into the shelf.
    void setFileDataRefreshToken(int token);

    // ---- requests ------------------------------------------------------------------
    // Cancels a scheduled collapse and publishes a new alert request.
    void presentStandaloneAlert(const QString &title, const QString &message, const QString &buttonTitle);
    // Cancels a scheduled collapse and publishes a new authorisation request.
    void requestFileDataAuthorization(bool useDefault);

signals:
    void fileDataRefreshTokenChanged();
    void externalInteractiveFrameChanged();
    void pendingAlertRequestChanged();
    void pendingFileAuthorizationRequestChanged();
    void todoTasksChanged();

private:
    IslandModelPublisher &m_publisher;
    IslandHoverPinRules &m_hoverPin;
    int m_fileDataRefreshToken = 0;
    std::optional<QRectF> m_externalInteractiveFrame;
    std::optional<IslandAlertRequest> m_pendingAlertRequest;
    std::optional<FileDataAuthorizationRequest> m_pendingFileAuthorizationRequest;
    TodoTaskList m_todoTasks;
};
