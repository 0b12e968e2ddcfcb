// The texts of the application's alerts: a readable column, titles whole,
// a command to copy on a line of its own.

#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <QTest>
#include <QTextLayout>

#include <gtest/gtest.h>

#include "platform/AlertPresenter.h"
#include "platform/AlertTextLayout.h"
#include "support/TestSupport.h"

namespace {

// Finds the box among the top-level windows, because the presenter's handle is not used to reach
// the widget. The first visible one is returned, so a test must close its alert before it shows
// another. Returns null when no box is visible.
QMessageBox *shownAlertBox()
{
    for (QWidget *w : QApplication::topLevelWidgets()) {
        if (auto *box = qobject_cast<QMessageBox *>(w); box && box->isVisible())
            return box;
    }
    return nullptr;
}

// The lines `label` lays its text out in at its width.
QStringList alertLabelLines(const QLabel *label)
{
    // QLabel does not expose its line breaks, so they are worked out again with the same font and
    // width.
    QStringList lines;
    // QTextLayout does not start a new paragraph at a newline, so the text is split first. An
    // empty paragraph still yields one line and counts towards the total.
    for (const QString &paragraph : label->text().split(QLatin1Char('\n'))) {
        QTextLayout layout(paragraph, label->font());
        QTextOption option;
        option.setWrapMode(QTextOption::WordWrap);
        layout.setTextOption(option);
        layout.beginLayout();
        for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
            // The width decides where the line ends, so it must be set before the line's length is
            // read and before the next line is created.
            line.setLineWidth(label->contentsRect().width());
            lines << paragraph.mid(line.textStart(), line.textLength());
        }
        layout.endLayout();
    }
    return lines;
}

TEST(AlertTextLayout, TitlesShowWholeAndSentencesWrapInAReadableColumn)
{
    struct Case {
        const char *title;
        const char *informative;
        // Upper limit that includes blank lines. The extension text has five paragraphs, two of
        // them empty, so a limit of 8 leaves room for three extra wraps.
        int maxInformativeLines;
        // Text that must fill exactly one laid-out line, or null where there is no command to
        // copy.
        const char *wholeLine;
    };
    const Case cases[] = {
        {"移到回收站？", "“报告草稿-最终版.pdf”将移出 FileData，并可从回收站恢复。", 2, nullptr},
        {"恢复通用设置？", "界面字体、展开方式、动画节奏、显示器与位置将恢复为默认值。", 2, nullptr},
        {"安装 Tarrowin 的文件管理器扩展",
         "文件管理器（Nautilus）只从系统文件夹载入扩展。在源码目录的终端中运行：\n\n"
         "sudo cmake --install build/release --component nautilus\n\n"
         "（或运行 scripts/run，它会一并安装），然后点「重启文件管理器」。",
         8, "sudo cmake --install build/release --component nautilus"},
    };
    const std::unique_ptr<AlertPresenter> presenter = AlertPresenter::create();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.title);
        AlertContent alert;
        alert.messageText = QString::fromUtf8(c.title);
        alert.informativeText = QString::fromUtf8(c.informative);
        alert.buttonTitle = QStringLiteral("好");
        // The handle is kept for the whole round, since it reports both when the alert appears and
        // when it is gone.
        const auto presented = presenter->present(alert, {});
        // Runs the event loop until the alert is up, with a time limit, since the label widths are
        // meaningful only once the box is laid out.
        ASSERT_TRUE(QTest::qWaitFor([&] { return presented->isShown(); }, TestSupport::eventBoundMs));
        QMessageBox *box = shownAlertBox();
        ASSERT_TRUE(box);
        // Qt gives the labels inside QMessageBox these object names. The test depends on them, as
        // the class has no accessor for the labels.
        auto *title = box->findChild<QLabel *>(QStringLiteral("qt_msgbox_label"));
        auto *informative = box->findChild<QLabel *>(QStringLiteral("qt_msgbox_informativelabel"));
        ASSERT_TRUE(title && informative);
        EXPECT_GE(informative->width(), AlertTextLayout::minimumTextWidth);
        // On failure the lines are printed with bars between them, which shows where the title
        // broke.
        EXPECT_EQ(alertLabelLines(title).size(), 1) << alertLabelLines(title).join(QLatin1Char('|')).toStdString();
        const QStringList lines = alertLabelLines(informative);
        EXPECT_LE(lines.size(), c.maxInformativeLines) << lines.join(QLatin1Char('|')).toStdString();
        if (c.wholeLine) {
            // Compares whole list entries, so a command that wraps, or shares its line with other
            // text, fails.
            EXPECT_TRUE(lines.contains(QString::fromUtf8(c.wholeLine))) << lines.join(QLatin1Char('|')).toStdString();
        }
        box->close();
        // Waiting until the box is gone keeps shownAlertBox() from finding this one in the next
        // round.
        ASSERT_TRUE(QTest::qWaitFor([&] { return !presented->isShown(); }, TestSupport::eventBoundMs));
    }
}


// The message box keeps a title that needs no wrapping on one line: the
// column holds it whole, whether or not the alert has an informative text.
TEST(AlertTextLayout, ATitleWithoutInformativeTextShowsWhole)
{
    const char *titles[] = {
        "此版本未设置更新源，请通过安装它的软件包管理器更新。",
        "无法检查更新：更新源的回复超过了 1 MiB，连接已关闭；请稍后再试或联系维护者。",
    };
    const std::unique_ptr<AlertPresenter> presenter = AlertPresenter::create();
    for (const char *text : titles) {
        SCOPED_TRACE(text);
        AlertContent alert;
        alert.messageText = QString::fromUtf8(text);
        alert.buttonTitle = QStringLiteral("好");
        const auto presented = presenter->present(alert, {});
        ASSERT_TRUE(QTest::qWaitFor([&] { return presented->isShown(); }, TestSupport::eventBoundMs));
        QMessageBox *box = shownAlertBox();
        ASSERT_TRUE(box);
        auto *title = box->findChild<QLabel *>(QStringLiteral("qt_msgbox_label"));
        ASSERT_TRUE(title);
        // Width inside the label's margins, which is what the text can really use.
        const int room = title->contentsRect().width();
        // A label that wraps cuts text off at the bottom, so the height it needs at its width is
        // compared with the height it has. One that does not wrap cuts text off at the side, so
        // the full text width is compared instead.
        if (title->wordWrap()) {
            EXPECT_LE(title->heightForWidth(title->width()), title->height());
        } else {
            EXPECT_LE(title->fontMetrics().horizontalAdvance(title->text()), room)
                << "label " << title->width() << " box " << box->width();
        }
        // The minimum column width holds for the title too, even with no informative text to widen
        // the box.
        EXPECT_GE(title->width(), AlertTextLayout::minimumTextWidth);
        box->close();
        ASSERT_TRUE(QTest::qWaitFor([&] { return !presented->isShown(); }, TestSupport::eventBoundMs));
    }
}

} // namespace
