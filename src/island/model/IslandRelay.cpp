/*
 * Stores the values that pass through the view model and hands each write to the publisher, which
 * records and announces it. The setters emit no signal themselves; the view model does that when
 * its step ends. They do not compare old and new, so an equal value is announced again.
 */
#include "island/model/IslandRelay.h"

#include "island/model/IslandHoverPinRules.h"
#include "island/model/IslandModelParts.h"
#include "island/model/IslandViewModelSupport.h"

using namespace IslandViewModelSupport;

IslandRelay::IslandRelay(IslandModelPublisher &publisher, IslandHoverPinRules &hoverPin)
    : m_publisher(publisher)
    , m_hoverPin(hoverPin)
{
}

void IslandRelay::setExternalInteractiveFrame(std::optional<QRectF> frame)
{
    m_publisher.assign(m_externalInteractiveFrame, frame, Property::externalInteractiveFrame);
}

void IslandRelay::setPendingAlertRequest(std::optional<IslandAlertRequest> request)
{
    m_publisher.assign(m_pendingAlertRequest, std::move(request), Property::pendingAlertRequest);
}

void IslandRelay::setPendingFileAuthorizationRequest(std::optional<FileDataAuthorizationRequest> request)
{
    m_publisher.assign(m_pendingFileAuthorizationRequest, request, Property::pendingFileAuthorizationRequest);
}

void IslandRelay::setTodoTasks(TodoTaskList tasks)
{
    m_publisher.assign(m_todoTasks, std::move(tasks), Property::todoTasks);
}

void IslandRelay::setTodoTasks(TodoTaskList tasks, const Animation &animation)
{
    // The inner setter only queues the announcement; it goes out when the outermost step ends,
    // marked with `animation`.
    m_publisher.withAnimation(animation, [&] { setTodoTasks(std::move(tasks)); });
}

void IslandRelay::setFileDataRefreshToken(int token)
{
    m_publisher.assign(m_fileDataRefreshToken, token, Property::fileDataRefreshToken);
}

void IslandRelay::presentStandaloneAlert(const QString &title, const QString &message, const QString &buttonTitle)
{
    m_hoverPin.cancelScheduledCollapse();
    // There is one slot and no queue: a request still unanswered is replaced by the new one.
    setPendingAlertRequest(IslandAlertRequest{QUuid::createUuid(), title, message, buttonTitle});
}

void IslandRelay::requestFileDataAuthorization(bool useDefault)
{
    m_hoverPin.cancelScheduledCollapse();
    setPendingFileAuthorizationRequest(FileDataAuthorizationRequest{QUuid::createUuid(), useDefault});
}
