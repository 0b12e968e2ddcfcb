#include <gtest/gtest.h>

#include <QDialog>
#include <QDir>
#include <QFileDialog>
#include <QLabel>
#include <QScreen>
#include <QTest>

#include <memory>

#include "shelf/FileDataLocationAuthorizer.h"
#include "support/LayoutCheck.h"
#include "support/TestSupport.h"
#include "support/TestCompositor.h"

// The folder prompt as the X server shows it, under a window manager.
TEST(FolderPromptX11Test, TheMessageIsOnScreenAboveTheFolderList)
{
    const QString message = QStringLiteral(
        "首次使用文件暂存，请点击「授权并创建」授权「文档」目录，若缺少 Tarrowin/FileData 文件夹将自动创建并存入拖入的文件。");
    const auto panel = FileDataLocationAuthorizer::panelSettings(true, FileDataLocation::defaultLocation(), message);
    QDir().mkpath(panel.initialDirectory);
    std::unique_ptr<QDialog> dialog(FileDataLocationAuthorizer::createFolderDialog(panel, true));
    dialog->move(80, 80);
    dialog->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog.get(), TestSupport::eventBoundMs));
    QCoreApplication::processEvents();

    auto *label = dialog->findChild<QLabel *>(FileDataLocationAuthorizer::messageObjectName);
    auto *chooser = dialog->findChild<QFileDialog *>(FileDataLocationAuthorizer::chooserObjectName);
    ASSERT_NE(label, nullptr);
    ASSERT_NE(chooser, nullptr);
    const QRect labelRect(label->mapTo(dialog.get(), QPoint(0, 0)), label->size());
    const QRect chooserRect(chooser->mapTo(dialog.get(), QPoint(0, 0)), chooser->size());
    EXPECT_TRUE(dialog->rect().contains(labelRect)) << "the whole message fits in the window";
    EXPECT_LE(labelRect.bottom(), chooserRect.top()) << "above the folder list, not beside it";
    EXPECT_GE(label->height(), label->heightForWidth(label->width())) << "no line is cut off";

    const QRect onScreen(dialog->mapToGlobal(QPoint(0, 0)), dialog->size());
    ASSERT_TRUE(waitForScreenPainted());
    const QImage shot = dialog->screen()
                            ->grabWindow(0, onScreen.x(), onScreen.y(), onScreen.width(), onScreen.height())
                            .toImage()
                            .convertToFormat(QImage::Format_RGB32);
    EXPECT_TRUE(shot.save(TestSupport::outputDirectory(QStringLiteral("shelf")) + QStringLiteral("/folder_prompt.png")));
    // The message's strip holds drawn text, not just the window's background.
    const QImage strip = shot.copy(labelRect);
    QSet<QRgb> colours;
    for (int y = 0; y < strip.height(); ++y)
        for (int x = 0; x < strip.width(); ++x)
            colours.insert(strip.pixel(x, y));
    EXPECT_GT(colours.size(), 4);
    EXPECT_TRUE(LayoutCheck::clean(dialog.get(), {dialog->size()}));
}
