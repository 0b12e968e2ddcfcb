/*
 * Drives FinderSync through RecordingFinderSyncPorts, which keeps what was posted, opened, copied
 * and stored, and then checks FinderSyncFileCache on real files. A typical test configures the
 * object with encoded preferences, asks it for a menu and calls an action handler. Building the
 * menu is more than a query: later handlers fall back on the folder, selection, kind and tags it
 * left behind. Recorded messages pile up across calls, so tests clear `posted` before the step
 * they want to observe.
 */
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QUrlQuery>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include "FinderSyncDoubles.h"
#include "findermenu/extension/FinderDirectoryPaths.h"
#include "findermenu/extension/FinderSync.h"
#include "findermenu/extension/FinderSyncFileCache.h"
#include "findermenu/model/FinderMenuIPC.h"
#include "findermenu/model/FinderMenuIconNames.h"
#include "support/RefusedWrites.h"
#include "support/TestSupport.h"

namespace {

// Everything except the folders keeps its default value. Tests rely on those defaults having the
// menu switched on and the word type enabled.
FinderMenuPreferences preferencesFor(const QStringList &folders)
{
    FinderMenuPreferences preferences;
    preferences.authorizedFolderPaths = folders;
    return preferences;
}

// Preferences go in as an encoded payload, just as a configuration message would, so decoding is
// exercised too. An accepted payload also posts an alive message.
void configure(FinderSync &sync, const FinderMenuPreferences &preferences)
{
    sync.handleConfigDidChange(FinderMenuIPC::encodePayload(preferences.toJson()));
}

QStringList titles(const QList<FinderSyncMenuItem> &items)
{
    QStringList result;
    for (const auto &item : items)
        result.append(item.title);
    return result;
}

// Looks one submenu level deep and returns the first match, or null. The pointer refers into
// `menu`, which must outlive it.
const FinderSyncMenuItem *findItem(const FinderSyncMenu &menu, const QString &title)
{
    for (const auto &item : menu.items) {
        if (item.title == title)
            return &item;
        for (const auto &child : item.submenu) {
            if (child.title == title)
                return &child;
        }
    }
    return nullptr;
}

// Returns the first request posted, so an earlier one hides a later one unless `posted` is cleared
// in between. An undecodable payload also ends the search with nullopt.
std::optional<FinderMenuActionRequest> requestIn(const RecordingFinderSyncPorts &ports)
{
    for (const auto &[name, payload] : ports.posted) {
        if (name == QLatin1String(FinderMenuIPC::actionRequest))
            return FinderMenuIPC::decodePayload(payload);
    }
    return std::nullopt;
}

} // namespace

TEST(FinderSync, StartsOffWithoutCacheAnnouncesItselfAndAsksForPreferences)
{
    RecordingFinderSyncPorts ports;
    FinderSync sync(ports.ports());
    // Default preferences are switched on, so being off here comes from having no cached ones.
    EXPECT_FALSE(sync.preferences().isEnabled);
    EXPECT_TRUE(sync.monitoredDirectories().isEmpty());
    EXPECT_TRUE(sync.menu(FinderMenuKind::container, {QStringLiteral("/home/u"), {}}).items.isEmpty());
    // The order counts: the object reports itself alive before it asks for the configuration.
    EXPECT_EQ(ports.postedNames(), (QStringList{FinderMenuIPC::extensionAlive, FinderMenuIPC::configSyncRequest}));
}

TEST(FinderSync, ConfigurationIsCachedAndAnsweredWithAliveAndPingsGetAlive)
{
    RecordingFinderSyncPorts ports;
    FinderSync sync(ports.ports());
    // Drops the two startup messages, so the alive message expected below can only be the answer
    // to the configuration.
    ports.posted.clear();
    configure(sync, preferencesFor({"/home/u/Work"}));
    EXPECT_EQ(ports.postedNames(), QStringList{FinderMenuIPC::extensionAlive});
    ASSERT_TRUE(ports.stored);
    // The stored bytes are decoded before comparing, so the cache has to hold preferences that
    // read back equal, whatever their exact JSON text.
    EXPECT_EQ(FinderMenuPreferences::fromJson(*ports.stored), sync.preferences());
    EXPECT_EQ(sync.monitoredDirectories(), QStringList{"/home/u/Work"});

    sync.handlePing();
    // One alive message answers the configuration and the second answers the ping.
    EXPECT_EQ(ports.postedNames().size(), 2);

    // A second start finds the cached preferences before any configuration.
    FinderSync restarted(ports.ports());
    // The new object shares the same ports and so finds what the first one stored. No configure
    // call is made for it.
    EXPECT_TRUE(restarted.preferences().isEnabled);
    EXPECT_FALSE(restarted.menu(FinderMenuKind::container, {QStringLiteral("/home/u/Work"), {}}).items.isEmpty());
}

