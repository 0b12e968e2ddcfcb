/*
 * Turns Qt's screens into screen descriptions and folds Qt's various screen signals into the
 * single `changed`. The list is built on first request and served from a cache until `changed`
 * drops it. Without a QGuiApplication there are no screens, the main index is -1 and the
 * coordinate space is a default one.
 */
#include "platform/linux/QtScreenSource.h"

#include <QRegularExpression>

#include <QGuiApplication>
#include <QScreen>

QtScreenSource::QtScreenSource(QObject *parent) : ScreenSource(parent)
{
    // The descriptions are kept until a screen changes (asked for on every
    // frame of the island's motion). Connected first: later listeners to
    // `changed` read fresh ones.
    connect(this, &ScreenSource::changed, this, [this] { m_described.reset(); });
    const auto *app = qGuiApp;
    if (!app)
        return;
    for (QScreen *screen : QGuiApplication::screens())
        watch(screen);
    connect(app, &QGuiApplication::screenAdded, this, [this](QScreen *screen) {
        // Watched before the announcement, so later geometry changes of the new screen also reach
        // `changed`.
        watch(screen);
        emit changed();
    });
    connect(app, &QGuiApplication::screenRemoved, this, &ScreenSource::changed);
    // Frames are converted in a space built from the primary screen's geometry, so a new primary
    // outdates the cached descriptions even when no screen moved.
    connect(app, &QGuiApplication::primaryScreenChanged, this, &ScreenSource::changed);
}

void QtScreenSource::watch(QScreen *screen)
{
    connect(screen, &QScreen::geometryChanged, this, &ScreenSource::changed);
    connect(screen, &QScreen::availableGeometryChanged, this, &ScreenSource::changed);
    connect(screen, &QScreen::logicalDotsPerInchChanged, this, &ScreenSource::changed);
    connect(screen, &QScreen::physicalDotsPerInchChanged, this, &ScreenSource::changed);
}

ScreenCoordinateSpace QtScreenSource::coordinateSpace() const
{
    const QScreen *primary = qGuiApp ? QGuiApplication::primaryScreen() : nullptr;
    return primary ? ScreenCoordinateSpace(QRectF(primary->geometry())) : ScreenCoordinateSpace();
}

ScreenDescription QtScreenSource::describe(const QScreen &screen, const ScreenCoordinateSpace &space)
{
    ScreenDescription d;
    d.frame = space.fromQt(QRectF(screen.geometry()));
    d.visibleFrame = space.fromQt(QRectF(screen.availableGeometry()));
    d.backingScaleFactor = screen.devicePixelRatio();
    d.displayIdentifier = displayIdentifierFor(screen.manufacturer(), screen.model(), screen.serialNumber(), screen.name());
    // Pickers name a screen by its maker and model, else by its output.
    static const QRegularExpression visible(QStringLiteral("\\S"));
    // Blank parts are dropped before joining: maker "Acme" with a blank model gives "Acme",
    // without a trailing space.
    const QString product = QStringList{screen.manufacturer().trimmed(), screen.model().trimmed()}
                                .filter(visible)
                                .join(QLatin1Char(' '));
    d.name = product.isEmpty() ? screen.name() : product;
    return d;
}

QList<ScreenDescription> QtScreenSource::screens() const
{
    if (m_described)
        return *m_described;
    QList<ScreenDescription> result;
    // Returns before the cache is filled, so this empty list is not kept.
    if (!qGuiApp)
        return result;
    const ScreenCoordinateSpace space = coordinateSpace();
    for (const QScreen *screen : QGuiApplication::screens())
        result.append(describe(*screen, space));
    m_described = result;
    return result;
}

int QtScreenSource::mainScreenIndex() const
{
    if (!qGuiApp)
        return -1;
    const QList<QScreen *> all = QGuiApplication::screens();
    const int index = all.indexOf(QGuiApplication::primaryScreen());
    // Indexes Qt's screen order, which `screens()` follows too. A primary missing from the list
    // falls back to 0, the first screen; an empty list gives -1.
    return index >= 0 ? index : (all.isEmpty() ? -1 : 0);
}
