/*
 * Builds error values for cancelled tasks and failed requests, and recognises both kinds of
 * cancellation by domain.
 */
#include "core/diagnostics/SystemError.h"

SystemError SystemError::taskCancelled()
{
    return {QString::fromLatin1(taskCancelledDomain), 1, QStringLiteral("The task was cancelled.")};
}

SystemError SystemError::networkError(QNetworkReply::NetworkError error, const QString &description)
{
    // Moved to the URL domain so that isCancellation() recognises it; under networkReplyDomain it
    // would count as a failure.
    if (error == QNetworkReply::OperationCanceledError)
        return {QString::fromLatin1(urlErrorDomain), urlCancelledCode, description};
    return {QString::fromLatin1(networkReplyDomain), qint64(error), description};
}

bool SystemError::isCancellation() const
{
    if (domain == QLatin1String(taskCancelledDomain))
        return true;
    // The code matters here, since this domain also carries real failures.
    return domain == QLatin1String(urlErrorDomain) && code == urlCancelledCode;
}
