// The contrast part of the layout check on the dark privacy and licence
// sheets: as drawn they pass in both schemes; a heading or a footer set
// to nearly the sheet's own ground fails, naming the text.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QWidget>

#include "kit/AppColor.h"
#include "kit/KitEnvironment.h"
#include "kit/Theme.h"
#include "kit/settings/KitTextLabel.h"
#include "settingswindow/about/AboutLegalDocument.h"
#include "settingswindow/about/AboutLegalDocumentView.h"
#include "support/LayoutCheck.h"

namespace {

KitTextLabel *labelWithText(QWidget &root, const QString &text)
{
    for (KitTextLabel *label : root.findChildren<KitTextLabel *>())
        if (label->text() == text)
            return label;
    return nullptr;
}

// A colour a shade off the sheet's ground in each scheme.
DynamicColor nearlyTheGround()
{
    const DynamicColor &ground = AppColor::pageBackground();
    return DynamicColor(ground.light().darker(112), ground.dark().lighter(130));
}

} // namespace

TEST(LegalSheetContrast, TheSheetsPassAndAFaintHeadingOrFooterFails)
{
    for (const auto &[info, document] :
         {std::pair{AboutViewModel::LegalInfo::privacy, AboutLegalDocument::privacy()},
          std::pair{AboutViewModel::LegalInfo::license, AboutLegalDocument::license()}}) {
        SCOPED_TRACE(document.title.toStdString());
        QWidget frame;
        KitEnvironment::of(&frame).setColorScheme(ColorScheme::dark);
        AboutLegalDocumentView sheet(info, &frame);
        sheet.show();
        EXPECT_TRUE(LayoutCheck::clean(&sheet));

        KitTextLabel *heading = labelWithText(sheet, document.title);
        ASSERT_NE(heading, nullptr);
        const DynamicColor shown = heading->color();
        heading->setColor(nearlyTheGround());
        EXPECT_THAT(LayoutCheck::problems(&sheet).join(QLatin1Char('\n')).toStdString(),
                    ::testing::AllOf(::testing::HasSubstr("\"" + document.title.toStdString() + "\""),
                                     ::testing::HasSubstr("contrast")));
        heading->setColor(shown);

        auto *footer = sheet.findChild<KitTextLabel *>(QStringLiteral("legalFooter"));
        ASSERT_NE(footer, nullptr);
        footer->setColor(nearlyTheGround());
        sheet.scrollArea()->ensureWidgetVisible(footer);
        EXPECT_THAT(LayoutCheck::problems(&sheet).join(QLatin1Char('\n')).toStdString(),
                    ::testing::HasSubstr("contrast"));
        sheet.close();
    }
}
