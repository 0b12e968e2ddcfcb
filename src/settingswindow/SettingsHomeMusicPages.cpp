// The home and music pages of the settings root view and their operations.
#include "settingswindow/SettingsRootView.h"

#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QStandardPaths>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QMessageBox>
#include <QPushButton>
#include <QVBoxLayout>

#include "core/settings/IslandSettings.h"
#include "island/geometry/IslandShellLayout.h"
#include "kit/AppButton.h"
#include "kit/AppColor.h"
#include "kit/AppleSettingsIconBadge.h"
#include "kit/FileChooserList.h"
#include "kit/KitEnvironment.h"
#include "kit/settings/HomeIslandCapsuleToggle.h"
#include "kit/settings/KitTextLabel.h"
#include "kit/settings/ResetPrompt.h"
#include "kit/settings/SettingsContentOpacity.h"
#include "kit/settings/SettingsLayoutTier.h"
#include "kit/settings/SettingsPageScaffold.h"
#include "kit/settings/SettingsSectionCard.h"
#include "settingswindow/SettingsEditorModel.h"
#include "settingswindow/home/HomeWidgetsSection.h"

namespace {

// The image chooser: a file dialog over pictures that also takes the folder
// the user is in or has selected.
class ImageOrFolderDialog final : public QFileDialog {
public:
    ImageOrFolderDialog(QWidget *parent, const QString &current) : QFileDialog(parent)
    {
        // Needs Qt's own widgets: the code below finds the name field and the list by object name
        // and adds a label to the dialog's grid, none of which a native dialog offers.
        setOption(QFileDialog::DontUseNativeDialog);
        setWindowTitle(QStringLiteral("选择一张图片或图片文件夹"));
        setLabelText(QFileDialog::Accept, QStringLiteral("选择"));
        // This mode is about one existing file; folders get through because `accept()` below
        // handles them itself.
        setFileMode(QFileDialog::ExistingFile);
        // The pictures the card shows, vector ones included.
        setNameFilters(QStringList{
            QStringLiteral("图片 (*.png *.jpg *.jpeg *.gif *.webp *.bmp *.tif *.tiff *.heic *.svg *.svgz)")});
        // Chinese texts and whole columns in the list, as in the shelf's
        // folder chooser (before the selection is connected below).
        FileChooserList::adopt(*this);
        // The dialog names its button "打开" for a selected folder (going in)
        // and turns it off while nothing is selected; here it chooses what is
        // selected or else the folder the user is in, so it says "选择" and
        // stays on. Qt sets it again on each of these, before us.
        if (auto *name = findChild<QLineEdit *>(QStringLiteral("fileNameEdit")))
            connect(name, &QLineEdit::textChanged, this, [this] { keepChooseButton(); });
        connect(this, &QFileDialog::currentChanged, this, [this] { keepChooseButton(); });
        // A click in the list (both views share its selection).
        if (auto *list = findChild<QListView *>(QStringLiteral("listView")); list && list->selectionModel())
            connect(list->selectionModel(), &QItemSelectionModel::selectionChanged, this,
                    [this] { keepChooseButton(); });
        connect(this, &QFileDialog::directoryEntered, this, [this] { keepChooseButton(); });
        connect(this, &QFileDialog::filterSelected, this, [this] { keepChooseButton(); });
        // Starts in the chosen folder, or beside the chosen picture with it
        // selected; without a choice (or when it is gone) among the user's
        // pictures (the home folder when there are none).
        const QFileInfo chosenInfo(current);
        // For a stored folder the dialog opens inside it, so pressing the button at once chooses
        // that folder again.
        if (!current.isEmpty() && chosenInfo.isDir()) {
            setDirectory(chosenInfo.absoluteFilePath());
        } else if (!current.isEmpty() && chosenInfo.isFile() && chosenInfo.absoluteDir().exists()) {
            // The folder is set before the file is selected in it: for `/pics/a.png` the dialog
            // shows `/pics` with `a.png` marked. A picture that no longer exists fails the
            // `isFile()` test and falls through to the pictures folder.
            setDirectory(chosenInfo.absolutePath());
            selectFile(chosenInfo.absoluteFilePath());
        } else {
            const QString pictures = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
            setDirectory(!pictures.isEmpty() && QFileInfo(pictures).isDir() ? pictures : QDir::homePath());
        }
        // What a folder does, said in the dialog itself, under its controls.
        auto *message = new QLabel(QString::fromUtf8(messageText), this);
        message->setObjectName(QStringLiteral("imageChooserMessage"));
        message->setWordWrap(true);
        // Rows count from zero, so `rowCount()` is the first free one: with rows 0 to 3 the
        // message lands in row 4, across the full width.
        if (auto *grid = qobject_cast<QGridLayout *>(layout()))
            grid->addWidget(message, grid->rowCount(), 0, 1, grid->columnCount());
        // The connections above react to changes, so the state the dialog opens with needs this
        // first call.
        keepChooseButton();
    }
    static constexpr const char *messageText = "选择文件夹后，灵动岛会循环展示其中的图片。";
    // Filled by `accept()` and read after the dialog has closed; it stays empty when the user
    // cancels at once.
    QString chosen;

private:
    void keepChooseButton()
    {
        // The dialog stays in its default open mode, where the accepting button is the box's Open
        // button. If it cannot be found, the dialog is left as Qt set it up.
        auto *buttons = findChild<QDialogButtonBox *>();
        QPushButton *choose = buttons ? buttons->button(QDialogButtonBox::Open) : nullptr;
        if (!choose)
            return;
        choose->setText(QStringLiteral("选择"));
        choose->setEnabled(true);
    }

protected:
    void accept() override
    {
        const QStringList files = selectedFiles();
        // Nothing selected means the folder the user is in, which is why the button has to stay
        // enabled without a selection.
        const QString path = files.isEmpty() ? directory().absolutePath() : files.first();
        if (QFileInfo(path).isDir()) {
            chosen = path;
            // Calls the grandparent on purpose: in this file mode `QFileDialog::accept()` would
            // enter the folder and keep the dialog open instead of choosing it.
            QDialog::accept();
            return;
        }
        chosen = path;
        // Qt's own checks still run for a file and may keep the dialog open, for instance when a
        // typed name does not exist. `chosen` is already set by then, but it is read after an
        // accepted close, and a later attempt overwrites it.
        QFileDialog::accept();
    }
};

std::optional<QString> runImageDialog(QWidget *parent, const QString &current)
{
    ImageOrFolderDialog dialog(parent, current);
    // Blocks until the dialog closes. Cancelling gives no value, which the caller takes as "leave
    // the image card as it is".
    if (dialog.exec() != QDialog::Accepted || dialog.chosen.isEmpty())
        return std::nullopt;
    return dialog.chosen;
}

// One chooser for the whole program, held in a function static and returned by reference so that
// `setImageSourceChooser()` can replace it.
SettingsRootView::ImageSourceChooser &imageChooser()
{
    static SettingsRootView::ImageSourceChooser chooser = runImageDialog;
    return chooser;
}

QWidget *pageScaffold(double maxWidth, PageHeaderView *header)
{
    // The callers cast the result back to SettingsPageScaffold with `static_cast`, which does no
    // check, so this has to go on creating exactly that type.
    return new SettingsPageScaffold(SettingsPageScaffold::standardVerticalPadding,
                                    SettingsPageScaffold::standardSectionSpacing,
                                    SettingsPageScaffold::standardContentTopPadding, maxWidth, header);
}

} // namespace

