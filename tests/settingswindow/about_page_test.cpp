// The about page, its legal documents and the feedback sheet, offscreen.
#include <gtest/gtest.h>

#include <QApplication>
#include <QFileInfo>
#include <QHash>
#include <cmath>
#include <algorithm>
#include <QKeyEvent>
#include <QScrollArea>
#include <QTemporaryDir>
#include <QTest>

#include "core/diagnostics/AppDiagnosticStore.h"
#include "core/update/AppUpdateController.h"
#include "foundation/Scheduler.h"
#include "foundation/UserDefaults.h"
#include "kit/AppButton.h"
#include "kit/AppleSettingsIconBadge.h"
#include "kit/KitEnvironment.h"
#include "kit/settings/KitTextLabel.h"
#include "lyrics/LyricsEndpoints.h"
#include "notifications/InAppNotificationWindowController.h"
#include "nowplaying/ArtworkFallback.h"
#include "platform/testing/FakeIslandPanelWindow.h"
#include "platform/testing/MemoryPasteboard.h"
#include "platform/testing/RecordingAlertPresenter.h"
#include "platform/testing/RecordingUrlOpener.h"
#include "settingswindow/about/AboutLegalDocument.h"
#include "settingswindow/about/AboutLegalDocumentView.h"
#include "settingswindow/about/AboutView.h"
#include "settingswindow/about/AboutViewModel.h"
#include "settingswindow/about/AboutWidgets.h"
#include "settingswindow/about/FeedbackMailSheet.h"
#include "status/WeatherForecastClient.h"
#include "status/WeatherPlaceSearch.h"
#include "support/TestSupport.h"

namespace {

// The contrast ratio of two opaque colours (1 to 21), from their relative
// luminance as the accessibility guidelines define it.
double contrastRatio(const QColor &a, const QColor &b)
{
    // Undoes the sRGB transfer curve for one channel between 0 and 1: a straight line near black
    // and a power curve above it. Luminance has to be summed from linear values, not from the
    // stored ones.
    const auto linear = [](double c) { return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4); };
    const auto luminance = [&](const QColor &c) {
        // The three weights add up to 1, so white has luminance 1 and black 0. Alpha is ignored,
        // which is why callers must blend a translucent colour first.
        return 0.2126 * linear(c.redF()) + 0.7152 * linear(c.greenF()) + 0.0722 * linear(c.blueF());
    };
    const double la = luminance(a);
    const double lb = luminance(b);
    // The lighter colour goes on top, so the order of the arguments doesn't matter. White on black
    // gives 1.05 / 0.05 = 21, and two equal colours give 1.
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// The colour most pixels of `rect` have: the ground a text is drawn on.
QColor groundOf(const QImage &image, const QRect &rect)
{
    // Counts how often each exact pixel value occurs. The rectangle is in image pixels and must
    // lie inside the image. QRect's bottom and right are its last row and column, hence the <= in
    // both loops.
    QHash<QRgb, int> counts;
    for (int y = rect.top(); y <= rect.bottom(); ++y)
        for (int x = rect.left(); x <= rect.right(); ++x)
            ++counts[image.pixel(x, y)];
    QRgb most = 0;
    // Starting below zero lets the first colour win at once. The comparison is strict, so on a tie
    // the colour the hash yields first stays, and that order isn't fixed. An empty rectangle
    // leaves the result black.
    int best = -1;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it)
        if (it.value() > best) {
            best = it.value();
            most = it.key();
        }
    return QColor::fromRgb(most);
}

class AboutPageTest : public ::testing::Test {
protected:
    AboutPageTest()
    {
        // The defaults file is created as an empty JSON object before UserDefaults opens it, and
        // the store and the updater are then built on that same object.
        TestSupport::writeFile(dir.filePath(QStringLiteral("defaults.json")), "{}");
        defaults = std::make_unique<UserDefaults>(dir.filePath(QStringLiteral("defaults.json")));
        store = std::make_unique<AppDiagnosticStore>(*defaults);
        updater = std::make_unique<AppUpdateController>(*defaults, AppUpdateController::Services{&alerts, &opener});
        defaults->setString(QString::fromLatin1(AppUpdateController::feedURLKey), QString());
    }

