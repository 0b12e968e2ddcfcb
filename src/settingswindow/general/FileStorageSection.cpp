/*
 * Lets the user choose, authorise and reveal the folder where files are stored. The home settings
 * own the location; this widget shows it and rebuilds its directory row whenever the setting
 * changes. Choosing runs through the authoriser's prompt under the `m_isSaving` flag, which blocks
 * a second prompt and disables the buttons. Revealing opens the location and creates its folder on
 * a worker thread, then returns to the main thread to show it or report the error.
 */
#include "settingswindow/general/FileStorageSection.h"

#include <QDir>
#include <QFileInfo>
#include <QFutureWatcher>
#include <QVBoxLayout>
#include <QtConcurrent/QtConcurrentRun>

#include "core/filedata/FileDataAccess.h"
#include "core/settings/IslandSettings.h"
#include "kit/AppButton.h"
#include "kit/AppColor.h"
#include "kit/settings/KitTextLabel.h"
#include "kit/settings/SettingsDirectoryRow.h"
#include "kit/settings/SettingsRow.h"
#include "kit/settings/SettingsSectionCard.h"
#include "platform/FileManagerReveal.h"
#include "shelf/FileDataLocationAuthorizer.h"
#include "foundation/WorkThreads.h"

namespace {

// `root` is meaningful only when `error` is empty; both failure paths leave it blank.
struct OpenResult {
    QString root;
    std::optional<QString> error;
};

// Off the main thread: opens the location and makes sure its root exists.
OpenResult openAndCreateRoot(const FileDataLocation &location)
{
    FileDataError error;
    const std::shared_ptr<FileDataAccess> access = FileDataAccess::open(location, &error);
    if (!access)
        return {{}, error.localizedDescription()};
    // `mkpath()` creates missing parents too and succeeds when the folder already exists, so
    // repeated calls do no harm.
    if (!QDir().mkpath(access->root))
        return {{}, FileDataError{std::nullopt, QStringLiteral("无法创建文件夹“%1”。").arg(access->root)}
                        .localizedDescription()};
    return {access->root, std::nullopt};
}

} // namespace

// "/home/me/FileData/" is cleaned to "/home/me/FileData" and gives "FileData", whereas
// `fileName()` on the uncleaned path would be empty.
QString FileStorageSection::folderName(const QString &path)
{
    // A trailing "/" ends no empty component; the root names itself.
    const QString clean = QDir::cleanPath(path);
    if (clean == QLatin1String("/"))
        return clean;
    return QFileInfo(clean).fileName();
}

FileStorageSection::FileStorageSection(IslandSettings &settings, FileDataLocationAuthorizer::FolderChooser chooseFolder,
                                       QWidget *parent)
    : QWidget(parent), m_settings(settings), m_chooseFolder(std::move(chooseFolder))
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_card = new SettingsSectionCard(
        QStringLiteral("目录访问授权"),
        QStringLiteral("选择用于存储文件的目录，默认使用「文档」下的 Tarrowin/FileData（不存在时会在授权后自动创建）。"),
        std::nullopt);
    m_card->setObjectName(QStringLiteral("fileStorageSection"));
    layout->addWidget(m_card);

    m_chooseRow = new SettingsActionRow(QStringLiteral("folder.badge.plus"), QStringLiteral("文件存储目录"), std::nullopt,
                                        QStringLiteral("选择目录…"), true, true, AppButtonRole::secondary,
                                        [this] { selectFileDataFolder(false); });
    m_card->addRow(m_chooseRow);
    // A fixed slot in the card: `refresh()` swaps the row inside it, so the card's own row order
    // stays untouched.
    m_directoryHolder = new QWidget;
    auto *holderLayout = new QVBoxLayout(m_directoryHolder);
    holderLayout->setContentsMargins(0, 0, 0, 0);
    m_card->addRow(m_directoryHolder);

    m_warning = new KitTextLabel(
        QStringLiteral("待授权 · 可在此点击「授权默认」，或在首次使用灵动岛「文件」功能时按提示授权并自动创建文件夹。"),
        {12, QFont::Normal, true}, AppColor::warning());
    m_warning->setWraps(true);
    m_warning->setContentsMargins(14, 0, 14, 9);
    m_card->addRow(m_warning);
    m_errorLabel = new KitTextLabel(QString(), {12, QFont::Normal, true}, AppColor::destructive());
    m_errorLabel->setWraps(true);
    m_errorLabel->setContentsMargins(14, 0, 14, 9);
    m_errorLabel->setObjectName(QStringLiteral("fileLocationError"));
    m_card->addRow(m_errorLabel);

    connect(&m_settings.home(), &HomeSettings::fileDataLocationChanged, this, &FileStorageSection::refresh);
    // Comes after all rows and labels exist, since `refresh()` and `setError()` dereference them.
    refresh();
    setError(std::nullopt);
}