void SettingsRootView::setImageSourceChooser(ImageSourceChooser chooser)
{
    // An empty function brings the built-in dialog back. The change holds for the root views that
    // already exist too, since they share the chooser.
    imageChooser() = chooser ? std::move(chooser) : ImageSourceChooser(runImageDialog);
}

const QList<SettingsWidget> &SettingsRootView::homeWidgets()
{
    // This list decides what the section is given and what is counted: a widget left out of it
    // appears in neither, even with its switch on.
    static const QList<SettingsWidget> widgets{SettingsWidget::mirror,     SettingsWidget::imageCard,
                                               SettingsWidget::todo,       SettingsWidget::deviceInfo,
                                               SettingsWidget::weather,    SettingsWidget::music,
                                               SettingsWidget::quickApps,  SettingsWidget::shortcuts};
    return widgets;
}

int SettingsRootView::enabledHomeWidgetCount() const
{
    // Counted over `homeWidgets()` rather than taken from the size of the model's set, so the
    // number fits the widgets handed to the section.
    int count = 0;
    for (SettingsWidget widget : homeWidgets())
        count += m_model.enabledWidgets().contains(widget) ? 1 : 0;
    return count;
}

bool SettingsRootView::isWidgetEffectivelyEnabled(SettingsWidget widget) const
{
    return m_model.enabledWidgets().contains(widget);
}

