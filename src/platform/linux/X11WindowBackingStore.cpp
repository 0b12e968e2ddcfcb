#include "platform/WindowBackingStore.h"

#include <QBackingStore>
#include <QWidget>

#include "platform/linux/X11Connection.h"

void WindowBackingStore::reserve(QWidget &window, QSize size)
{
    if (!X11::isAvailable() || !window.isWindow() || !window.isVisible() || size.isEmpty())
        return;
    QBackingStore *store = window.backingStore();
    if (!store || store->size() == size)
        return;
    // The next paint sets the store to the window's own size; the shared
    // buffer stays as long as that size needs more than half of it.
    store->resize(size);
}
