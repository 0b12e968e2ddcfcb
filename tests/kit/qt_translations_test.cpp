/*
 * Switches the interface language while a translator owner is alive and looks up one of Qt's own
 * strings after each switch, so the installed state and the text Qt returns are checked together.
 */
#include <QCoreApplication>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "core/settings/IslandSettings.h"
#include "foundation/UserDefaults.h"
#include "kit/QtTranslations.h"
#include "platform/testing/FakeLoginItemService.h"

namespace {

QString qtCancel()
{
    return QCoreApplication::translate("QPlatformTheme", "Cancel");
}

// Qt's own texts follow the interface language, from the catalogues the
// system installed (qt6-translations-l10n).
TEST(QtTranslationsTest, QtsOwnTextsFollowTheInterfaceLanguage)
{
    QTemporaryDir dir;
    UserDefaults defaults(dir.filePath(QStringLiteral("d.json")));
    FakeLoginItemService loginItems;
    IslandSettings settings(defaults, loginItems);
    // Chinese is set before the translator owner exists, so its constructor has to pick up the
    // language without any change arriving.
    settings.general().setLanguage(IslandLanguage::chinese);
    {
        QtTranslations translations(settings);
        EXPECT_TRUE(translations.isInstalled());
        EXPECT_EQ(qtCancel(), QStringLiteral("取消"));
        settings.general().setLanguage(IslandLanguage::english);
        EXPECT_FALSE(translations.isInstalled());
        EXPECT_EQ(qtCancel(), QStringLiteral("Cancel"));
        settings.general().setLanguage(IslandLanguage::chinese);
        EXPECT_EQ(qtCancel(), QStringLiteral("取消"));
    }
    // The language is still Chinese here, so the English text shows the destructor removed the
    // translator.
    EXPECT_EQ(qtCancel(), QStringLiteral("Cancel")) << "gone with its owner";
}

} // namespace
