#include <gtest/gtest.h>

#include <QPainter>
#include <QPainterPath>
#include <QTemporaryDir>
#include <QSignalSpy>
#include <QTest>

#include "core/diagnostics/AppDiagnosticStore.h"
#include "core/settings/IslandSettings.h"
#include "foundation/Scheduler.h"
#include "foundation/UserDefaults.h"
#include "kit/ActivitySpinner.h"
#include "kit/AppColor.h"
#include "kit/Painting.h"
#include "shortcuts/ShortcutSettingsViewModel.h"
#include "shortcuts/ShortcutsCardView.h"
#include "shortcuts/ShortcutsStore.h"
#include "ShortcutsTestSupport.h"
#include "support/LayoutCheck.h"
#include "support/TestSupport.h"
#include "platform/testing/FakeLoginItemService.h"

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <optional>

namespace {
ShortcutItem item(int n, const QString &name)
{
    ShortcutItem i;
    i.id = QUuid::fromString(QStringLiteral("%1-0000-4000-8000-000000000000").arg(n, 8, 10, QLatin1Char('0')));
    i.name = name;
    i.shortcutIdentifier = ShortcutText::canonical(i.id);
    return i;
}

class ShortcutsCardTest : public ::testing::Test {
protected:
    ShortcutsCardTest()
        : defaults(dir.filePath("defaults.json"))
        , diagnosticsDefaults(dir.filePath("diagnostics.json"))
        , diagnostics(diagnosticsDefaults)
        , settings(defaults, loginItems)
    {
    }

    ShortcutsStore &store(const QString &program = {})
    {
        if (!m_store)
            m_store = std::make_unique<ShortcutsStore>(
                defaults, std::make_shared<ShortcutsCommandRunner>(program.isEmpty() ? dir.filePath("none") : program),
                &diagnostics);
        return *m_store;
    }

    std::unique_ptr<ShortcutsCardView> card()
    {
        auto view = std::make_unique<ShortcutsCardView>(store(), settings, defaults);
        view->resize(168, 110);
        return view;
    }

    // The picture, and the layout check at its size and at the smallest the
    // island's row gives the card (156 wide less its paddings, at the
    // lowest island height).
    // The card is drawn over the island card's dark fill, as the island's
    // home row shows it.
    void save(const QString &name, QWidget &widget)
    {
        const QRectF area(QPointF(), QSizeF(widget.size()));
        const QColor top = AppColor::islandCardTop();
        const QColor bottom = AppColor::islandCardBottom();
        const qreal dpr = widget.devicePixelRatioF();
        QImage image((area.size() * dpr).toSize(), QImage::Format_ARGB32_Premultiplied);
        image.setDevicePixelRatio(dpr);
        {
            QPainter painter(&image);
            painter.fillRect(area, Painting::verticalGradient(area, top, bottom));
            widget.render(&painter, QPoint(), QRegion(), QWidget::DrawChildren);
        }
        image.save(TestSupport::outputDirectory("shortcuts") + "/" + name + ".png");
        // Where the card draws nothing its dark fill shows.
        const QColor corner = image.pixelColor(int(2 * dpr), image.height() - int(2 * dpr));
        EXPECT_LE(std::abs(corner.lightness() - bottom.lightness()), 6) << name.toStdString() << ": " << corner.name().toStdString();
        EXPECT_TRUE(LayoutCheck::clean(&widget, {widget.size(), QSize(136, 107)})) << name.toStdString();
    }

