/*
 * Builds the two legal texts of the about page, privacy and licence, as plain data with no widgets
 * involved. AboutLegalFacts::current() first collects what depends on the build, such as hosts,
 * the support address and the place of the licence texts; makePrivacy() and makeLicense() then
 * weave those facts into fixed prose. privacy() and license() run that path on their first call
 * and keep the result. plainText() flattens a finished document into lines.
 */
#include "settingswindow/about/AboutLegalDocument.h"

#include "foundation/BuildFacts.h"
#include "lyrics/LyricsEndpoints.h"
#include "platform/linux/NominatimPlaceNameResolver.h"
#include "status/WeatherForecastClient.h"
#include "status/WeatherPlaceSearch.h"
#include "nowplaying/ArtworkFallback.h"
#include "settingswindow/about/LicenseNotices.h"

namespace {

// Channels run from 0 to 1 and Qt 6 takes them as float, hence the casts; 0.04, 0.52, 1.0 comes
// out near 10, 133, 255.
QColor rgb(double r, double g, double b)
{
    return QColor::fromRgbF(float(r), float(g), float(b));
}

QString joinedHosts(const QStringList &hosts)
{
    return hosts.join(QStringLiteral("、"));
}

constexpr const char *openMeteoTermsURL = "https://open-meteo.com/en/terms";
constexpr const char *ccBy4URL = "https://creativecommons.org/licenses/by/4.0/";

// Shortens the feed address to its host for the prose. A value without a scheme parses as a path
// and has no host, so it is shown whole rather than leaving a gap in the sentence.
QString feedHost(const QString &feedURL)
{
    const QUrl url(feedURL);
    return url.host().isEmpty() ? feedURL : url.host();
}

} // namespace

// Picks the sentence above the component list, so that it points at where the licence texts lie
// for this copy. Each variant embeds licensesDirectory as it stands and ends in a colon, since the
// list follows.
static QString licensesIntroduction(const AboutLegalFacts &facts)
{
    switch (facts.licensesPlace) {
    case LicenseTextsPlace::installed:
        return QStringLiteral("Tarrowin 使用了以下开源项目，其原始版权及完整许可文本随应用安装在 ") + facts.licensesDirectory
               + QStringLiteral("：");
    case LicenseTextsPlace::buildFolder:
        return QStringLiteral("Tarrowin 使用了以下开源项目；此副本从构建目录运行，其原始版权及完整许可文本在 ")
               + facts.licensesDirectory + QStringLiteral("：");
    case LicenseTextsPlace::systemDocs:
        break;
    }
    return QStringLiteral("Tarrowin 使用了以下开源项目，其原始版权及完整许可文本见 ") + facts.licensesDirectory
           + QStringLiteral(" 中各软件包的 copyright 文件：");
}

AboutLegalFacts AboutLegalFacts::current()
{
    AboutLegalFacts facts;
    facts.supportEmail = BuildFacts::supportEmail();
    facts.updateFeedURL = BuildFacts::updateFeedURL();
    const LicenseTexts texts = LicenseNotices::licenseTexts();
    facts.licensesDirectory = texts.directory;
    facts.licensesPlace = texts.place;

    // The hosts follow the endpoint table, but the purpose text beside them is written by hand and
    // names the providers, so a provider added to or dropped from the table needs an edit in both
    // places.
    const LyricsEndpoints lyrics = LyricsEndpoints::standard();
    facts.services.append({QStringLiteral("歌词"),
                           {lyrics.qqMusic.host, lyrics.kugouSearch.host, lyrics.kugouLyricSearch.host,
                            lyrics.kugouLyricDownload.host, lyrics.lrclib.host, lyrics.netEase.host},
                           QStringLiteral("向 QQ 音乐、酷狗音乐、LRCLIB 及第三方网易云音乐歌词接口发送曲名、艺人、专辑和时长，"
                                          "用于匹配同步歌词")});
    // The host list holds just the search service. Cover addresses supplied by a player cannot be
    // listed in advance, which is why the purpose text mentions those downloads in words.
    facts.services.append({QStringLiteral("专辑封面"),
                           {ArtworkFallback::defaultBaseUrl().host()},
                           QStringLiteral("播放器没有提供封面时，向 Apple iTunes Search API 发送曲名、艺人与专辑以搜索封面；"
                                          "播放器（如 Spotify）自己给出的封面网址会被直接下载")});
    facts.services.append({QStringLiteral("地点名称"),
                           {QUrl(QString::fromLatin1(NominatimPlaceNameResolver::defaultBaseUrl)).host()},
                           QStringLiteral("新建待办需要当前位置时，向 OpenStreetMap 的 Nominatim 服务发送近似经纬度，"
                                          "换取地点名称")});
    facts.services.append({QStringLiteral("天气"),
                           {QUrl(QString::fromLatin1(WeatherForecastClient::defaultBaseUrl)).host()},
                           QStringLiteral("显示天气时，向 Open-Meteo 发送近似经纬度（四位小数），换取当地天气预报")});
    facts.services.append({QStringLiteral("地点搜索"),
                           {QUrl(QString::fromLatin1(WeatherPlaceSearch::defaultBaseUrl)).host()},
                           QStringLiteral("在“手动位置”中搜索地点时，向 Open-Meteo 的地理编码服务发送你输入的地名，"
                                          "换取候选地点及其经纬度")});
    return facts;
}