void SettingsRootView::toggleWidget(SettingsWidget widget)
{
    // Nothing is redrawn here. The model emits `enabledWidgetsChanged`, and the section built
    // below refreshes on that.
    m_model.toggleWidget(widget);
}

void SettingsRootView::openWidgetSettings(SettingsWidget widget)
{
    switch (widget) {
    case SettingsWidget::todo: m_model.setSelectedSettingsPage(SettingsPage::todo); break;
    case SettingsWidget::music: m_model.setSelectedSettingsPage(SettingsPage::music); break;
    case SettingsWidget::quickApps: m_model.setSelectedSettingsPage(SettingsPage::quickApps); break;
    case SettingsWidget::shortcuts: m_model.setSelectedSettingsPage(SettingsPage::shortcuts); break;
    // The image card has no page of its own to go to; its setting is the picture or folder, so the
    // chooser opens straight away.
    case SettingsWidget::imageCard: chooseImageCardSource(); break;
    // These three have nothing to open, and naming them instead of using a default lets a compiler
    // point out a newly added widget.
    case SettingsWidget::weather:
    case SettingsWidget::mirror:
    case SettingsWidget::deviceInfo: break;
    }
}

void SettingsRootView::moveModule(IslandPanelModule module, IslandPanelModule target, bool animated)
{
    Q_UNUSED(animated); // the order sheet animates its own rows
    QList<IslandPanelModule> visible = IslandShellLayout::visibleModules(m_settings);
    const qsizetype from = visible.indexOf(module);
    const qsizetype to = visible.indexOf(target);
    // `indexOf()` gives -1 for a module that is not visible, and moving with such an index is not
    // allowed. A drop on itself would save an unchanged order.
    if (from < 0 || to < 0 || from == to)
        return;
    // The module takes the target's index. In A B C D, moving A onto C gives B C A D, so it lands
    // behind the target; moving C onto A gives C A B D, so it lands in front.
    visible.move(from, to);
    IslandShellLayout::saveVisibleModuleOrder(visible, m_settings);
}

void SettingsRootView::stepModule(IslandPanelModule module, int step)
{
    const QList<IslandPanelModule> visible = IslandShellLayout::visibleModules(m_settings);
    const qsizetype index = visible.indexOf(module);
    if (index < 0)
        return;
    // Steps do not wrap round. With four visible modules, step 1 from index 3 gives 4 and step -1
    // from index 0 gives -1, and both end here without a change.
    const qsizetype j = index + step;
    if (j < 0 || j >= visible.size())
        return;
    moveModule(module, visible[j], true);
}

void SettingsRootView::chooseImageCardSource()
{
    const std::optional<QString> path = imageChooser()(window(), m_settings.home().imageCardPath().trimmed());
    // A replaced chooser may answer with an empty path instead of no value; both count as
    // cancelled, so the stored picture is not cleared.
    if (!path || path->isEmpty())
        return;
    // On this desktop a bookmark is the chosen path itself.
    m_model.setImageCardSource(*path, QFile::encodeName(*path));
}

void SettingsRootView::requestMusicReset()
{
    // While a prompt is held, pressing the button again opens no second one. The reset itself runs
    // from the prompt's callback, not from here.
    if (m_musicReset)
        return;
    m_musicReset = openResetPrompt(
        this, QStringLiteral("恢复音乐默认设置？"),
        QStringLiteral("歌词展示位置、胶囊尺寸、托盘宽度与桌面歌词样式将恢复默认，播放器授权保持不变。"),
        [this] { resetMusicDisplayDefaults(); });
}