// Rebuilds the directory row and its two actions from the stored location and `m_isSaving`.
// `m_defaultButton`, `m_reveal` and `m_directory` point to new objects after each call, so don't
// keep them across one.
void FileStorageSection::refresh()
{
    const FileDataLocation location = m_settings.home().fileDataLocation();
    const bool authorized = location.hasAuthorization();
    const QString path = location.url.toLocalFile();

    m_defaultButton = new AppButton(AppButtonRole::quiet);
    m_defaultButton->setObjectName(QStringLiteral("authorizeDefaultButton"));
    m_defaultButton->setStableTitle(QStringLiteral("授权默认"), QStringLiteral("恢复默认"));
    m_defaultButton->setTitleActive(authorized);
    connect(m_defaultButton, &QAbstractButton::clicked, this, [this] { selectFileDataFolder(true); });
    m_reveal = new SettingsDirectoryAction(QStringLiteral("arrow.up.forward.square"),
                                           authorized ? QStringLiteral("在文件管理器中显示")
                                                      : QStringLiteral("请先完成目录授权"),
                                           [this] { revealFileDataFolder(); });
    m_reveal->setObjectName(QStringLiteral("revealFolderAction"));
    // On the first call the holder is empty and `takeAt()` returns null. Later it hands over the
    // layout item but not the widget, so the two are disposed of separately.
    if (QLayoutItem *old = m_directoryHolder->layout()->takeAt(0)) {
        old->widget()->hide();
        // Deferred because a click on the old row's default button leads here through
        // `selectFileDataFolder()`; deleting at once would destroy the button while its signal is
        // still being delivered.
        old->widget()->deleteLater();
        delete old;
    }
    m_directory = new SettingsDirectoryRow(path, folderName(path), path, {m_defaultButton, m_reveal});
    m_directoryHolder->layout()->addWidget(m_directory);
    m_warning->setVisible(!authorized);

    // These come last because two of the three buttons were created above and start without the
    // current state.
    m_chooseRow->setEnabled(!m_isSaving);
    m_defaultButton->setEnabled(!m_isSaving);
    m_reveal->setEnabled(authorized && !m_isSaving);
}

// No value clears the text and hides the label, so it takes no room; a value shows it.
void FileStorageSection::setError(const std::optional<QString> &error)
{
    m_error = error;
    m_errorLabel->setText(error.value_or(QString()));
    m_errorLabel->setVisible(error.has_value());
}

void FileStorageSection::selectFileDataFolder(bool useDefault)
{
    if (m_isSaving)
        return;
    // Set before `refresh()`, so that the rebuilt row is disabled while the prompt is open.
    m_isSaving = true;
    setError(std::nullopt);
    refresh();
    const FileDataLocation current = m_settings.home().fileDataLocation();
    // The section may be destroyed while the prompt runs. The guard is tested before any member is
    // touched again.
    QPointer<FileStorageSection> self(this);
    const FileDataLocationAuthorizer::Outcome outcome =
        FileDataLocationAuthorizer::prompt(useDefault, current, false, std::nullopt, m_chooseFolder);
    if (!self)
        return;
    switch (outcome.kind) {
    // If this change triggers `refresh()` by signal, `m_isSaving` is still true and the row is
    // built disabled. The final `refresh()` below enables it.
    case FileDataLocationAuthorizer::Outcome::Kind::authorized: m_settings.home().setFileDataLocation(outcome.location); break;
    case FileDataLocationAuthorizer::Outcome::Kind::failed: setError(outcome.message); break;
    // Cancelling keeps the stored location and shows no error.
    case FileDataLocationAuthorizer::Outcome::Kind::cancelled: break;
    }
    m_isSaving = false;
    refresh();
}

void FileStorageSection::revealFileDataFolder()
{
    const FileDataLocation location = m_settings.home().fileDataLocation();
    if (!location.hasAuthorization() || m_isSaving)
        return;
    setError(std::nullopt);
    // As a child of the section the watcher is destroyed with it, and the result of a task still
    // running is then ignored.
    auto *watcher = new QFutureWatcher<OpenResult>(this);
    connect(watcher, &QFutureWatcher<OpenResult>::finished, this, [this, watcher] {
        // Deletion waits for the event loop, so reading the result on the next line is still
        // valid.
        watcher->deleteLater();
        const OpenResult result = watcher->result();
        if (result.error) {
            setError(QStringLiteral("无法打开文件夹：") + *result.error);
            emit revealFinished(false);
            return;
        }
        // The callback may arrive after the section is gone, so it holds a guarded pointer instead
        // of `this`.
        QPointer<FileStorageSection> self(this);
        FileManagerReveal::showItem(result.root, [self](bool) {
            if (self)
                emit self->revealFinished(true);
        });
    });
    // The watcher is connected before it gets the future, so a task that ends quickly can't finish
    // unnoticed. The task takes its own copy of the location and uses nothing of the section,
    // which it may outlive.
    watcher->setFuture(QtConcurrent::run(&WorkThreads::pool(), [location] { return openAndCreateRoot(location); }));
}
