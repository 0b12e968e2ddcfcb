/*
 * Pins down the stored menu preferences, the request format and the file type descriptors.
 * Preferences and requests are read from JSON strictly, with one bad value rejecting the whole
 * document, and are compared after being written and read back. The remaining tests cover how
 * extensions and IDs are normalised, and how a stored order and the enabled flags combine into the
 * list of descriptors on offer.
 */
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

#include "findermenu/model/FinderMenuActionRequest.h"
#include "findermenu/model/FinderMenuModels.h"

namespace {

// Reduces descriptors to their IDs in the same order, so lists can be compared without the enabled
// flag, which takes part in descriptor equality.
QStringList idsOf(const QList<FinderFileTypeDescriptor> &descriptors)
{
    QStringList ids;
    for (const FinderFileTypeDescriptor &d : descriptors)
        ids.append(d.id());
    return ids;
}

} // namespace

TEST(FinderMenuModel, EmptyObjectReadsAsTheDefaultsAndWritingGivesAllNineKeys)
{
    const std::optional<FinderMenuPreferences> p = FinderMenuPreferences::fromJson("{}");
    ASSERT_TRUE(p);
    EXPECT_EQ(*p, FinderMenuPreferences());
    EXPECT_TRUE(p->isEnabled && p->isNewFileEnabled && p->isOpenTerminalEnabled && p->isCopyPathEnabled);
    // Only eight of the twelve built-in templates start enabled, while the default order names all
    // twelve.
    EXPECT_EQ(p->enabledTemplates.size(), 8);
    EXPECT_EQ(p->enabledTemplates.last(), FinderNewFileTemplate::blank);
    EXPECT_EQ(p->templateOrder.size(), 12);
    EXPECT_EQ(p->templateOrder.first(), "builtin:txt");
    EXPECT_EQ(p->preferredTerminal, FinderTerminalApp::terminal);
    EXPECT_TRUE(p->customTemplates.isEmpty() && p->authorizedFolderPaths.isEmpty());

    const QJsonObject written = QJsonDocument::fromJson(FinderMenuPreferences().toJson()).object();
    // Values still at their defaults are written too, unlike a request, which leaves out its unset
    // optional fields.
    EXPECT_EQ(written.size(), 9);

    // The fields set here differ from their defaults on purpose: one that was lost in writing
    // would read back as its default and break the comparison.
    FinderMenuPreferences changed;
    changed.isCopyPathEnabled = false;
    changed.customTemplates = {{"psd", false}};
    changed.preferredTerminal = FinderTerminalApp::kitty;
    changed.authorizedFolderPaths = {"/home/a/Projects"};
    EXPECT_EQ(FinderMenuPreferences::fromJson(changed.toJson()), changed);
    // Null counts as missing.
    EXPECT_EQ(FinderMenuPreferences::fromJson(R"({"isEnabled":null,"templateOrder":null})"), FinderMenuPreferences());
}

TEST(FinderMenuModel, EveryKindOfFailureRejectsTheWholeDocument)
{
    // "docx" is refused because templates are stored by name, not by extension: the one labelled
    // ".docx" is "word". A custom template needs both of its keys, with the right types.
    const char *const documents[] = {
        "[]",
        "not json",
        R"({"isEnabled":"yes"})",
        R"({"enabledTemplates":["txt","docx"]})",
        R"({"enabledTemplates":"txt"})",
        R"({"customTemplates":[{"fileExtension":"psd"}]})",
        R"({"customTemplates":[{"isEnabled":true}]})",
        R"({"customTemplates":[{"fileExtension":3,"isEnabled":true}]})",
        R"({"templateOrder":["builtin:txt",1]})",
        R"({"preferredTerminal":"konsole"})",
        R"({"preferredTerminal":1})",
        R"({"authorizedFolderPaths":[null]})",
    };
    for (const char *document : documents)
        EXPECT_FALSE(FinderMenuPreferences::fromJson(document)) << document;

    // The first three each lack one required key. The rest have an unknown kind or a value of the
    // wrong sort; targetedPath and terminal may be absent, but when present they must be valid.
    const char *const requests[] = {
        R"({"kind":"newFile","selectedPaths":[]})",
        R"({"requestID":"a","selectedPaths":[]})",
        R"({"requestID":"a","kind":"newFile"})",
        R"({"requestID":"a","kind":"copyPath","selectedPaths":[]})",
        R"({"requestID":"a","kind":"newFile","selectedPaths":[1]})",
        R"({"requestID":"a","kind":"newFile","selectedPaths":[],"targetedPath":5})",
        R"({"requestID":"a","kind":"openTerminal","selectedPaths":[],"terminal":"konsole"})",
    };
    for (const char *document : requests)
        EXPECT_FALSE(FinderMenuActionRequest::fromJson(document)) << document;
}

TEST(FinderMenuModel, RequestRoundTripsAndABareRequestHasThreeKeys)
{
    FinderMenuActionRequest bare;
    bare.requestID = "R";
    const QJsonObject o = QJsonDocument::fromJson(bare.toJson()).object();
    // The unset targetedPath and terminal are left out rather than written as null. QJsonObject
    // returns its keys sorted, hence the alphabetical list.
    EXPECT_EQ(o.keys(), (QStringList{"kind", "requestID", "selectedPaths"}));

    FinderMenuActionRequest full;
    full.requestID = "R2";
    full.kind = FinderMenuActionRequest::Kind::openTerminal;
    full.targetedPath = "/tmp/a";
    full.selectedPaths = {"/tmp/a/b", "/tmp/a/c"};
    full.terminal = FinderTerminalApp::wezterm;
    EXPECT_EQ(FinderMenuActionRequest::fromJson(full.toJson()), full);
}