    // Shows a new page in place of an earlier one. Showing it matters, since the page follows the
    // store while it is visible. The fixture keeps no pointer to the model, so tests reach it
    // through the page's model(). No banner presenter is passed; the test that needs one builds
    // its own page.
    AboutView *makePage()
    {
        auto *model = new AboutViewModel(store.get(), &pasteboard);
        page = std::make_unique<AboutView>([this] { ++feedbackRequests; }, model, updater.get(), &opener);
        page->resize(900, 900);
        page->show();
        return page.get();
    }
    void recordFailure()
    {
        // The time comes from the scheduler's wall clock, so the record counts as today's and
        // tests can form the expected timestamp from the same clock.
        store->record(QStringLiteral("文件"), QStringLiteral("移动文件失败"), QStringLiteral("Permission denied"),
                      Scheduler::instance().wallClock());
    }

    // Comes first so that the virtual clock exists before the objects that use the scheduler, and
    // is destroyed after them.
    VirtualScheduler clock;
    QTemporaryDir dir;
    std::unique_ptr<UserDefaults> defaults;
    std::unique_ptr<AppDiagnosticStore> store;
    std::unique_ptr<AppUpdateController> updater;
    MemoryPasteboard pasteboard;
    RecordingAlertPresenter alerts;
    RecordingUrlOpener opener;
    // Declared after the store, updater, pasteboard and opener it points to, so it is destroyed
    // before them.
    std::unique_ptr<AboutView> page;
    int feedbackRequests = 0;
};

TEST_F(AboutPageTest, DiagnosticsRowFollowsTheStoreWhileShown)
{
    AboutView *view = makePage();
    AboutNavigationRow *row = view->diagnosticsRow();
    EXPECT_FALSE(row->isEnabled());
    EXPECT_EQ(row->subtitle(), QStringLiteral("当前暂无异常记录，出现报错后可一键复制用于排查"));
    EXPECT_EQ(view->diagnosticsTrailingText(), QStringLiteral("暂无异常"));
    EXPECT_EQ(row->toolTip(), QStringLiteral("当前没有记录到应用异常"));
    // The row is disabled while there is nothing to copy, so this click must not reach the
    // pasteboard.
    row->click();
    EXPECT_TRUE(pasteboard.writes.isEmpty());

    // The checks after this call run without an event loop in between: a record made on the page's
    // own thread has to reach the row before the call returns.
    recordFailure();
    EXPECT_TRUE(row->isEnabled());
    // The time is formatted by the store's own function from the clock's current time, so the
    // expected text holds whatever date the virtual clock starts at.
    EXPECT_EQ(row->subtitle(), QStringLiteral("最近异常（") +
                                   AppDiagnosticStore::shortTimestampText(Scheduler::instance().wallClock()) +
                                   QStringLiteral(" · 文件）：移动文件失败"));
    EXPECT_EQ(row->toolTip(), QStringLiteral("移动文件失败\nPermission denied"));
    EXPECT_EQ(view->diagnosticsTrailingText(), QStringLiteral("复制"));

    row->click();
    EXPECT_EQ(view->diagnosticsTrailingText(), QStringLiteral("已复制"));
    clock.advance(1.0);
    row->click();
    // Now 2.5 s have passed since the first copy and 1.5 s since the second. The confirmation is
    // still shown because the second click began its time anew.
    clock.advance(1.5);
    EXPECT_EQ(view->diagnosticsTrailingText(), QStringLiteral("已复制"));
    // 1.9 s after the second copy the label goes back from copied to copy.
    clock.advance(0.4);
    EXPECT_EQ(view->diagnosticsTrailingText(), QStringLiteral("复制"));
    EXPECT_EQ(pasteboard.writes.size(), 2);

    // Leaving the page within the confirmation clears it.
    row->click();
    // Hiding the page ends both the confirmation and the subscription, with no time passing on the
    // clock.
    view->hide();
    EXPECT_FALSE(view->model().didCopyDiagnostics());
    EXPECT_FALSE(view->model().isObservingDiagnostics());
}

