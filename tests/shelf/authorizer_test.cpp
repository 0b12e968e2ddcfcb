#include <gtest/gtest.h>

#include <QDir>
#include <QTemporaryDir>

#include "core/filedata/FileDataAccess.h"
#include "shelf/FileDataLocationAuthorizer.h"

namespace {
struct AuthorizerFixture : ::testing::Test {
    std::optional<QString> answer;
    FileDataLocationAuthorizer::PanelSettings seen;
    bool seenElevated = false;
    void SetUp() override
    {
        FileDataLocationAuthorizer::setFolderChooser([this](const auto &settings, bool elevated) {
            seen = settings;
            seenElevated = elevated;
            return answer;
        });
    }
    void TearDown() override
    {
        FileDataLocationAuthorizer::setFolderChooser({});
        QDir(FileDataLocation::documentsDirectory() + "/Tarrowin").removeRecursively();
    }
};
} // namespace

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
    EXPECT_EQ(FileDataLocationAuthorizer::prompt(true, FileDataLocation::defaultLocation(), true).kind,
              FileDataLocationAuthorizer::Outcome::Kind::cancelled);
    EXPECT_TRUE(seenElevated);

    answer = FileDataLocation::documentsDirectory();
    const auto ok = FileDataLocationAuthorizer::prompt(true, FileDataLocation::defaultLocation(), false);
    ASSERT_EQ(ok.kind, FileDataLocationAuthorizer::Outcome::Kind::authorized);
    EXPECT_TRUE(ok.location.usesDocumentsFolder);
    EXPECT_TRUE(QFileInfo(FileDataLocation::documentsDirectory() + "/Tarrowin/FileData").isDir());

    QTemporaryDir elsewhere;
    answer = elsewhere.path();
    const auto wrong = FileDataLocationAuthorizer::prompt(true, FileDataLocation::defaultLocation(), false);
    ASSERT_EQ(wrong.kind, FileDataLocationAuthorizer::Outcome::Kind::failed);
    EXPECT_EQ(wrong.message, QString::fromUtf8("无法使用所选文件夹：") + FileDataError::text(FileDataLocationError::invalidDefaultSelection));
}
