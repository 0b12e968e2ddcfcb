#pragma once

#include <QApplication>
#include <QEvent>
#include <QMessageBox>
#include <QMetaObject>
#include <QPointer>

#include <functional>

// Hands every message box the application shows, once it is shown, to
// `onShown` (queued: the box runs its own loop by then).
struct AlertWatch final : QObject {
    std::function<void(QMessageBox *)> onShown;
    AlertWatch() { qApp->installEventFilter(this); }
    ~AlertWatch() override { qApp->removeEventFilter(this); }
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (auto *box = qobject_cast<QMessageBox *>(watched); box && event->type() == QEvent::Show)
            QMetaObject::invokeMethod(this, [this, box = QPointer<QMessageBox>(box)] {
                if (box && onShown)
                    onShown(box);
            }, Qt::QueuedConnection);
        return false;
    }
};
