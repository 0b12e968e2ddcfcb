#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <optional>

// The last recorded failure: which area failed, a one-line summary, the
// error's own description when there is one, and when it happened. Texts are
// already normalised by the store (module 1–40, summary 1–180, detail 1–500
// user-perceived characters; no empty detail).
struct AppDiagnosticError {
    QString module;
    QString summary;
    std::optional<QString> detail;
    QDateTime timestamp;

    // The stored member names; other members are ignored when decoding.
    struct CodingKeys {
        static constexpr const char *module = "module";
        static constexpr const char *summary = "summary";
        static constexpr const char *detail = "detail";
        static constexpr const char *timestamp = "timestamp";
    };

    // Seconds between 1970-01-01 and 2001-01-01 UTC, the reference date of
    // the stored timestamp.
    static constexpr qint64 referenceDateOffsetSeconds = 978307200;

    // Compact UTF-8 JSON object {"module", "summary", "detail"?, "timestamp"}
    // with the timestamp as seconds since 2001-01-01 UTC; nothing when the
    // value cannot be encoded (an invalid timestamp).
    std::optional<QByteArray> encoded() const;
    // Nothing unless the bytes are a JSON object with string "module" and
    // "summary", a finite number "timestamp" and, when present and not null,
    // a string "detail".
    static std::optional<AppDiagnosticError> decoded(const QByteArray &json);

    bool operator==(const AppDiagnosticError &) const = default;
};
