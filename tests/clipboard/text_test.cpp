#include <QFile>
#include <QFont>
#include <QFontMetricsF>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTextBoundaryFinder>

#include <gtest/gtest.h>

#include "clipboard/ClipboardText.h"
#include "support/TestSupport.h"

namespace {

TEST(ClipboardText, PlainTextFromHtml)
{
    const std::pair<QByteArray, QString> cases[] = {
        {"<p>a&amp;lt;b</p>", "a<b"},
        {"<p>a&lt;b</p>", "a<b"},
        {"<b>x</b>&nbsp;&gt; <i>y</i>\n\n z", "x > y z"},
        {"<div></div>", ""},
        {"&quot;kept&quot;", "&quot;kept&quot;"},
        {QByteArray("\xff\xfe<\0b\0>\0h\0i\0", 12), "hi"},
        {"\xe4\xb8\xad<br>\xe6\x96\x87", "中 文"},
    };
    for (const auto &[html, text] : cases)
        EXPECT_EQ(ClipboardText::plainTextFromHtml(html), text) << html.toStdString();
}

TEST(ClipboardText, PlainTextFromRtf)
{
    const std::pair<QByteArray, QString> cases[] = {
        {R"({\rtf1\ansi{\fonttbl\f0\fswiss Helvetica;}{\colortbl;\red255\green0\blue0;}\f0 Hello\par World})",
         "Hello\nWorld"},
        {R"({\rtf1\ansi\ansicpg1252 caf\'e9 \{x\}\tab y})", "café {x}\ty"},
        {R"({\rtf1\ansi\ansicpg936 \'d6\'d0\'ce\'c4})", "中文"},
        {R"({\rtf1\ansi\uc1 \u20013?\u25991?!})", "中文!"},
        {R"({\rtf1\uc2 \u-10179\'3f\'3f\u-8704??x})", QString::fromUtf8("\xf0\x9f\x98\x80") + "x"},
        {R"({\rtf1{\*\generator Writer;}{\info{\title T}}A{\field{\*\fldinst HYPERLINK "u"}{\fldrslt link}}B})",
         "AlinkB"},
        {"{\\rtf1 a\\\nb}", "a\nb"},
        {R"({\rtf1 \ldblquote q\rdblquote \emdash})", QString::fromUtf8("“q”—")},
        {"not rtf", ""},
    };
    for (const auto &[rtf, text] : cases)
        EXPECT_EQ(ClipboardText::plainTextFromRtf(rtf), text) << rtf.toStdString();
}

TEST(ClipboardText, TruncatesToUserPerceivedCharacters)
{
    const QString flag = QString::fromUtf8("\xf0\x9f\x87\xa8\xf0\x9f\x87\xb3"); // two code points, one character
    EXPECT_EQ(ClipboardText::truncatedToCharacters(QString(QString(5, 'a') + flag + "bc"), 6), QString(5, 'a') + flag);
    EXPECT_EQ(ClipboardText::truncatedToCharacters(QString(150000, QChar(0x4E2D))).size(), 100000);
    EXPECT_EQ(ClipboardText::truncatedToCharacters(QStringLiteral("short")), QStringLiteral("short"));
}

// The cut examines only a window of the text; where the characters are long
// (combining marks, emoji sequences) it still cuts where a reading of the
// whole text would, and says whether anything was left out.
TEST(ClipboardText, TruncationMatchesAReadingOfTheWholeText)
{
    const QString family = QString::fromUtf8("\xf0\x9f\x91\xa8\xe2\x80\x8d\xf0\x9f\x91\xa9\xe2\x80\x8d\xf0\x9f\x91\xa7");
    const QString zalgo = QStringLiteral("e") + QString(20, QChar(0x0301));
    const auto repeated = [](const QString &unit, int n) {
        QString text;
        for (int i = 0; i < n; ++i)
            text += unit;
        return text;
    };
    const auto reference = [](const QString &text, qsizetype max) -> QString {
        QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
        qsizetype count = 0;
        while (finder.toNextBoundary() >= 0)
            if (++count == max)
                return text.left(finder.position());
        return text;
    };
    struct Case {
        QString text;
        qsizetype max;
    };
    const Case cases[] = {
        {repeated(family, 300), 100},       {repeated(zalgo, 300), 100},
        {QString(QString(99, 'a') + zalgo + "tail"), 100}, {repeated(QStringLiteral("a\r\n"), 500), 333},
        {repeated(family, 10), 100},        {QString(300, 'a'), 300},
        {QString(301, 'a'), 300},           {QString(QStringLiteral("a") + QString(1000, QChar(0x0301))), 1},
    };
    for (const Case &c : cases) {
        bool cut = true;
        const QString kept = ClipboardText::truncatedToCharacters(c.text, c.max, &cut);
        EXPECT_EQ(kept, reference(c.text, c.max)) << c.text.size() << " " << c.max;
        EXPECT_EQ(cut, kept.size() < c.text.size());
    }
}

TEST(ClipboardText, RepresentationsAreBounded)
{
    EXPECT_TRUE(ClipboardText::boundedRepresentation({}).isNull());
    EXPECT_TRUE(ClipboardText::boundedRepresentation(QByteArray(2 * 1024 * 1024 + 1, 'x')).isNull());
    EXPECT_EQ(ClipboardText::boundedRepresentation(QByteArray(2 * 1024 * 1024, 'x')).size(), 2 * 1024 * 1024);
}

} // namespace

