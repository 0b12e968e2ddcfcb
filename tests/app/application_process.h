#pragma once

// The application as built, run by a test in a process of its own.

#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "kit/images/PdfPageRenderer.h"
#include "support/TestSupport.h"

// The application's environment: on the xcb platform, its folders in
// `home`, on the test's session bus when `onTestBus`, else with no bus at
// all (it then runs alone, whatever the test registered).
inline QProcessEnvironment applicationEnvironment(const QTemporaryDir &home, bool onTestBus = false)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    environment.remove(QStringLiteral("WAYLAND_DISPLAY"));
    environment.insert(QStringLiteral("HOME"), home.path());
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral("config")));
    environment.insert(QStringLiteral("XDG_DATA_HOME"), home.filePath(QStringLiteral("data")));
    environment.insert(QStringLiteral("XDG_CACHE_HOME"), home.filePath(QStringLiteral("cache")));
    environment.insert(QStringLiteral("XDG_DOCUMENTS_DIR"), home.filePath(QStringLiteral("documents")));
    if (!onTestBus)
        environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), QStringLiteral("unix:path=/nonexistent"));
    // The processor time a PDF page may take, stretched as every bound of a
    // test is (a sanitizer's build runs slower).
    environment.insert(QStringLiteral("TARROWIN_PDF_CPU_SECONDS"),
                       QString::number(PdfPageRenderer::boundSeconds * TestSupport::timeFactor()));
    return environment;
}

// Starts `app` (TARROWIN_BINARY) with `environment`, its standard output
// dropped and its errors shown with the test's.
inline void startApplication(QProcess &app, const QProcessEnvironment &environment)
{
    app.setProcessEnvironment(environment);
    app.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    app.setStandardOutputFile(QProcess::nullDevice());
    app.start(QStringLiteral(TARROWIN_BINARY), {});
    ASSERT_TRUE(app.waitForStarted(TestSupport::eventBoundMs)) << app.errorString().toStdString();
}

// Starts `app` on the X display `display` (the test's own when empty) with
// applicationEnvironment(home) and no session bus, so the run is alone;
// `extra` is added to that environment.
inline void startApplication(QProcess &app, const QTemporaryDir &home, const QString &display = {},
                             const QProcessEnvironment &extra = {})
{
    QProcessEnvironment environment = applicationEnvironment(home);
    if (!display.isEmpty())
        environment.insert(QStringLiteral("DISPLAY"), display);
    environment.insert(extra);
    startApplication(app, environment);
}

// Asks `process` to end (SIGTERM: the application quits as from its menu),
// and kills it when it has not within the event bound.
inline void stopProcess(QProcess &process)
{
    if (process.state() == QProcess::NotRunning)
        return;
    process.terminate();
    if (!process.waitForFinished(TestSupport::eventBoundMs)) {
        process.kill();
        process.waitForFinished(TestSupport::eventBoundMs);
    }
}