TEST(FinderSync, UndecodableOrOversizedConfigurationChangesNothing)
{
    RecordingFinderSyncPorts ports;
    FinderSync sync(ports.ports());
    configure(sync, preferencesFor({"/w"}));
    const FinderMenuPreferences before = sync.preferences();
    const int writes = ports.writeCount;
    ports.posted.clear();

    QByteArray huge = preferencesFor({"/x"}).toJson();
    // The padding goes in just before the closing brace, so the JSON stays well formed and its 70
    // KiB of filler is what sets it apart. Its folder is /x rather than /w, so accepting it would
    // change the preferences.
    huge.insert(huge.size() - 1, QByteArray(",\"pad\":\"") + QByteArray(70 * 1024, 'a') + "\"");
    // The payloads fail at different stages: text that is not base64, nothing at all, an array
    // instead of an object, a string where a boolean belongs, and too much data.
    for (const QString &payload : {QStringLiteral("not base64!"), QString(), FinderMenuIPC::encodePayload("[1]"),
                                   FinderMenuIPC::encodePayload("{\"isEnabled\":\"yes\"}"),
                                   FinderMenuIPC::encodePayload(huge)}) {
        sync.handleConfigDidChange(payload);
        EXPECT_EQ(sync.preferences(), before) << payload.left(40).toStdString();
    }
    // A rejected payload must neither rewrite the cache nor be answered with an alive message,
    // which would look like acceptance.
    EXPECT_EQ(ports.writeCount, writes);
    EXPECT_TRUE(ports.posted.isEmpty());
}

TEST(FinderSync, UnreadableCachedPreferencesAreSetAsideAndLeaveTheMenuOff)
{
    RecordingFinderSyncPorts ports;
    ports.stored = QByteArray("{broken");
    FinderSync sync(ports.ports());
    EXPECT_FALSE(sync.preferences().isEnabled);
    // Damaged data is moved out of the way once, unlike absent data, which just leaves the menu
    // off.
    EXPECT_EQ(ports.setAsideCount, 1);
}

TEST(FinderSync, MenuTable)
{
    QTemporaryDir dir;
    const QString root = dir.path();
    QDir(root).mkpath("Work/sub");
    // Workshop begins with the same letters as Work, so a plain string prefix test would wrongly
    // count it as inside.
    QDir(root).mkpath("Workshop");
    // The link itself lies outside Work and only its target is inside, so it matches only if links
    // are resolved. That is why this test needs real folders.
    QFile::link(root + "/Work/sub", root + "/link");

    FinderMenuPreferences off = preferencesFor({root + "/Work"});
    off.isEnabled = false;
    FinderMenuPreferences noTypes = preferencesFor({root + "/Work"});
    // With new files still enabled but no type to offer, the whole submenu entry has to go rather
    // than open empty.
    noTypes.enabledTemplates.clear();
    FinderMenuPreferences onlyCopy = preferencesFor({root + "/Work"});
    onlyCopy.isNewFileEnabled = false;
    onlyCopy.isOpenTerminalEnabled = false;

    const QStringList all{"新建文件", "在终端中打开", "复制当前路径"};
    const struct {
        const char *name;
        FinderMenuPreferences preferences;
        FinderMenuKind kind;
        // The context holds the folder first and the selected paths second. In the "items" row the
        // folder is outside Work but the selected file is inside, and the full menu is expected,
        // so the selection decides there.
        FinderContext context;
        QStringList expected;
    } cases[] = {
        {"off", off, FinderMenuKind::container, {root + "/Work", {}}, {}},
        {"no folders", preferencesFor({}), FinderMenuKind::container, {root + "/Work", {}}, {}},
        {"outside", preferencesFor({root + "/Work"}), FinderMenuKind::container, {root, {}}, {}},
        {"sibling Workshop", preferencesFor({root + "/Work"}), FinderMenuKind::container, {root + "/Workshop", {}}, {}},
        {"folder itself", preferencesFor({root + "/Work"}), FinderMenuKind::container, {root + "/Work", {}}, all},
        {"root with slash", preferencesFor({root + "/Work/"}), FinderMenuKind::container, {root + "/Work/sub", {}}, all},
        {"symlink into", preferencesFor({root + "/Work"}), FinderMenuKind::container, {root + "/link", {}}, all},
        {"items", preferencesFor({root + "/Work"}), FinderMenuKind::items, {root, {root + "/Work/a.txt"}}, all},
        {"no enabled type", noTypes, FinderMenuKind::items, {root + "/Work", {}}, {"在终端中打开", "复制当前路径"}},
        {"only copy", onlyCopy, FinderMenuKind::container, {root + "/Work", {}}, {"复制当前路径"}},
    };
    for (const auto &c : cases) {
        // Each row gets new ports and a new object, so no cached preferences or remembered menu
        // carry over from the row before.
        RecordingFinderSyncPorts ports;
        FinderSync sync(ports.ports());
        configure(sync, c.preferences);
        EXPECT_EQ(titles(sync.menu(c.kind, c.context).items), c.expected) << c.name;
    }
}

