/*
 * Tests a checker that looks through a window's widgets and painted texts and returns its findings
 * as strings, an empty list meaning that nothing was found. A typical test builds a
 * LayoutCheckWindow, places children at exact positions, shows it and looks for a fragment of the
 * expected message; several then change one thing and check the same window again. Helper widgets
 * supply declared boxes, painted texts, a hand-made layout and a painter fault. Dynamic properties
 * set on a widget, such as `quietText`, change what is reported for it.
 */
#include <QCoreApplication>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>
#include <QWindow>

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <gtest/gtest-spi.h>

#include "kit/AppColor.h"
#include "kit/AppSwitch.h"
#include "kit/settings/KitTextLabel.h"
#include "kit/settings/SettingsRow.h"
#include "support/LayoutCheck.h"

namespace {

using ::testing::HasSubstr;
using ::testing::IsEmpty;

// A widget that lays out a button and a caption itself.
class LayoutCheckPaintedRow : public QWidget
{
    Q_OBJECT
public:
    // Both boxes span y 8 to 32, with x 8 to 68 and 76 to 176, so they fit a row 40 high and leave
    // 8 points between them. Tests move the caption or lengthen its text to plant a fault.
    QRectF button{8, 8, 60, 24};
    QRectF caption{76, 8, 100, 24};
    QString text = QStringLiteral("Caption");