TEST(FinderMenuModel, ExtensionsAndDescriptorIdsAreNormalised)
{
    // Surrounding white space and leading dots are dropped and letters become lower case, but a
    // dot inside, as in "tar.gz", is refused. Sixteen characters is the longest accepted: the
    // entry ending in "p" has 16 and passes, the one ending in "q" has 17 and fails.
    const struct {
        const char *input;
        std::optional<QString> expected;
    } extensions[] = {
        {"..PSD", "psd"}, {"  .yaml\n", "yaml"}, {"tar.gz", std::nullopt}, {"", std::nullopt},
        {"a b", std::nullopt}, {"abcdefghijklmnop", "abcdefghijklmnop"}, {"abcdefghijklmnopq", std::nullopt},
        {"c++", "c++"}, {"x_y-z", "x_y-z"}, {"é", std::nullopt}, {"a/b", std::nullopt},
    };
    for (const auto &c : extensions)
        EXPECT_EQ(FinderCustomFileTemplate::normalizeExtension(c.input), c.expected) << c.input;

    // Built-in names are matched exactly, so "builtin:TXT" fails, while a custom extension is
    // normalised first. A name without a prefix is read as a built-in one.
    const struct {
        const char *input;
        std::optional<QString> id;
    } descriptors[] = {
        {"custom:.PSD", "custom:psd"}, {"custom:a b", std::nullopt}, {"builtin:TXT", std::nullopt},
        {"builtin:txt", "builtin:txt"}, {"txt", "builtin:txt"}, {"docx", std::nullopt}, {"custom:", std::nullopt},
    };
    for (const auto &c : descriptors) {
        const auto d = FinderFileTypeDescriptor::parse(c.input);
        EXPECT_EQ(d ? std::optional<QString>(d->id()) : std::nullopt, c.id) << c.input;
    }

    const FinderFileTypeDescriptor psd(FinderCustomFileTemplate{"psd", true});
    EXPECT_EQ(psd.menuTitle(), "新建 PSD 文件");
    EXPECT_EQ(psd.shortName(), "PSD (.psd)");
    EXPECT_EQ(psd.defaultBaseName(), "未命名");
    // The badge is the extension in capitals, cut to four characters.
    EXPECT_EQ(FinderFileTypeDescriptor(FinderCustomFileTemplate{"abcdef", true}).badgeText(), "ABCD");
    EXPECT_EQ(FinderNewFileTemplates::extensionLabel(FinderNewFileTemplate::blank), "无扩展名");
    EXPECT_EQ(FinderNewFileTemplates::extensionLabel(FinderNewFileTemplate::word), ".docx");
    // Custom descriptors are equal only with equal flags.
    EXPECT_NE(psd, FinderFileTypeDescriptor(FinderCustomFileTemplate{"psd", false}));
}

TEST(FinderMenuModel, DescriptorOrderFollowsTheStoredOrderThenTheRest)
{
    FinderMenuPreferences p;
    p.customTemplates = {{"psd", true}};
    // The repeated "builtin:rtf" counts once and the unknown "builtin:nothing" is skipped.
    // Templates the order does not mention follow in their default order, giving 12 built-in and 1
    // custom.
    p.templateOrder = {"custom:psd", "builtin:rtf", "builtin:rtf", "builtin:nothing"};
    EXPECT_EQ(idsOf(p.allDescriptorsInOrder()),
              (QStringList{"custom:psd", "builtin:rtf", "builtin:txt", "builtin:markdown", "builtin:word",
                           "builtin:excel", "builtin:csv", "builtin:powerpoint", "builtin:json", "builtin:blank",
                           "builtin:python", "builtin:html", "builtin:shell"}));

    p.templateOrder.clear();
    p.customTemplates = {{"psd", true}, {"ai", false}, {"psd", false}};
    const QStringList all = idsOf(p.allDescriptorsInOrder());
    // Twelve built-in templates plus two custom ones: the second "psd" entry is merged into the
    // first. With no stored order, custom templates come after the built-in ones.
    EXPECT_EQ(all.size(), 14);
    EXPECT_EQ(all.mid(12), (QStringList{"custom:psd", "custom:ai"}));
    // The first entry of an extension decides; a disabled one is never offered.
    const QStringList enabled = idsOf(p.enabledDescriptorsInOrder());
    EXPECT_TRUE(enabled.contains("custom:psd"));
    EXPECT_FALSE(enabled.contains("custom:ai"));
    // The descriptor passed in says true, yet the answer is false: the stored entry for the
    // extension decides, not the flag on the argument.
    EXPECT_FALSE(p.isDescriptorEnabled(FinderFileTypeDescriptor(FinderCustomFileTemplate{"ai", true})));
    // Listed in the full order, but not among the templates enabled by default.
    EXPECT_FALSE(enabled.contains("builtin:rtf"));
}
