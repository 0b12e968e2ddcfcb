#pragma once

#include <QObject>

#include <functional>

// The clipboard's hot-key popup.
class ClipboardPopupWindowController : public QObject {
    Q_OBJECT
public:
    static ClipboardPopupWindowController &shared();

    // Called by the popup's settings button.
    std::function<void()> onOpenSettings;

    // Whether the popup's panel exists and is shown.
    bool isPanelVisible() const { return m_isPresented; }

    // Shows the popup (only while the clipboard history is enabled).
    void show();
    // Hides the popup; harmless when nothing is shown.
    void hide();

signals:
    void visibilityChanged(bool visible);

private:
    using QObject::QObject;

    bool m_isPresented = false;
};