TEST_F(AboutPageTest, RowsCallTheirActions)
{
    AboutView *view = makePage();
    view->feedbackRow()->click();
    view->feedbackRow()->click();
    EXPECT_EQ(feedbackRequests, 2);

    view->updateButton()->click();
    // The second click falls before the clock has run any pending work, so the first check is
    // still under way. It must neither start another check nor bring up a second alert.
    view->updateButton()->click();
    clock.runPending();
    EXPECT_TRUE(updater->hasStarted());
    ASSERT_EQ(alerts.shown.size(), 1) << "the second click came while the first check ran";
    EXPECT_EQ(alerts.shown.first().messageText,
              QStringLiteral("此版本未设置更新源，请通过安装它的软件包管理器更新。"));

    view->privacyRow()->click();
    ASSERT_TRUE(view->legalSheet());
    EXPECT_EQ(view->legalSheet()->info(), AboutViewModel::LegalInfo::privacy);
    // The key event is sent straight to the sheet, so the test doesn't depend on which widget has
    // the focus offscreen.
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QApplication::sendEvent(view->legalSheet(), &enter);
    EXPECT_FALSE(view->model().presentedLegalInfo());
    // The model forgets the document at once, but the sheet widget goes through a deferred delete.
    // Those deletes are delivered explicitly here, because the next check expects the sheet
    // pointer to be gone.
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(view->legalSheet());

    view->licenseRow()->click();
    ASSERT_TRUE(view->legalSheet());
    EXPECT_EQ(view->legalSheet()->info(), AboutViewModel::LegalInfo::license);
    view->legalSheet()->closeButton()->click();
    EXPECT_FALSE(view->model().presentedLegalInfo());
    // Deferred deletes weren't delivered after the last close, so opening a document must also
    // work while the earlier sheet may still be waiting to be destroyed.
    view->privacyRow()->click();
    ASSERT_TRUE(view->legalSheet());
    view->legalSheet()->doneButton()->click();
    EXPECT_FALSE(view->model().presentedLegalInfo());
}

