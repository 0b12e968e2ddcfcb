#include <QCoreApplication>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>
#include <QWindow>

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <gtest/gtest-spi.h>

#include "support/LayoutCheck.h"

namespace {

using ::testing::HasSubstr;
using ::testing::IsEmpty;

// A widget that lays out a button and a caption itself.
class LayoutCheckPaintedRow : public QWidget
{
    Q_OBJECT
public:
    QRectF button{8, 8, 60, 24};
    QRectF caption{76, 8, 100, 24};
    QString text = QStringLiteral("Caption");

    Q_INVOKABLE QVariantList layoutBoxes() const
    {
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

struct LayoutCheckWindow
{
    QWidget window;
    LayoutCheckWindow() { window.resize(300, 200); }
    void show()
    {
        window.show();
        QCoreApplication::processEvents();
    }
};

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
    painted->setMinimumHeight(40);
    layout->addWidget(painted);
    w.show();
    EXPECT_TRUE(LayoutCheck::clean(&w.window, {QSize(300, 200), QSize(240, 160)}));
}

TEST(LayoutCheck, AClippedChildFails)
{
    LayoutCheckWindow w;
    auto *child = new QWidget(&w.window);
    child->setGeometry(250, 20, 80, 30);
    w.show();
    const QStringList problems = LayoutCheck::problems(&w.window);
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
    area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto *content = new QWidget;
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
    first->setGeometry(10, 10, 80, 30);
    second->setGeometry(60, 20, 80, 30);
    w.show();
    EXPECT_THAT(LayoutCheck::problems(&w.window).join(QLatin1Char('\n')).toStdString(), HasSubstr("overlaps"));

    second->setGeometry(100, 10, 80, 30);
    EXPECT_THAT(LayoutCheck::problems(&w.window), IsEmpty());
}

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
    label->setGeometry(10, 10, 120, 20);
    EXPECT_THAT(LayoutCheck::problems(&w.window).join(QLatin1Char('\n')).toStdString(), HasSubstr("wrapped text"));
}

TEST(LayoutCheck, PaintedPiecesAreCheckedLikeWidgets)
{
    LayoutCheckWindow w;
    auto *painted = new LayoutCheckPaintedRow;
    painted->setParent(&w.window);
    painted->setGeometry(0, 0, 300, 40);
    w.show();
    EXPECT_THAT(LayoutCheck::problems(&w.window), IsEmpty());

    painted->caption = QRectF(250, 8, 100, 24);
    EXPECT_THAT(LayoutCheck::problems(&w.window).join(QLatin1Char('\n')).toStdString(), HasSubstr("reaches outside"));

    painted->caption = QRectF(40, 8, 100, 24);
    EXPECT_THAT(LayoutCheck::problems(&w.window).join(QLatin1Char('\n')).toStdString(), IsEmpty())
        << "a caption takes no input, so overlapping the button is the painter's choice";

    painted->caption = QRectF(76, 8, 100, 24);
    painted->text = QStringLiteral("A caption far too long for its hundred points");
    EXPECT_THAT(LayoutCheck::problems(&w.window).join(QLatin1Char('\n')).toStdString(), HasSubstr("not elided"));
}

TEST(LayoutCheck, APainterWarningFails)
{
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

TEST(LayoutCheck, AnyQtWarningAboutAWindowFailsTheRunningTest)
{
    // Asking a window that takes no focus to become active: Qt warns.
    QWidget window(nullptr, Qt::Window | Qt::WindowDoesNotAcceptFocus);
    window.resize(100, 60);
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
    auto *cardEffect = new QGraphicsOpacityEffect(card);
    card->setGraphicsEffect(cardEffect);
    badge->setGraphicsEffect(new QGraphicsOpacityEffect(badge));
    w.show();
    EXPECT_THAT(LayoutCheck::problems(&w.window).join(QLatin1Char('\n')).toStdString(),
                HasSubstr("has a graphics effect inside QWidget"));

    // Only the inner one: fine.
    card->setGraphicsEffect(nullptr);
    EXPECT_THAT(LayoutCheck::problems(&w.window), IsEmpty());
}

} // namespace

#include "layout_check_test.moc"
