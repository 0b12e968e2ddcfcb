/*
 * Finds the window a paste should go to and sends it the paste keystroke over X11, with a null
 * service in its place when Qt has no X connection. Reading the active window collects its
 * properties and matches them against desktop entries, to name the application and tell terminals
 * apart. Posting a keystroke looks up keycodes in the server's current keymap, releases held
 * modifiers and then fakes the keys through XTest. Faked keys go to whichever window has the
 * focus, so activation has to come first, and nothing here waits for the window manager to carry
 * it out.
 */
#include "platform/linux/X11AutoPasteService.h"

#include <QClipboard>
#include <QFile>
#include <QGuiApplication>
#include <QMimeData>

#include <xcb/xtest.h>
#include <xkbcommon/xkbcommon-x11.h>
#include <xkbcommon/xkbcommon.h>

#include <algorithm>
#include <cstdlib>

#include "platform/linux/AtSpiFocusReader.h"
#include "platform/linux/X11Connection.h"

namespace {

// Lets create() return an object even without X11: queries find nothing and actions report failure
// or do nothing.
class NullAutoPasteService final : public AutoPasteService {
public:
    std::optional<InputTargetWindow> activeWindow() override { return std::nullopt; }
    bool canPostKeystrokes() override { return false; }
    std::shared_ptr<AccessibleFocusReader> focusReader() override { return nullptr; }
    bool windowExists(quint32) override { return false; }
    void activate(quint32, quint32) override {}
    bool offerClipboardTextAsSelection() override { return false; }
    bool postPasteKeystroke(PasteKeystroke) override { return false; }
};

// Waits for the server's reply and returns the raw bytes of a property of any type, so the caller
// chooses the decoding. The length 1024 counts four-byte units, so at most 4096 bytes come back. A
// missing property and a vanished window both give an empty array.
QByteArray windowStringProperty(xcb_window_t window, const char *name)
{
    xcb_connection_t *c = X11::connection();
    xcb_get_property_reply_t *reply = xcb_get_property_reply(
        c, xcb_get_property(c, 0, window, X11::atom(name), XCB_GET_PROPERTY_TYPE_ANY, 0, 1024), nullptr);
    if (!reply)
        return {};
    QByteArray value(static_cast<const char *>(xcb_get_property_value(reply)), xcb_get_property_value_length(reply));
    std::free(reply);
    return value;
}

// The keys of a paste keystroke in the keyboard's current keymap.
struct PasteKeys {
    // Zero stands for a key that was not found; X keycodes start at 8.
    xcb_keycode_t modifier = 0;
    xcb_keycode_t key = 0;
};

// Reads the keymap afresh on each call, so a layout switched since the last paste is respected.
// Gives nothing unless both keys of the combination are found.
std::optional<PasteKeys> pasteKeys(xcb_connection_t *c, PasteKeystroke keystroke)
{
    if (!xkb_x11_setup_xkb_extension(c, XKB_X11_MIN_MAJOR_XKB_VERSION, XKB_X11_MIN_MINOR_XKB_VERSION,
                                     XKB_X11_SETUP_XKB_EXTENSION_NO_FLAGS, nullptr, nullptr, nullptr, nullptr))
        return std::nullopt;
    const qint32 device = xkb_x11_get_core_keyboard_device_id(c);
    xkb_context *context = xkb_context_new(XKB_CONTEXT_NO_FLAGS);
    if (!context || device < 0) {
        if (context)
            xkb_context_unref(context);
        return std::nullopt;
    }
    xkb_keymap *keymap = xkb_x11_keymap_new_from_device(context, c, device, XKB_KEYMAP_COMPILE_NO_FLAGS);
    std::optional<PasteKeys> keys;
    if (keymap) {
        // Layout 0 is searched first when the keyboard state cannot be read.
        xkb_layout_index_t layout = 0;
        if (xkb_state *state = xkb_x11_state_new_from_device(keymap, c, device)) {
            layout = xkb_state_serialize_layout(state, XKB_STATE_LAYOUT_EFFECTIVE);
            xkb_state_unref(state);
        }
        // When no layout gives the keysym at its first level, as in a keymap with Cyrillic layouts
        // alone and no v, the key is taken by position: AB04 is where a US keyboard has V. Core X
        // keycodes fit in one byte, so a code above 255 counts as not found.
        const auto code = [&](xkb_keysym_t keysym, const char *fallbackName) {
            xkb_keycode_t key = X11AutoPasteService::keycodeForKeysym(keymap, layout, keysym);
            if (key == XKB_KEYCODE_INVALID)
                key = xkb_keymap_key_by_name(keymap, fallbackName);
            return key == XKB_KEYCODE_INVALID || key > 255 ? xcb_keycode_t(0) : xcb_keycode_t(key);
        };
        if (keystroke == PasteKeystroke::shiftInsert)
            keys = PasteKeys{code(XKB_KEY_Shift_L, "LFSH"), code(XKB_KEY_Insert, "INS")};
        else
            keys = PasteKeys{code(XKB_KEY_Control_L, "LCTL"), code(XKB_KEY_v, "AB04")};
        if (!keys->modifier || !keys->key)
            keys.reset();
        xkb_keymap_unref(keymap);
    }
    xkb_context_unref(context);
    return keys;
}

} // namespace