    QTemporaryDir dir;
    VirtualScheduler clock;
    UserDefaults defaults;
    UserDefaults diagnosticsDefaults;
    AppDiagnosticStore diagnostics;
    FakeLoginItemService loginItems;
    IslandSettings settings;
    std::unique_ptr<ShortcutsStore> m_store;
};

TEST_F(ShortcutsCardTest, RowsFollowTheSlotsAndCount)
{
    const ShortcutItem a = item(1, "A"), b = item(2, "B");
    struct Case {
        std::optional<ShortcutItem> first, second;
        int count;
    };
    const Case cases[] = {{std::nullopt, std::nullopt, 0}, {std::nullopt, b, 1}, {a, std::nullopt, 1}, {a, b, 2}};
    auto view = card();
    for (const Case &c : cases) {
        store().setSlot(c.first, 0);
        store().setSlot(c.second, 1);
        EXPECT_EQ(view->configuredShortcutCount(), c.count);
        EXPECT_EQ(view->accessibleDescription(), QStringLiteral("快捷指令，已配置 %1 个").arg(c.count));
        EXPECT_EQ(view->row(0)->shortcut(), c.first);
        EXPECT_EQ(view->row(1)->shortcut(), c.second);
        EXPECT_EQ(view->row(0)->height(), c.first ? 40 : 32);
    }
    save("card-pinned", *view);
    // Both rows stay whole on the lowest card the island's row gives.
    const QSize pictured = view->size();
    view->resize(136, 107);
    save("card-pinned-lowest", *view);
    EXPECT_LE(view->row(1)->geometry().bottom(), view->rect().bottom());
    view->resize(pictured);
    store().setSlot(std::nullopt, 0);
    store().setSlot(std::nullopt, 1);
    save("card-empty", *view);

    // The add row raises the settings trigger.
    QTest::mouseClick(view->row(0), Qt::LeftButton, {}, view->row(0)->rect().center());
    EXPECT_TRUE(settings.home().shortcutsSettingsTrigger());
}

TEST_F(ShortcutsCardTest, SymbolsComeFromTheNameUnlessAPresetIsStored)
{
    const std::pair<const char *, const char *> cases[] = {
        {"每日天气播报", "cloud.sun.fill"}, {"Translate Text", "character.bubble.fill"},
        {"Shazam 识别", "waveform"},       {"Profile Switch", "folder.fill"},
        {"Curl Test", "link"},             {"照片备份", "photo.fill.on.rectangle.fill"},
        {"Nothing here", "bolt.fill"},
    };
    for (const auto &[name, symbol] : cases)
        EXPECT_EQ(ShortcutsCardView::shortcutSymbol(QString::fromUtf8(name)), symbol) << name;

    const ShortcutItem weather = item(3, QStringLiteral("每日天气播报"));
    store().setSlot(weather, 0);
    auto view = card();
    EXPECT_EQ(view->row(0)->symbol(), "cloud.sun.fill");
    EXPECT_EQ(view->row(0)->presetColor(),
              ShortcutIconPresets::color(ShortcutIconPresets::defaultPreset(weather.id)));

    // A preset chosen on the settings page shows at once.
    ShortcutSettingsViewModel model(store(), &defaults);
    model.setIconPreset(ShortcutIconPreset::wand, weather);
    EXPECT_EQ(view->row(0)->symbol(), "wand.and.stars");
    EXPECT_EQ(view->row(0)->presetColor(), ShortcutIconPresets::color(ShortcutIconPreset::wand));
}

TEST_F(ShortcutsCardTest, RunningLookUntilHoldTimeAndNotice)
{
    const QString program = writeScript(dir.filePath("tool"), "echo '  gone\n' >&2; exit 1");
    store(program).setSlot(item(4, "Fails"), 0);
    auto view = card();
    QTest::mouseClick(view->row(0), Qt::LeftButton, {}, view->row(0)->rect().center());
    EXPECT_TRUE(view->row(0)->isRunning());
    EXPECT_TRUE(view->row(0)->isStoppable()) << "its tool runs: a click stops it";
    EXPECT_EQ(view->row(0)->accessibleDescription(), "正在运行");
    EXPECT_TRUE(view->row(0)->findChild<ActivitySpinner *>()->isRunning());
    save("card-running", *view);
    ASSERT_TRUE(waitUntil([&] { return view->shownNotice().has_value(); }));
    EXPECT_EQ(*view->shownNotice(), "“Fails”执行失败。gone");
    EXPECT_FALSE(view->row(0)->isStoppable());
    EXPECT_FALSE(view->row(0)->isEnabled()) << "held after its end";
    save("card-notice", *view);
    clock.advance(0.49);
    EXPECT_TRUE(view->row(0)->isRunning());
    clock.advance(0.01);
    EXPECT_FALSE(view->row(0)->isRunning());
    EXPECT_EQ(view->row(0)->accessibleDescription(), "未运行");
    clock.advance(3.09);
    EXPECT_TRUE(view->shownNotice());
    clock.advance(0.01);
    EXPECT_FALSE(view->shownNotice());
}

// The failure notice covers the lower row with a fill of its own: neither
// that row's name nor its icon shows through it, so the notice reads as
// clearly as over an empty card.
TEST_F(ShortcutsCardTest, TheNoticeHidesTheRowItCovers)
{
    const QString program = writeScript(dir.filePath("tool"), "echo '  gone\n' >&2; exit 1");
    store(program).setSlot(item(4, "Fails"), 0);
    store().setSlot(item(5, "WWWWWWWWWWWWWWWWWWWWWWWWWWWW"), 1);
    auto view = card();
    QTest::mouseClick(view->row(0), Qt::LeftButton, {}, view->row(0)->rect().center());
    ASSERT_TRUE(waitUntil([&] { return view->shownNotice().has_value(); }));
    clock.advance(ShortcutsStore::holdTime); // the rows settle
    ASSERT_TRUE(view->shownNotice());
    QWidget *notice = view->noticeStrip();
    ASSERT_TRUE(notice->geometry().intersects(view->row(1)->geometry()));

    // The card over the island card's fill, as the home row shows it.
    const auto shot = [&] {
        QImage image(view->size(), QImage::Format_ARGB32_Premultiplied);
        const QRectF area(image.rect());
        QPainter painter(&image);
        painter.fillRect(area, Painting::verticalGradient(area, AppColor::islandCardTop(), AppColor::islandCardBottom()));
        view->render(&painter, QPoint(), QRegion(), QWidget::DrawChildren);
        return image;
    };
    // Inside the strip's rounded shape, less its outline.
    QPainterPath inside;
    inside.addRoundedRect(QRectF(notice->geometry()).adjusted(1.5, 1.5, -1.5, -1.5), 7, 7);
    const auto differing = [&](const QImage &a, const QImage &b) {
        int count = 0;
        for (int y = 0; y < a.height(); ++y)
            for (int x = 0; x < a.width(); ++x) {
                if (!inside.contains(QPointF(x + 0.5, y + 0.5)))
                    continue;
                const QColor p = a.pixelColor(x, y), q = b.pixelColor(x, y);
                count += std::max({std::abs(p.red() - q.red()), std::abs(p.green() - q.green()),
                                   std::abs(p.blue() - q.blue())}) > 3;
            }
        return count;
    };
    const QImage withRows = shot();
    view->row(0)->hide();
    view->row(1)->hide();
    const QImage withoutRows = shot();
    notice->hide();
    const QImage bare = shot();
    view->row(1)->show();
    const QImage rowAlone = shot();
    ASSERT_GT(differing(rowAlone, bare), 20) << "the row draws where the notice goes";
    EXPECT_EQ(differing(withRows, withoutRows), 0) << "the row shows through the notice";
}

// A run that does not end is stopped from its row (nothing else stops a
// run), without a failure notice; once its tool has ended, the row takes no
// click until the hold is over.
TEST_F(ShortcutsCardTest, ARunningRowStopsItsShortcutAndTakesNoClickInItsHold)
{
    const QString program = writeScript(dir.filePath("tool"), "exec sleep 3600");
    store(program).setSlot(item(4, "Endless"), 0);
    auto view = card();
    QTest::mouseClick(view->row(0), Qt::LeftButton, {}, view->row(0)->rect().center());
    ASSERT_TRUE(view->row(0)->isStoppable());
    EXPECT_EQ(view->row(0)->toolTip(), "停止“Endless”");
    save("card-stoppable", *view);
    QSignalSpy changes(&store(), &ShortcutsStore::runningShortcutIDsChanged);
    QTest::mouseClick(view->row(0), Qt::LeftButton, {}, view->row(0)->rect().center());
    EXPECT_FALSE(view->row(0)->isStoppable());
    // The stop, then the end of the killed tool.
    ASSERT_TRUE(waitUntil([&] { return changes.count() >= 2; }));
    ASSERT_TRUE(view->row(0)->isRunning());
    QSignalSpy clicks(view->row(0), &ShortcutCardRow::clicked);
    QTest::mouseClick(view->row(0), Qt::LeftButton, {}, view->row(0)->rect().center());
    EXPECT_EQ(clicks.count(), 0) << "held: a click does nothing";
    EXPECT_EQ(view->row(0)->accessibleDescription(), "正在运行");
    clock.advance(ShortcutsStore::holdTime);
    EXPECT_FALSE(view->row(0)->isRunning());
    EXPECT_FALSE(view->shownNotice());
}

// Where a notice's lines start in `message` (its pieces are whole runs of
// it, blanks aside), or nothing where a line is not a piece of it.
std::optional<QList<int>> lineStartsIn(const QString &message, const QStringList &lines)
{
    QList<int> starts;
    qsizetype from = 0;
    for (const QString &line : lines) {
        const qsizetype at = message.indexOf(line, from);
        if (at < 0)
            return std::nullopt;
        starts.append(int(at));
        from = at + line.size();
    }
    return starts;
}

// Failures of real shortcuts through the shortcuts tool: the notice shows
// in two lines at most over the card's bottom, for 3.6 s. A notice longer
// than that shortens the name of what is missing (a path loses its
// folders, the program keeps its start); a shell's error lines are shown
// from their start and cut at their end.
TEST_F(ShortcutsCardTest, ANoticeShowsTwoLinesAtMostForThreeSecondsAndAHalf)
{
    const QString folder = ShortcutsStore::shortcutsFolder();
    ASSERT_TRUE(QDir(folder).removeRecursively() || !QDir(folder).exists());
    ASSERT_TRUE(QDir().mkpath(folder));
    struct Case {
        const char *file;
        QByteArray content;
        QString shownEnd; // what the last line ends with
        QString shown;    // what the lines hold, joined
        bool cutAtEnd;    // the lines are the notice's start, and "…"
    };
    QByteArray manyLines = "#!/bin/sh\n";
    for (int i = 1; i <= 6; ++i)
        manyLines += "echo 'progress line " + QByteArray::number(i) + "' >&2\n";
    manyLines += "echo 'Error: disk full' >&2\nexit 3\n";
    const Case cases[] = {
        {"backup.sh", "#!/bin/bash\nPATH=/nonexistent\nffmpeg -i in.mov out.mp4\n", QStringLiteral("…"),
         QStringLiteral("执行失败。/"), true},
        {"open-editor.desktop",
         "[Desktop Entry]\nType=Application\nName=Editor\nExec=/opt/a-long-vendor-folder/another-long-folder/"
         "yet-another-level/missing-editor-program --new\n",
         QStringLiteral("…”。"), QStringLiteral("“…/missing-editor-"), false},
        {"many.sh", manyLines, QStringLiteral("…"), QStringLiteral("执行失败。progress"), true},
        {"short.sh", "#!/bin/sh\necho gone >&2\nexit 1\n", QStringLiteral("执行失败。gone"), {}, false},
    };
    for (const Case &c : cases) {
        QFile file(folder + "/" + c.file);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(c.content);
        file.close();
        file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    }
    store(QStringLiteral(TARROWIN_SHORTCUTS_TOOL));
    std::optional<ShortcutListResult> listing;
    store().fetchAvailableShortcuts(nullptr, [&](ShortcutListResult r) { listing = r; });
    ASSERT_TRUE(waitUntil([&] { return listing.has_value(); }));
    ASSERT_TRUE(listing->ok()) << listing->errorMessage.toStdString();
    auto view = card();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.file);
        const QString fileName = QString::fromLatin1(c.file);
        const auto found = std::find_if(listing->items->cbegin(), listing->items->cend(), [&](const ShortcutItem &i) {
            return i.name == fileName || (fileName.endsWith(".desktop") && i.name == "Editor");
        });
        ASSERT_NE(found, listing->items->cend());
        store().setSlot(*found, 0);
        clock.advance(ShortcutsStore::noticeLifetime + ShortcutsStore::holdTime);
        ASSERT_FALSE(view->shownNotice());
        QTest::mouseClick(view->row(0), Qt::LeftButton, {}, view->row(0)->rect().center());
        ASSERT_TRUE(waitUntil([&] { return view->shownNotice().has_value(); }, TestSupport::eventBoundMs));
        save(QStringLiteral("card-notice-%1").arg(fileName.section(u'.', 0, 0)), *view);
        const QStringList lines = view->shownNoticeLines();
        ASSERT_GE(lines.size(), 1);
        ASSERT_LE(lines.size(), 2) << lines.join(u'|').toStdString();
        EXPECT_TRUE(lines.first().startsWith("“" + found->name.left(3))) << lines.first().toStdString();
        EXPECT_TRUE(lines.last().endsWith(c.shownEnd)) << lines.last().toStdString();
        EXPECT_FALSE(lines.last().startsWith(QChar(0x2026))) << lines.last().toStdString();
        if (!c.shown.isEmpty()) {
            EXPECT_TRUE(lines.join(QString()).contains(c.shown)) << lines.join(u'|').toStdString();
        }
        if (c.cutAtEnd) {
            // The notice's start, word for word, up to where it is cut.
            const QString message = view->shownNotice()->simplified();
            const QString shown = lines.join(u' ').chopped(1).trimmed();
            EXPECT_GT(shown.size(), 40) << shown.toStdString();
            EXPECT_TRUE(QString(message).remove(u' ').startsWith(QString(shown).remove(u' ')))
                << lines.join(u'|').toStdString();
        } else if (c.shown.isEmpty()) {
            EXPECT_EQ(lines.join(QString()), *view->shownNotice());
        }
        const QWidget *notice = view->noticeStrip();
        const double lineHeight = QFontMetricsF(notice->font()).height();
        EXPECT_TRUE(view->rect().contains(notice->geometry()));
        EXPECT_EQ(notice->geometry().bottom(), view->rect().bottom());
        EXPECT_LT(notice->height(), view->height() / 2 + lineHeight) << "the top row stays visible";
        EXPECT_TRUE(LayoutCheck::clean(view.get()));
        // Shown 3.6 s from its posting, whatever its length.
        clock.advance(ShortcutsStore::noticeLifetime - 0.01);
        EXPECT_TRUE(view->shownNotice());
        clock.advance(0.01);
        EXPECT_FALSE(view->shownNotice()) << store().notice().value_or(ShortcutNotice{}).message.size() << " characters";
    }
    QDir(folder).removeRecursively();
}

