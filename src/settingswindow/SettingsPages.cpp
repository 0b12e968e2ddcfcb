/*
 * Answers lookups about settings pages, widgets and preview modes. Pages and widgets each have a
 * constant table, and the public functions scan it from the top: rowOf() goes from an enum value
 * to its row, fromRaw() from a text name to the enum value. The two directions treat a miss
 * differently: rowOf() falls back to the first row, fromRaw() gives std::nullopt. Row order is
 * also the order of allPages() and allWidgets(). Preview modes use a switch and a short list
 * instead of a table.
 */
#include "settingswindow/SettingsPages.h"

#include "kit/AppColor.h"

namespace {

// `title` is decoded as UTF-8, but `raw` and `icon` as Latin-1, so those two must stay plain
// ASCII. A page without a row is absent from allPages() and is answered with the data of `home`.
struct PageRow {
    SettingsPage page;
    const char *raw;
    const char *title;
    const char *icon;
    double red, green, blue;
};

// "访达右键" becomes "文件管理器右键" on this desktop.
constexpr PageRow pageRows[] = {
    {SettingsPage::home, "home", "首页", "house.fill", 0.10, 0.54, 0.96},
    {SettingsPage::todo, "todo", "待办", "checklist", 0.96, 0.56, 0.16},
    {SettingsPage::music, "music", "音乐", "music.note", 0.95, 0.26, 0.38},
    {SettingsPage::quickApps, "quickApps", "应用", "square.grid.2x2.fill", 0.22, 0.58, 0.86},
    {SettingsPage::clipboard, "clipboard", "剪贴板", "doc.on.clipboard.fill", 0.16, 0.68, 0.62},
    {SettingsPage::finderMenu, "finderMenu", "文件管理器右键", "cursorarrow.click.2", 0.12, 0.60, 0.98},
    {SettingsPage::shortcuts, "shortcuts", "指令", "bolt.fill", 0.12, 0.70, 0.78},
    {SettingsPage::notifications, "notifications", "通知", "bell.badge.fill", 0.94, 0.30, 0.26},
    {SettingsPage::general, "general", "通用", "gearshape.fill", 0.54, 0.57, 0.62},
    {SettingsPage::about, "about", "关于", "info.circle.fill", 0.28, 0.62, 0.88},
};

// The reference points into the constant table and stays valid for the whole run. A page without a
// row gets the first one, so title() would give "首页" for it.
const PageRow &rowOf(SettingsPage page)
{
    for (const PageRow &row : pageRows) {
        if (row.page == page)
            return row;
    }
    return pageRows[0];
}

// `module` need not share the widget's name: SettingsWidget::music maps to
// IslandPanelModule::media. Here `subtitle` is the field decoded as UTF-8.
struct WidgetRow {
    SettingsWidget widget;
    const char *raw;
    const char *subtitle;
    const char *icon;
    IslandPanelModule module;
};

constexpr WidgetRow widgetRows[] = {
    {SettingsWidget::todo, "todo", "管理轻量待办任务", "checklist", IslandPanelModule::todo},
    {SettingsWidget::mirror, "mirror", "摄像头仅在卡片可见时开启", "person.crop.square.fill", IslandPanelModule::mirror},
    {SettingsWidget::weather, "weather", "查看天气与体感", "cloud.sun.fill", IslandPanelModule::weather},
    {SettingsWidget::music, "music", "播放信息与歌词", "music.note", IslandPanelModule::media},
    {SettingsWidget::quickApps, "quickApps", "常用应用启动", "square.grid.2x2.fill", IslandPanelModule::quickApps},
    {SettingsWidget::shortcuts, "shortcuts", "运行快捷指令", "bolt.fill", IslandPanelModule::shortcuts},
    {SettingsWidget::imageCard, "imageCard", "展示图片或循环播放文件夹", "photo.fill.on.rectangle.fill",
     IslandPanelModule::imageCard},
    {SettingsWidget::deviceInfo, "deviceInfo", "查看 CPU 与存储状态", "cpu.fill", IslandPanelModule::deviceInfo},
};

const WidgetRow &rowOf(SettingsWidget widget)
{
    for (const WidgetRow &row : widgetRows) {
        if (row.widget == widget)
            return row;
    }
    return widgetRows[0];
}

} // namespace

namespace SettingsPages {

const QList<SettingsPage> &allPages()
{
    // Built on the first call and kept, so callers may hold on to the returned reference.
    static const QList<SettingsPage> pages = [] {
        QList<SettingsPage> list;
        for (const PageRow &row : pageRows)
            list << row.page;
        return list;
    }();
    return pages;
}

QString title(SettingsPage page) { return QString::fromUtf8(rowOf(page).title); }
QString sidebarIcon(SettingsPage page) { return QString::fromLatin1(rowOf(page).icon); }

QColor badgeColor(SettingsPage page)
{
    const PageRow &row = rowOf(page);
    return srgbColor(row.red, row.green, row.blue);
}

QString rawValue(SettingsPage page) { return QString::fromLatin1(rowOf(page).raw); }

// Inverse of rawValue(): "finderMenu" gives SettingsPage::finderMenu, while "FinderMenu" or an
// empty string matches no row.
std::optional<SettingsPage> fromRaw(const QString &raw)
{
    for (const PageRow &row : pageRows) {
        if (raw == QLatin1String(row.raw))
            return row.page;
    }
    return std::nullopt;
}

} // namespace SettingsPages

namespace SettingsWidgets {

const QList<SettingsWidget> &allWidgets()
{
    static const QList<SettingsWidget> widgets = [] {
        QList<SettingsWidget> list;
        for (const WidgetRow &row : widgetRows)
            list << row.widget;
        return list;
    }();
    return widgets;
}

QString rawValue(SettingsWidget widget) { return QString::fromLatin1(rowOf(widget).raw); }

// Widget names overlap page names without being the same set: "music" is known to both, "mirror"
// to widgets alone.
std::optional<SettingsWidget> fromRaw(const QString &raw)
{
    for (const WidgetRow &row : widgetRows) {
        if (raw == QLatin1String(row.raw))
            return row.widget;
    }
    return std::nullopt;
}

QString subtitle(SettingsWidget widget) { return QString::fromUtf8(rowOf(widget).subtitle); }
QString icon(SettingsWidget widget) { return QString::fromLatin1(rowOf(widget).icon); }
IslandPanelModule panelModule(SettingsWidget widget) { return rowOf(widget).module; }

} // namespace SettingsWidgets

namespace SettingsPreviewModes {

QString rawValue(SettingsPreviewMode mode)
{
    switch (mode) {
    case SettingsPreviewMode::normal: return QStringLiteral("normal");
    case SettingsPreviewMode::playing: return QStringLiteral("playing");
    case SettingsPreviewMode::expanded: return QStringLiteral("expanded");
    }
    // Reached only by a value outside the enumerators, for example one cast from an integer.
    return QStringLiteral("normal");
}

// Compares against rawValue(), so the names are spelled in one place. A new mode must be added to
// this list as well as to the switch, or its name is not recognised.
std::optional<SettingsPreviewMode> fromRaw(const QString &raw)
{
    for (SettingsPreviewMode mode : {SettingsPreviewMode::normal, SettingsPreviewMode::playing,
                                     SettingsPreviewMode::expanded}) {
        if (raw == rawValue(mode))
            return mode;
    }
    return std::nullopt;
}

} // namespace SettingsPreviewModes
