#include "platform/Trash.h"

#include <QFile>
#include <QPointer>
#include <QThreadPool>

namespace {
Trash *g_sharedTrash = nullptr;

// Qt's QFile::moveToTrash writes the freedesktop Trash layout: the
// home Trash for items on the home volume, else the volume's own
// `.Trash/$uid` or `.Trash-$uid`, each item with its `.trashinfo`.
class FreedesktopTrash final : public Trash {
public:
    void moveToTrash(const QString &path, QObject *context, std::function<void(Outcome)> done) override
    {
        QPointer<QObject> guard(context);
        QThreadPool::globalInstance()->start([path, guard, done = std::move(done)]() mutable {
            Outcome outcome;
            QFile file(path);
            if (file.moveToTrash())
                outcome.trashedPath = file.fileName();
            else
                outcome.errorDescription = file.errorString();
            QObject *receiver = guard.data();
            if (!receiver)
                return;
            QMetaObject::invokeMethod(receiver, [guard, done = std::move(done), outcome] {
                if (guard)
                    done(outcome);
            }, Qt::QueuedConnection);
        });
    }
};
} // namespace

Trash &Trash::shared()
{
    if (!g_sharedTrash) {
        static FreedesktopTrash trash;
        return trash;
    }
    return *g_sharedTrash;
}

void Trash::setShared(Trash *trash)
{
    g_sharedTrash = trash;
}
