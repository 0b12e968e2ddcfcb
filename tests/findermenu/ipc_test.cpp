/*
 * Checks how a file manager's menu request is turned into text and URLs and read back. Requests
 * are written as JSON, wrapped in base64 and put in an action URL, then parsed again and compared
 * as whole values; an older URL form that names only a folder and a template is parsed too. Other
 * tests resolve the folder a request acts on, using a real temporary tree, and carry paths that
 * are not UTF-8 through the same steps. Rejected input is expected to give an empty optional.
 */
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QUrl>

#include <gtest/gtest.h>

#include "findermenu/model/FinderMenuIPC.h"
#include "findermenu/model/FinderNativePath.h"

namespace {

// Serves both as the input that gets encoded and as the value expected back. It leaves kind at its
// default.
FinderMenuActionRequest sampleRequest()
{
    FinderMenuActionRequest request;
    request.requestID = "REQ-1";
    request.targetedPath = "/tmp/a";
    request.descriptorID = "builtin:word";
    return request;
}

// With no exclusions given, toPercentEncoding also escapes "+", "/" and "=" (as %2B, %2F and %3D),
// so base64 text cannot be mistaken for query syntax. The result is plain ASCII, which makes
// fromLatin1 lossless.
QString percentEncoded(const QString &payload)
{
    return QString::fromLatin1(QUrl::toPercentEncoding(payload));
}

} // namespace

TEST(FinderMenuIPC, ActionAndLegacyUrls)
{
    const QString payload = FinderMenuIPC::encodePayload(sampleRequest().toJson());
    // Scheme and host match in either case, but the query key must be lower case. A payload that
    // fails to read is not rescued by a valid dir and template beside it: "%21%21" stands for
    // "!!", which is not base64, and the encoded "{}" decodes but lacks the keys a request needs.
    const struct {
        QString url;
        bool accepted;
    } cases[] = {
        {"tarrowin://finder-action?payload=" + percentEncoded(payload), true},
        {"TARROWIN://FINDER-ACTION?payload=" + percentEncoded(payload), true},
        {"tarrowin://finder-action?PAYLOAD=" + percentEncoded(payload), false},
        {"tarrowin://finder-action?payload=%21%21&dir=/tmp&template=txt", false},
        {"tarrowin://finder-action?payload=" + percentEncoded(FinderMenuIPC::encodePayload("{}")) + "&dir=/tmp&template=txt",
         false},
        {"https://finder-action?payload=" + percentEncoded(payload), false},
        {"finder-action?payload=" + percentEncoded(payload), false},
        {"tarrowin://finder-new-file?dir=&template=txt", false},
        {"tarrowin://finder-new-file?dir=/tmp&template=docx", false},
        {"tarrowin://finder-action?dir=/tmp&template=txt", false},
    };
    for (const auto &c : cases)
        EXPECT_EQ(FinderMenuIPC::parseActionURL(QUrl(c.url)).has_value(), c.accepted) << qPrintable(c.url);

    EXPECT_EQ(FinderMenuIPC::parseActionURL(QUrl("TARROWIN://FINDER-ACTION?payload=" + percentEncoded(payload))),
              sampleRequest());

    // The folder is cleaned on the way in: /tmp/x/../y becomes /tmp/y. The bare template name
    // gains the "builtin:" prefix.
    const auto legacy = FinderMenuIPC::parseActionURL(QUrl("tarrowin://finder-new-file?dir=/tmp/x/../y&template=txt"));
    ASSERT_TRUE(legacy);
    EXPECT_EQ(legacy->descriptorID, "builtin:txt");
    EXPECT_EQ(legacy->targetedPath, "/tmp/y");
    EXPECT_EQ(legacy->kind, FinderMenuActionRequest::Kind::newFile);
    EXPECT_TRUE(legacy->selectedPaths.isEmpty());
    EXPECT_FALSE(legacy->requestID.isEmpty());
    // Custom extensions are normalised as well: "..PSD" loses its leading dots and becomes lower
    // case.
    const auto custom = FinderMenuIPC::parseActionURL(QUrl("tarrowin://finder-new-file?dir=/tmp&template=custom:..PSD"));
    ASSERT_TRUE(custom);
    EXPECT_EQ(custom->descriptorID, "custom:psd");
    // This URL form carries no ID, so each parse has to make its own, and two parses must not
    // share one.
    EXPECT_NE(FinderMenuIPC::parseActionURL(QUrl("tarrowin://finder-new-file?dir=/tmp&template=txt"))->requestID,
              legacy->requestID);
}