// Its varying parts come from facts alone, so other facts give the matching text. It uses the
// services, the feed address and the support address; the licence fields play no part here.
AboutLegalDocument AboutLegalDocument::makePrivacy(const AboutLegalFacts &facts)
{
    AboutLegalDocument doc;
    doc.title = QStringLiteral("隐私说明");
    doc.subtitle = QStringLiteral("系统权限边界、本地数据保护与联网请求清单");
    doc.icon = QStringLiteral("hand.raised.fill");
    doc.introduction = QStringLiteral(
        "Tarrowin 遵循本地优先、最小权限与透明可控原则。Tarrowin 不会出售你的个人信息，不接入广告追踪或第三方行为统计 SDK，"
        "也不会建立云端账户或用户画像；所有核心功能均在你的电脑本地运行。");

    // The braces fill AboutLegalSection by position: title, icon, icon colour, body, items. Title,
    // icon and body are strings alike, so swapping two of them, here or in the struct, still
    // compiles and shows the wrong text.
    AboutLegalSection permissions{
        QStringLiteral("系统权限与使用边界"), QStringLiteral("checkmark.shield.fill"), rgb(0.04, 0.52, 1.0),
        QStringLiteral("仅在你主动开启对应模块时，Tarrowin 才会使用所需的系统能力。拒绝或随时撤回某项权限，不会影响其他无关功能正常使用。"),
        {
            QStringLiteral("摄像头（镜子卡片）：仅在灵动岛展开且「镜子」卡片可见时开启实时预览；收起灵动岛或切换页面后立即关闭并释放摄像头，"
                           "画面不录制、不保存、不上传。"),
            QStringLiteral("定位服务（天气与待办）：通过 GeoClue 获取近似位置，用于当地天气，或在新建待办时按需填入位置。"),
            QStringLiteral("提醒事项（iCalendar 文件夹）：读取提醒事项文件夹中的 iCalendar 任务文件以展示你的待办清单，"
                           "仅在你主动执行新建、编辑、完成或删除操作时写回该文件夹。"),
            QStringLiteral("媒体播放状态（MPRIS）：通过会话总线读取你允许的播放器（音乐播放器、Spotify、QQ 音乐、网易云音乐）的曲目名称、"
                           "艺人、专辑、封面与进度，绝不读取账号密码或个人隐私数据。"),
            QStringLiteral("文件管理器右键菜单：仅在你明确授权的文件夹中执行新建文件或打开终端操作，不扫描未授权路径。"),
            QStringLiteral("通知与横幅：天气、设备状态等提示显示在 Tarrowin 自己的横幅窗口中；待办的到期提醒通过桌面的通知服务发送，可随时关闭。"),
            QStringLiteral("指针与快捷键：为在指针靠近屏幕顶部时展开灵动岛，Tarrowin 通过 XInput2 跟随指针位置；剪贴板弹窗占用 Super+V 快捷键；"
                           "从弹窗粘贴时只向当前窗口发送一次模拟的粘贴按键（终端中为 Shift+Insert，其他窗口为 Ctrl+V）。Tarrowin 不记录任何按键。"),
        }};

    AboutLegalSection stored{
        QStringLiteral("保存在本机的数据"), QStringLiteral("internaldrive.fill"), rgb(0.35, 0.34, 0.84),
        QStringLiteral("Tarrowin 不提供自有云同步服务，以下配置与记录均保存在你当前的电脑本机，并由你完全掌控："),
        {
            QStringLiteral("偏好配置：$XDG_CONFIG_HOME/com.personal.Tarrowin/defaults.json（通常位于 ~/.config），包含卡片顺序、"
                           "快捷应用、快捷指令与上一次成功的近似天气坐标。"),
            QStringLiteral("剪贴板历史：开启剪贴板功能后仅保存在 $XDG_DATA_HOME/com.personal.Tarrowin/（通常位于 ~/.local/share），"
                           "文件只有你本人可读写（0600），支持自动忽略密码管理器等敏感来源、自定义保留条数上限及一键清空。"),
            QStringLiteral("歌词缓存：同一文件夹中的 LyricsCache.sqlite，保存歌词文本以提升响应速度与离线体验，30 天后过期清除。"),
            QStringLiteral("提醒事项与文件工作台：待办保存在提醒事项文件夹中（iCalendar 文件）；文件工作台只读取或操作你主动拖入或选择的文件夹，"
                           "不会向外部上传任何文件。"),
        }};

    // One line per service, with name, purpose and then the hosts in brackets, followed by one
    // line on updates. The five services of current() thus give six items, and an empty service
    // list still leaves the update line.
    QStringList requests;
    for (const AboutNetworkService &service : facts.services)
        requests.append(service.name + QStringLiteral("：") + service.purpose + QStringLiteral("（")
                        + joinedHosts(service.hosts) + QStringLiteral("）。"));
    // An empty feed address means that the build has no update source, so the text says that
    // nothing is requested. Otherwise the feed is named by its host, through feedHost().
    if (facts.updateFeedURL.isEmpty())
        requests.append(QStringLiteral("版本更新检查：此版本未设置更新源，不会发起更新请求；请通过安装它的软件包管理器更新。"));
    else
        requests.append(QStringLiteral("版本更新检查：仅在你点击「检查更新」时向 ") + feedHost(facts.updateFeedURL)
                        + QStringLiteral(" 请求版本发布清单，只比较版本号，不下载也不安装任何内容。"));
    AboutLegalSection network{
        QStringLiteral("联网请求清单"), QStringLiteral("network"), rgb(0.1, 0.72, 0.82),
        QStringLiteral("仅在对应联网能力启用时，应用才会向下列服务发起最小化请求。外部服务会按各自隐私政策处理 IP 地址与常规连接信息："),
        requests};

    AboutLegalSection control{
        QStringLiteral("你的控制权与联系方式"), QStringLiteral("slider.horizontal.3"), rgb(0.16, 0.68, 0.36),
        QStringLiteral("你可以在 Tarrowin 设置中独立停用任意模块或总开关，也可随时在桌面的隐私设置中撤回已授予的系统权限。"),
        {
            QStringLiteral("关闭灵动岛或对应功能模块后，后台轮询、监听任务与临时窗口会立即停止并释放资源。"),
            QStringLiteral("如对隐私保护有任何疑问、数据说明需求或安全反馈，请联系 ") + facts.supportEmail + QStringLiteral("。"),
        }};

    doc.sections = {permissions, stored, network, control};
    doc.references = {
        {QStringLiteral("Open-Meteo 服务条款与隐私政策"), QUrl(QString::fromLatin1(openMeteoTermsURL))},
        {QStringLiteral("Apple 隐私政策（iTunes Search API）"), QUrl(QStringLiteral("https://www.apple.com/legal/privacy/"))},
    };
    doc.footer = QStringLiteral("本隐私说明会随 Tarrowin 功能迭代同步更新。若未来新增账号系统、云同步或新的外部数据来源，将在本页及更新日志中明确说明。");
    return doc;
}

