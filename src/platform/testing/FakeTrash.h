#pragma once

#include "platform/Trash.h"

#include <QList>
#include <QPointer>

// Records Trash requests and completes them when the test says so
// (`finish`), or at once when `answersAtOnce` is set.
class FakeTrash final : public Trash {
public:
    struct Request {
        QString path;
        QPointer<QObject> context;
        std::function<void(Outcome)> done;
    };
    QList<Request> requests;
    bool answersAtOnce = false;
    Outcome answer{QStringLiteral("/trash/item"), std::nullopt};

    void moveToTrash(const QString &path, QObject *context, std::function<void(Outcome)> done) override
    {
        requests.append({path, context, std::move(done)});
        if (answersAtOnce)
            finish(requests.size() - 1, answer);
    }
    // Completes request `index` with `outcome`.
    void finish(int index, const Outcome &outcome)
    {
        Request &request = requests[index];
        if (request.context && request.done)
            request.done(outcome);
        request.done = nullptr;
    }
};
