#include "clipboard/ClipboardPopupWindowController.h"

#include "clipboard/ClipboardStore.h"

ClipboardPopupWindowController &ClipboardPopupWindowController::shared()
{
    static ClipboardPopupWindowController *controller = new ClipboardPopupWindowController;
    return *controller;
}

void ClipboardPopupWindowController::show()
{
    if (!ClipboardStore::shared().preferences().isEnabled || m_isPresented)
        return;
    m_isPresented = true;
    emit visibilityChanged(true);
}

void ClipboardPopupWindowController::hide()
{
    if (!m_isPresented)
        return;
    m_isPresented = false;
    emit visibilityChanged(false);
}
