#include <QCoreApplication>
#include <QEvent>
#include <QImage>
#include <QPainter>
#include <QWidget>

#include <gtest/gtest.h>

#include "kit/ScaleFadeEffect.h"

namespace {

// A widget with a sharp pattern: any resampling shows in its pixels.
class Checkers final : public QWidget {
public:
    using QWidget::QWidget;
    int paints = 0;

protected:
    void paintEvent(QPaintEvent *) override
    {
        ++paints;
        QPainter p(this);
        for (int y = 0; y < height(); y += 4)
            for (int x = 0; x < width(); x += 4)
                p.fillRect(x, y, 4, 4, (x / 4 + y / 4) % 2 ? QColor(250, 240, 20) : QColor(20, 40, 230, 180));
    }
};

struct Stage {
    QWidget window;
    Checkers *content = nullptr;
    ScaleFadeEffect *effect = nullptr;
    Stage()
    {
        window.setAttribute(Qt::WA_DontShowOnScreen);
        window.resize(260, 160);
        content = new Checkers(&window);
        content->setGeometry(30, 30, 200, 100);
        effect = new ScaleFadeEffect;
        effect->setSourceWidget(content);
        content->setGraphicsEffect(effect);
        window.show();
        QCoreApplication::processEvents();
    }
    QImage picture()
    {
        QImage image(window.size(), QImage::Format_ARGB32_Premultiplied);
        image.fill(QColor(12, 12, 14));
        QPainter painter(&image);
        window.render(&painter, QPoint(), QRegion(), QWidget::DrawChildren);
        return image;
    }
};

// The last creep of a spring toward rest (no pixel moving 1/32 of a pixel)
// draws the content in place at its opacity; a look that moves it further
// is drawn scaled.
TEST(ScaleFadeEffect, ALookThatBarelyMovesDrawsTheContentInPlace)
{
    Stage stage;
    stage.effect->setLook(0.9, 1, 0);
    const QImage inPlace = stage.picture();
    // 100 device pixels from the centre: 0.01 and 0.02 of a pixel.
    for (const auto &[scale, offset] : {std::pair(0.9999, 0.0), std::pair(1.0001, 0.0), std::pair(1.0, 0.02)}) {
        stage.effect->setLook(0.9, scale, offset);
        EXPECT_EQ(stage.picture(), inPlace) << scale << " " << offset;
    }
    for (const auto &[scale, offset] : {std::pair(0.995, 0.0), std::pair(1.0, 0.5)}) {
        stage.effect->setLook(0.9, scale, offset);
        EXPECT_NE(stage.picture(), inPlace) << scale << " " << offset;
    }
}

// Looks drawn in place at the same opacity draw the same pixels: moving
// between them asks for no repaint; a new opacity does.
TEST(ScaleFadeEffect, LooksDrawnInPlaceAtOneOpacityAskForNoRepaint)
{
    Stage stage;
    stage.effect->setLook(0.9985, 0.9999, 0.01); // 256 steps of opacity: 255.6, as 0.999
    QCoreApplication::processEvents();
    const int drawn = stage.effect->sourceRenderCount();
    int requests = 0;
    struct Watch : QObject {
        int *count;
        explicit Watch(int *c) : count(c) {}
        bool eventFilter(QObject *, QEvent *event) override
        {
            if (event->type() == QEvent::UpdateRequest)
                ++*count;
            return false;
        }
    } watch(&requests);
    stage.window.installEventFilter(&watch);
    stage.effect->setLook(0.999, 0.99995, 0.005);
    QCoreApplication::processEvents();
    EXPECT_EQ(requests, 0);
    stage.effect->setLook(0.5, 0.99995, 0.005);
    QCoreApplication::processEvents();
    EXPECT_EQ(requests, 1);
    EXPECT_EQ(stage.effect->sourceRenderCount(), drawn) << "the content itself did not change";
}

} // namespace
