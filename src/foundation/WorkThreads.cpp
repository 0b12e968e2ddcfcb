#include "foundation/WorkThreads.h"

#include <algorithm>

#include <QThread>
#include <QThreadPool>

namespace WorkThreads {

QThreadPool &pool()
{
    // Never deleted: work still waiting on a disk at quit is not waited for.
    static QThreadPool *threads = [] {
        auto *made = new QThreadPool;
        made->setObjectName(QStringLiteral("WorkThreads"));
        made->setMaxThreadCount(std::max(4, QThread::idealThreadCount()));
        return made;
    }();
    return *threads;
}

} // namespace WorkThreads