TEST(FinderSync, NewFileSubmenuFollowsTheOrderWithTagsAndIcons)
{
    RecordingFinderSyncPorts ports;
    FinderSync sync(ports.ports());
    FinderMenuPreferences preferences = preferencesFor({"/w"});
    preferences.enabledTemplates = {FinderNewFileTemplate::word, FinderNewFileTemplate::txt};
    preferences.customTemplates = {{"psd", true}};
    // The order names psd and word but not txt. Enabled types that are left out follow the listed
    // ones, which gives psd, word, txt.
    preferences.templateOrder = {"custom:psd", "builtin:word"};
    configure(sync, preferences);
    const FinderSyncMenu menu = sync.menu(FinderMenuKind::container, {QStringLiteral("/w"), {}});
    ASSERT_FALSE(menu.items.isEmpty());
    const FinderSyncMenuItem &newFile = menu.items.first();
    // The parent entry only opens its submenu; the descriptor IDs sit on the children.
    EXPECT_EQ(newFile.action, FinderSyncMenuItem::Action::none);
    EXPECT_EQ(newFile.iconName, FinderMenuIconNames::newFile());
    ASSERT_EQ(newFile.submenu.size(), 3);
    QStringList ids;
    for (qsizetype i = 0; i < newFile.submenu.size(); ++i) {
        // Tags are positions counted from 1, so psd has 1, word 2 and txt 3.
        EXPECT_EQ(newFile.submenu.at(i).tag, i + 1);
        ids.append(newFile.submenu.at(i).representedObject);
    }
    EXPECT_EQ(ids, (QStringList{"custom:psd", "builtin:word", "builtin:txt"}));
    // The icon name joins "custom" and the extension with a hyphen, while the descriptor ID uses a
    // colon.
    EXPECT_EQ(newFile.submenu.at(0).iconName, "com.personal.Tarrowin.newfile.custom-psd");
    EXPECT_EQ(newFile.submenu.at(1).iconName, "com.personal.Tarrowin.newfile.word");
}

TEST(FinderSync, DescriptorResolutionChain)
{
    RecordingFinderSyncPorts ports;
    FinderSync sync(ports.ports());
    configure(sync, preferencesFor({"/w"}));
    const FinderSyncMenu menu = sync.menu(FinderMenuKind::container, {QStringLiteral("/w"), {}});
    // The tag is taken from a menu that was really built, because tags depend on the order of the
    // enabled types.
    const FinderSyncMenuItem word = *findItem(menu, FinderNewFileTemplates::menuTitle(FinderNewFileTemplate::word));

    FinderSyncMenuItem byTag;
    byTag.tag = word.tag;
    FinderSyncMenuItem byTitle;
    byTitle.title = word.title;
    // This item carries two conflicting clues, the tag of word and the ID of txt. Getting txt
    // shows that the ID outranks the tag.
    FinderSyncMenuItem represented = byTag;
    represented.representedObject = "builtin:txt";
    FinderSyncMenuItem unknown;
    unknown.title = "Nothing";
    unknown.tag = 99;

    EXPECT_EQ(sync.resolveDescriptorID(represented), "builtin:txt");
    EXPECT_EQ(sync.resolveDescriptorID(byTag), "builtin:word");
    EXPECT_EQ(sync.resolveDescriptorID(byTitle), "builtin:word");
    EXPECT_EQ(sync.resolveDescriptorID(unknown), std::nullopt);

    // Without a built menu, the enabled types' titles still resolve.
    FinderSync fresh(ports.ports());
    // This object is configured but never asked for a menu, so it has no tags to look up and must
    // match the title against the enabled types.
    configure(fresh, preferencesFor({"/w"}));
    EXPECT_EQ(fresh.resolveDescriptorID(byTitle), "builtin:word");
}

