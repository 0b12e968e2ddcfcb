#pragma once

#include <QObject>

#include <functional>

class QWidget;

// Tells a page when it comes into sight and when it goes: `appeared` on
// its first show, `disappeared` when the program hides it (not when the
// window system does, e.g. for a minimised window), then `appeared` on the
// next show again. The page keeps the watch as a member declared after
// whatever the callbacks use, so the watch goes first.
class AppearanceWatch final : public QObject {
public:
    AppearanceWatch(QWidget *page, std::function<void()> appeared, std::function<void()> disappeared);

    bool isShown() const { return m_isShown; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    std::function<void()> m_appeared;
    std::function<void()> m_disappeared;
    bool m_isShown = false;
};