TEST_F(AboutPageTest, LegalDocumentsStateThisBuild)
{
    const AboutLegalDocument &privacy = AboutLegalDocument::privacy();
    const AboutLegalDocument &license = AboutLegalDocument::license();
    // ASSERT is used because the section counts fix the shape of both documents. Adding or
    // removing a section means changing these numbers too.
    ASSERT_EQ(privacy.sections.size(), 4);
    ASSERT_EQ(license.sections.size(), 3);
    EXPECT_EQ(privacy.icon, QStringLiteral("hand.raised.fill"));
    EXPECT_EQ(license.icon, QStringLiteral("doc.text.fill"));

    // Every host of every endpoint table is named.
    const QString text = privacy.plainText();
    const LyricsEndpoints lyrics = LyricsEndpoints::standard();
    // The hosts are read from the endpoint table and not repeated as literals, so changing one
    // there without changing the privacy text fails here. The members are listed by hand, so a new
    // endpoint has to be added to this list to be covered.
    for (const LyricsEndpoint *endpoint : {&lyrics.qqMusic, &lyrics.netEase, &lyrics.kugouSearch,
                                           &lyrics.kugouLyricSearch, &lyrics.kugouLyricDownload, &lyrics.lrclib})
        EXPECT_TRUE(text.contains(endpoint->host)) << endpoint->host.toStdString();
    EXPECT_TRUE(text.contains(ArtworkFallback::defaultBaseUrl().host()));
    EXPECT_TRUE(text.contains(QStringLiteral("nominatim.openstreetmap.org")));
    // These constants are full base addresses. QUrl cuts them down to the host, since that is what
    // the text has to name.
    for (const char *host : {WeatherForecastClient::defaultBaseUrl, WeatherPlaceSearch::defaultBaseUrl})
        EXPECT_TRUE(text.contains(QUrl(QString::fromLatin1(host)).host())) << host;
    for (const char *part : {"XInput2", "Super+V", "Ctrl+V", "Shift+Insert", "defaults.json", "0600", "LyricsCache.sqlite", "30 天"})
        EXPECT_TRUE(text.contains(QString::fromUtf8(part))) << part;
    // The search is case-sensitive, so the first check would not find macOS with its small m; both
    // are needed.
    EXPECT_FALSE(text.contains(QStringLiteral("Mac")));
    EXPECT_FALSE(text.contains(QStringLiteral("macOS")));

    // The feed is named only when the build has one.
    AboutLegalFacts facts = AboutLegalFacts::current();
    // This changes a local copy of the facts, and makePrivacy() builds a new document from it. The
    // document returned by privacy() is not affected.
    facts.updateFeedURL = QStringLiteral("https://releases.example.org/tarrowin/releases.atom");
    EXPECT_TRUE(AboutLegalDocument::makePrivacy(facts).plainText().contains(QStringLiteral("releases.example.org")));
    // With no feed address the text must say that this build has no update source.
    facts.updateFeedURL.clear();
    EXPECT_TRUE(AboutLegalDocument::makePrivacy(facts).plainText().contains(QStringLiteral("此版本未设置更新源")));

    const QString licenseText = license.plainText();
    // Qt's version is given once, after its name.
    EXPECT_FALSE(licenseText.contains(QStringLiteral("Qt 6 6."))) << licenseText.toStdString();
    // QT_VERSION_STR is the version of the headers the test was compiled with, so the licence text
    // has to carry that same number.
    EXPECT_TRUE(licenseText.contains(QStringLiteral("Qt ") + QLatin1String(QT_VERSION_STR)));
    // The licence folder named is one that exists.
    facts = AboutLegalFacts::current();
    // The facts are read afresh because the copy above was edited. The folder is looked up on the
    // machine running the test, so the test needs the licence files to be in place there.
    EXPECT_TRUE(QFileInfo(facts.licensesDirectory).isDir()) << facts.licensesDirectory.toStdString();
    EXPECT_TRUE(licenseText.contains(facts.licensesDirectory));
    for (const char *part : {"Qt 6", "LGPL-3.0", "ICU", "libical", "libpulse", "libxcb", "GLib", "OpenSSL",
                             "bootstrap-icons", "Noto Sans CJK", "tarrowin-media-adapter"})
        EXPECT_TRUE(licenseText.contains(QString::fromUtf8(part))) << part;
    // The weather data's attribution: source, licence and terms.
    for (const char *part : {"Open-Meteo", "CC BY 4.0", "https://open-meteo.com/en/terms"})
        EXPECT_TRUE(licenseText.contains(QString::fromUtf8(part))) << part;
    // Compares whole URLs, so a reference to another page of the same site doesn't count. Both
    // documents must carry this link.
    const auto referencesTerms = [](const AboutLegalDocument &doc) {
        return std::any_of(doc.references.cbegin(), doc.references.cend(), [](const AboutLegalReference &r) {
            return r.url == QUrl(QStringLiteral("https://open-meteo.com/en/terms"));
        });
    };
    EXPECT_TRUE(referencesTerms(license));
    EXPECT_TRUE(referencesTerms(privacy));
    for (const AboutLegalDocument *doc : {&privacy, &license}) {
        // A reference needs a scheme to be opened as a link; an address without one would be taken
        // as a relative path.
        for (const AboutLegalReference &reference : doc->references)
            EXPECT_TRUE(reference.url.isValid() && !reference.url.scheme().isEmpty()) << reference.id().toStdString();
    }
}

