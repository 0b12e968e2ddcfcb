#pragma once

// The island on the X server for tests that type into a page's search
// field, do something that takes the keyboard for a while (a menu, an
// alert, a dialog, a click on a button) and type on: the keys must reach
// the field.

#include "clipboard_tab_x11_support.h"
#include "desktop_entries_support.h"

#include "core/filedata/FileDataAccess.h"
#include "foundation/FrameTicker.h"
#include "island/views/IslandTopBarButtons.h"
#include "kit/IslandSearchField.h"
#include "launcher/ApplicationsGridView.h"
#include "launcher/ApplicationsProvider.h"
#include "shelf/FileDataProvider.h"
#include "shelf/page/FilesGridArea.h"
#include "shelf/page/FilesGridView.h"

#include <QApplication>
#include <QDir>
#include <QLineEdit>
#include <QMenu>
#include <QToolTip>

#include <functional>
#include <string>

class TypingX11Fixture : public ClipboardTabX11Fixture {
protected:
    using Tab = IslandTopTab;

    void TearDown() override
    {
        QDir(FileDataLocation::documentsDirectory() + "/Tarrowin").removeRecursively();
        ClipboardTabX11Fixture::TearDown();
    }

    // The shelf folder with `files` (name, body) in it, authorised.
    void useShelf(const QList<std::pair<QString, QByteArray>> &files)
    {
        const QString documents = FileDataLocation::documentsDirectory();
        QDir().mkpath(documents);
        FileDataError error;
        const auto authorised = FileDataAccess::authorizedSelection(documents, true, &error);
        ASSERT_TRUE(authorised);
        for (const auto &[name, body] : files)
            TestSupport::writeFile(documents + "/Tarrowin/FileData/" + name, body);
        m_shelf = *authorised;
    }
    // After start(): the shelf of useShelf() is the island's.
    void showShelf() { settings().home().setFileDataLocation(m_shelf); }
    // Starts the island over a shelf of `files`, opens it on the files tab
    // and waits until it lists `listed` entries.
    FilesGridView *openFilesTab(const QList<std::pair<QString, QByteArray>> &files, qsizetype listed)
    {
        useShelf(files);
        start();
        showShelf();
        openIsland();
        clickTab(Tab::files);
        auto *page = qobject_cast<FilesGridView *>(expanded()->page());
        EXPECT_TRUE(page);
        EXPECT_TRUE(page && playUntil([&] {
            return !page->provider().isLoading() && page->provider().filteredFiles().size() == listed;
        }));
        return page;
    }
    // Where the first file the files tab lists is drawn, on the screen.
    QPointF firstCell(FilesGridView &page)
    {
        const std::optional<QRectF> frame = page.fileFrame(page.provider().filteredFiles().first());
        EXPECT_TRUE(frame);
        return QPointF(page.gridArea()->viewport()->mapToGlobal(frame.value_or(QRectF()).center().toPoint()));
    }
    // Starts the island with a desktop entry `body` written as `fileName`,
    // opens it on the applications tab and types `search` into its search
    // field, which then leaves one tile: the field (null: it went wrong).
    QLineEdit *searchApplications(const QString &fileName, const QByteArray &body, const char *search)
    {
        writeEntry(fileName, body);
        start();
        openIsland();
        clickTab(Tab::applications);
        auto *page = qobject_cast<ApplicationsGridView *>(expanded()->page());
        if (!page || !playUntil([&] { return !page->provider().isLoading() && !page->visibleItems().isEmpty(); }, 8))
            return nullptr;
        QLineEdit *field = typeIntoSearch(search);
        return field && playUntil([&] { return page->visibleItems().size() == 1; }) ? field : nullptr;
    }
    // The menu that is up, once the server shows it (null: none came).
    QMenu *openMenu()
    {
        QMenu *menu = nullptr;
        EXPECT_TRUE(waitFor([&] {
            menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
            return menu && menu->isVisible();
        })) << "no menu opened; under the pointer: "
             << (QApplication::widgetAt(mouseLocation()) ? QApplication::widgetAt(mouseLocation())->metaObject()->className()
                                                          : "nothing");
        if (!menu || !waitForWindowPlaced(*menu))
            return nullptr;
        return menu;
    }
    // Picks the entry titled `title` in `menu` with the pointer.
    void pick(QMenu &menu, const QString &title)
    {
        QAction *chosen = nullptr;
        for (QAction *action : menu.actions())
            if (action->text() == title)
                chosen = action;
        ASSERT_NE(chosen, nullptr) << "the menu has no " << title.toStdString();
        moveMouseTo(menu.mapToGlobal(menu.actionGeometry(chosen).center()), 2);
        click();
    }

