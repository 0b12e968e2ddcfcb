#pragma once

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QScreen>
#include <QString>

// Benchmarks that draw at device pixel ratios 1 and 2 give Qt's offscreen
// platform two screens: one at ratio 1 and, beside it, one at 2. Call before
// QApplication exists (from a static initialiser); it does nothing when the
// platform was chosen from outside. `name` keeps each executable's
// configuration file apart.
inline bool configureOffscreenScreensAtRatios1And2(const char *name)
{
    if (!qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        return false;
    const QString path = QDir::temp().filePath(QStringLiteral("tarrowin-%1-screens.json").arg(QLatin1String(name)));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    file.write(R"({"screens": [
        {"name": "dpr1", "x": 0, "y": 0, "width": 1920, "height": 1080, "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1},
        {"name": "dpr2", "x": 1920, "y": 0, "width": 3840, "height": 2160, "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 2}
    ]})");
    file.close();
    qputenv("QT_QPA_PLATFORM", "offscreen:configfile=" + path.toLocal8Bit());
    return true;
}

// The screen of that ratio, once the application exists.
inline QScreen *screenWithRatio(double dpr)
{
    for (QScreen *screen : QGuiApplication::screens())
        if (qFuzzyCompare(screen->devicePixelRatio(), dpr))
            return screen;
    return nullptr;
}
