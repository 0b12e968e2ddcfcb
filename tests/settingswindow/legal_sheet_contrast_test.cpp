// The contrast part of the layout check on the dark privacy and licence
// sheets: as drawn they pass in both schemes; a heading or a footer set
// to nearly the sheet's own ground fails, naming the text.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QEvent>
#include <QPainter>
#include <QScrollArea>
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

// Paints a widget in a light window colour instead of its own ground, as
// a scroll area's light window fill once did under the dark sheet's body.
class LightWindowGround final : public QObject
{
public:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() != QEvent::Paint)
            return false;
        auto *widget = static_cast<QWidget *>(watched);
        QPainter(widget).fillRect(widget->rect(), QColor(239, 239, 239));
        return true;
    }
};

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
        // Declared quiet or not, a heading nearly the ground fails.
        for (const QVariant &declared : {QVariant(), QVariant(true)}) {
            heading->setProperty("quietText", declared);
            EXPECT_THAT(LayoutCheck::problems(&sheet).join(QLatin1Char('\n')).toStdString(),
                        ::testing::AllOf(::testing::HasSubstr("\"" + document.title.toStdString() + "\""),
                                         ::testing::HasSubstr("contrast")));
        }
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

// The sheet's fault before its body drew its own ground: the dark scheme's
// texts on a light window colour (1.07:1). The check finds it, and a text
// declared quiet does not hide it.
TEST(LegalSheetContrast, TheDarkSheetOnALightWindowGroundFails)
{
    QWidget frame;
    KitEnvironment::of(&frame).setColorScheme(ColorScheme::dark);
    AboutLegalDocumentView sheet(AboutViewModel::LegalInfo::privacy, &frame);
    sheet.show();
    EXPECT_TRUE(LayoutCheck::clean(&sheet));
    LightWindowGround light;
    sheet.scrollArea()->widget()->installEventFilter(&light);
    const QString title = QStringLiteral("相关条款与开源来源");
    KitTextLabel *heading = labelWithText(sheet, title);
    ASSERT_NE(heading, nullptr);
    sheet.scrollArea()->ensureWidgetVisible(heading);
    for (const QVariant &declared : {QVariant(), QVariant(true)}) {
        heading->setProperty("quietText", declared);
        EXPECT_THAT(LayoutCheck::problems(&sheet).join(QLatin1Char('\n')).toStdString(),
                    ::testing::AllOf(::testing::HasSubstr("\"" + title.toStdString() + "\""),
                                     ::testing::HasSubstr("contrast")));
    }
    sheet.close();
}
