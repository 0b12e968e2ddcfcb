/*
 * Checks how CommandLine::parse turns a list of arguments, given without a program name, into an
 * action, the accepted URLs and an error text. A table covers the choice of action, and a second
 * test covers what the error says.
 */
#include <gtest/gtest.h>

#include "app/CommandLine.h"

namespace {

struct Case {
    const char *name;
    QStringList arguments;
    CommandLine::Action action;
    // Compared on error, help and version rows too: `{url, "foo"}` must give no URLs, although its
    // first argument alone would be accepted.
    QStringList urls;
};

TEST(CommandLineTest, ActionsAndUrls)
{
    using A = CommandLine::Action;
    const QString url = QStringLiteral("tarrowin://finder-menu?action=copy");
    // An option of Qt's takes its value with it: in `{"-platform", "offscreen", url}` the word
    // "offscreen" is no error, while "foo" alone is.
    const Case cases[] = {
        {"nothing", {}, A::run, {}},
        {"one URL", {url}, A::run, {url}},
        {"URLs keep their order", {url, "tarrowin://b"}, A::run, {url, "tarrowin://b"}},
        {"the scheme in capitals", {"TARROWIN://b"}, A::run, {"TARROWIN://b"}},
        {"a word is neither an option nor a URL", {"foo"}, A::error, {}},
        {"a word after a URL", {url, "foo"}, A::error, {}},
        {"another scheme", {"https://example.org"}, A::error, {}},
        {"a lone dash", {"-"}, A::error, {}},
        {"help", {"--help"}, A::help, {}},
        {"short help", {"-h"}, A::help, {}},
        {"help wins over URLs", {url, "--help"}, A::help, {}},
        {"version", {"--version"}, A::version, {}},
        {"short version", {"-v"}, A::version, {}},
        {"unknown long option", {"--frobnicate"}, A::error, {}},
        {"unknown short option", {"-x", url}, A::error, {}},
        {"help with a value is unknown", {"--help=yes"}, A::error, {}},
        {"Qt's option with its value", {"-platform", "offscreen", url}, A::run, {url}},
        {"Qt's option with two dashes", {"--display", ":3"}, A::run, {}},
        {"Qt's flag", {"-reverse", url}, A::run, {url}},
        {"Qt's option without its value", {"-style"}, A::error, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const CommandLine line = CommandLine::parse(c.arguments);
        EXPECT_EQ(line.action, c.action);
        EXPECT_EQ(line.urls, c.urls);
        // The error text is filled exactly when the action is `error`.
        EXPECT_EQ(line.error.isEmpty(), c.action != A::error);
    }
}

TEST(CommandLineTest, ErrorNamesTheArgument)
{
    // Only the quoted argument is fixed here; the next check fixes the whole message.
    EXPECT_TRUE(CommandLine::parse({"--frobnicate"}).error.contains(QLatin1String("'--frobnicate'")));
    EXPECT_EQ(CommandLine::parse({"foo"}).error, QStringLiteral("'foo' is neither an option nor a tarrowin:// URL"));
}

} // namespace