namespace {

// unrtf's text output: the body after its header, read as Latin-1.
QString unrtfText(const QByteArray &rtf)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("fixture.rtf"));
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    file.write(rtf);
    file.close();
    QProcess unrtf;
    unrtf.start(QStringLiteral("unrtf"), {QStringLiteral("--text"), path});
    unrtf.waitForFinished(TestSupport::eventBoundMs);
    const QByteArray out = unrtf.readAllStandardOutput();
    const qsizetype rule = out.indexOf("-----------------\n");
    return QString::fromLatin1(rule < 0 ? out : out.mid(rule + 18));
}

TEST(ClipboardText, RtfTextAgreesWithUnrtf)
{
    if (QStandardPaths::findExecutable(QStringLiteral("unrtf")).isEmpty())
        GTEST_SKIP() << "unrtf is not installed";
    const QByteArray fixtures[] = {
        R"({\rtf1\ansi\ansicpg1252\cocoartf2709{\fonttbl\f0\fswiss\fcharset0 Helvetica;}{\colortbl;\red255\green255\blue255;}
\pard\tx560\pardirnatural\partightenfactor0
\f0\fs24 \cf0 First paragraph\
second line\par Third}
)",
        R"({\rtf1\ansi\deff0{\fonttbl{\f0 Times;}}{\*\generator Msftedit 5.41;}{\info{\author A}}caf\'e9 na\'efve \{braces\} back\\slash\par end})",
        R"({\rtf1\ansi{\stylesheet{\s0 Normal;}}{\b bold} and {\i italic}\line next\par})",
    };
    for (const QByteArray &rtf : fixtures)
        EXPECT_EQ(ClipboardText::plainTextFromRtf(rtf).simplified(), unrtfText(rtf).simplified()) << rtf.toStdString();
}

// Lines as shown: the trailing spaces a wrap leaves are invisible.
QStringList withoutTrailingSpaces(QStringList lines)
{
    for (QString &line : lines)
        while (line.endsWith(QLatin1Char(' ')))
            line.chop(1);
    return lines;
}

TEST(ClipboardText, PreviewLinesKeepLineFeedsWrapAndElide)
{
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(12);
    const QFontMetricsF metrics(font);
    const double wide = 1000;
    // Room for "alpha beta" but not for "alpha beta gamma".
    const double narrow = metrics.horizontalAdvance(QStringLiteral("alpha beta ")) + 2;
    struct Case {
        const char *name;
        QString text;
        double width;
        int maxLines;
        QStringList lines;
    };
    const Case cases[] = {
        {"one line", "int main() { return 0; }", wide, 3, {"int main() { return 0; }"}},
        {"two lines", "#include <stdio.h>\nint main() { return 0; }", wide, 3,
         {"#include <stdio.h>", "int main() { return 0; }"}},
        {"blank line kept", "a\n\nb", wide, 3, {"a", "", "b"}},
        {"CR-LF and lone CR", "a\r\nb\rc", wide, 3, {"a", "b", "c"}},
        {"inner spaces kept", "a  \tb", wide, 3, {"a  \tb"}},
        {"long line wraps", "alpha beta gamma", narrow, 3, {"alpha beta", "gamma"}},
        {"wrap then line feed", "alpha beta gamma\ndelta", narrow, 3, {"alpha beta", "gamma", "delta"}},
        {"more lines than allowed", "1\n2\n3\n4", wide, 3, {"1", "2", "3…"}},
        {"two allowed", "first\nsecond\nthird", wide, 2, {"first", "second…"}},
        {"blank line last allowed", "a\n\nb", wide, 2, {"a", "…"}},
        {"one allowed, wrapping", "alpha beta gamma", narrow, 1,
         {metrics.elidedText(QStringLiteral("alpha beta gamma…"), Qt::ElideRight, narrow)}},
        {"empty", "", wide, 3, {}},
        {"no width", "abc", 0, 3, {}},
    };
    for (const Case &c : cases) {
        const QStringList lines = ClipboardText::layoutPreviewLines(c.text, font, c.width, c.maxLines);
        EXPECT_EQ(withoutTrailingSpaces(lines), c.lines) << c.name;
        for (const QString &line : lines)
            EXPECT_LE(metrics.horizontalAdvance(line.trimmed()), c.width + 0.5) << c.name;
    }
    // Eliding a wrapped last line ends it in "…" within the width.
    const QStringList cut = ClipboardText::layoutPreviewLines(QStringLiteral("alpha beta gamma delta epsilon zeta"), font,
                                                              narrow, 2);
    ASSERT_EQ(cut.size(), 2);
    EXPECT_EQ(cut.first().trimmed(), QStringLiteral("alpha beta"));
    EXPECT_TRUE(cut.last().endsWith(QStringLiteral("…"))) << cut.last().toStdString();
    EXPECT_TRUE(cut.last().startsWith(QStringLiteral("gamma"))) << cut.last().toStdString();
}

} // namespace