std::unique_ptr<AutoPasteService> AutoPasteService::create()
{
    if (!X11::isAvailable())
        return std::make_unique<NullAutoPasteService>();
    return std::make_unique<X11AutoPasteService>();
}

bool X11AutoPasteService::isTerminalWindowClass(const QString &windowClass)
{
    // Names are compared whole, ignoring case: "xterm" matches, "xterm-color" does not.
    static const QStringList terminals = {
        QStringLiteral("XTerm"),         QStringLiteral("UXTerm"),       QStringLiteral("URxvt"),
        QStringLiteral("Rxvt"),          QStringLiteral("Alacritty"),    QStringLiteral("kitty"),
        QStringLiteral("org.wezfurlong.wezterm"), QStringLiteral("com.mitchellh.ghostty"),
        QStringLiteral("st-256color"),   QStringLiteral("Termite"),      QStringLiteral("foot"),
    };
    return terminals.contains(windowClass, Qt::CaseInsensitive);
}

std::optional<InputTargetWindow> X11AutoPasteService::activeWindow()
{
    if (!X11::isAvailable())
        return std::nullopt;
    const QList<xcb_window_t> active = X11::windows(X11::rootWindow(), "_NET_ACTIVE_WINDOW");
    // A window manager may set the property to None while no window is active.
    if (active.isEmpty() || active.first() == XCB_WINDOW_NONE)
        return std::nullopt;
    InputTargetWindow target;
    target.window = active.first();
    if (const std::optional<quint32> pid = X11::cardinal(target.window, "_NET_WM_PID"))
        target.processId = qint64(*pid);
    // WM_CLASS holds two null-terminated strings, instance then class: "xterm\0XTerm\0" splits
    // into "xterm", "XTerm" and an empty rest. An absent property splits into one empty piece,
    // which leaves both names empty.
    const QList<QByteArray> wmClass = windowStringProperty(target.window, "WM_CLASS").split('\0');
    const QString instance = wmClass.size() > 0 ? QString::fromLatin1(wmClass.at(0)) : QString();
    target.windowClass = wmClass.size() > 1 ? QString::fromLatin1(wmClass.at(1)) : QString();
    const QString gtkId = QString::fromUtf8(windowStringProperty(target.window, "_GTK_APPLICATION_ID"));
    const DesktopEntryLookup::Entry *entry = gtkId.isEmpty() ? nullptr : m_entries.byId(gtkId);
    // The lookups run in order and stop at the first hit: GTK application id, window class,
    // instance name, then the executable of the window's process.
    if (!entry && !target.windowClass.isEmpty())
        entry = m_entries.byWindowClass(target.windowClass);
    if (!entry && !instance.isEmpty())
        entry = m_entries.byWindowClass(instance);
    if (!entry && target.processId)
        entry = m_entries.byExecutable(QFile::symLinkTarget(QStringLiteral("/proc/%1/exe").arg(*target.processId)));
    if (entry) {
        target.applicationIdentifier = entry->id;
        target.isTerminal = entry->categories.contains(QStringLiteral("TerminalEmulator"));
    }
    // Also asked when an entry was found, since the entry may lack the TerminalEmulator category.
    if (!target.isTerminal)
        target.isTerminal = isTerminalWindowClass(target.windowClass) || isTerminalWindowClass(instance);
    return target;
}

