#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QUrl>

#include <gtest/gtest.h>

#include "findermenu/model/FinderMenuIPC.h"

namespace {

FinderMenuActionRequest sampleRequest()
{
    FinderMenuActionRequest request;
    request.requestID = "REQ-1";
    request.targetedPath = "/tmp/a";
    request.descriptorID = "builtin:word";
    return request;
}

QString percentEncoded(const QString &payload)
{
    return QString::fromLatin1(QUrl::toPercentEncoding(payload));
}

} // namespace

TEST(FinderMenuIPC, ActionAndLegacyUrls)
{
    const QString payload = FinderMenuIPC::encodePayload(sampleRequest().toJson());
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

    const auto legacy = FinderMenuIPC::parseActionURL(QUrl("tarrowin://finder-new-file?dir=/tmp/x/../y&template=txt"));
    ASSERT_TRUE(legacy);
    EXPECT_EQ(legacy->descriptorID, "builtin:txt");
    EXPECT_EQ(legacy->targetedPath, "/tmp/y");
    EXPECT_EQ(legacy->kind, FinderMenuActionRequest::Kind::newFile);
    EXPECT_TRUE(legacy->selectedPaths.isEmpty());
    EXPECT_FALSE(legacy->requestID.isEmpty());
    const auto custom = FinderMenuIPC::parseActionURL(QUrl("tarrowin://finder-new-file?dir=/tmp&template=custom:..PSD"));
    ASSERT_TRUE(custom);
    EXPECT_EQ(custom->descriptorID, "custom:psd");
    EXPECT_NE(FinderMenuIPC::parseActionURL(QUrl("tarrowin://finder-new-file?dir=/tmp&template=txt"))->requestID,
              legacy->requestID);
}

TEST(FinderMenuIPC, PayloadsAreStrictPaddedBase64)
{
    // A request whose base64 holds "+", "/" and "=" survives a URL unchanged.
    FinderMenuActionRequest request = sampleRequest();
    QString payload;
    for (int i = 0; i < 64 && !(payload.contains('+') && payload.contains('/') && payload.endsWith('=')); ++i) {
        request.targetedPath = QStringLiteral("/tmp/ü?>%1").arg(QString(i, QLatin1Char('~')));
        payload = FinderMenuIPC::encodePayload(request.toJson());
    }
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
    EXPECT_FALSE(FinderMenuIPC::decodePayload(payload.left(4) + "=" + payload.mid(5)));
    EXPECT_FALSE(FinderMenuIPC::decodePayload(QString(FinderMenuIPC::maximumPayloadLength + 4, 'A')));
    EXPECT_FALSE(FinderMenuIPC::decodePayload(QString()));
    EXPECT_EQ(FinderMenuIPC::decodePayload(payload), request);
}

TEST(FinderMenuIPC, TargetsAndLookupCandidatesOnAFolderTree)
{
    QTemporaryDir dir;
    const QString root = dir.path();
    QDir(root).mkpath("target/sub");
    QFile(root + "/target/file.txt").open(QIODevice::WriteOnly);
    const auto isDir = [](const QString &p) { return QFileInfo(p).isDir(); };
    const auto isPackage = [](const QString &p) { return p.endsWith(".app"); };
    QDir(root).mkpath("target/Tool.app");

    const auto target = [&](std::optional<QString> targeted, QStringList selected) {
        FinderMenuActionRequest r;
        r.targetedPath = targeted;
        r.selectedPaths = selected;
        return r.resolveTargetDirectory(isDir, isPackage);
    };
    EXPECT_EQ(target(root + "/target", {root + "/target/file.txt"}), root + "/target");
    EXPECT_EQ(target(root + "/target", {root + "/target/sub/"}), root + "/target/sub");
    EXPECT_EQ(target(std::nullopt, {root + "/target/Tool.app"}), root + "/target");
    EXPECT_EQ(target(std::nullopt, {root + "/target/sub", root + "/other"}), root + "/target");
    EXPECT_EQ(target(QString(), {root + "/target/file.txt"}), root + "/target");
    EXPECT_EQ(target(root + "/target/./sub/..", {}), root + "/target");
    EXPECT_EQ(target(std::nullopt, {}), std::nullopt);
    EXPECT_EQ(target(std::nullopt, {QString()}), std::nullopt);

    FinderMenuActionRequest r;
    r.targetedPath = root + "/target";
    r.selectedPaths = {root + "/target/sub"};
    EXPECT_EQ(r.bookmarkLookupCandidates(), (QStringList{root + "/target/sub", root + "/target"}));
    r.selectedPaths = {root + "/target/sub", root + "/x/y"};
    EXPECT_EQ(r.bookmarkLookupCandidates(), QStringList{root + "/target"});
    r.targetedPath.reset();
    r.selectedPaths = {};
    EXPECT_TRUE(r.bookmarkLookupCandidates().isEmpty());
}