TEST(FinderMenuIPC, PayloadsAreStrictPaddedBase64)
{
    // A request whose base64 holds "+", "/" and "=" survives a URL unchanged.
    FinderMenuActionRequest request = sampleRequest();
    QString payload;
    // The growing run of "~" shifts how the bytes fall into base64's groups of three. A "~" that
    // comes third in its group ends in the six bits 62, written "+"; a "?" there ends in 63,
    // written "/"; and "=" appears when the length is not a multiple of three. The payload starts
    // empty, so the body runs at least once.
    for (int i = 0; i < 64 && !(payload.contains('+') && payload.contains('/') && payload.endsWith('=')); ++i) {
        request.targetedPath = QStringLiteral("/tmp/ü?>%1").arg(QString(i, QLatin1Char('~')));
        payload = FinderMenuIPC::encodePayload(request.toJson());
    }
    // The loop also ends after 64 tries, so the three characters must be confirmed before the
    // checks below mean anything.
    ASSERT_TRUE(payload.contains('+') && payload.contains('/') && payload.endsWith('='));
    EXPECT_EQ(FinderMenuIPC::parseActionURL(QUrl("tarrowin://finder-action?payload=" + percentEncoded(payload))),
              request);
    // A literal plus in the query stays a plus.
    EXPECT_EQ(FinderMenuIPC::parseActionURL(QUrl("tarrowin://finder-action?payload=" + QString(payload).replace('/', "%2F").replace('=', "%3D"))),
              request);

    QString unpadded = payload;
    while (unpadded.endsWith('='))
        unpadded.chop(1);
    EXPECT_FALSE(FinderMenuIPC::decodePayload(unpadded));
    EXPECT_FALSE(FinderMenuIPC::decodePayload(payload.left(8) + " " + payload.mid(8)));
    EXPECT_FALSE(FinderMenuIPC::decodePayload(payload.left(8) + "\n" + payload.mid(8)));
    // Swaps the fifth character for "=", so the length stays right and only the padding in the
    // middle is wrong.
    EXPECT_FALSE(FinderMenuIPC::decodePayload(payload.left(4) + "=" + payload.mid(5)));
    EXPECT_FALSE(FinderMenuIPC::decodePayload(QString(FinderMenuIPC::maximumPayloadLength + 4, 'A')));
    EXPECT_FALSE(FinderMenuIPC::decodePayload(QString()));
    // The untouched payload still decodes, which ties the rejections above to the edits made to
    // it.
    EXPECT_EQ(FinderMenuIPC::decodePayload(payload), request);
}

TEST(FinderMenuIPC, TargetsAndLookupCandidatesOnAFolderTree)
{
    QTemporaryDir dir;
    const QString root = dir.path();
    QDir(root).mkpath("target/sub");
    QFile(root + "/target/file.txt").open(QIODevice::WriteOnly);
    const auto isDir = [](const QString &p) { return QFileInfo(p).isDir(); };
    // Tool.app is created as a real directory, so isDir is true for it and only this check tells
    // it from an ordinary folder.
    const auto isPackage = [](const QString &p) { return p.endsWith(".app"); };
    QDir(root).mkpath("target/Tool.app");

    const auto target = [&](std::optional<QString> targeted, QStringList selected) {
        FinderMenuActionRequest r;
        r.targetedPath = targeted;
        r.selectedPaths = selected;
        return r.resolveTargetDirectory(isDir, isPackage);
    };
    EXPECT_EQ(target(root + "/target", {root + "/target/file.txt"}), root + "/target");
    // A single selected folder wins over the targeted one, and its trailing slash is dropped.
    EXPECT_EQ(target(root + "/target", {root + "/target/sub/"}), root + "/target/sub");
    EXPECT_EQ(target(std::nullopt, {root + "/target/Tool.app"}), root + "/target");
    // With two items selected the first is not entered although it is a folder; the result is the
    // folder that holds it.
    EXPECT_EQ(target(std::nullopt, {root + "/target/sub", root + "/other"}), root + "/target");
    // An empty targeted path counts like a missing one, so the selected file's parent is used.
    EXPECT_EQ(target(QString(), {root + "/target/file.txt"}), root + "/target");
    EXPECT_EQ(target(root + "/target/./sub/..", {}), root + "/target");
    EXPECT_EQ(target(std::nullopt, {}), std::nullopt);
    EXPECT_EQ(target(std::nullopt, {QString()}), std::nullopt);

    FinderMenuActionRequest r;
    r.targetedPath = root + "/target";
    r.selectedPaths = {root + "/target/sub"};
    // The single selected item comes first, then the targeted folder. With two items selected,
    // below, only the targeted folder is left.
    EXPECT_EQ(r.bookmarkLookupCandidates(), (QStringList{root + "/target/sub", root + "/target"}));
    r.selectedPaths = {root + "/target/sub", root + "/x/y"};
    EXPECT_EQ(r.bookmarkLookupCandidates(), QStringList{root + "/target"});
    r.targetedPath.reset();
    r.selectedPaths = {};
    EXPECT_TRUE(r.bookmarkLookupCandidates().isEmpty());
}