// A notice's lines break between words, never inside the notice's own
// "执行失败", whatever the length of the shortcut's name before it. A name
// of what is missing that does not fit keeps its start and ends in "…"
// before its closing quote.
TEST_F(ShortcutsCardTest, ANoticeBreaksBetweenWordsAndShortensAMissingNameAtItsEnd)
{
    const QString errorFile = dir.filePath("error");
    store(writeScript(dir.filePath("tool"), "cat '" + errorFile.toUtf8() + "' >&2; exit 1"));
    auto view = card();
    const QString missing = QStringLiteral("每日早报汇总与天气提醒以及日程安排的快捷指令");
    struct Case {
        QString name;
        QString error;
    };
    QList<Case> cases;
    for (int length = 1; length <= 16; ++length)
        cases.append({QString(length, u'n'), QStringLiteral("gone")});
    for (int length = 1; length <= 8; ++length)
        cases.append({QString(length, u'名'), QStringLiteral("没有权限运行“rsync”。")});
    cases.append({QStringLiteral("Daily"), QStringLiteral("找不到快捷指令“") + missing + QStringLiteral("”。")});
    int n = 0;
    for (const Case &c : std::as_const(cases)) {
        SCOPED_TRACE(c.name.toStdString());
        TestSupport::writeFile(errorFile, c.error.toUtf8());
        store().setSlot(item(++n, c.name), 0);
        clock.advance(ShortcutsStore::noticeLifetime + ShortcutsStore::holdTime);
        ASSERT_FALSE(view->shownNotice());
        QTest::mouseClick(view->row(0), Qt::LeftButton, {}, view->row(0)->rect().center());
        ASSERT_TRUE(waitUntil([&] { return view->shownNotice().has_value(); }));
        const QString message = *view->shownNotice();
        const QStringList lines = view->shownNoticeLines();
        ASSERT_LE(lines.size(), 2) << lines.join(u'|').toStdString();
        const QString shown = lines.join(QString());
        if (c.error.contains(missing)) {
            // Its start kept, its end cut.
            EXPECT_TRUE(shown.endsWith(QStringLiteral("…”。"))) << lines.join(u'|').toStdString();
            EXPECT_TRUE(shown.contains(QStringLiteral("找不到快捷指令“") + missing.left(4)))
                << lines.join(u'|').toStdString();
            continue;
        }
        EXPECT_EQ(shown, message) << lines.join(u'|').toStdString();
        const auto starts = lineStartsIn(message, lines);
        ASSERT_TRUE(starts) << lines.join(u'|').toStdString();
        const QList<int> words = LayoutCheck::wordStarts(message);
        const int failed = int(message.indexOf(QStringLiteral("执行失败")));
        for (int start : starts->mid(1)) {
            EXPECT_TRUE(words.contains(start)) << "broken inside a word: " << lines.join(u'|').toStdString();
            EXPECT_FALSE(start > failed && start < failed + 4) << lines.join(u'|').toStdString();
        }
    }
}

