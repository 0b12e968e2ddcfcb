/*
 * Answers whether a URL may be requested, judging the text of its host without a name lookup,
 * against one process-wide flag.
 */
#include "foundation/NetworkPolicy.h"

#include <QStringList>
#include <QUrl>

#include <atomic>

namespace {

// Atomic, so it can be read on one thread while another sets it.
std::atomic<bool> loopbackOnlyFlag{false};

} // namespace

namespace NetworkPolicy {

bool allows(const QUrl &url)
{
    if (!loopbackOnlyFlag.load())
        return true;
    if (url.isLocalFile())
        return true;
    const QString host = url.host();
    if (host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0)
        return true;
    if (host == QLatin1String("::1"))
        return true;
    // 127.0.0.0/8, written as a dotted IPv4 address.
    const QStringList parts = host.split(QLatin1Char('.'));
    if (parts.size() != 4 || parts.first() != QLatin1String("127"))
        return false;
    for (const QString &part : parts) {
        bool ok = false;
        const int value = part.toInt(&ok);
        // A host name can also have four parts starting with 127: 127.a.b.example is refused
        // because "a" is no number.
        if (!ok || value < 0 || value > 255)
            return false;
    }
    return true;
}

void setLoopbackOnly(bool loopbackOnly)
{
    loopbackOnlyFlag.store(loopbackOnly);
}

} // namespace NetworkPolicy