TEST_F(AboutPageTest, SheetShowsCardsAndOpensLinks)
{
    AboutLegalDocument doc;
    doc.title = QStringLiteral("T");
    // The first section has no items and the second has two. The sheet should therefore hold two
    // section cards but only two item widgets, both from the second card.
    doc.sections = {{QStringLiteral("A"), QStringLiteral("network"), Qt::red, QStringLiteral("body"), {}},
                    {QStringLiteral("B"), QStringLiteral("network"), Qt::red, QStringLiteral("body"),
                     {QStringLiteral("one"), QStringLiteral("two")}}};
    doc.references = {{QStringLiteral("L1"), QUrl(QStringLiteral("https://example.com/1"))},
                      {QStringLiteral("L2"), QUrl(QStringLiteral("https://example.com/2"))}};
    // The document is passed by address, so it has to outlive the sheet. A null parent makes the
    // sheet stand alone.
    AboutLegalDocumentView sheet(AboutViewModel::LegalInfo::license, nullptr, &doc, &opener);
    EXPECT_EQ(sheet.size(), QSize(620, 660));
    EXPECT_EQ(sheet.findChildren<AboutLegalSectionView *>().size(), 2);
    EXPECT_EQ(sheet.findChildren<QWidget *>(QStringLiteral("legalItem")).size(), 2);
    ASSERT_EQ(sheet.referenceRows().size(), 2);
    // Clicking the last row and expecting the second address shows that each row opens its own
    // link and not simply the first one.
    sheet.referenceRows().last()->click();
    ASSERT_EQ(opener.opened.size(), 1);
    EXPECT_EQ(opener.opened.first(), QUrl(QStringLiteral("https://example.com/2")));
    EXPECT_EQ(sheet.findChild<AppleSettingsIconBadge *>(QStringLiteral("introductionBadge"))->systemName(),
              QStringLiteral("seal.fill"));

    doc.references.clear();
    // The same document is shown under the other kind. The badge changes from the seal to the
    // shield, so it follows the kind passed in and not the document's contents. Without references
    // there are no link rows.
    AboutLegalDocumentView bare(AboutViewModel::LegalInfo::privacy, nullptr, &doc, &opener);
    EXPECT_TRUE(bare.referenceRows().isEmpty());
    EXPECT_EQ(bare.findChild<AppleSettingsIconBadge *>(QStringLiteral("introductionBadge"))->systemName(),
              QStringLiteral("lock.shield.fill"));
}

// The texts on the sheet's own ground (the links' heading and the footer
// under the cards) stand out from the pixels drawn behind them in the dark
// scheme: the ground is the page colour, never the palette's light window.
TEST_F(AboutPageTest, LegalSheetTextsAreReadableInTheDarkScheme)
{
    for (const AboutViewModel::LegalInfo info : {AboutViewModel::LegalInfo::privacy, AboutViewModel::LegalInfo::license}) {
        const std::string what = info == AboutViewModel::LegalInfo::privacy ? "privacy" : "licence";
        QWidget frame;
        // The dark scheme is set on the parent before the sheet is built, so the sheet takes it
        // from its surroundings as it would inside the settings window.
        KitEnvironment::of(&frame).setColorScheme(ColorScheme::dark);
        AboutLegalDocumentView sheet(info, &frame);
        sheet.show();
        for (const char *name : {"legalReferencesHeading", "legalFooter"}) {
            SCOPED_TRACE(what + " " + name);
            auto *label = sheet.findChild<KitTextLabel *>(QLatin1String(name));
            ASSERT_TRUE(label);
            // The heading and the footer lie below the cards and may be scrolled out of view. They
            // are brought into the visible part first, and pending layout events are handled, so
            // that the label's box lies inside the picture.
            sheet.scrollArea()->ensureWidgetVisible(label, 0, 0);
            QApplication::processEvents();
            // grab() draws the widget into a pixmap by itself, so the parent frame never has to be
            // shown.
            const QImage shot = sheet.grab().toImage();
            const double dpr = shot.devicePixelRatio();
            const QRect box(label->mapTo(&sheet, QPoint(0, 0)), label->size());
            ASSERT_TRUE(sheet.rect().contains(box));
            // Converts the label's box from widget units to image pixels. QRect's right and bottom
            // are inclusive, so 1 is added before scaling and taken off afterwards. At a ratio of
            // 2, a box from 10 to 29 becomes 20 to 59, which is 40 pixels for 20 units.
            const QRect pixels(QPoint(int(box.left() * dpr), int(box.top() * dpr)),
                               QPoint(int((box.right() + 1) * dpr) - 1, int((box.bottom() + 1) * dpr) - 1));
            // Text covers less of its box than the space around it, so the most frequent pixel
            // value is the ground.
            const QColor ground = groundOf(shot, pixels);
            const QColor color = label->color().resolve(label);
            // The label's colour may be translucent. It is blended onto the ground by its alpha to
            // get the colour the eye sees, since contrastRatio() ignores alpha. Reading it from
            // the image would be unreliable because the edges of the letters are smoothed.
            QColor opaque = color;
            opaque.setAlphaF(1);
            const QColor text = mixColor(ground, opaque, color.alphaF());
            EXPECT_GE(contrastRatio(text, ground), 3.0)
                << "text " << text.name().toStdString() << " on " << ground.name().toStdString();
        }
    }
}

