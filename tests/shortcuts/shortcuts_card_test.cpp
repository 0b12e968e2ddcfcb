#include <gtest/gtest.h>

#include <QPainter>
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

// A run that does not end is stopped from its row, without a failure
// notice; a long notice shows its first lines, cut, over the card's bottom.
TEST_F(ShortcutsCardTest, ARunningRowStopsItsShortcutAndALongNoticeShowsItsFirstLines)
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
    clock.advance(ShortcutsStore::holdTime);
    EXPECT_FALSE(view->row(0)->isRunning());
    EXPECT_FALSE(view->shownNotice());

    // Long failure texts, one line or many: a few lines, the last cut, each
    // line on a line of its own, the strip inside the card's bottom.
    const QString longText = QString(60, u'长');
    const QByteArray manyLines = "printf 'Traceback (signal 9)\\noutput 1\\noutput 2\\noutput 3\\noutput 4\\n' >&2; exit 1";
    struct Case {
        const char *name;
        QByteArray script;
        QString firstLine;
    };
    QByteArray manyWords;
    for (int i = 0; i < 80; ++i)
        manyWords += "word" + QByteArray::number(i) + ' ';
    const Case cases[] = {
        {"one long line", "printf '%s' '" + longText.toUtf8() + "' >&2; exit 1", "“Endless”执行失败。"},
        {"many lines", manyLines, "“Endless”执行失败。Traceback (signal 9)"},
        {"a text far longer than the strip", "printf '%s' '" + manyWords + "' >&2; exit 1", "“Endless”执行失败。word0"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        clock.advance(ShortcutsStore::holdTime + 30);
        ASSERT_FALSE(view->shownNotice());
        store().runner().setProgram(writeScript(dir.filePath("fails"), c.script));
        QTest::mouseClick(view->row(0), Qt::LeftButton, {}, view->row(0)->rect().center());
        ASSERT_TRUE(waitUntil([&] { return view->shownNotice().has_value(); }, 60000));
        save(QStringLiteral("card-long-notice-%1").arg(&c - cases), *view);
        const QStringList lines = view->shownNoticeLines();
        ASSERT_EQ(lines.size(), 3);
        EXPECT_TRUE(lines.first().startsWith(c.firstLine.left(6))) << lines.first().toStdString();
        EXPECT_TRUE(lines.last().endsWith(QChar(0x2026))) << "cut: " << lines.last().toStdString();
        for (const QString &line : lines)
            EXPECT_FALSE(line.contains(u'\n') || line.contains(QChar::LineSeparator)) << line.toStdString();
        const QWidget *notice = view->noticeStrip();
        const int lineHeight = int(std::ceil(QFontMetricsF(notice->font()).height()));
        EXPECT_TRUE(view->rect().contains(notice->geometry()));
        EXPECT_EQ(notice->geometry().bottom(), view->rect().bottom());
        EXPECT_LT(notice->height(), view->height() / 2 + lineHeight) << "the top row stays visible";
        EXPECT_TRUE(LayoutCheck::clean(view.get()));
        // It stays as long as the lines shown take to read, however long
        // the whole text is.
        const double readTime = ShortcutsStore::noticeDuration(lines.join(QString()));
        EXPECT_LT(readTime, 12);
        clock.advance(ShortcutsStore::noticeLifetime + 0.1);
        EXPECT_TRUE(view->shownNotice()) << "a long notice stays to be read";
        clock.advance(readTime - ShortcutsStore::noticeLifetime - 0.2);
        EXPECT_TRUE(view->shownNotice());
        clock.advance(0.2);
        EXPECT_FALSE(view->shownNotice()) << "shown " << readTime << " s for "
                                          << store().notice().value_or(ShortcutNotice{}).message.size() << " characters";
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
