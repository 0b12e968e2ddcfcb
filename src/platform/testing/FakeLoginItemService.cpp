/*
 * Answers from memory. Each call is logged before the failure check, so failed attempts show up in
 * `calls` too, and a failure leaves the status untouched.
 */
#include "platform/testing/FakeLoginItemService.h"

std::optional<LoginItemError> FakeLoginItemService::registerItem()
{
    calls.append(QStringLiteral("register"));
    if (m_failure)
        return m_failure;
    m_status = m_statusAfterRegister;
    return std::nullopt;
}

std::optional<LoginItemError> FakeLoginItemService::unregisterItem()
{
    calls.append(QStringLiteral("unregister"));
    if (m_failure)
        return m_failure;
    m_status = Status::notRegistered;
    return std::nullopt;
}
