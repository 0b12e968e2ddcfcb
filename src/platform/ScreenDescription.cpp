#include "platform/ScreenDescription.h"

#include <QUuid>

ScreenCoordinateSpace::ScreenCoordinateSpace(const QRectF &primaryScreenGeometry)
    : m_originX(primaryScreenGeometry.x()),
      m_baselineY(primaryScreenGeometry.y() + primaryScreenGeometry.height())
{
}

QPointF ScreenCoordinateSpace::fromQt(const QPointF &qtPoint) const
{
    return {qtPoint.x() - m_originX, m_baselineY - qtPoint.y()};
}

QPointF ScreenCoordinateSpace::toQt(const QPointF &point) const
{
    return {point.x() + m_originX, m_baselineY - point.y()};
}

QRectF ScreenCoordinateSpace::fromQt(const QRectF &qtRect) const
{
    return {qtRect.x() - m_originX, m_baselineY - (qtRect.y() + qtRect.height()), qtRect.width(),
            qtRect.height()};
}

QRectF ScreenCoordinateSpace::toQt(const QRectF &rect) const
{
    return {rect.x() + m_originX, m_baselineY - (rect.y() + rect.height()), rect.width(), rect.height()};
}

QString displayIdentifierFor(const QString &manufacturer, const QString &model, const QString &serialNumber,
                             const QString &outputName)
{
    const QString m = manufacturer.trimmed();
    const QString n = model.trimmed();
    const QString s = serialNumber.trimmed();
    const QString output = outputName.trimmed();
    QUuid space;
    QString name;
    if (!m.isEmpty() || !n.isEmpty() || !s.isEmpty()) {
        // The application's own namespace for display names.
        space = QUuid(QStringLiteral("{8f3b6c1e-2a4d-5e70-9b18-c4d2e6f0a137}"));
        name = m + QLatin1Char('\n') + n + QLatin1Char('\n') + s;
    } else if (!output.isEmpty()) {
        // A screen that tells nothing of itself (no EDID: a projector behind
        // a converter, a virtual screen) is named by its connector, in a
        // namespace of its own so it never meets a described screen's id.
        space = QUuid(QStringLiteral("{3d6a91f2-7c05-5b4e-a8d3-1f2e9b604c58}"));
        name = output;
    } else {
        return {};
    }
    return QUuid::createUuidV5(space, name).toString(QUuid::WithoutBraces).toUpper();
}