// A long name meeting a long error keeps "执行失败" whole on the card: the
// name gives way in its middle (its start and end stay), and the second
// line shows the error from its start, cut at its end.
TEST_F(ShortcutsCardTest, ALongNameMeetingALongErrorKeepsExecutionFailedOnScreen)
{
    const QString errorFile = dir.filePath("error");
    store(writeScript(dir.filePath("tool"), "cat '" + errorFile.toUtf8() + "' >&2; exit 1"));
    auto view = card();
    const QString shellError =
        QStringLiteral("/home/user/.config/com.personal.Tarrowin/shortcuts/daily-report.sh: 12: "
                       "/opt/tools/report-generator/bin/generate-weekly-summary: not found");
    struct Case {
        QString name;
        QString error;
        QString errorStart; // what the second line starts with
    };
    const Case cases[] = {
        {QStringLiteral("每日早报汇总与天气提醒以及日程安排的快捷指令"), shellError, QStringLiteral("/home/user/")},
        {QStringLiteral("Morning briefing with weather calendar and reminders"), shellError,
         QStringLiteral("/home/user/")},
        {QStringLiteral("Backup_of_the_whole_photo_library_to_the_external_disk"),
         QStringLiteral("rsync: connection unexpectedly closed (0 bytes received so far) [sender]\n"
                        "rsync error: error in rsync protocol data stream (code 12) at io.c(228)"),
         QStringLiteral("rsync: connection")},
        {QStringLiteral("名").repeated(30), QStringLiteral("开始") + QStringLiteral("错误").repeated(40),
         QStringLiteral("开始错误")},
    };
    int n = 20;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name.toStdString());
        TestSupport::writeFile(errorFile, c.error.toUtf8());
        store().setSlot(item(++n, c.name), 0);
        clock.advance(ShortcutsStore::noticeLifetime + ShortcutsStore::holdTime);
        ASSERT_FALSE(view->shownNotice());
        QTest::mouseClick(view->row(0), Qt::LeftButton, {}, view->row(0)->rect().center());
        ASSERT_TRUE(waitUntil([&] { return view->shownNotice().has_value(); }));
        const QStringList lines = view->shownNoticeLines();
        const std::string shown = lines.join(u'|').toStdString();
        ASSERT_EQ(lines.size(), 2) << shown;
        EXPECT_TRUE(lines[0].contains(QStringLiteral("执行失败")) || lines[1].contains(QStringLiteral("执行失败")))
            << shown;
        // The name's start and end are both there, with its quotes.
        EXPECT_TRUE(lines[0].startsWith(QStringLiteral("“") + c.name.left(2))) << shown;
        EXPECT_TRUE(lines.join(QString()).contains(c.name.right(1) + QStringLiteral("”执行失败。"))) << shown;
        EXPECT_TRUE(lines[1].startsWith(c.errorStart)) << shown;
        EXPECT_TRUE(lines[1].endsWith(QChar(0x2026))) << shown;
        EXPECT_TRUE(LayoutCheck::clean(view.get())) << shown;
    }
}

TEST_F(ShortcutsCardTest, PressDimsAndShrinksInATenthAndAHalf)
{
    store().setSlot(item(5, "P"), 0);
    auto view = card();
    ShortcutCardRow *row = view->row(0);
    QTest::mousePress(row, Qt::LeftButton, {}, row->rect().center());
    clock.advance(0.06);
    EXPECT_GT(row->drawnOpacity(), 0.82);
    EXPECT_LT(row->drawnOpacity(), 1.0);
    clock.advance(0.06);
    EXPECT_DOUBLE_EQ(row->drawnOpacity(), 0.82);
    EXPECT_DOUBLE_EQ(row->drawnScale(), 0.985);
    QTest::mouseRelease(row, Qt::LeftButton, {}, row->rect().center());
    clock.advance(0.12);
    EXPECT_DOUBLE_EQ(row->drawnOpacity(), 1.0);
}
} // namespace