TEST(FinderSync, CopyPath)
{
    const struct {
        const char *name;
        FinderMenuKind kind;
        // `atMenu` is the context the menu was built for and `atAction` the one handed over with
        // the click. When the latter is empty, the former has to fill in.
        FinderContext atMenu;
        FinderContext atAction;
        // Each entry stands for one copy: two selected files make a single text with a line break,
        // not two copies.
        QStringList expected;
    } cases[] = {
        {"container ignores a selection", FinderMenuKind::container, {"/w/dir", {}}, {"/w/dir", {"/w/dir/a"}}, {"/w/dir"}},
        {"two files, two lines", FinderMenuKind::items, {"/w", {"/w/a", "/w/b"}}, {"/w", {"/w/a", "/w/b"}},
         {"/w/a\n/w/b"}},
        {"remembered selection", FinderMenuKind::items, {"/w", {"/w/a"}}, {}, {"/w/a"}},
        {"items without selection copy the folder", FinderMenuKind::items, {"/w", {}}, {}, {"/w"}},
    };
    for (const auto &c : cases) {
        RecordingFinderSyncPorts ports;
        FinderSync sync(ports.ports());
        configure(sync, preferencesFor({"/w"}));
        sync.menu(c.kind, c.atMenu);
        // No kind is passed, so that of the menu just built applies. This is why the container row
        // copies /w/dir although a selection arrives with the click.
        sync.handleCopyCurrentPath(c.atAction);
        EXPECT_EQ(ports.copied, c.expected) << c.name;
    }
}

// Nautilus builds the background's menu right after a selection's on every
// right-click: an item chosen from the selection's menu still acts on the
// selection when it names its menu's kind.
TEST(FinderSync, ActionsFollowTheKindOfTheirOwnMenu)
{
    RecordingFinderSyncPorts ports;
    FinderSync sync(ports.ports());
    configure(sync, preferencesFor({"/w"}));
    const FinderContext selection{"/w", {"/w/a", "/w/b"}};
    sync.menu(FinderMenuKind::items, selection);
    sync.menu(FinderMenuKind::container, {"/w", {}});
    // The menu built last was the background's, so without the explicit kind this would copy /w
    // instead of the two files.
    sync.handleCopyCurrentPath(selection, FinderMenuKind::items);
    EXPECT_EQ(ports.copied, QStringList{"/w/a\n/w/b"});
    sync.handleCopyCurrentPath({"/w", {}}, FinderMenuKind::container);
    // `copied` still holds the earlier entry, so the second copy shows up as an addition to the
    // list.
    EXPECT_EQ(ports.copied, (QStringList{"/w/a\n/w/b", "/w"}));

    sync.handleOpenInTerminal(selection, FinderMenuKind::items);
    ASSERT_EQ(ports.postedNames().last(), FinderMenuIPC::actionRequest);
    const auto request = FinderMenuIPC::decodePayload(ports.posted.last().second);
    ASSERT_TRUE(request);
    // The kind also governs what is sent to the app: a terminal request must carry the selection
    // and not just the folder.
    EXPECT_EQ(request->selectedPaths, selection.selectedPaths);
}

TEST(FinderSync, ResolvedPathsForCopyTrimsAndFallsBack)
{
    using FinderDirectoryPaths::resolvedPathsForCopy;
    // Paths are trimmed and blank ones skipped: the folder of two spaces and the empty selection
    // entry drop out, and " /a " becomes /a.
    EXPECT_EQ(resolvedPathsForCopy(false, QString("  "), {" /a ", ""}, QString("/c"), {}), QStringList{"/a"});
    // With the flag set a folder comes before a selection, so /c wins over /d. The next line has
    // no folder at all and falls through to the selected /s.
    EXPECT_EQ(resolvedPathsForCopy(true, std::nullopt, {}, QString("/c"), {"/d"}), QStringList{"/c"});
    EXPECT_EQ(resolvedPathsForCopy(true, std::nullopt, {"/s"}, std::nullopt, {}), QStringList{"/s"});
    // A lone line break counts as blank, which leaves no candidate and an empty result rather than
    // a list holding an empty path.
    EXPECT_TRUE(resolvedPathsForCopy(false, std::nullopt, {}, QString("\n"), {}).isEmpty());
}

