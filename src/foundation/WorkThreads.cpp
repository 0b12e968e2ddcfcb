#include "foundation/WorkThreads.h"

#include <algorithm>

#include <QThread>
#include <QThreadPool>

namespace WorkThreads {

QThreadPool &pool()
{
    // Never deleted: the application waits for it before it ends.
    static QThreadPool *threads = [] {
        auto *made = new QThreadPool;
        made->setObjectName(QStringLiteral("WorkThreads"));
        made->setMaxThreadCount(std::max(4, QThread::idealThreadCount()));
        return made;
    }();
    return *threads;
}

} // namespace WorkThreads