    // Q_INVOKABLE lets the boxes be fetched by name through the meta-object, without knowing the
    // class. That relies on Q_OBJECT and, since the class is defined in a .cpp file, on the .moc
    // include at the end.
    Q_INVOKABLE QVariantList layoutBoxes() const
    {
        // Only the button is marked as taking input, and only the caption carries a text and a
        // font, from which its width can be measured. The list is built afresh at each call, so a
        // changed member counts at the next check without a repaint.
        return {QVariantMap{{QStringLiteral("name"), QStringLiteral("button")},
                            {QStringLiteral("rect"), button},
                            {QStringLiteral("input"), true}},
                QVariantMap{{QStringLiteral("name"), QStringLiteral("caption")},
                            {QStringLiteral("rect"), caption},
                            {QStringLiteral("text"), text},
                            {QStringLiteral("font"), font()}}};
    }
};

// Paints with a second painter on a device the first one holds.
class LayoutCheckDoublePainter : public QWidget
{
protected:
    // The second painter fails to begin, because a paint device takes one active painter at a
    // time, and Qt prints the warning the test waits for. The drawing itself goes through the
    // first painter, which is ended before its image is copied to the widget.
    void paintEvent(QPaintEvent *) override
    {
        QImage layer(size(), QImage::Format_ARGB32_Premultiplied);
        QPainter first(&layer);
        QPainter second(&layer);
        first.fillRect(layer.rect(), Qt::black);
        first.end();
        QPainter(this).drawImage(0, 0, layer);
    }
};

// A settings row laid out by hand, as SettingsRow lays out its title and
// its switch; `broken` puts the switch where the title is.
class LayoutCheckHandMadeRow : public QWidget
{
public:
    // Read only in resizeEvent: setting it moves nothing until the row's size changes.
    bool broken = false;
    KitTextLabel *title = new KitTextLabel(QStringLiteral("Show the island"), {13.5, QFont::Medium, true},
                                           AppColor::textPrimary(), this);
    AppSwitch *toggle = new AppSwitch(this);

protected:
    // The title gives way to the switch: its width is capped at the row's width less the switch
    // and 14 + 44 + 14 = 72 points, which keeps at least 44 points between the two. When broken,
    // the switch starts at the middle of the title instead.
    void resizeEvent(QResizeEvent *) override
    {
        const QSize switchSize = toggle->sizeHint();
        const int titleWidth = std::min(title->sizeHint().width(), width() - 14 - 44 - switchSize.width() - 14);
        title->setGeometry(14, (height() - title->sizeHint().height()) / 2, titleWidth, title->sizeHint().height());
        const int x = broken ? 14 + titleWidth / 2 : width() - 14 - switchSize.width();
        toggle->setGeometry(x, (height() - switchSize.height()) / 2, switchSize.width(), switchSize.height());
    }
};

// Owns the window under test. Children are created with new and parented to it, directly or
// through a layout, so they are deleted with it at the end of the test.
struct LayoutCheckWindow
{
    QWidget window;
    LayoutCheckWindow() { window.resize(300, 200); }
    // Runs the pending events once, so that layout and paint work already posted is done before
    // the test looks at the window.
    void show()
    {
        window.show();
        QCoreApplication::processEvents();
    }
};

// The second size matters as much as the first: the layout has to squeeze everything into 240 by
// 160 without clipping or overlap.
TEST(LayoutCheck, AWellLaidOutWindowPasses)
{
    LayoutCheckWindow w;
    auto *layout = new QVBoxLayout(&w.window);
    layout->addWidget(new QLabel(QStringLiteral("A short label")));
    auto *row = new QHBoxLayout;
    row->addWidget(new QPushButton(QStringLiteral("OK")));
    row->addWidget(new QPushButton(QStringLiteral("Cancel")));
    layout->addLayout(row);
    auto *painted = new LayoutCheckPaintedRow;
    // The painted row has no size hint of its own; 40 points hold its boxes, which end at y = 32.
    painted->setMinimumHeight(40);
    layout->addWidget(painted);
    w.show();
    EXPECT_TRUE(LayoutCheck::clean(&w.window, {QSize(300, 200), QSize(240, 160)}));
}

TEST(LayoutCheck, AClippedChildFails)
{
    LayoutCheckWindow w;
    auto *child = new QWidget(&w.window);
    // 250 + 80 = 330, which is 30 points past the window's right edge at 300. Moved to x = 200,
    // the child ends at 280 and fits.
    child->setGeometry(250, 20, 80, 30);
    w.show();
    const QStringList problems = LayoutCheck::problems(&w.window);
    // An ASSERT, because first() must not be called on an empty list. The exact count also shows
    // that one fault gives one finding.
    ASSERT_EQ(problems.size(), 1);
    EXPECT_THAT(problems.first().toStdString(), HasSubstr("reaches outside"));

    child->setGeometry(200, 20, 80, 30);
    EXPECT_THAT(LayoutCheck::problems(&w.window), IsEmpty());
}

TEST(LayoutCheck, ContentBelowAScrollAreasFoldPassesButSidewaysOverflowFails)
{
    LayoutCheckWindow w;
    auto *area = new QScrollArea(&w.window);
    area->setGeometry(0, 0, 300, 200);
    // Height beyond the area can be scrolled to and is no finding. With this bar off, nothing
    // offers the user a way to the width that does not fit.
    area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto *content = new QWidget;
    // 280 of 300 points leaves 20 for the frame and the vertical scroll bar. The area is not set
    // to resize its content, so this size, and the 400 below, stay as given.
    content->resize(280, 800);
    area->setWidget(content);
    w.show();
    EXPECT_THAT(LayoutCheck::problems(&w.window), IsEmpty());

    content->resize(400, 800);
    EXPECT_THAT(LayoutCheck::problems(&w.window).join(QLatin1Char('\n')).toStdString(),
                HasSubstr("wider than the scroll area"));
}

TEST(LayoutCheck, OverlappingButtonsFail)
{
    LayoutCheckWindow w;
    auto *first = new QPushButton(QStringLiteral("A"), &w.window);
    auto *second = new QPushButton(QStringLiteral("B"), &w.window);
    // The first button covers x 10 to 90 and y 10 to 40, the second x 60 to 140 and y 20 to 50, so
    // they share 30 by 20 points. Moving the second to x = 100 leaves a gap of 10.
    first->setGeometry(10, 10, 80, 30);
    second->setGeometry(60, 20, 80, 30);
    w.show();
    EXPECT_THAT(LayoutCheck::problems(&w.window).join(QLatin1Char('\n')).toStdString(), HasSubstr("overlaps"));

    second->setGeometry(100, 10, 80, 30);
    EXPECT_THAT(LayoutCheck::problems(&w.window), IsEmpty());
}

// One label goes through three states: cut off on a single line, shortened with an ellipsis to its
// width, and wrapped into more lines than its height holds. The first and the last are told apart
// by their messages.
TEST(LayoutCheck, ALongLabelThatIsNotElidedFails)
{
    LayoutCheckWindow w;
    const QString longText = QStringLiteral("A caption far too long for the forty points it is given");
    auto *label = new QLabel(longText, &w.window);
    label->setGeometry(10, 10, 40, 30);
    w.show();
    EXPECT_THAT(LayoutCheck::problems(&w.window).join(QLatin1Char('\n')).toStdString(), HasSubstr("not elided"));

    // Elided on purpose: the shown text fits.
    label->setText(label->fontMetrics().elidedText(longText, Qt::ElideRight, 40));
    EXPECT_THAT(LayoutCheck::problems(&w.window), IsEmpty());

    // Wrapped into a box too short for its lines.
    label->setText(longText);
    label->setWordWrap(true);
    // 120 points are too narrow for the sentence on one line, and a height of 20 has no room for
    // several.
    label->setGeometry(10, 10, 120, 20);
    EXPECT_THAT(LayoutCheck::problems(&w.window).join(QLatin1Char('\n')).toStdString(), HasSubstr("wrapped text"));
}

// The row paints nothing itself, so the findings come from layoutBoxes(). The last step puts the
// caption back at x = 76 before lengthening its text, which leaves the text as the only possible
// fault.
TEST(LayoutCheck, PaintedPiecesAreCheckedLikeWidgets)
{
    LayoutCheckWindow w;
    auto *painted = new LayoutCheckPaintedRow;
    painted->setParent(&w.window);
    painted->setGeometry(0, 0, 300, 40);
    w.show();
    EXPECT_THAT(LayoutCheck::problems(&w.window), IsEmpty());

    // 250 + 100 = 350, beyond the row's width of 300.
    painted->caption = QRectF(250, 8, 100, 24);
    EXPECT_THAT(LayoutCheck::problems(&w.window).join(QLatin1Char('\n')).toStdString(), HasSubstr("reaches outside"));

    // The caption now covers x 40 to 140 and the button x 8 to 68: they share 28 points, but only
    // one of them takes input.
    painted->caption = QRectF(40, 8, 100, 24);
    EXPECT_THAT(LayoutCheck::problems(&w.window).join(QLatin1Char('\n')).toStdString(), IsEmpty())
        << "a caption takes no input, so overlapping the button is the painter's choice";

    painted->caption = QRectF(76, 8, 100, 24);
    painted->text = QStringLiteral("A caption far too long for its hundred points");
    EXPECT_THAT(LayoutCheck::problems(&w.window).join(QLatin1Char('\n')).toStdString(), HasSubstr("not elided"));
}

TEST(LayoutCheck, APainterWarningFails)
{
    // Must exist before the window is shown: the first paint can already warn, and outside such a
    // scope a Qt warning about painting or a window fails the running test. Inside it, the warning
    // comes back as a finding instead.
    LayoutCheck::ExpectPainterWarnings expected;
    LayoutCheckWindow w;
    auto *painted = new LayoutCheckDoublePainter;
    painted->setParent(&w.window);
    painted->setGeometry(0, 0, 100, 100);
    w.show();
    const QStringList problems = LayoutCheck::problemsAtSizes(&w.window, {QSize(300, 200)});
    EXPECT_THAT(problems.join(QLatin1Char('\n')).toStdString(), HasSubstr("painter warning: QPainter::begin"));
    EXPECT_EQ(w.window.size(), QSize(300, 200));
}

// The same call is made twice. The first time it is bare, and the warning raises a test failure
// that EXPECT_NONFATAL_FAILURE catches; the second time it is inside ExpectPainterWarnings, and
// problems() returns the warning.
TEST(LayoutCheck, AnyQtWarningAboutAWindowFailsTheRunningTest)
{
    // Asking a window that takes no focus to become active: Qt warns.
    QWidget window(nullptr, Qt::Window | Qt::WindowDoesNotAcceptFocus);
    window.resize(100, 60);
    // windowHandle() is null until the native window exists, and showing the window creates it.
    window.show();
    EXPECT_NONFATAL_FAILURE(window.windowHandle()->requestActivate(), "Qt warning: requestActivate()");
    {
        LayoutCheck::ExpectPainterWarnings expected;
        window.windowHandle()->requestActivate();
        EXPECT_THAT(LayoutCheck::problems(&window).join(QLatin1Char('\n')).toStdString(),
                    HasSubstr("Qt warning: requestActivate()"));
    }
    // The application's own messages about its data are its own business.
    qWarning("Settings file could not be read; kept aside");
    // The list is also empty because the warning from the scope above is not carried over into
    // this check.
    EXPECT_THAT(LayoutCheck::problems(&window), IsEmpty());
}

TEST(LayoutCheck, AGraphicsEffectInsideAnotherOneFails)
{
    // Qt may warn while it paints the nested pair on screen.
    LayoutCheck::ExpectPainterWarnings expected;
    LayoutCheckWindow w;
    auto *card = new QWidget(&w.window);
    card->setGeometry(10, 10, 200, 120);
    auto *badge = new QWidget(card);
    badge->setGeometry(10, 10, 40, 40);
    // A widget owns its effect, so setting nullptr further down deletes this object and the
    // pointer must not be used after that.
    auto *cardEffect = new QGraphicsOpacityEffect(card);
    card->setGraphicsEffect(cardEffect);
    badge->setGraphicsEffect(new QGraphicsOpacityEffect(badge));
    w.show();
    // The outer widget is a plain QWidget, hence the class name in the message.
    EXPECT_THAT(LayoutCheck::problems(&w.window).join(QLatin1Char('\n')).toStdString(),
                HasSubstr("has a graphics effect inside QWidget"));

    // Only the inner one: fine.
    card->setGraphicsEffect(nullptr);
    EXPECT_THAT(LayoutCheck::problems(&w.window), IsEmpty());
}

TEST(LayoutCheck, ATextDrawnOverAnotherTextFails)
{
    LayoutCheckWindow w;
    auto *first = new QLabel(QStringLiteral("Downloads"), &w.window);
    auto *second = new QLabel(QStringLiteral("Last opened today"), &w.window);
    // The boxes start one under the other, at y 10 to 34 and y 40 to 64. move() keeps the size, so
    // at (30, 16) the second covers y 16 to 40 and its text runs into the first.
    first->setGeometry(10, 10, 200, 24);
    second->setGeometry(10, 40, 200, 24);
    w.show();
    EXPECT_THAT(LayoutCheck::problems(&w.window), IsEmpty());

    // Moved onto the first one (the planted fault).
    second->move(30, 16);
    EXPECT_THAT(LayoutCheck::problems(&w.window).join(QLatin1Char('\n')).toStdString(),
                HasSubstr("two texts overlap"));

    // Two labels whose boxes overlap but whose texts do not: the first
    // text ends at the left, the second is set at the right.
    second->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    second->setGeometry(10, 10, 280, 24);
    EXPECT_THAT(LayoutCheck::problems(&w.window), IsEmpty());

    // Painted texts (kit labels) the same way.
    auto *third = new KitTextLabel(QStringLiteral("Pinned"), {13, QFont::Normal, true}, AppColor::textPrimary(),
                                   &w.window);
    third->setGeometry(10, 80, 120, 20);
    auto *fourth = new KitTextLabel(QStringLiteral("3 items"), {13, QFont::Normal, true}, AppColor::textSecondary(),
                                    &w.window);
    fourth->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    // The same top and height as the third label, but 280 wide: right-aligned, the text ends at x
    // = 290, far from "Pinned" at x = 10. Once it is left-aligned, both texts start at x = 10.
    fourth->setGeometry(10, 80, 280, 20);
    // The window is already on screen, and children added to a visible parent stay hidden until
    // they are shown themselves.
    third->show();
    fourth->show();
    EXPECT_THAT(LayoutCheck::problems(&w.window), IsEmpty());
    fourth->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    const QString found = LayoutCheck::problems(&w.window).join(QLatin1Char('\n'));
    EXPECT_THAT(found.toStdString(), HasSubstr("two texts overlap"));
    // The message names the class of the widget that paints the text, so a finding can be traced
    // to its label.
    EXPECT_THAT(found.toStdString(), HasSubstr("KitTextLabel / text"));
}

TEST(LayoutCheck, ASwitchMovedOntoARowTitleFails)
{
    LayoutCheckWindow w;
    auto *row = new LayoutCheckHandMadeRow;
    row->setParent(&w.window);
    row->setGeometry(0, 0, 300, 44);
    w.show();
    EXPECT_THAT(LayoutCheck::problems(&w.window), IsEmpty());

    row->broken = true;
    // One point wider on purpose: resizing to the size it already has would send no resizeEvent,
    // and `broken` would go unread.
    row->resize(301, 44);
    const QString found = LayoutCheck::problems(&w.window).join(QLatin1Char('\n'));
    EXPECT_THAT(found.toStdString(), HasSubstr("a text and a control overlap"));
    EXPECT_THAT(found.toStdString(), HasSubstr("AppSwitch"));

    // The kit's own row with a switch, on one line and where its title has
    // to wrap.
    LayoutCheckWindow page;
    auto *layout = new QVBoxLayout(&page.window);
    layout->addWidget(new SettingsRow(QStringLiteral("gearshape"),
                                      QStringLiteral("A title long enough to wrap onto a second line"),
                                      QStringLiteral("Subtitle"), true, true, new AppSwitch));
    layout->addStretch();
    page.show();
    EXPECT_TRUE(LayoutCheck::clean(&page.window, {QSize(500, 300), QSize(300, 300)}));
}

TEST(LayoutCheck, ALabelOverATextFieldFails)
{
    LayoutCheckWindow w;
    auto *field = new QLineEdit(&w.window);
    // The field ends at x = 210 and the label starts at 220. At x = 100 the label lies inside the
    // field, which is a finding even while the field is empty; unlike the placeholder in the next
    // test, this label does not let the mouse through.
    field->setGeometry(10, 10, 200, 28);
    auto *label = new QLabel(QStringLiteral("Name"), &w.window);
    label->setGeometry(220, 10, 60, 28);
    w.show();
    EXPECT_THAT(LayoutCheck::problems(&w.window), IsEmpty());

    label->move(100, 12);
    EXPECT_THAT(LayoutCheck::problems(&w.window).join(QLatin1Char('\n')).toStdString(),
                HasSubstr("a text and a control overlap"));
}

// Each overlap passes for its own reason: a child lies on its parent, a text has opacity 0, or a
// click-through label covers an empty field. The later steps withdraw the last two conditions, one
// at a time, and expect a finding each time.
TEST(LayoutCheck, OverlapsByDesignPass)
{
    LayoutCheckWindow w;
    // A badge inside the button it counts for.
    auto *button = new QPushButton(QStringLiteral("Inbox"), &w.window);
    button->setGeometry(10, 10, 120, 32);
    auto *badge = new QLabel(QStringLiteral("3"), button);
    badge->setGeometry(96, 2, 20, 16);
    // A caption inside a card that shows a title of its own.
    auto *card = new QLabel(QStringLiteral("Weather"), &w.window);
    // The caption sits at the top left too, so the two texts do overlap; they pass because one
    // label is the other's child.
    card->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    card->setGeometry(10, 60, 200, 100);
    auto *caption = new QLabel(QStringLiteral("Sunny"), card);
    caption->setGeometry(0, 0, 80, 20);
    // A text that has faded out completely over the one replacing it.
    auto *old = new QLabel(QStringLiteral("Playing"), &w.window);
    old->setGeometry(220, 10, 70, 20);
    auto *fresh = new QLabel(QStringLiteral("Paused"), &w.window);
    // Exactly over the old label, so that one text shows at opacity 0 and both show at 0.5.
    fresh->setGeometry(220, 10, 70, 20);
    auto *fade = new QGraphicsOpacityEffect(old);
    fade->setOpacity(0);
    old->setGraphicsEffect(fade);
    w.show();
    EXPECT_THAT(LayoutCheck::problems(&w.window), IsEmpty());

    // The placeholder of an empty text field, letting clicks through to it;
    // once something is typed, it would be drawn over the text.
    auto *field = new QLineEdit(&w.window);
    field->setGeometry(10, 170, 200, 24);
    auto *placeholder = new QLabel(QStringLiteral("Notes"), &w.window);
    placeholder->setAttribute(Qt::WA_TransparentForMouseEvents);
    placeholder->setGeometry(14, 172, 60, 20);
    field->show();
    placeholder->show();
    EXPECT_THAT(LayoutCheck::problems(&w.window), IsEmpty());
    field->setText(QStringLiteral("Buy milk"));
    EXPECT_THAT(LayoutCheck::problems(&w.window).join(QLatin1Char('\n')).toStdString(),
                HasSubstr("a text and a control overlap"));
    // Hidden again, so that the next finding can only come from the two faded labels.
    placeholder->hide();

    // Half faded, both show: an overlap.
    fade->setOpacity(0.5);
    EXPECT_THAT(LayoutCheck::problems(&w.window).join(QLatin1Char('\n')).toStdString(),
                HasSubstr("two texts overlap"));
}

TEST(LayoutCheck, AWindowNotShownIsCheckedAsItWouldShowAndStaysHidden)
{
    LayoutCheckWindow w;
    auto *first = new QLabel(QStringLiteral("Downloads"), &w.window);
    auto *second = new QLabel(QStringLiteral("Documents"), &w.window);
    first->setGeometry(10, 10, 200, 24);
    // The boxes share x 20 to 210 and y 12 to 34, which puts both texts on nearly the same line.
    second->setGeometry(20, 12, 200, 24);
    EXPECT_THAT(LayoutCheck::problemsAtSizes(&w.window, {QSize(300, 200), QSize(240, 160)})
                    .join(QLatin1Char('\n'))
                    .toStdString(),
                HasSubstr("two texts overlap"));
    // The check must leave no traces: a window still marked WA_DontShowOnScreen would not appear
    // at its next show().
    EXPECT_FALSE(w.window.isVisible());
    EXPECT_FALSE(w.window.testAttribute(Qt::WA_DontShowOnScreen));

    // A hidden part of a shown window is not there to be checked.
    w.show();
    second->hide();
    // Checking a hidden widget reports that it is hidden; an empty list would read as a pass.
    EXPECT_THAT(LayoutCheck::problems(second).join(QLatin1Char('\n')).toStdString(), HasSubstr("is hidden"));
}

// A widget that paints its texts itself, on a ground of its own, without
// declaring boxes; each case places or colours them.
class LayoutCheckPaintedTexts : public QWidget
{
public:
    // `baseline` is the left end of the text's baseline, not the corner of a box: letters rise
    // above its y, so separate lines need enough distance in y.
    struct Run {
        QString text;
        QPointF baseline;
        QColor color = Qt::black;
    };
    QList<Run> runs;
    QColor ground = Qt::white;

protected:
    // The ground comes first, then the runs in list order, so a later run lies over an earlier
    // one. A transparent ground leaves what is beneath untouched, since fillRect blends by
    // default. Tests change the members between checks without calling update(), so a check has to
    // paint anew to see them.
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.fillRect(rect(), ground);
        // as_const keeps the loop from detaching the list, which a range loop over a shared
        // non-const QList would do.
        for (const Run &run : std::as_const(runs)) {
            painter.setPen(run.color);
            painter.drawText(run.baseline, run.text);
        }
    }
};

