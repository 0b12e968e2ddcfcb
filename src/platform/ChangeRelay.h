#pragma once

#include <QMetaObject>
#include <QObject>
#include <QPointer>

#include <functional>
#include <vector>

namespace platform_detail {

// Forwards the `changed()` signal of whichever object is currently installed
// as a process-wide service to a list of subscribers, and tells them when the
// installed object is replaced. Main thread only.
class ChangeRelay {
public:
    template <typename Service>
    void follow(Service *service)
    {
        if (service == m_followed)
            return;
        QObject::disconnect(m_connection);
        m_followed = service;
        if (service)
            m_connection = QObject::connect(service, &Service::changed, service, [this] { notify(); });
    }

    void subscribe(QObject *context, std::function<void()> onChange)
    {
        m_subscribers.push_back({context, std::move(onChange)});
    }

    void notify()
    {
        // Subscribers may subscribe others while being told; iterate a copy.
        auto current = m_subscribers;
        for (const auto &s : current) {
            if (s.context && s.onChange)
                s.onChange();
        }
        std::erase_if(m_subscribers, [](const Subscriber &s) { return !s.context; });
    }

private:
    struct Subscriber {
        QPointer<QObject> context;
        std::function<void()> onChange;
    };
    std::vector<Subscriber> m_subscribers;
    QPointer<QObject> m_followed;
    QMetaObject::Connection m_connection;
};

} // namespace platform_detail
