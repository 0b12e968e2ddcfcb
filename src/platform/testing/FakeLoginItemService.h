#pragma once

#include "platform/LoginItemService.h"

#include <QStringList>

// A login item held in memory. By default registering enables it and
// unregistering switches it off; tests can make the next calls fail or make
// registration wait for approval. Every call is recorded in `calls`
// ("register", "unregister").
class FakeLoginItemService final : public LoginItemService {
public:
    Status status() const override { return m_status; }
    std::optional<LoginItemError> registerItem() override;
    std::optional<LoginItemError> unregisterItem() override;

    void setStatus(Status status) { m_status = status; }
    // The status a successful registration leaves (enabled by default).
    void setStatusAfterRegister(Status status) { m_statusAfterRegister = status; }
    // Every following call fails with `error` until cleared with nullopt.
    void setFailure(std::optional<LoginItemError> error) { m_failure = std::move(error); }

    QStringList calls;

private:
    Status m_status = Status::notRegistered;
    Status m_statusAfterRegister = Status::enabled;
    std::optional<LoginItemError> m_failure;
};