TEST(LayoutCheck, PaintedTextsThatOverlapOrAreCutFailAndOnesThatReadAsOnePass)
{
    // Two runs on one baseline read as a single line, and the same text one point higher is taken
    // for a shadow. Different texts at (10, 30) and (20, 32) collide. The long line starts at x =
    // 150 in a widget 200 wide, so it is cut after 50 points although the window goes on to 300.
    const struct {
        const char *name;
        QList<LayoutCheckPaintedTexts::Run> runs;
        const char *found; // nullptr: clean
    } cases[] = {
        {"two lines", {{QStringLiteral("Title"), {10, 30}}, {QStringLiteral("Subtitle"), {10, 60}}}, nullptr},
        {"one line in two runs", {{QStringLiteral("Hello"), {10, 30}}, {QStringLiteral("world"), {48, 30}}}, nullptr},
        {"a text and its shadow", {{QStringLiteral("Title"), {10, 30}, Qt::lightGray}, {QStringLiteral("Title"), {10, 29}}},
         nullptr},
        {"a text over another", {{QStringLiteral("Preview text"), {10, 30}}, {QStringLiteral("Footer"), {20, 32}}},
         "two texts overlap"},
        {"a text past the edge", {{QStringLiteral("A long line of text"), {150, 30}}}, "is cut by the widget's edge"},
    };
    for (const auto &c : cases) {
        // Names the case in a failure message, since all cases run through the same lines.
        SCOPED_TRACE(c.name);
        LayoutCheckWindow w;
        auto *painted = new LayoutCheckPaintedTexts;
        painted->runs = c.runs;
        painted->setParent(&w.window);
        painted->setGeometry(0, 0, 200, 80);
        w.show();
        const std::string found = LayoutCheck::problems(&w.window).join(QLatin1Char('\n')).toStdString();
        if (c.found)
            EXPECT_THAT(found, HasSubstr(c.found));
        else
            EXPECT_THAT(found, IsEmpty());
    }
}

