/*
 * Finds settings areas by text in a fixed table. filtered() walks entries() and asks each one's
 * matches(), which puts the query and the entry's texts through the same folding and then looks
 * for a plain substring. There is no ranking: results keep table order, and several can lead to
 * the same page.
 */
#include "settingswindow/SettingsSearch.h"

namespace {

// Composing first makes an accented letter equal whether it was typed as one code point or as a
// letter plus a combining mark. Both sides of a comparison must pass through here.
QString folded(const QString &text)
{
    return text.normalized(QString::NormalizationForm_C).toLower();
}

// Keywords are decoded as UTF-8, since many are Chinese.
QStringList words(std::initializer_list<const char *> list)
{
    QStringList out;
    for (const char *word : list)
        out << QString::fromUtf8(word);
    return out;
}

SettingsSearchEntry entry(const char *id, const char *title, const char *subtitle,
                          std::initializer_list<const char *> keywords, SettingsPage page)
{
    return {QString::fromUtf8(id), QString::fromUtf8(title), QString::fromUtf8(subtitle), words(keywords), page};
}

} // namespace

// " QQ " is trimmed and folded to "qq", which the music entry has as a keyword. Inner spaces
// count: "apple music" matches that entry, "music apple" does not.
bool SettingsSearchEntry::matches(const QString &query) const
{
    const QString needle = folded(SettingsSearch::trimmedQuery(query));
    // Without this check an empty query would match each entry, because every string contains the
    // empty one.
    if (needle.isEmpty())
        return false;
    if (folded(title).contains(needle) || folded(subtitle).contains(needle))
        return true;
    for (const QString &keyword : keywords) {
        if (folded(keyword).contains(needle))
            return true;
    }
    return false;
}

namespace SettingsSearch {

// Built on first use and kept. Three entries lead to `home`, so the page does not identify an
// entry; the id does.
const QList<SettingsSearchEntry> &entries()
{
    // The file-manager entry names this desktop's file manager.
    static const QList<SettingsSearchEntry> table{
        entry("home-preview", "灵动岛预览", "首页 · 默认 / 播放中 / 展开", {"预览", "灵动岛", "刘海", "home", "preview"},
              SettingsPage::home),
        entry("home-side-icons", "左右侧状态", "首页 · 天气、电池、网速、时钟、农历",
              {"状态", "左侧", "右侧", "天气", "电池", "网速", "时钟", "cpu", "内存", "磁盘"}, SettingsPage::home),
        entry("home-widgets", "小组件与卡片", "首页 · 开关与顺序排序",
              {"小组件", "卡片", "顺序", "镜子", "图片", "设备信息", "拖动"}, SettingsPage::home),
        entry("todo", "待办", "提醒事项同步与轻量待办", {"待办", "todo", "提醒事项", "任务", "日历"}, SettingsPage::todo),
        entry("music", "音乐与歌词", "播放源、桌面歌词、胶囊歌词、托盘歌词",
              {"音乐", "歌词", "apple music", "spotify", "qq", "网易云", "播控", "桌面歌词"}, SettingsPage::music),
        entry("quickApps", "应用", "快捷应用启动与列数设置", {"应用", "快捷应用", "app", "启动"}, SettingsPage::quickApps),
        entry("clipboard", "剪贴板", "文本与图片历史、全局快捷键与敏感内容过滤",
              {"剪贴板", "粘贴", "复制", "历史", "win+v", "^v", "clipboard", "图片", "快捷键"}, SettingsPage::clipboard),
        entry("finderMenu", "文件管理器右键", "新建文件、在终端中打开与复制当前路径",
              {"文件管理器", "右键", "超级右键", "finder", "nautilus", "新建文件", "复制路径", "终端", "terminal",
               "iterm"},
              SettingsPage::finderMenu),
        entry("shortcuts", "指令", "快捷指令与运行卡片", {"指令", "快捷指令", "shortcuts", "自动化"},
              SettingsPage::shortcuts),
        entry("notifications", "通知", "低电量、天气变化、网速与系统通知", {"通知", "提醒", "电量", "天气", "横幅"},
              SettingsPage::notifications),
        entry("general", "通用", "外观、字体、动画手感、语言、开机自启",
              {"通用", "外观", "字体", "圆润", "系统字体", "语言", "触控", "自启", "高度", "宽度"}, SettingsPage::general),
        entry("about", "关于 Tarrowin", "版本信息、检查更新与问题反馈", {"关于", "更新", "反馈", "版本", "email"},
              SettingsPage::about),
    };
    return table;
}

QString trimmedQuery(const QString &query)
{
    return query.trimmed();
}

// For example, "天气" gives the side icons entry and then the notifications entry, both through
// their subtitles.
QList<SettingsSearchEntry> filtered(const QString &query)
{
    QList<SettingsSearchEntry> out;
    if (trimmedQuery(query).isEmpty())
        return out;
    for (const SettingsSearchEntry &e : entries()) {
        if (e.matches(query))
            out << e;
    }
    return out;
}

} // namespace SettingsSearch
