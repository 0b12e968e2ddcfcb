#pragma once

#include <QImage>
#include <QPointer>
#include <QSize>
#include <QWidget>

#include <optional>

class SettingsWindowStill;

// The settings window itself: a normal, decorated top-level window that
// reports its closing, its resizes and its state changes to the controller.
// Its one child, the content, fills it.
//
// While the window's frame animates, the content can be held: it keeps one
// size from the window's top-left corner whatever the window's own size (the
// window clips it), and a still picture of it, drawn once, stands in its
// place. A resize of the window then lays out nothing and paints only that
// picture (the window system asks for a whole repaint on every resize); the
// content underneath stays live for the keyboard and the mouse.
class SettingsWindow final : public QWidget {
    Q_OBJECT
public:
    explicit SettingsWindow(QWidget *parent = nullptr);
    ~SettingsWindow() override;

    void setContent(QWidget *content);
    QWidget *content() const { return m_content; }

    // Holds the content at `size`: lays it out there (once) and draws the
    // picture. A hold that already covers `size` stays as it is.
    void holdContent(QSize size);
    // Lays the content out at the window's size again and drops the picture;
    // the next paint draws the live content.
    void releaseContent();
    bool isContentHeld() const { return m_heldSize.has_value(); }
    std::optional<QSize> heldContentSize() const { return m_heldSize; }
    // The picture standing in for the held content (null when not held).
    QWidget *contentStill() const;

signals:
    void closing();
    void resized(QSize size);
    void windowStateChanged(Qt::WindowStates oldState);
    void moved();

protected:
    void closeEvent(QCloseEvent *event) override;
    void moveEvent(QMoveEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    // Delivers the layout requests the held size (or a held tier) caused,
    // so that the picture shows the content laid out.
    static void settleLayouts();

    QPointer<QWidget> m_content;
    SettingsWindowStill *m_still = nullptr;
    std::optional<QSize> m_heldSize;
};