void SettingsRootView::resetMusicDisplayDefaults()
{
    // These six are mirrored, so they go through the model; writing the settings directly would
    // leave its copy and the controls fed by it on the old values. The values repeat the defaults
    // in MirroredSettings and have to change together with them. The player switches are left out,
    // as the prompt promises.
    m_model.setMirrored(&MirroredSettings::showDesktopLyrics, true);
    m_model.setMirrored(&MirroredSettings::lyricsPresentationMode, LyricsPresentationMode::desktop);
    m_model.setMirrored(&MirroredSettings::capsuleLyricsWidth, 460);
    m_model.setMirrored(&MirroredSettings::capsuleLyricsFontSize, 11);
    m_model.setMirrored(&MirroredSettings::menuBarLyricsWidth, 200);
    m_model.setMirrored(&MirroredSettings::menuBarLyricsShowsPlaybackControls, true);
    // The desktop lyrics style has no copy in the model, so it is written straight to the
    // settings.
    m_settings.music().setDesktopLyricsPosition(DesktopLyricsPosition::bottomLeft);
    m_settings.music().setDesktopLyricsColorMode(DesktopLyricsColorMode::automatic);
    m_settings.music().setDesktopLyricsLineCount(DesktopLyricsLineCount::five);
    m_settings.music().setDesktopLyricsInteractionEnabled(false);
}

QWidget *SettingsRootView::buildWidgetsSection()
{
    // The section gets functions rather than values, so a refresh asks for the current order,
    // count and switches. They capture this view, which therefore has to outlive the section's use
    // of them.
    HomeResponsiveWidgetsSection::Sources sources;
    sources.widgets = homeWidgets();
    sources.orderedModules = [this] { return IslandShellLayout::visibleModules(m_settings); };
    sources.enabledCount = [this] { return enabledHomeWidgetCount(); };
    sources.isWidgetEnabled = [this](SettingsWidget widget) { return isWidgetEffectivelyEnabled(widget); };
    sources.onToggle = [this](SettingsWidget widget) { toggleWidget(widget); };
    sources.onSettings = [this](SettingsWidget widget) { openWidgetSettings(widget); };
    sources.onMoveModule = [this](IslandPanelModule module, IslandPanelModule target) {
        moveModule(module, target, false);
    };
    sources.onStepModule = [this](IslandPanelModule module, int step) { stepModule(module, step); };
    auto *section = new HomeResponsiveWidgetsSection(std::move(sources));
    // The switches and the order change independently, hence two triggers. With the section as
    // receiver, Qt drops both connections when it is destroyed.
    connect(&m_model, &SettingsEditorModel::enabledWidgetsChanged, section, &HomeResponsiveWidgetsSection::refresh);
    connect(&m_settings.home(), &HomeSettings::moduleOrderChanged, section, &HomeResponsiveWidgetsSection::refresh);
    return section;
}