// Takes the licence directory, its kind of place and the support address from facts, but the
// component list straight from LicenseNotices::all(). Passing other facts therefore leaves the
// listed components unchanged.
AboutLegalDocument AboutLegalDocument::makeLicense(const AboutLegalFacts &facts)
{
    AboutLegalDocument doc;
    doc.title = QStringLiteral("许可信息");
    doc.subtitle = QStringLiteral("软件授权条款、开源组件致谢与外部服务声明");
    doc.icon = QStringLiteral("doc.text.fill");
    doc.introduction = QStringLiteral(
        "Tarrowin 由独立开发者持续设计并维护。本页面列出 Tarrowin 应用本体、所用开源组件、平台接口及第三方数据服务的许可与权属说明。");

    QStringList components;
    for (const ComponentNotice &notice : LicenseNotices::all()) {
        // A notice named Foo with version 1.2 and licence MIT becomes "Foo 1.2（MIT）：" plus its
        // usage and a full stop. The space is added together with the version, so a component
        // without one gets no gap before the bracket.
        QString line = notice.name;
        if (!notice.version.isEmpty())
            line += QLatin1Char(' ') + notice.version;
        line += QStringLiteral("（") + notice.license + QStringLiteral("）：") + notice.usage + QStringLiteral("。");
        components.append(line);
    }
    components.append(QStringLiteral("tarrowin-media-adapter：读取系统媒体播放状态的辅助程序，是 Tarrowin 自己的代码，随应用一同安装。"));
    AboutLegalSection openSource{
        QStringLiteral("开源组件致谢"), QStringLiteral("shippingbox.fill"), rgb(0.56, 0.36, 0.94),
        licensesIntroduction(facts),
        components};

    AboutLegalSection platform{
        QStringLiteral("平台接口与商标"), QStringLiteral("desktopcomputer"), rgb(0.44, 0.47, 0.52),
        QStringLiteral("Tarrowin 基于 Qt 6 Widgets 构建，运行在 X11 上，并使用 freedesktop.org 的公开接口：MPRIS 媒体播放接口、"
                       "桌面通知（org.freedesktop.Notifications）、文件管理器接口（org.freedesktop.FileManager1）、"
                       "org.freedesktop.Application、XDG 桌面门户的外观设置、桌面入口与基础目录规范、回收站与缩略图规范、"
                       "EWMH 窗口提示、systemd-logind、UPower、GeoClue 与 AT-SPI 无障碍总线。"),
        {QStringLiteral("Apple、Apple Music、iTunes 为 Apple Inc. 的商标；Spotify 为 Spotify AB 的商标；QQ 音乐、酷狗音乐为腾讯音乐娱乐集团的商标；"
                        "网易云音乐为网易公司的商标；Qt 为 The Qt Company Ltd. 的商标；Debian 为 Software in the Public Interest, Inc. "
                        "的注册商标；Linux 为 Linus Torvalds 的注册商标。")}};

    AboutLegalSection services{
        QStringLiteral("第三方数据服务与权属声明"), QStringLiteral("cloud.sun.fill"), rgb(0.12, 0.58, 0.96),
        QStringLiteral("应用展示的天气、专辑封面与实时歌词来源于外部服务，其内容版权、准确性与可用性由各服务提供方独立负责："),
        {
            QStringLiteral("天气数据由 Open-Meteo.com 提供，依 CC BY 4.0（知识共享署名 4.0 国际）许可使用；地点搜索使用 Open-Meteo 的地理编码服务，"
                           "其数据来自 GeoNames（CC BY 4.0）。使用条款见 ")
                + QString::fromLatin1(openMeteoTermsURL) + QStringLiteral("。"),
            QStringLiteral("专辑封面与曲目搜索结果可能来自 Apple iTunes Search API，受 Apple 媒体服务相关条款约束。"),
            QStringLiteral("歌词匹配可能使用 QQ 音乐、酷狗音乐、LRCLIB 及第三方网易云音乐接口；歌词、曲目元数据与封面权属归原作者、"
                           "发行方或服务提供者所有。"),
            QStringLiteral("应用中提及的第三方软件名称与图标仅用于说明兼容支持，不代表官方合作或背书。如有许可或权利咨询，请联系 ")
                + facts.supportEmail + QStringLiteral("。"),
        }};

    doc.sections = {openSource, platform, services};
    // The last link is a file address made from the licence directory, while the others lead to
    // the web. The sheet hands both kinds to the same opener.
    doc.references = {
        {QStringLiteral("Qt 许可说明"), QUrl(QStringLiteral("https://www.qt.io/licensing/"))},
        {QStringLiteral("Open-Meteo 服务条款"), QUrl(QString::fromLatin1(openMeteoTermsURL))},
        {QStringLiteral("CC BY 4.0 许可协议"), QUrl(QString::fromLatin1(ccBy4URL))},
        {QStringLiteral("Apple 媒体服务条款"), QUrl(QStringLiteral("https://www.apple.com/legal/internet-services/"))},
        {QStringLiteral("本机的完整许可文本"), QUrl::fromLocalFile(facts.licensesDirectory)},
    };
    doc.footer = QStringLiteral("本说明涵盖 Tarrowin 当前版本涉及的主要软件授权、开源组件与数据服务来源，不替代各权利人独立发布的完整协议条款。");
    return doc;
}

// The static is built on the first call, and C++ makes that initialisation thread-safe. Facts that
// change later are not picked up. Callers may hold on to the returned reference, which matters
// because AboutLegalDocumentView keeps a reference and no copy.
const AboutLegalDocument &AboutLegalDocument::privacy()
{
    static const AboutLegalDocument document = makePrivacy(AboutLegalFacts::current());
    return document;
}

const AboutLegalDocument &AboutLegalDocument::license()
{
    static const AboutLegalDocument document = makeLicense(AboutLegalFacts::current());
    return document;
}

// Follows the reading order of the page. Icon names and colours are left out, as they are not text
// the reader sees. Empty strings stay in as blank lines.
QString AboutLegalDocument::plainText() const
{
    QStringList parts{title, subtitle, introduction};
    for (const AboutLegalSection &section : sections) {
        parts << section.title << section.body;
        // Adds the items one by one, not as a single entry: a section with three items yields five
        // lines, title and body included.
        parts << section.items;
    }
    for (const AboutLegalReference &reference : references)
        parts << reference.title << reference.id();
    parts << footer;
    return parts.join(QLatin1Char('\n'));
}