    // Clicks the page's search field and types `text` into it.
    QLineEdit *typeIntoSearch(const char *text)
    {
        auto *field = expanded()->page()->findChild<IslandSearchField *>();
        EXPECT_NE(field, nullptr);
        if (!field)
            return nullptr;
        QLineEdit *edit = field->lineEdit();
        moveMouseTo(globalCentre(edit), 2);
        click();
        EXPECT_TRUE(playUntil([&] { return edit->hasFocus(); }));
        EXPECT_TRUE(waitForKeyboardFocus(edit));
        xdotool({"type", "--delay", "20", text});
        EXPECT_TRUE(playUntil([&] { return edit->text() == QLatin1String(text); }))
            << "the field holds \"" << edit->text().toStdString() << "\"";
        return edit;
    }

    // Where the keys went, for a field that missed them.
    std::string keyboardState(QLineEdit *field)
    {
        QWidget *focus = QApplication::focusWidget();
        return QStringLiteral("the field holds \"%1\"; Qt's focus is on %2; the X focus is on 0x%3 (the panel is 0x%4)")
            .arg(field->text(), focus ? QString::fromLatin1(focus->metaObject()->className()) : QStringLiteral("nothing"))
            .arg(inputFocus(), 0, 16)
            .arg(field->window()->winId(), 0, 16)
            .toStdString();
    }

    // Types "q" once `done` (what took the keyboard and gave it back) has
    // ended: the field reads what it read with "q" after it, where its caret
    // stood; a BackSpace takes the "q" away again.
    void typeOn(QLineEdit *field)
    {
        // Whatever grabbed the keyboard has let it go before the keys are sent.
        x11test_roundTrip();
        const QString before = field->text();
        ASSERT_EQ(field->cursorPosition(), before.size()) << keyboardState(field);
        ASSERT_FALSE(field->hasSelectedText()) << "the field's text came back selected";
        xdotool({"type", "--delay", "20", "q"});
        ASSERT_TRUE(playUntil([&] { return field->text() == before + u'q'; })) << keyboardState(field);
        xdotool({"key", "BackSpace"});
        ASSERT_TRUE(playUntil([&] { return field->text() == before; })) << keyboardState(field);
        // The entries that left with the "q" are back in their places.
        ASSERT_TRUE(playUntil([] { return !FrameTicker::instance().isRunning(); })) << "the page never came to rest";
    }

    // Comes to `p` from the page's search field, as a hand does, then
    // clicks there with `button`, once Qt has a widget of the page there.
    void clickAt(QPointF p, const char *button = "1")
    {
        QToolTip::hideText();
        moveMouseTo(globalCentre(expanded()->page()->findChild<IslandSearchField *>()), 2);
        moveMouseTo(p, 3);
        ASSERT_TRUE(waitFor([&] {
            QWidget *at = QApplication::widgetAt(p.toPoint());
            return at && expanded()->page()->isAncestorOf(at);
        })) << "Qt has no part of the page under the pointer";
        click(button);
    }
    void rightClickAt(QPointF p) { clickAt(p, "3"); }

    void writeEntry(const QString &fileName, const QByteArray &body) { entries.write(fileName, body); }

    WrittenDesktopEntries entries;

private:
    FileDataLocation m_shelf;
};
