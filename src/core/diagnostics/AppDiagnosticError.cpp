/*
 * Converts a diagnostic record to compact JSON bytes and back, giving nullopt rather than a
 * partial value on failure. Both directions shift the timestamp between Unix milliseconds and
 * seconds since the 2001 reference date, so they must change together. Decoding checks the type of
 * each member it uses before it builds an error.
 */
#include "core/diagnostics/AppDiagnosticError.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>

#include <cmath>

std::optional<QByteArray> AppDiagnosticError::encoded() const
{
    if (!timestamp.isValid())
        return std::nullopt;
    // Shifted as whole milliseconds before the division, which keeps the fraction: 978307201500 ms
    // becomes 1.5.
    const double seconds = double(timestamp.toMSecsSinceEpoch() - referenceDateOffsetSeconds * 1000) / 1000.0;
    if (!std::isfinite(seconds))
        return std::nullopt;
    QJsonObject object;
    object.insert(QLatin1String(CodingKeys::module), module);
    object.insert(QLatin1String(CodingKeys::summary), summary);
    if (detail)
        object.insert(QLatin1String(CodingKeys::detail), *detail);
    object.insert(QLatin1String(CodingKeys::timestamp), seconds);
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

std::optional<AppDiagnosticError> AppDiagnosticError::decoded(const QByteArray &json)
{
    QJsonParseError parseError{};
    const QJsonDocument document = QJsonDocument::fromJson(json, &parseError);
    if (parseError.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    const QJsonObject object = document.object();
    const QJsonValue module = object.value(QLatin1String(CodingKeys::module));
    const QJsonValue summary = object.value(QLatin1String(CodingKeys::summary));
    const QJsonValue detail = object.value(QLatin1String(CodingKeys::detail));
    const QJsonValue timestamp = object.value(QLatin1String(CodingKeys::timestamp));
    // A missing member reads as undefined and so fails these type tests too.
    if (!module.isString() || !summary.isString() || !timestamp.isDouble())
        return std::nullopt;
    if (!detail.isUndefined() && !detail.isNull() && !detail.isString())
        return std::nullopt;
    const double seconds = timestamp.toDouble();
    // Beyond this a date has no meaning (and the conversion would overflow).
    if (!std::isfinite(seconds) || std::fabs(seconds) > 1.0e13)
        return std::nullopt;

    AppDiagnosticError error;
    error.module = module.toString();
    error.summary = summary.toString();
    if (detail.isString())
        error.detail = detail.toString();
    // Rounded because a product can land just below its millisecond: 1.005 * 1000 gives 1004.999…,
    // which truncation would turn into 1004. The limit above keeps the product within 1e16, so the
    // sum fits a qint64.
    error.timestamp = QDateTime::fromMSecsSinceEpoch(
        qint64(std::llround(seconds * 1000.0)) + referenceDateOffsetSeconds * 1000, Qt::UTC);
    return error;
}