TEST(LayoutCheck, AFaintTextFailsNamingItsText)
{
    // By the usual WCAG formula the two readable cases reach about 11:1 and 13:1. Grey 200 on
    // white comes to about 1.7:1 and 50 on the dark ground to 1.3:1. Black at alpha 60 over white
    // shows as grey 195, about 1.8:1, so the blended colour is what counts.
    const struct {
        const char *name;
        QColor color;
        QColor ground;
        bool enabled;
        bool faint;
    } cases[] = {
        {"dark on light", QColor(60, 60, 60), Qt::white, true, false},
        {"light on dark", QColor(230, 230, 230), QColor(30, 30, 32), true, false},
        {"grey on light", QColor(200, 200, 200), Qt::white, true, true},
        {"nearly the dark ground", QColor(50, 50, 54), QColor(30, 30, 32), true, true},
        {"half transparent", QColor(0, 0, 0, 60), Qt::white, true, true},
        {"disabled", QColor(200, 200, 200), Qt::white, false, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        LayoutCheckWindow w;
        auto *painted = new LayoutCheckPaintedTexts;
        painted->runs = {{QStringLiteral("Heading"), {10, 30}, c.color}, {QStringLiteral("·"), {100, 30}, c.color}};
        painted->ground = c.ground;
        // The disabled case paints the same grey on white as the failing one, and paintEvent
        // ignores the enabled state, so this call alone makes the difference.
        painted->setEnabled(c.enabled);
        painted->setParent(&w.window);
        painted->setGeometry(0, 0, 200, 80);
        w.show();
        const std::string found = LayoutCheck::problems(&w.window).join(QLatin1Char('\n')).toStdString();
        if (c.faint) {
            EXPECT_THAT(found, HasSubstr("\"Heading\""));
            EXPECT_THAT(found, HasSubstr("contrast"));
            // A dot between texts decorates.
            EXPECT_THAT(found, ::testing::Not(HasSubstr("\"·\"")));
        } else {
            EXPECT_THAT(found, IsEmpty());
        }
    }
}

TEST(LayoutCheck, TextDeclaredInactiveMayBeFaintAndNoOtherText)
{
    // Both greys are faint on white, at about 1.6:1 and 1.7:1, so each is reported unless a
    // declaration covers it.
    const QColor dimmed(205, 205, 205);
    const QColor grey(200, 200, 200);
    // `inactiveText` holds either a bool for the whole widget or a list of texts and colours. A
    // colour has to match closely: declaring 205 does not cover the heading's 200, and declaring
    // 210 does not cover 205.
    const struct {
        const char *name;
        QVariant declared;
        bool headingReported;
        bool noteReported;
    } cases[] = {
        {"nothing declared", QVariant(), true, true},
        {"every text", QVariant(true), false, false},
        {"declared false", QVariant(false), true, true},
        {"one text by name", QVariantList{QStringLiteral("Note")}, true, false},
        {"one text by its colour", QVariantList{dimmed}, true, false},
        {"another text and colour", QVariantList{QStringLiteral("Other"), QColor(210, 210, 210)}, true, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        LayoutCheckWindow w;
        auto *painted = new LayoutCheckPaintedTexts;
        painted->runs = {{QStringLiteral("Heading"), {10, 30}, grey}, {QStringLiteral("Note"), {10, 60}, dimmed}};
        // Without a value the property is not set at all, which keeps "nothing declared" apart
        // from "declared false".
        if (c.declared.isValid())
            painted->setProperty("inactiveText", c.declared);
        painted->setParent(&w.window);
        painted->setGeometry(0, 0, 200, 80);
        w.show();
        const QString found = LayoutCheck::problems(&w.window).join(QLatin1Char('\n'));
        // The quotes and the space after them match the place where a finding quotes the text, not
        // the same letters elsewhere in a message.
        EXPECT_EQ(found.contains(QStringLiteral("\"Heading\" ")), c.headingReported) << found.toStdString();
        EXPECT_EQ(found.contains(QStringLiteral("\"Note\" ")), c.noteReported) << found.toStdString();
    }
}

// Text in a quiet colour of the design (a tone on its own tint, a dimmed
// day) is declared where it is drawn and must reach 2:1; a slip near the
// ground still fails, declared or not.
TEST(LayoutCheck, TextDeclaredQuietReachesTwoToOneAndNoOtherText)
{
    // White at 0.25 on black (2.02:1), the quietest colour of the design.
    const QColor quiet(64, 64, 64);
    const QColor black(0, 0, 0);
    // The legal sheet's fault: a dark scheme's text on a light ground.
    const QColor nearlyBlack(14, 14, 16);
    // The floor separates the declared cases: 64 on black reaches 2.02:1 and passes, while the
    // nearly black text comes to about 1.1:1 and is reported even with `quietText` true. The first
    // case shows that undeclared text needs more than 2.02:1. Declaring 70 does not cover 64.
    const struct {
        const char *name;
        QColor color;
        QVariant declared;
        bool reported;
    } cases[] = {
        {"quiet, not declared", quiet, QVariant(), true},
        {"quiet, declared for all", quiet, QVariant(true), false},
        {"quiet, declared by its colour", quiet, QVariantList{quiet}, false},
        {"quiet, declared by its text", quiet, QVariantList{QStringLiteral("Tuesday")}, false},
        {"quiet, another colour declared", quiet, QVariantList{QColor(70, 70, 70)}, true},
        {"nearly the ground, declared", nearlyBlack, QVariant(true), true},
        {"nearly the ground, not declared", nearlyBlack, QVariant(), true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        LayoutCheckWindow w;
        auto *painted = new LayoutCheckPaintedTexts;
        painted->ground = black;
        painted->runs = {{QStringLiteral("Tuesday"), {10, 30}, c.color}, {QStringLiteral("Today"), {10, 60}, Qt::white}};
        if (c.declared.isValid())
            painted->setProperty("quietText", c.declared);
        painted->setParent(&w.window);
        painted->setGeometry(0, 0, 200, 80);
        w.show();
        const QString found = LayoutCheck::problems(&w.window).join(QLatin1Char('\n'));
        EXPECT_EQ(found.contains(QStringLiteral("\"Tuesday\" ")), c.reported) << found.toStdString();
        // White on black is the control: it stays out of the findings whatever is declared for the
        // other text.
        EXPECT_FALSE(found.contains(QStringLiteral("\"Today\" "))) << found.toStdString();
    }
}

TEST(LayoutCheck, APopoverIsCheckedApartFromWhatItCovers)
{
    LayoutCheckWindow w;
    auto *field = new QLineEdit(QStringLiteral("Typed notes"), &w.window);
    field->setGeometry(10, 20, 200, 30);
    auto *popover = new LayoutCheckPaintedTexts;
    // "March" has its baseline at y = 40, inside the field's y 20 to 50. The popover hides the
    // field behind an opaque ground, yet the overlap is reported until the popover is marked as
    // floating.
    popover->runs = {{QStringLiteral("March"), {20, 40}}, {QStringLiteral("Today"), {20, 70}}};
    popover->ground = QColor(20, 20, 24);
    popover->runs[0].color = popover->runs[1].color = Qt::white;
    popover->setParent(&w.window);
    popover->setGeometry(0, 0, 220, 90);
    w.show();
    EXPECT_THAT(LayoutCheck::problems(&w.window).join(QLatin1Char('\n')).toStdString(),
                HasSubstr("a text and a control overlap"));

    popover->setProperty("layoutCheckFloating", true);
    EXPECT_THAT(LayoutCheck::problems(&w.window), IsEmpty());

    // Its own texts are still checked against one another.
    popover->runs[1].baseline = {24, 42};
    EXPECT_THAT(LayoutCheck::problems(&w.window).join(QLatin1Char('\n')).toStdString(),
                HasSubstr("two texts overlap"));
}

TEST(LayoutCheck, ADragImageFloatingOverItsWidgetMayBeFaint)
{
    LayoutCheckWindow w;
    auto *painted = new LayoutCheckPaintedTexts;
    // Black at alpha 60 is too faint on white, and is reported until the widget declares its text
    // floating. This property excuses the contrast; `layoutCheckFloating` in the test above deals
    // with overlaps.
    painted->runs = {{QStringLiteral("Dragged tile"), {10, 30}, QColor(0, 0, 0, 60)}};
    painted->setParent(&w.window);
    painted->setGeometry(0, 0, 200, 80);
    w.show();
    EXPECT_THAT(LayoutCheck::problems(&w.window).join(QLatin1Char('\n')).toStdString(), HasSubstr("contrast"));
    painted->setProperty("layoutCheckFloatingText", true);
    EXPECT_THAT(LayoutCheck::problems(&w.window), IsEmpty());
}

TEST(LayoutCheck, TextUnderASheetDrawnLaterPasses)
{
    LayoutCheckWindow w;
    auto *below = new LayoutCheckPaintedTexts;
    below->runs = {{QStringLiteral("Card text"), {10, 30}}};
    below->setParent(&w.window);
    below->setGeometry(0, 0, 200, 80);
    // Created later under the same parent, so it is stacked and painted above the card, over the
    // same 200 by 80 points. The baselines at y 30 and 34 collide as soon as the card's text shows
    // through.
    auto *sheet = new LayoutCheckPaintedTexts;
    sheet->runs = {{QStringLiteral("Clear everything?"), {10, 34}}};
    // An opaque ground hides the card's text, which leaves one text to read there.
    sheet->ground = QColor(240, 240, 245);
    sheet->setParent(&w.window);
    sheet->setGeometry(0, 0, 200, 80);
    w.show();
    EXPECT_THAT(LayoutCheck::problems(&w.window), IsEmpty());

    // Without a ground of its own, the sheet's text lies over the card's.
    sheet->ground = Qt::transparent;
    EXPECT_THAT(LayoutCheck::problems(&w.window).join(QLatin1Char('\n')).toStdString(),
                HasSubstr("two texts overlap"));
}

} // namespace

#include "layout_check_test.moc"
