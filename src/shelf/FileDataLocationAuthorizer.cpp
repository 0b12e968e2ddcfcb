/*
 * Turns a folder picked by the user into an authorised shelf location. prompt() takes the wording
 * from panelSettings(), gets a path from the caller's chooser or from the built-in dialog, and has
 * the path checked on a worker thread. A nested event loop waits for that check, and the answer
 * comes back as an Outcome: authorised, failed with a text, or cancelled.
 */
#include "shelf/FileDataLocationAuthorizer.h"

#include "core/filedata/FileDataAccess.h"
#include "kit/FileChooserList.h"
#include "kit/StockWidgetScheme.h"
#include "platform/AlertPresenter.h"
#include "foundation/WorkThreads.h"

#include <QDir>
#include <QEventLoop>
#include <QFileDialog>
#include <QLabel>
#include <QVBoxLayout>

#include <memory>
#include <QFutureWatcher>
#include <QtConcurrent/QtConcurrentRun>

namespace {
std::optional<QString> runFileDialog(const FileDataLocationAuthorizer::PanelSettings &settings, bool elevated)
{
    // Created without a parent, so this pointer owns it. The chosen path is copied out before the
    // dialog goes.
    std::unique_ptr<QDialog> dialog(FileDataLocationAuthorizer::createFolderDialog(settings, elevated));
    if (dialog->exec() != QDialog::Accepted)
        return std::nullopt;
    // Found by the object name that createFolderDialog() gives it; the two must stay in step, or
    // an accepted choice would read as cancelled.
    const auto *chooser = dialog->findChild<QFileDialog *>(QLatin1String(FileDataLocationAuthorizer::chooserObjectName));
    if (!chooser || chooser->selectedFiles().isEmpty())
        return std::nullopt;
    return chooser->selectedFiles().constFirst();
}
} // namespace

// The message and the chooser are children of the returned dialog and go with it. Without a parent
// the caller has to delete the dialog.
QDialog *FileDataLocationAuthorizer::createFolderDialog(const PanelSettings &settings, bool elevated, QWidget *parent)
{
    auto *dialog = new StockDialog(parent); // in the application's scheme, with the chooser
    dialog->setWindowTitle(settings.title);
    dialog->setWindowModality(Qt::ApplicationModal);
    if (elevated) {
        // Above the island panel, which stays on top of everything else: at
        // its level, raised again whenever the panel raises itself, and
        // holding the keyboard once shown.
        AlertPresenter::elevateAboveIsland(dialog);
    }
    auto *layout = new QVBoxLayout(dialog);

    auto *message = new QLabel(settings.message, dialog);
    message->setObjectName(QLatin1String(messageObjectName));
    message->setWordWrap(true);
    message->setTextFormat(Qt::PlainText);
    message->setContentsMargins(4, 4, 4, 0);
    layout->addWidget(message);

    auto *chooser = new QFileDialog(dialog, settings.title, settings.initialDirectory);
    chooser->setObjectName(QLatin1String(chooserObjectName));
    chooser->setWindowFlags(Qt::Widget); // embedded below the message
    // A platform dialog is a window of its own and could not sit in this layout.
    chooser->setOption(QFileDialog::DontUseNativeDialog, true);
    chooser->setFileMode(QFileDialog::Directory);
    chooser->setOption(QFileDialog::ShowDirsOnly, true);
    // Read-only takes away creating, renaming and deleting folders inside the chooser.
    chooser->setOption(QFileDialog::ReadOnly, !settings.canCreateDirectories);
    chooser->setLabelText(QFileDialog::Accept, settings.prompt);
    FileChooserList::adopt(*chooser);
    layout->addWidget(chooser, 1);
    // Passes the chooser's result on to the outer dialog, so accepting or cancelling ends its
    // exec() with the same code. Otherwise the chooser would close and leave the window standing
    // with the message alone.
    QObject::connect(chooser, &QDialog::finished, dialog, &QDialog::done);

    dialog->resize(720, 480);
    return dialog;
}

FileDataLocationAuthorizer::PanelSettings FileDataLocationAuthorizer::panelSettings(
    bool useDefault, const FileDataLocation &current, const std::optional<QString> &customMessage)
{
    PanelSettings s;
    const QString documents = FileDataLocation::documentsDirectory();
    if (useDefault) {
        s.title = QStringLiteral("授权默认文件存储目录");
        s.message = QStringLiteral("点击「授权并创建」授权「文档」目录，若缺少 Tarrowin/FileData 文件夹将自动创建。");
        s.prompt = QStringLiteral("授权并创建");
        s.canCreateDirectories = false;
        s.initialDirectory = documents;
    } else {
        s.title = QStringLiteral("选择文件存储目录");
        s.message = QStringLiteral("选择用于存储文件的本地目录。");
        s.prompt = QStringLiteral("使用此文件夹");
        s.canCreateDirectories = true;
        // Starts at the folder in use when there is an authorised one.
        s.initialDirectory = current.hasAuthorization() ? current.url.toLocalFile() : documents;
    }
    // Replaces the message alone; title, button text and start folder still follow the mode.
    if (customMessage)
        s.message = *customMessage;
    return s;
}

FileDataLocationAuthorizer::Outcome FileDataLocationAuthorizer::prompt(bool useDefault, const FileDataLocation &current,
                                                                       bool elevatedWindowLevel,
                                                                       const std::optional<QString> &customMessage,
                                                                       const FolderChooser &chooseFolder)
{
    // The documents folder is offered in default mode, so it must exist.
    if (useDefault)
        QDir().mkpath(FileDataLocation::documentsDirectory());
    const PanelSettings settings = panelSettings(useDefault, current, customMessage);
    const std::optional<QString> picked =
        chooseFolder ? chooseFolder(settings, elevatedWindowLevel) : runFileDialog(settings, elevatedWindowLevel);
    // An empty path from a caller's chooser counts as cancelled too.
    if (!picked || picked->isEmpty())
        return Outcome::cancelled();

    struct Result {
        std::optional<FileDataLocation> location;
        FileDataError error;
    };
    QFutureWatcher<Result> watcher;
    QEventLoop loop;
    // Connected before the future is set, so a check that ends quickly cannot finish unheard.
    QObject::connect(&watcher, &QFutureWatcher<Result>::finished, &loop, &QEventLoop::quit);
    watcher.setFuture(QtConcurrent::run(&WorkThreads::pool(), [path = *picked, useDefault]() {
        Result r;
        r.location = FileDataAccess::authorizedSelection(path, useDefault, &r.error);
        return r;
    }));
    // Other events still run in this loop, so the caller's state may change before prompt()
    // returns; user input is held back.
    if (!watcher.isFinished())
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    const Result result = watcher.result();
    if (result.location)
        return Outcome::authorized(*result.location);
    return Outcome::failed(QStringLiteral("无法使用所选文件夹：") + result.error.localizedDescription());
}