// A link of a legal sheet that cannot open says so in a banner of the
// page's presenter, naming the link; the sheet stays. Without a presenter
// nothing is shown.
TEST_F(AboutPageTest, ALinkThatCannotOpenShowsABanner)
{
    // The presenter gets a factory that makes fake panel windows and a default screen layout, so a
    // banner can be posted without a real panel. The test reads it back through
    // currentNotification().
    InAppNotificationWindowController banners([] { return std::make_unique<FakeIslandPanelWindow>(); },
                                              [] { return InAppNotificationWindowController::ScreenLayout{}; });
    auto *model = new AboutViewModel(store.get(), &pasteboard);
    page = std::make_unique<AboutView>([] {}, model, updater.get(), &opener, &banners);
    page->privacyRow()->click();
    AboutLegalDocumentView *sheet = page->legalSheet();
    ASSERT_TRUE(sheet);
    ASSERT_FALSE(sheet->referenceRows().isEmpty());
    // Set before the click, because the opener answers with this value. It still records the
    // address, so the count below shows that an attempt was made.
    opener.result = UrlOpener::Result::failed;
    sheet->referenceRows().first()->click();
    ASSERT_EQ(opener.opened.size(), 1);
    const std::optional<InAppNotificationPayload> shown = banners.currentNotification();
    ASSERT_TRUE(shown);
    EXPECT_EQ(shown->title, QStringLiteral("无法打开链接"));
    EXPECT_EQ(shown->message, sheet->document().references.first().id());
    // The pointer is unchanged, so the failure neither closed the sheet nor replaced it.
    EXPECT_EQ(page->legalSheet(), sheet);

    // Here both the document and the presenter are null. The sheet falls back to the built-in
    // licence text, which has links, and a failed click must pass without a banner. The opener is
    // still asked, which brings its count to 2.
    AboutLegalDocumentView bare(AboutViewModel::LegalInfo::license, nullptr, nullptr, &opener);
    ASSERT_FALSE(bare.referenceRows().isEmpty());
    bare.referenceRows().first()->click();
    EXPECT_EQ(opener.opened.size(), 2);
}

TEST_F(AboutPageTest, FeedbackSheetSendsOrStaysOpen)
{
    int closes = 0;
    FeedbackMailSheet sheet([&closes] { ++closes; }, QStringLiteral("support@tarrowin.app"), store.get(), &pasteboard,
                            &opener);
    // The first argument supplies the texts for the mail and the second the shorter system name.
    // The line on the sheet uses the short name, so it lacks the code name in brackets.
    sheet.setEnvironment({QStringLiteral("0.1.0"), QStringLiteral("7"), QStringLiteral("Debian GNU/Linux 12 (bookworm)"),
                          QStringLiteral("aarch64")},
                         QStringLiteral("Debian GNU/Linux 12"));
    EXPECT_EQ(sheet.selectedCategory(), FeedbackCategory::bug);
    EXPECT_TRUE(sheet.categoryButton(FeedbackCategory::bug)->isChecked());
    EXPECT_EQ(sheet.environmentLine(), QStringLiteral("Tarrowin 0.1.0 (Build 7) · Debian GNU/Linux 12 · aarch64"));

    // No launcher: the sheet stays and says why.
    opener.result = UrlOpener::Result::noLauncher;
    sheet.sendButton()->click();
    EXPECT_EQ(closes, 0);
    EXPECT_EQ(sheet.failureMessage(), QStringLiteral("无法打开邮件应用：未找到 xdg-open，可复制邮箱地址手动发送。"));

    opener.result = UrlOpener::Result::started;
    sheet.categoryButton(FeedbackCategory::feature)->click();
    EXPECT_EQ(sheet.selectedCategory(), FeedbackCategory::feature);
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    // Return on the sheet sends the mail just as the button does, now with the feature category.
    // As the opener reports started, the sheet asks to be closed once.
    QApplication::sendEvent(&sheet, &enter);
    EXPECT_EQ(closes, 1);
    // The failed attempt is counted too, so the second entry is the mail that was sent.
    ASSERT_EQ(opener.opened.size(), 2);
    const QString sent = opener.opened.last().toString(QUrl::FullyEncoded);
    EXPECT_EQ(sent, *sheet.feedbackMailURL());
    // The encoded bytes after the space are the UTF-8 form of 功能, which appears in the feature
    // subject and not in the bug one. The mail therefore follows the category picked last.
    EXPECT_TRUE(sent.startsWith(QStringLiteral("mailto:support@tarrowin.app?subject=Tarrowin%20%E5%8A%9F%E8%83%BD")));
    EXPECT_TRUE(sent.contains(QStringLiteral("aarch64")));

    // Both close buttons run the callback without sending, so closes goes from 1 to 3 while the
    // opener's count stays at 2.
    sheet.closeButton()->click();
    sheet.headerCloseButton()->click();
    EXPECT_EQ(closes, 3);
    EXPECT_EQ(opener.opened.size(), 2);
}

