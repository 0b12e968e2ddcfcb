/*
 * Checks how the request for a storage folder is worded, asked and judged. panelSettings supplies
 * texts and options, prompt passes settings to a chooser and turns its answer into an outcome, and
 * createFolderDialog builds the real dialog from such settings. The prompt test injects the
 * fixture's chooser, so no dialog opens and `answer` must be set before each call. The dialog
 * tests show the real dialog and drive the file chooser embedded in it.
 */
#include <gtest/gtest.h>

#include <memory>

#include <QDialog>
#include <QDir>
#include <QFileDialog>
#include <QLabel>
#include <QTemporaryDir>

#include "core/filedata/FileDataAccess.h"
#include "shelf/FileDataLocationAuthorizer.h"

namespace {
struct AuthorizerFixture : ::testing::Test {
    // Empty stands for a cancelled chooser. It is read when the chooser runs, so one chooser can
    // serve several prompts with different answers.
    std::optional<QString> answer;
    FileDataLocationAuthorizer::PanelSettings seen;
    bool seenElevated = false;
    // The chooser the prompts run: notes what it was shown, answers `answer`.
    FileDataLocationAuthorizer::FolderChooser chooser = [this](const auto &settings, bool elevated) {
        seen = settings;
        seenElevated = elevated;
        return answer;
    };
    void TearDown() override
    {
        // A successful authorisation creates this tree, which would otherwise still be there for
        // the next test.
        QDir(FileDataLocation::documentsDirectory() + "/Tarrowin").removeRecursively();
    }
};

// The first argument picks the mode: true for the default folder, false for a custom one. A
// message passed as the third argument is used word for word.
TEST_F(AuthorizerFixture, PanelTextsPerMode)
{
    const auto def = FileDataLocationAuthorizer::panelSettings(true, FileDataLocation::defaultLocation(), std::nullopt);
    EXPECT_EQ(def.title, QString::fromUtf8("授权默认文件存储目录"));
    EXPECT_EQ(def.prompt, QString::fromUtf8("授权并创建"));
    EXPECT_FALSE(def.canCreateDirectories);
    const auto custom = FileDataLocationAuthorizer::panelSettings(false, FileDataLocation::defaultLocation(), QString("m"));
    EXPECT_EQ(custom.title, QString::fromUtf8("选择文件存储目录"));
    EXPECT_EQ(custom.prompt, QString::fromUtf8("使用此文件夹"));
    EXPECT_EQ(custom.message, QString("m"));
    EXPECT_TRUE(custom.canCreateDirectories);
}

TEST_F(AuthorizerFixture, OutcomesForCancelChosenAndWrongFolders)
{
    answer.reset();
    EXPECT_EQ(FileDataLocationAuthorizer::prompt(true, FileDataLocation::defaultLocation(), true, std::nullopt, chooser).kind,
              FileDataLocationAuthorizer::Outcome::Kind::cancelled);
    EXPECT_TRUE(seenElevated);

    // The default mode expects the documents directory itself to be chosen; the Tarrowin/FileData
    // folder below it is then created by the prompt.
    answer = FileDataLocation::documentsDirectory();
    const auto ok = FileDataLocationAuthorizer::prompt(true, FileDataLocation::defaultLocation(), false, std::nullopt, chooser);
    ASSERT_EQ(ok.kind, FileDataLocationAuthorizer::Outcome::Kind::authorized);
    EXPECT_TRUE(ok.location.usesDocumentsFolder);
    EXPECT_TRUE(QFileInfo(FileDataLocation::documentsDirectory() + "/Tarrowin/FileData").isDir());

    // This folder exists, so the failure comes from its being the wrong one for the default mode,
    // not from a missing path.
    QTemporaryDir elsewhere;
    answer = elsewhere.path();
    const auto wrong = FileDataLocationAuthorizer::prompt(true, FileDataLocation::defaultLocation(), false, std::nullopt, chooser);
    ASSERT_EQ(wrong.kind, FileDataLocationAuthorizer::Outcome::Kind::failed);
    EXPECT_EQ(wrong.message, QString::fromUtf8("无法使用所选文件夹：") + FileDataError::text(FileDataLocationError::invalidDefaultSelection));
}

// Every place a widget tree can put a text before the user's eyes.
int placesShowing(QWidget *root, const QString &text)
{
    int count = root->windowTitle().contains(text) ? 1 : 0;
    // findChildren searches all levels but leaves out the root, which is therefore added by hand.
    QList<QWidget *> widgets = root->findChildren<QWidget *>();
    widgets.prepend(root);
    for (QWidget *w : widgets) {
        // The three hints count once together per widget, and the visible label text counts
        // separately: a label showing the text and repeating it in its tooltip gives 2.
        if (w->toolTip().contains(text) || w->whatsThis().contains(text) || w->statusTip().contains(text))
            ++count;
        // Hidden labels do not count, so the window has to be shown before calling this.
        if (auto *label = qobject_cast<QLabel *>(w); label && label->isVisible() && label->text().contains(text))
            ++count;
    }
    return count;
}

TEST_F(AuthorizerFixture, TheDialogShowsTitleMessageAndPromptWhereTheUserReadsThem)
{
    // Both modes with their built-in message, then the default mode with a message from the
    // caller.
    const FileDataLocationAuthorizer::PanelSettings panels[] = {
        FileDataLocationAuthorizer::panelSettings(true, FileDataLocation::defaultLocation(), std::nullopt),
        FileDataLocationAuthorizer::panelSettings(false, FileDataLocation::defaultLocation(), std::nullopt),
        FileDataLocationAuthorizer::panelSettings(true, FileDataLocation::defaultLocation(),
                                                  QStringLiteral("首次使用文件暂存，请点击「授权并创建」授权「文档」目录。")),
    };
    for (const auto &panel : panels) {
        SCOPED_TRACE(panel.title.toStdString());
        std::unique_ptr<QDialog> dialog(FileDataLocationAuthorizer::createFolderDialog(panel, true));
        // Child widgets report isVisible() only once their window is shown, and the checks below
        // rely on that.
        dialog->show();
        EXPECT_EQ(dialog->windowTitle(), panel.title);
        EXPECT_TRUE(dialog->windowFlags() & Qt::WindowStaysOnTopHint);
        auto *message = dialog->findChild<QLabel *>(FileDataLocationAuthorizer::messageObjectName);
        ASSERT_NE(message, nullptr);
        EXPECT_TRUE(message->isVisible());
        EXPECT_EQ(message->text(), panel.message);
        // Catches a message that is also repeated in a tooltip, the window title or a label inside
        // the file chooser.
        EXPECT_EQ(placesShowing(dialog.get(), panel.message), 1) << "the message is shown exactly once";

        auto *chooser = dialog->findChild<QFileDialog *>(FileDataLocationAuthorizer::chooserObjectName);
        ASSERT_NE(chooser, nullptr);
        EXPECT_TRUE(chooser->isVisible()) << "embedded, not a window of its own";
        // A QFileDialog is a window by default, even with a parent, so embedding it has to clear
        // that.
        EXPECT_FALSE(chooser->isWindow());
        EXPECT_EQ(chooser->labelText(QFileDialog::Accept), panel.prompt);
        EXPECT_EQ(chooser->fileMode(), QFileDialog::Directory);
        // ReadOnly is the inverse of the setting: it is what keeps the file chooser from creating
        // folders.
        EXPECT_EQ(chooser->testOption(QFileDialog::ReadOnly), !panel.canCreateDirectories);
        EXPECT_NE(chooser->labelText(QFileDialog::LookIn), panel.message);
        EXPECT_EQ(QDir(chooser->directory()).absolutePath(), QDir(panel.initialDirectory).absolutePath());
    }
}

TEST_F(AuthorizerFixture, TheDialogsAnswerIsTheChosenFolderAndCancellingAnswersNothing)
{
    const auto panel = FileDataLocationAuthorizer::panelSettings(true, FileDataLocation::defaultLocation(), std::nullopt);
    // In Directory mode a file dialog does not accept a folder that does not exist, and a fresh
    // home may lack this one.
    QDir().mkpath(panel.initialDirectory);
    for (const bool accept : {true, false}) {
        // Each round needs a new dialog, since the first one is already closed with a result.
        std::unique_ptr<QDialog> dialog(FileDataLocationAuthorizer::createFolderDialog(panel, false));
        dialog->show();
        auto *chooser = dialog->findChild<QFileDialog *>(FileDataLocationAuthorizer::chooserObjectName);
        ASSERT_NE(chooser, nullptr);
        chooser->selectFile(panel.initialDirectory);
        // Access is checked against the pointer's type, while the virtual call still runs
        // QFileDialog's own accept().
        QDialog *asDialog = chooser; // accept() is protected on QFileDialog
        accept ? asDialog->accept() : asDialog->reject();
        EXPECT_FALSE(dialog->isVisible()) << "the chooser's answer closes the dialog";
        EXPECT_EQ(dialog->result(), accept ? QDialog::Accepted : QDialog::Rejected);
        // After a rejection only the closed dialog and its result matter; the selection is not
        // looked at.
        if (accept) {
            ASSERT_FALSE(chooser->selectedFiles().isEmpty());
            EXPECT_EQ(QDir(chooser->selectedFiles().first()).absolutePath(), QDir(panel.initialDirectory).absolutePath());
        }
    }
}

} // namespace