QWidget *SettingsRootView::buildHomePage()
{
    const SettingsPage page = SettingsPage::home;
    auto *toggle = new HomeIslandCapsuleToggle(m_settings.general().isIslandEnabled());
    // Connected in both directions: a click sets the setting, and a change made elsewhere moves
    // the toggle.
    connect(toggle, &HomeIslandCapsuleToggle::toggled, &m_settings.general(), &GeneralSettings::setIsIslandEnabled);
    connect(&m_settings.general(), &GeneralSettings::isIslandEnabledChanged, toggle, &HomeIslandCapsuleToggle::setOn);
    auto *header = new PageHeaderView(SettingsPages::title(page),
                                      QStringLiteral("预览灵动岛真实效果，自定义收起状态图标、展开卡片与排列顺序。"),
                                      SettingsPages::sidebarIcon(page), SettingsPages::badgeColor(page), toggle);
    auto *scaffold = static_cast<SettingsPageScaffold *>(pageScaffold(860, header));
    scaffold->setObjectName(QStringLiteral("homeSettingsPage"));

    // The banner while the island is off.
    auto *banner = new SettingsSectionCard(std::nullopt, std::nullopt, std::nullopt);
    banner->setObjectName(QStringLiteral("islandDisabledBanner"));
    auto *bannerRow = new QWidget;
    auto *bannerLayout = new QHBoxLayout(bannerRow);
    bannerLayout->setContentsMargins(14, 11, 14, 11);
    bannerLayout->setSpacing(12);
    bannerLayout->addWidget(new AppleSettingsIconBadge(QStringLiteral("power"), AppColor::warning(), 30),
                            0, Qt::AlignVCenter);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    texts->addWidget(new KitTextLabel(QStringLiteral("灵动岛功能已完全关闭"), {13.5, QFont::Medium, true},
                                      AppColor::textPrimary()));
    auto *detail = new KitTextLabel(
        QStringLiteral("顶部胶囊、展开面板、歌词与灵动岛通知均已隐藏并停止后台占用；「文件管理器右键」与「剪贴板」仍可独立按需开启或关闭。"),
        {12, QFont::Normal, true}, AppColor::textSecondary());
    detail->setWraps(true);
    texts->addWidget(detail);
    // The stretch of 1 gives spare width to the text column, so the wrapped detail line has room
    // while the buttons keep their own size.
    bannerLayout->addLayout(texts, 1);
    bannerLayout->addSpacing(12);
    auto *finderButton = new AppButton(AppButtonRole::secondary, QStringLiteral("文件管理器右键"));
    auto *clipboardButton = new AppButton(AppButtonRole::secondary, QStringLiteral("剪贴板"));
    finderButton->setObjectName(QStringLiteral("bannerFinderMenuButton"));
    clipboardButton->setObjectName(QStringLiteral("bannerClipboardButton"));
    // Both buttons lead to the features the banner names as usable without the island. They select
    // the page through the model, which announces it even when it is the current one.
    connect(finderButton, &QAbstractButton::clicked, this,
            [this] { m_model.setSelectedSettingsPage(SettingsPage::finderMenu); });
    connect(clipboardButton, &QAbstractButton::clicked, this,
            [this] { m_model.setSelectedSettingsPage(SettingsPage::clipboard); });
    bannerLayout->addWidget(finderButton, 0, Qt::AlignVCenter);
    bannerLayout->addWidget(clipboardButton, 0, Qt::AlignVCenter);
    banner->addRow(bannerRow);
    scaffold->addSection(banner);

    // The three components, dimmed (still usable) while the island is off.
    auto *group = new QWidget;
    group->setObjectName(QStringLiteral("homeComponents"));
    auto *groupLayout = new QVBoxLayout(group);
    groupLayout->setContentsMargins(0, 0, 0, 0);
    groupLayout->setSpacing(int(SettingsPageScaffold::standardSectionSpacing));
    // The order here is the order on the page. `buildSlot()` may give null, and that slot is then
    // left out.
    for (SettingsHomeSlot slot :
         {SettingsHomeSlot::previewCard, SettingsHomeSlot::sideIconsCard, SettingsHomeSlot::widgetsSection}) {
        if (QWidget *widget = buildSlot(slot))
            groupLayout->addWidget(widget);
    }
    scaffold->addSection(group);

    // The opacity belongs to the group's environment, not the page's, so the banner and the header
    // toggle keep full strength while the components are dimmed.
    auto apply = [banner, group](bool enabled) {
        banner->setVisible(!enabled);
        SettingsEnvironment::setContentOpacity(KitEnvironment::of(group), homeComponentOpacity(enabled));
    };
    // The signal reports later changes, so the state at building time is applied by hand once.
    apply(m_settings.general().isIslandEnabled());
    // The group is the context object, so the lambda is no longer called once the group is gone.
    connect(&m_settings.general(), &GeneralSettings::isIslandEnabledChanged, group, apply);
    return scaffold;
}

QWidget *SettingsRootView::buildMusicPage()
{
    const SettingsPage page = SettingsPage::music;
    auto *reset = new AppButton(AppButtonRole::secondary, QStringLiteral("恢复默认"));
    reset->setObjectName(QStringLiteral("musicResetButton"));
    // The button opens the prompt and resets nothing by itself; the values change after the user
    // confirms.
    connect(reset, &QAbstractButton::clicked, this, &SettingsRootView::requestMusicReset);
    auto *header = new PageHeaderView(SettingsPages::title(page), QStringLiteral("歌词样式与支持的音乐播放器。"),
                                      SettingsPages::sidebarIcon(page), SettingsPages::badgeColor(page), reset);
    auto *scaffold = static_cast<SettingsPageScaffold *>(pageScaffold(780, header));
    scaffold->setObjectName(QStringLiteral("musicSettingsPage"));
    // Sections go straight into the scaffold here, without the home page's extra group, because
    // nothing on this page is dimmed together. A slot that yields null is skipped.
    for (SettingsHomeSlot slot : {SettingsHomeSlot::lyricsDisplay, SettingsHomeSlot::playerSources}) {
        if (QWidget *widget = buildSlot(slot))
            scaffold->addSection(widget);
    }
    return scaffold;
}