bool X11AutoPasteService::canPostKeystrokes()
{
    xcb_connection_t *c = X11::connection();
    if (!c)
        return false;
    // xcb keeps this answer per connection, so only the first call waits for the server. The reply
    // belongs to xcb and must not be freed.
    const xcb_query_extension_reply_t *extension = xcb_get_extension_data(c, &xcb_test_id);
    return extension && extension->present;
}

std::shared_ptr<AccessibleFocusReader> X11AutoPasteService::focusReader()
{
    // Made on first use; later calls share the same reader.
    if (!m_focusReader)
        m_focusReader = std::make_shared<AtSpiFocusReader>();
    return m_focusReader;
}

bool X11AutoPasteService::windowExists(quint32 window)
{
    return window != 0 && X11::rootGeometry(window).has_value();
}

void X11AutoPasteService::activate(quint32 window, quint32 timestamp)
{
    // Source 2 (a pager-like request on the user's behalf), so focus-stealing
    // prevention lets it through.
    const quint32 data[5] = {2, timestamp, 0, 0, 0};
    X11::sendRootMessage(window, "_NET_ACTIVE_WINDOW", data);
    // xcb only buffers requests; without the flush this one could sit unsent until something else
    // is written.
    xcb_flush(X11::connection());
}

xkb_keycode_t X11AutoPasteService::keycodeForKeysym(xkb_keymap *keymap, xkb_layout_index_t activeLayout,
                                                    xkb_keysym_t keysym)
{
    // The key that gives the keysym without other modifiers, in the active
    // layout first, then in the others; of several, the one with the fewest
    // levels (Insert itself, not the keypad's 0 that gives Insert without
    // Num Lock).
    const xkb_layout_index_t layouts = xkb_keymap_num_layouts(keymap);
    for (xkb_layout_index_t step = 0; step < std::max<xkb_layout_index_t>(layouts, 1); ++step) {
        // Starts at the active layout and wraps round: with three layouts and layout 1 active the
        // order is 1, 2, 0. Taking at least 1 avoids a division by zero in a keymap without
        // layouts.
        const xkb_layout_index_t layout = (activeLayout + step) % std::max<xkb_layout_index_t>(layouts, 1);
        xkb_keycode_t best = XKB_KEYCODE_INVALID;
        xkb_level_index_t bestLevels = 0;
        for (xkb_keycode_t key = xkb_keymap_min_keycode(keymap); key <= xkb_keymap_max_keycode(keymap); ++key) {
            // A key may have fewer layouts than the keymap. One with a single layout is passed
            // over while layout 1 is searched and considered when the loop reaches layout 0.
            if (xkb_keymap_num_layouts_for_key(keymap, key) <= layout)
                continue;
            const xkb_keysym_t *syms = nullptr;
            const int count = xkb_keymap_key_get_syms_by_level(keymap, key, layout, 0, &syms);
            // A level can give no keysym or several at once; only a key that gives exactly the
            // wanted one will do.
            if (count != 1 || syms[0] != keysym)
                continue;
            const xkb_level_index_t levels = xkb_keymap_num_levels_for_key(keymap, key, layout);
            // The strict comparison keeps the lowest keycode when several keys have equally few
            // levels.
            if (best == XKB_KEYCODE_INVALID || levels < bestLevels) {
                best = key;
                bestLevels = levels;
            }
        }
        if (best != XKB_KEYCODE_INVALID)
            return best;
    }
    return XKB_KEYCODE_INVALID;
}

