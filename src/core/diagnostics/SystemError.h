#pragma once

#include <QNetworkReply>
#include <QString>

// An error value as the system reports it: a domain, a numeric code and a
// readable description. Services hand these to AppDiagnosticStore, which
// builds the detail text from them and never records cancellations.
struct SystemError {
    QString domain;
    qint64 code = 0;
    QString localizedDescription;

    // The error of a task that was cancelled before it finished.
    static constexpr const char *taskCancelledDomain = "Tarrowin.TaskCancelled";
    // Web requests report their failures in this domain; `urlCancelledCode`
    // is a request that was cancelled.
    static constexpr const char *urlErrorDomain = "NSURLErrorDomain";
    static constexpr qint64 urlCancelledCode = -999;
    // Other network failures carry the QNetworkReply::NetworkError value.
    static constexpr const char *networkReplyDomain = "QNetworkReply";

    static SystemError taskCancelled();
    // A failed web request; a cancelled one becomes the URL error -999.
    static SystemError networkError(QNetworkReply::NetworkError error, const QString &description);

    // True for a cancelled task or a cancelled web request.
    bool isCancellation() const;

    bool operator==(const SystemError &) const = default;
};