TEST(FinderSync, RequestsGoByMessageAndByUrlOnlyWhenTheAppIsAbsent)
{
    for (const bool running : {true, false}) {
        RecordingFinderSyncPorts ports;
        ports.appRunning = running;
        FinderSync sync(ports.ports());
        // A fixed ID makes the request predictable and keeps the IDs from depending on the real
        // generator.
        sync.makeRequestID = [] { return QStringLiteral("REQ"); };
        FinderMenuPreferences preferences = preferencesFor({"/w"});
        preferences.preferredTerminal = FinderTerminalApp::kitty;
        configure(sync, preferences);
        const FinderSyncMenu menu = sync.menu(FinderMenuKind::items, {QStringLiteral("/w"), {"/w/a.txt"}});
        ports.posted.clear();

        // The context passed here is empty, so the folder and selection checked below must come
        // from the menu call above.
        sync.handleCreateNewFile(*findItem(menu, FinderNewFileTemplates::menuTitle(FinderNewFileTemplate::word)), {});
        // The message goes out whether or not the app is running; the URL is an addition, not a
        // replacement.
        ASSERT_EQ(ports.postedNames(), QStringList{FinderMenuIPC::actionRequest});
        const auto request = requestIn(ports);
        ASSERT_TRUE(request);
        EXPECT_EQ(request->kind, FinderMenuActionRequest::Kind::newFile);
        EXPECT_EQ(request->descriptorID, "builtin:word");
        EXPECT_EQ(request->targetedPath, "/w");
        EXPECT_EQ(request->selectedPaths, QStringList{"/w/a.txt"});
        if (running) {
            EXPECT_TRUE(ports.opened.isEmpty());
        } else {
            ASSERT_EQ(ports.opened.size(), 1);
            // The URL must parse back to the very request that was posted, including its ID.
            EXPECT_EQ(FinderMenuIPC::parseActionURL(ports.opened.first()), request);
        }

        ports.posted.clear();
        sync.handleOpenInTerminal({});
        const auto terminal = requestIn(ports);
        ASSERT_TRUE(terminal);
        EXPECT_EQ(terminal->kind, FinderMenuActionRequest::Kind::openTerminal);
        // The terminal is taken from the configured preferences, as neither the menu nor the call
        // names one.
        EXPECT_EQ(terminal->terminal, FinderTerminalApp::kitty);
        EXPECT_EQ(terminal->descriptorID, std::nullopt);
    }
}

TEST(FinderSync, ActionsWithoutDescriptorOrContextDoNothing)
{
    RecordingFinderSyncPorts ports;
    FinderSync sync(ports.ports());
    configure(sync, preferencesFor({"/w"}));
    ports.posted.clear();
    FinderSyncMenuItem bogus;
    // The prefix is a known one but the type does not exist. The context is valid, so only the
    // descriptor can stop this action.
    bogus.representedObject = "builtin:nope";
    sync.handleCreateNewFile(bogus, {QStringLiteral("/w"), {}});
    FinderSyncMenuItem word;
    // Now the reverse: the type is valid, but neither the call nor a remembered menu supplies a
    // folder.
    word.representedObject = "builtin:word";
    sync.handleCreateNewFile(word, {}); // no menu was built: no context
    sync.handleOpenInTerminal({});
    EXPECT_TRUE(ports.posted.isEmpty());
    EXPECT_TRUE(ports.opened.isEmpty());
}

TEST(FinderSync, ActionUrlKeepsPlusSigns)
{
    FinderMenuActionRequest request;
    request.requestID = "R";
    // Form-style decoders read a plus sign as a space, and a question mark starts a query, so both
    // have to survive inside a path.
    request.targetedPath = QStringLiteral("/w/a+b>?");
    request.descriptorID = "builtin:txt";
    const QUrl url = FinderMenuIPC::actionURL(request);
    EXPECT_EQ(url.scheme(), "tarrowin");
    EXPECT_EQ(url.host(), "finder-action");
    EXPECT_EQ(FinderMenuIPC::parseActionURL(url), request);
    // QUrlQuery leaves a plus sign as it is, so the URL has to carry it percent-encoded, as %2B,
    // for the round trip not to depend on the reader.
    EXPECT_FALSE(url.toString(QUrl::FullyEncoded).contains('+'));
}