bool X11AutoPasteService::offerClipboardTextAsSelection()
{
    QClipboard *clipboard = QGuiApplication::clipboard();
    // Only the application's own copy, which Qt has at hand: another
    // client's would be asked for on the main thread.
    if (!clipboard || !clipboard->supportsSelection() || !clipboard->ownsClipboard())
        return false;
    const QMimeData *data = clipboard->mimeData(QClipboard::Clipboard);
    if (!data || !data->hasText())
        return false;
    const QString text = data->text();
    if (text.isEmpty())
        return false;
    // The clipboard takes ownership of what it is given and still owns `data`, so the text goes
    // into a new object.
    auto *selection = new QMimeData;
    selection->setText(text);
    clipboard->setMimeData(selection, QClipboard::Selection);
    // setMimeData() returns nothing, so success is read from who owns the selection afterwards.
    return clipboard->ownsSelection();
}

bool X11AutoPasteService::postPasteKeystroke(PasteKeystroke keystroke)
{
    xcb_connection_t *c = X11::connection();
    if (!canPostKeystrokes())
        return false;
    // Looked up before any event is faked, so a failure here leaves the keyboard state untouched.
    const std::optional<PasteKeys> keys = pasteKeys(c, keystroke);
    if (!keys)
        return false;
    const xcb_window_t root = X11::rootWindow();
    const auto fake = [&](quint8 type, xcb_keycode_t key) {
        xcb_test_fake_input(c, type, key, XCB_CURRENT_TIME, root, 0, 0, 0);
    };
    // Modifiers the user still holds (the hot key's Super, a Shift of
    // Shift+Return) would turn the keystroke into another combination.
    if (xcb_query_keymap_reply_t *keymap = xcb_query_keymap_reply(c, xcb_query_keymap(c), nullptr)) {
        xcb_get_modifier_mapping_reply_t *modifiers =
            xcb_get_modifier_mapping_reply(c, xcb_get_modifier_mapping(c), nullptr);
        if (modifiers) {
            const xcb_keycode_t *codes = xcb_get_modifier_mapping_keycodes(modifiers);
            const int count = xcb_get_modifier_mapping_keycodes_length(modifiers);
            for (int i = 0; i < count; ++i) {
                // The list holds eight rows of keycodes_per_modifier codes each, with 0 in unused
                // slots. With 4 codes a row, index 17 falls in row 17 / 4 = 4, the Num Lock row.
                const xcb_keycode_t key = codes[i];
                // Caps Lock and Num Lock (modifier rows 1 and 4) are states, not held keys.
                const int row = i / modifiers->keycodes_per_modifier;
                if (key == 0 || row == 1 || row == 4)
                    continue;
                // The reply is a bitmap with one bit per keycode: keycode 50 is bit 2 of byte 6.
                if (keymap->keys[key / 8] & (1 << (key % 8)))
                    fake(XCB_KEY_RELEASE, key);
            }
            std::free(modifiers);
        }
        std::free(keymap);
    }
    // The modifier is pressed first and released last, so that the key both goes down and comes up
    // with it held.
    fake(XCB_KEY_PRESS, keys->modifier);
    fake(XCB_KEY_PRESS, keys->key);
    fake(XCB_KEY_RELEASE, keys->key);
    fake(XCB_KEY_RELEASE, keys->modifier);
    xcb_flush(c);
    // True means the events were sent, not that the window pasted anything.
    return true;
}
