// The titles the X server shows for the application's windows, named as the
// running application names itself: each exactly the window's own title.

#include <QApplication>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <xcb/xcb.h>

#include <cstdlib>

#include "app/Application.h"
#include "core/settings/IslandSettings.h"
#include "foundation/Scheduler.h"
#include "foundation/UserDefaults.h"
#include "platform/AlertPresenter.h"
#include "platform/linux/X11Connection.h"
#include "platform/testing/FakeLoginItemService.h"
#include "settingswindow/SettingsWindow.h"
#include "platform/linux/QtScreenSource.h"
#include "settingswindow/SettingsWindowController.h"
#include "settingswindow/about/AboutLegalDocumentView.h"
#include "support/TestSupport.h"

namespace {

// A text property of `window` as the server holds it (empty when unset).
QString textProperty(QWidget *window, const char *name)
{
    xcb_connection_t *c = X11::connection();
    // The length limit counts 32-bit units, so up to 4096 bytes of the value come back. With no
    // place given for an error, a failed request shows only as a null reply, which ends as empty
    // text.
    xcb_get_property_reply_t *reply = xcb_get_property_reply(
        c, xcb_get_property(c, 0, xcb_window_t(window->winId()), X11::atom(name), XCB_GET_PROPERTY_TYPE_ANY, 0, 1024),
        nullptr);
    QString text;
    // Format 8 means the value is a run of bytes. It has no closing zero, so its length has to be
    // passed along.
    if (reply && reply->format == 8)
        text = QString::fromUtf8(static_cast<const char *>(xcb_get_property_value(reply)),
                                 xcb_get_property_value_length(reply));
    // xcb hands over replies allocated with malloc, so the caller frees them; freeing null does
    // nothing.
    std::free(reply);
    return text;
}

// The name the server shows for `window` becomes `title` (and WM_NAME too
// where it holds plain Latin text; other titles it holds as compound text).
void expectServerTitle(QWidget *window, const QString &title)
{
    // Titles reach the server asynchronously, so the property is polled until it matches or the
    // time limit passes.
    EXPECT_TRUE(QTest::qWaitFor([&] { return textProperty(window, "_NET_WM_NAME") == title; },
                                TestSupport::eventBoundMs))
        << "_NET_WM_NAME is " << textProperty(window, "_NET_WM_NAME").toStdString();
    bool latin = true;
    // One character from 0x80 up is enough to skip WM_NAME: "Tarrowin 设置" is checked by
    // _NET_WM_NAME alone, "Tarrowin" by both.
    for (const QChar c : title)
        latin = latin && c.unicode() < 0x80;
    if (latin) {
        EXPECT_EQ(textProperty(window, "WM_NAME"), title);
    }
}

TEST(WindowTitlesX11, EachWindowShowsExactlyItsOwnTitle)
{
    ASSERT_TRUE(X11::isAvailable()) << "needs the xcb platform";
    applyApplicationIdentity();

    VirtualScheduler clock;
    QTemporaryDir dir;
    UserDefaults defaults(dir.filePath(QStringLiteral("defaults.json")));
    FakeLoginItemService loginItems;
    IslandSettings settings(defaults, loginItems);
    QtScreenSource screens;
    SettingsWindowController controller(settings, nullptr, nullptr, screens);
    controller.show(SettingsPage::general, false);
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            // Each poll moves virtual time on by 5 ms while qWaitFor runs the real events, so the
            // reveal can finish whichever of the two it waits on.
            clock.advance(0.005);
            return controller.window()->isVisible() && !controller.isRevealing();
        },
        TestSupport::eventBoundMs));
    expectServerTitle(controller.window(), QStringLiteral("Tarrowin 设置"));

    AboutLegalDocumentView privacy(AboutViewModel::LegalInfo::privacy, controller.window());
    privacy.show();
    expectServerTitle(&privacy, QStringLiteral("隐私说明"));
    privacy.close();

    AlertContent alert;
    alert.messageText = QStringLiteral("标题");
    alert.buttonTitle = QStringLiteral("好");
    const std::unique_ptr<AlertPresenter> presenter = AlertPresenter::create();
    const auto shown = presenter->present(alert, {});
    ASSERT_TRUE(QTest::qWaitFor([&] { return shown->isShown(); }, TestSupport::eventBoundMs));
    QMessageBox *box = nullptr;
    // The box is looked up among the top-level windows; if several were visible, the last one
    // found would be taken.
    for (QWidget *w : QApplication::topLevelWidgets()) {
        if (auto *candidate = qobject_cast<QMessageBox *>(w); candidate && candidate->isVisible())
            box = candidate;
    }
    ASSERT_TRUE(box);
    // The expected title is the application's name, not the alert's message text.
    expectServerTitle(box, QStringLiteral("Tarrowin"));
    box->close();
}

} // namespace