// Folder names need not be UTF-8: a path's bytes survive the text form and
// a request's trip through the bus message and the action URL exactly.
TEST(FinderMenuIPC, PathsThatAreNotUtf8TravelAsTheirBytes)
{
    struct Case {
        QByteArray bytes;
        // True when the bytes are not valid UTF-8, in which case the display form must contain a
        // replacement character.
        bool raw;
    };
    // A hex escape takes in every hex digit that follows it, so new entries need another character
    // or the end of the literal after the last escape.
    const Case cases[] = {
        {"/home/u/中文 folder", false},
        {"/home/u/emoji \xf0\x9f\x98\x80", false},
        {"/home/u/Caf\xe9", true},                  // Latin-1
        {"/home/u/\xff\xfe x", true},
        {"/home/u/ok \xc0\xaf", true},              // overlong "/"
        {"/home/u/ok \xed\xa0\x80", true},          // a surrogate
        {"/home/u/ok \xf4\x90\x80\x80", true},      // past U+10FFFF
        {"/home/u/ok \xe4\xb8", true},              // a character cut short
        {"/home/u/\xe4\xb8\xad\xb8\xe6\x96\x87", true}, // a stray byte between two characters
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.bytes.toHex().constData());
        const QString path = FinderNativePath::fromNative(c.bytes);
        EXPECT_EQ(FinderNativePath::toNative(path), c.bytes);
        EXPECT_EQ(FinderNativePath::hasRawBytes(path), c.raw);
        EXPECT_EQ(FinderNativePath::forDisplay(path).contains(QChar::ReplacementCharacter), c.raw);
        EXPECT_TRUE(FinderNativePath::forDisplay(path).toUtf8().isValidUtf8());

        FinderMenuActionRequest request = sampleRequest();
        request.targetedPath = path;
        // Puts a path derived from the odd bytes next to a plain one, so each must come back at
        // its own index and in its own form.
        request.selectedPaths = {path + "/a", "/plain/b"};
        const auto back = FinderMenuActionRequest::fromJson(request.toJson());
        ASSERT_TRUE(back);
        EXPECT_EQ(FinderNativePath::toNative(*back->targetedPath), c.bytes);
        EXPECT_EQ(FinderNativePath::toNative(back->selectedPaths.value(0)), c.bytes + "/a");
        EXPECT_EQ(back->selectedPaths.value(1), "/plain/b");
        const auto viaUrl = FinderMenuIPC::parseActionURL(FinderMenuIPC::actionURL(request));
        ASSERT_TRUE(viaUrl);
        EXPECT_EQ(FinderNativePath::toNative(*viaUrl->targetedPath), c.bytes);
    }
    // Bytes that do not read are no request.
    const QByteArray broken = R"({"requestID":"R","kind":"newFile","selectedPaths":[],"targetedPath":"x","targetedPathBytes":"%%"})";
    EXPECT_FALSE(FinderMenuActionRequest::fromJson(broken));
}
