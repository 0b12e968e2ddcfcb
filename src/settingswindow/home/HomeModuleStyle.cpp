/*
 * Looks up the fixed colours, texts and symbol names that represent a panel module or a settings
 * card. The functions keep no state and depend only on their argument, so paintRow in the order
 * list can call them on each repaint. The switches have no default label, which lets a compiler
 * that checks enum switches report a new enumerator without a case.
 */
#include "settingswindow/home/HomeModuleStyle.h"

#include "kit/AppColor.h"

QColor HomeModuleStyle::accentColor(IslandPanelModule module)
{
    switch (module) {
    case IslandPanelModule::weather: return srgbColor(0.14, 0.58, 0.98);
    case IslandPanelModule::todo: return AppColor::todoOrange();
    case IslandPanelModule::media: return AppColor::mediaRed();
    case IslandPanelModule::quickApps: return AppColor::appsBlue();
    case IslandPanelModule::shortcuts: return AppColor::shortcutsTeal();
    case IslandPanelModule::imageCard: return srgbColor(0.24, 0.72, 0.46);
    case IslandPanelModule::deviceInfo: return srgbColor(0.20, 0.62, 0.92);
    case IslandPanelModule::mirror: return srgbColor(0.16, 0.72, 0.68);
    }
    // Reached only by a value outside the cases above; the result is an invalid QColor, not a
    // fallback colour.
    return {};
}

QString HomeModuleStyle::title(IslandPanelModule module)
{
    switch (module) {
    case IslandPanelModule::weather: return QStringLiteral("天气");
    case IslandPanelModule::todo: return QStringLiteral("待办");
    case IslandPanelModule::media: return QStringLiteral("播放");
    case IslandPanelModule::quickApps: return QStringLiteral("快捷应用");
    case IslandPanelModule::shortcuts: return QStringLiteral("快捷指令");
    case IslandPanelModule::imageCard: return QStringLiteral("图片卡片");
    case IslandPanelModule::deviceInfo: return QStringLiteral("设备信息");
    case IslandPanelModule::mirror: return QStringLiteral("镜子");
    }
    return {};
}

// The order list passes this name to the icon badge, so a new entry must be a symbol the badge can
// draw.
QString HomeModuleStyle::symbol(IslandPanelModule module)
{
    switch (module) {
    case IslandPanelModule::weather: return QStringLiteral("cloud.sun.fill");
    case IslandPanelModule::todo: return QStringLiteral("checklist");
    case IslandPanelModule::media: return QStringLiteral("music.note");
    case IslandPanelModule::quickApps: return QStringLiteral("square.grid.2x2.fill");
    case IslandPanelModule::shortcuts: return QStringLiteral("bolt.fill");
    case IslandPanelModule::imageCard: return QStringLiteral("photo.fill.on.rectangle.fill");
    case IslandPanelModule::deviceInfo: return QStringLiteral("cpu.fill");
    case IslandPanelModule::mirror: return QStringLiteral("person.crop.square.fill");
    }
    return {};
}

// The order list draws this on a single line and cuts it with an ellipsis, so long texts lose
// their end.
QString HomeModuleStyle::description(IslandPanelModule module)
{
    switch (module) {
    case IslandPanelModule::weather: return QStringLiteral("查看天气与体感");
    case IslandPanelModule::todo: return QStringLiteral("管理轻量待办任务");
    case IslandPanelModule::media: return QStringLiteral("播放信息与歌词");
    case IslandPanelModule::quickApps: return QStringLiteral("常用应用启动");
    case IslandPanelModule::shortcuts: return QStringLiteral("运行文件夹中的快捷指令");
    case IslandPanelModule::imageCard: return QStringLiteral("展示图片或循环播放文件夹");
    case IslandPanelModule::deviceInfo: return QStringLiteral("查看 CPU 与存储状态");
    case IslandPanelModule::mirror: return QStringLiteral("摄像头仅在卡片可见时开启");
    }
    return {};
}

QString HomeWidgetCard::title(SettingsWidget widget)
{
    switch (widget) {
    case SettingsWidget::todo: return QStringLiteral("待办事项");
    case SettingsWidget::mirror: return QStringLiteral("镜子");
    case SettingsWidget::weather: return QStringLiteral("天气");
    case SettingsWidget::music: return QStringLiteral("音乐");
    case SettingsWidget::quickApps: return QStringLiteral("快捷应用");
    case SettingsWidget::shortcuts: return QStringLiteral("快捷指令");
    case SettingsWidget::imageCard: return QStringLiteral("图片卡片");
    case SettingsWidget::deviceInfo: return QStringLiteral("设备信息");
    }
    return {};
}

std::optional<QString> HomeWidgetCard::settingsLabel(SettingsWidget widget)
{
    // Kinds without a settings button return no value instead of an empty text, so callers must
    // test the optional before reading it. Adding a kind means choosing one of these three groups.
    switch (widget) {
    case SettingsWidget::todo:
    case SettingsWidget::music:
    case SettingsWidget::quickApps:
    case SettingsWidget::shortcuts: return QStringLiteral("配置");
    case SettingsWidget::imageCard: return QStringLiteral("来源");
    case SettingsWidget::mirror:
    case SettingsWidget::weather:
    case SettingsWidget::deviceInfo: return std::nullopt;
    }
    return std::nullopt;
}

// Cards and panel modules are separate enums whose names do not always match (music here, media
// there). The conversion is left to SettingsWidgets so that the mapping is not repeated, and
// callers must allow for a card that yields no module.
std::optional<IslandPanelModule> HomeWidgetCard::panelModule(SettingsWidget widget)
{
    return SettingsWidgets::panelModule(widget);
}