TEST(FinderSyncFileCache, RoundTripsAndSetsDamagedFilesAside)
{
    QTemporaryDir dir;
    // The sub folder does not exist yet: reading must cope with that, and writing must create it.
    const QString path = dir.path() + "/sub/file-manager-extension.json";
    FinderSyncFileCache cache(path);
    EXPECT_EQ(cache.read(), std::nullopt);
    cache.write("{\"isEnabled\":true}");
    EXPECT_EQ(cache.read(), QByteArray("{\"isEnabled\":true}"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // The preferences are not stored as plain JSON but wrapped in a "$data" object under a
    // versioned key.
    EXPECT_TRUE(file.readAll().contains("\"finderSync.cachedPreferences.v1\":{\"$data\":"));
    file.close();

    // The samples break at successive levels: the file is not JSON, the key holds a number instead
    // of an object, and the wrapped data cannot be decoded.
    for (const QByteArray &damaged : {QByteArray("{not json"), QByteArray("{\"finderSync.cachedPreferences.v1\":1}"),
                                      QByteArray("{\"finderSync.cachedPreferences.v1\":{\"$data\":\"%%%\"}}")}) {
        QFile::remove(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(damaged);
        file.close();
        EXPECT_EQ(cache.read(), std::nullopt);
        EXPECT_FALSE(QFile::exists(path));
        const QStringList aside = QDir(dir.path() + "/sub").entryList({"file-manager-extension.json.damaged-*"});
        ASSERT_FALSE(aside.isEmpty());
        // Setting aside keeps the damaged bytes unchanged under the new name, so they can still be
        // looked at.
        EXPECT_EQ(TestSupport::readFile(dir.path() + "/sub/" + aside.last()), damaged);
        // Clears this round's copies, so that the last entry in the next round is certain to be
        // the new one.
        for (const QString &name : aside)
            QFile::remove(dir.path() + "/sub/" + name);
    }
}

TEST(FinderSyncFileCache, AWriteTheDiskRefusesKeepsTheOldCacheAndSaysSo)
{
    QTemporaryDir dir;
    const QString path = dir.path() + "/file-manager-extension.json";
    FinderSyncFileCache cache(path);
    ASSERT_TRUE(cache.write("{\"isEnabled\":true}"));
    const QByteArray before = TestSupport::readFile(path);
    // Starts as true, so the false expected below can only come from the write itself.
    bool written = true;
    {
        // The refusal lasts only for this block. It has to end before the checks below, and the
        // new content is longer than the 16 bytes allowed.
        RefusedWrites refused(16);
        if (!refused.active())
            GTEST_SKIP() << "the file-size limit cannot be set here";
        written = cache.write("{\"isEnabled\":false}");
    }
    EXPECT_FALSE(written);
    EXPECT_EQ(TestSupport::readFile(path), before);
    EXPECT_EQ(cache.read(), QByteArray("{\"isEnabled\":true}"));
    // Hidden files are listed too, so a leftover temporary file would be noticed, as would a good
    // cache wrongly set aside.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"file-manager-extension.json"});
}

TEST(FinderSyncFileCache, APipeOrAnEndlessDeviceIsSetAsideUnreadWithoutBlocking)
{
    for (const bool pipe : {true, false}) {
        SCOPED_TRACE(pipe ? "named pipe" : "link to /dev/zero");
        QTemporaryDir dir;
        const QString path = dir.path() + "/file-manager-extension.json";
        const QByteArray native = QFile::encodeName(path);
        // Opening a pipe for reading normally waits for a writer, and /dev/zero never reaches an
        // end. Either would hang a reader that does not look at the kind of file first.
        ASSERT_EQ(pipe ? ::mkfifo(native.constData(), 0600) : ::symlink("/dev/zero", native.constData()), 0);
        FinderSyncFileCache cache(path);
        EXPECT_EQ(cache.read(), std::nullopt);
        // Pipes and devices are listed only with QDir::System, so without that flag the entry
        // would be missed.
        const QStringList aside =
            QDir(dir.path()).entryList({"file-manager-extension.json.damaged-*"}, QDir::AllEntries | QDir::System);
        EXPECT_EQ(aside.size(), 1);
        // The path is free again after the move, so this creates a regular file instead of writing
        // into the pipe or the device.
        cache.write("{}");
        EXPECT_EQ(cache.read(), QByteArray("{}"));
    }
}
