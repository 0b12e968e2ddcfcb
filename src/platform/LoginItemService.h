#pragma once

#include <QString>

#include <memory>
#include <optional>

// Registers the application to open when the user logs in.
//
// All calls are synchronous and made on the main thread. `registerItem` and
// `unregisterItem` answer std::nullopt on success, else the failure.
struct LoginItemError {
    QString domain;      // where the code comes from, e.g. "QFileDevice"
    qint64 code = 0;
    QString description; // readable, shown to the user
};

class LoginItemService {
public:
    enum class Status {
        notRegistered,    // no entry, or the entry is switched off
        enabled,          // the application opens at login
        notFound,         // the service cannot find the application
    };

    virtual ~LoginItemService() = default;

    virtual Status status() const = 0;
    virtual std::optional<LoginItemError> registerItem() = 0;
    virtual std::optional<LoginItemError> unregisterItem() = 0;

    // The desktop's own: the XDG autostart entry.
    static std::unique_ptr<LoginItemService> create();
};