TEST_F(AboutPageTest, FeedbackSheetCopiesTheAddress)
{
    FeedbackMailSheet sheet([] {}, QStringLiteral("support@tarrowin.app"), store.get(), &pasteboard, &opener);
    sheet.copyButton()->click();
    EXPECT_EQ(pasteboard.text(), QStringLiteral("support@tarrowin.app"));
    // While the confirmation lasts the button differs in three ways: its active title, a check
    // mark and a label colour of its own. The end of the test checks that each of them is taken
    // back.
    EXPECT_TRUE(sheet.copyButton()->isTitleActive());
    EXPECT_EQ(sheet.copyButton()->symbol(), QStringLiteral("checkmark.circle.fill"));
    EXPECT_TRUE(sheet.copyButton()->labelColor());
    clock.advance(1.0);
    // Copying again directly, without the button, must also restart the time: 1.7 s later the
    // first copy is 2.7 s old, yet the confirmation is still shown.
    sheet.copySupportEmail();
    clock.advance(1.7);
    EXPECT_TRUE(sheet.didCopyEmail());
    // 1.9 s after the second copy the confirmation is over.
    clock.advance(0.2);
    EXPECT_FALSE(sheet.didCopyEmail());
    EXPECT_FALSE(sheet.copyButton()->isTitleActive());
    EXPECT_FALSE(sheet.copyButton()->labelColor());
    EXPECT_EQ(sheet.copyButton()->symbol(), QStringLiteral("doc.on.doc"));
}

// Runs the sheet with the platform's own opener instead of the recording one, and so checks the
// real path from a missing launcher to the message on the sheet. It doesn't use the page fixture,
// so it sets up its own clock, defaults and store.
TEST(FeedbackSheetLauncherTest, WithNoLauncherOnPathTheSheetStaysOpen)
{
    VirtualScheduler clock;
    QTemporaryDir dir;
    TestSupport::writeFile(dir.filePath(QStringLiteral("defaults.json")), "{}");
    UserDefaults defaults(dir.filePath(QStringLiteral("defaults.json")));
    AppDiagnosticStore store(defaults);
    MemoryPasteboard pasteboard;
    // PATH is shared by the whole process, so its value is kept here and put back right after the
    // attempt, ahead of the checks.
    const QByteArray previousPath = qgetenv("PATH");
    // The temporary directory holds just the defaults file, so a search for xdg-open along this
    // PATH finds nothing.
    qputenv("PATH", dir.path().toLocal8Bit());
    int closes = 0;
    // Created after PATH was changed, so the launcher is missing whether the opener looks for it
    // now or when a URL is opened. It is declared before the sheet, which keeps a plain pointer to
    // it.
    const std::unique_ptr<UrlOpener> desktop = UrlOpener::create();
    FeedbackMailSheet sheet([&closes] { ++closes; }, QStringLiteral("support@tarrowin.app"), &store, &pasteboard,
                            desktop.get());
    sheet.send();
    qputenv("PATH", previousPath);
    EXPECT_EQ(closes, 0);
    EXPECT_EQ(sheet.failureMessage(), QStringLiteral("无法打开邮件应用：未找到 xdg-open，可复制邮箱地址手动发送。"));
}

} // namespace
