/*
 * Builds the feedback sheet and turns its state into a mail for the user's mail program. The
 * constructor assembles header, content and footer, then runs three refresh methods that fill the
 * widgets from the selected category, the copy flag and the environment. Clicks and keys change
 * that state or call `send()`, which builds the URL from the state and the diagnostic store at
 * that moment and hands it to the opener. Closing goes through the `m_onClose` callback; the sheet
 * does not close itself.
 */
#include "settingswindow/about/FeedbackMailSheet.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include "core/diagnostics/AppDiagnosticStore.h"
#include "foundation/BuildFacts.h"
#include "kit/AppButton.h"
#include "kit/AppleSettingsIconBadge.h"
#include "kit/BoxLayouts.h"
#include "kit/RoundedBackground.h"
#include "kit/Theme.h"
#include "kit/settings/KitTextLabel.h"
#include "platform/Pasteboard.h"
#include "platform/SystemInfo.h"
#include "platform/UrlOpener.h"
#include "settingswindow/about/AboutWidgets.h"

namespace {

// Components run from 0 to 1, as `fromRgbF` expects; the casts are there because Qt 6 takes
// floats.
QColor rgb(double r, double g, double b)
{
    return QColor::fromRgbF(float(r), float(g), float(b));
}

bool isDark(const QWidget *widget)
{
    return KitStyle::of(widget).colorScheme == ColorScheme::dark;
}

// The card fill of the sheet: white at 5 % in the dark, the page colour in
// the light appearance.
QColor cardFill(const QWidget *widget)
{
    return isDark(widget) ? whiteColor(0.05) : AppColor::pageBackground().resolve(widget);
}

// A checkable card whose checked state is the single record of its selection. `paintEvent()` reads
// it directly, but the title and the checkmark are child widgets that only follow when `refresh()`
// is called, so whoever changes the state must call that afterwards.
class CategoryCard final : public QAbstractButton {
public:
    CategoryCard(FeedbackCategory category, QWidget *parent) : QAbstractButton(parent), m_category(category)
    {
        // `paintEvent()` does not draw this text, since the label below shows the title. It gives
        // the button a name that assistive tools can read.
        setText(FeedbackCategories::title(category));
        setCheckable(true);
        // A click leaves the keyboard focus where it was, and Space cannot toggle a card through
        // focus.
        setFocusPolicy(Qt::NoFocus);
        auto *row = BoxLayouts::row(this, 7, {10, 9, 10, 9});
        row->addWidget(new AppleSettingsIconBadge(FeedbackCategories::symbolName(category),
                                                  FeedbackCategories::tint(category), 22, std::nullopt, this));
        m_title = new KitTextLabel(FeedbackCategories::title(category), {12.5, QFont::Medium, true},
                                   AppColor::textPrimary(), this);
        // Without this the label would be the widget under the pointer, and a press on the title
        // would land on it before the button.
        m_title->setAttribute(Qt::WA_TransparentForMouseEvents);
        row->addWidget(m_title);
        row->addStretch(1);
        m_check = aboutSymbol(QStringLiteral("checkmark.circle.fill"), 12.5, AppColor::accent(), this);
        row->addWidget(m_check);
    }

    // Copies the checked state to the child widgets; call it after `setChecked()`.
    void refresh()
    {
        const bool selected = isChecked();
        m_title->setFontSpec({12.5, selected ? QFont::DemiBold : QFont::Medium, true});
        m_title->setColor(selected ? AppColor::accent() : AppColor::textPrimary());
        m_check->setVisible(selected);
        update();
    }
    QSize sizeHint() const override { return layout()->sizeHint(); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const bool selected = isChecked();
        const double border = selected ? 1.15 : 0.7;
        // The pen is centred on the path, so the shape is inset by half the border width. With a
        // border of 1.15 that is 0.575 on each side, which puts the outer edge of the stroke on
        // the widget's edge instead of clipping it.
        const QRectF shape = QRectF(rect()).adjusted(border / 2, border / 2, -border / 2, -border / 2);
        QPainterPath path;
        path.addRoundedRect(shape, 11, 11);
        p.fillPath(path, selected ? withOpacity(AppColor::accentSoft().resolve(this), 0.65) : cardFill(this));
        p.setPen(QPen(selected ? withOpacity(AppColor::accent().resolve(this), 0.75)
                               : withOpacity(AppColor::border().resolve(this), 0.85),
                      border));
        p.drawPath(path);
    }

private:
    FeedbackCategory m_category;
    KitTextLabel *m_title = nullptr;
    SymbolView *m_check = nullptr;
};

} // namespace

// A null `store` or `pasteboard` is replaced by the shared one, and both are then held as
// references, so an object passed in must outlive the sheet. A null `urls` stays null and makes
// every attempt to open a usable mail URL fail with a message.
FeedbackMailSheet::FeedbackMailSheet(std::function<void()> onClose, const QString &supportEmail,
                                     AppDiagnosticStore *store, Pasteboard *pasteboard, UrlOpener *urls,
                                     QWidget *parent)
    : QWidget(parent), m_onClose(std::move(onClose)), m_supportEmail(supportEmail),
      m_store(store ? *store : AppDiagnosticStore::shared()),
      m_pasteboard(pasteboard ? *pasteboard : Pasteboard::general()), m_urls(urls),
      m_environment{BuildFacts::version(), BuildFacts::buildNumber(), SystemInfo::operatingSystemVersionText(),
                    SystemInfo::architectureText()},
      m_shortSystemText(SystemInfo::shortOperatingSystemVersionText())
{
    setObjectName(QStringLiteral("feedbackMailSheet"));
    setWindowTitle(QStringLiteral("问题反馈与建议"));
    setFixedWidth(520);
    auto *layout = BoxLayouts::column(this, 0);
    // The sheet follows its layout's size hint, so its height adapts when the send failure line is
    // shown or hidden.
    layout->setSizeConstraint(QLayout::SetFixedSize);
    layout->addWidget(buildHeader());
    layout->addWidget(new InsetDivider(0, 0, this));
    layout->addWidget(buildContent());
    layout->addWidget(new InsetDivider(0, 0, this));
    layout->addWidget(buildFooter());
    // These three dereference buttons and labels that the build methods create, so they must come
    // after all of them.
    refreshCategories();
    refreshCopyState();
    refreshEnvironment();
}

// A pending reset would call back into this sheet and its copy button, so it is dropped first.
FeedbackMailSheet::~FeedbackMailSheet()
{
    m_copyResetTask.cancel();
}

QWidget *FeedbackMailSheet::buildHeader()
{
    auto *header = new QWidget(this);
    auto *row = BoxLayouts::row(header, 14, {24, 22, 24, 18});
    row->addWidget(new AppleSettingsIconBadge(QStringLiteral("bubble.left.and.text.bubble.right.fill"),
                                              rgb(0.1, 0.72, 0.82), 46, std::nullopt, header));
    auto *texts = new QVBoxLayout;
    texts->setSpacing(3);
    texts->addWidget(new KitTextLabel(QStringLiteral("问题反馈与建议"), {19, QFont::Bold, true},
                                      AppColor::textPrimary(), header));
    auto *subtitle = new KitTextLabel(QStringLiteral("遇到异常、交互不便或新功能想法，随时写信告诉我们。"),
                                      {12.5, QFont::Normal, true}, AppColor::textSecondary(), header);
    subtitle->setWraps(true);
    texts->addWidget(subtitle);
    row->addLayout(texts, 1);
    row->addSpacing(8);
    m_headerClose = new AboutCloseButton(header);
    // Calling an empty `std::function` throws, so a sheet built without a callback has to test it
    // here, as the footer button, `send()` and Escape do.
    connect(m_headerClose, &QAbstractButton::clicked, this, [this] {
        if (m_onClose)
            m_onClose();
    });
    row->addWidget(m_headerClose, 0, Qt::AlignTop);
    return header;
}

QWidget *FeedbackMailSheet::buildContent()
{
    auto *content = new QWidget(this);
    auto *column = BoxLayouts::column(content, 14, {24, 18, 24, 18});

    auto *categorySection = new QVBoxLayout;
    categorySection->setSpacing(8);
    auto *label = new KitTextLabel(QStringLiteral("反馈主题"), {12, QFont::DemiBold, true}, AppColor::textSecondary(),
                                   content);
    label->setContentsMargins(2, 0, 2, 0);
    categorySection->addWidget(label);
    auto *cards = new QHBoxLayout;
    cards->setSpacing(10);
    // The cards are appended in `allCases()` order. `refreshCategories()` pairs both lists by
    // index and `categoryButton()` looks cards up by enum value, so `allCases()` must keep the
    // order in which the enum declares its values.
    for (FeedbackCategory category : FeedbackCategories::allCases()) {
        auto *card = new CategoryCard(category, content);
        connect(card, &QAbstractButton::clicked, this, [this, category] { setSelectedCategory(category); });
        m_categoryButtons.append(card);
        cards->addWidget(card, 1);
    }
    categorySection->addLayout(cards);
    column->addLayout(categorySection);
    column->addWidget(buildContactCard());

    // This row starts without a parent; `addLayout()` below hands it to the column, which then
    // owns it.
    auto *tip = BoxLayouts::row(nullptr, 8, {4, 0, 4, 0});
    auto *sparkles = aboutSymbol(QStringLiteral("sparkles"), 11.5, AppColor::accent(), content);
    sparkles->setContentsMargins(0, 2, 0, 0);
    tip->addWidget(sparkles, 0, Qt::AlignTop);
    auto *tipText = new KitTextLabel(
        QStringLiteral("如涉及界面、歌词或文件管理器右键异常，在邮件中附带截图与简单复现步骤能帮助我们更快定位与修复。"),
        {11.5, QFont::Normal, true}, AppColor::textSecondary(), content);
    tipText->setWraps(true);
    tip->addWidget(tipText, 1);
    column->addLayout(tip);

    // Starts empty and hidden, taking no room in the column, until `openFeedbackMail()` has a
    // failure to report.
    m_sendFailure = new KitTextLabel(QString(), {11.5, QFont::Medium, true}, AppColor::destructive(), content);
    m_sendFailure->setObjectName(QStringLiteral("sendFailure"));
    m_sendFailure->setWraps(true);
    m_sendFailure->setContentsMargins(4, 0, 4, 0);
    m_sendFailure->hide();
    column->addWidget(m_sendFailure);
    return content;
}

QWidget *FeedbackMailSheet::buildContactCard()
{
    // The rounded card behind the address and environment rows.
    const DynamicColor fill(AppColor::pageBackground().light(), whiteColor(0.05));
    // Created without a parent; it gets one when `buildContent()` adds the returned card to its
    // column.
    auto *card = new RoundedBackground({13, fill, AppColor::border().opacity(0.85), 0.7, {}});
    auto *column = BoxLayouts::column(card, 0);

    auto *address = new QWidget(card);
    auto *addressRow = BoxLayouts::row(address, 11, {13, 11, 13, 11});
    addressRow->addWidget(new AppleSettingsIconBadge(QStringLiteral("envelope.fill"), AppColor::accent(), 30,
                                                     std::nullopt, address));
    auto *addressTexts = new QVBoxLayout;
    addressTexts->setSpacing(2);
    addressTexts->addWidget(new KitTextLabel(QStringLiteral("技术支持邮箱"), {11.5, QFont::Medium, true},
                                             AppColor::textTertiary(), address));
    auto *email = new KitTextLabel(m_supportEmail, {13, QFont::DemiBold, false}, AppColor::textPrimary(), address);
    email->setMonospacedDigits(true);
    email->setObjectName(QStringLiteral("supportEmail"));
    addressTexts->addWidget(email);
    addressRow->addLayout(addressTexts);
    addressRow->addSpacing(8);
    addressRow->addStretch(1);
    m_copyButton = new AppButton(AppButtonRole::secondary, QString(), address);
    m_copyButton->setSymbol(QStringLiteral("doc.on.doc"), 11);
    // Both titles are given once, and `refreshCopyState()` later only switches between them.
    m_copyButton->setStableTitle(QStringLiteral("复制邮箱"), QStringLiteral("已复制"));
    connect(m_copyButton, &QAbstractButton::clicked, this, &FeedbackMailSheet::copySupportEmail);
    addressRow->addWidget(m_copyButton);
    column->addWidget(address);

    column->addWidget(new InsetDivider(13, 13, card));

    auto *environment = new QWidget(card);
    auto *environmentRow = BoxLayouts::row(environment, 11, {13, 11, 13, 11});
    environmentRow->addWidget(new AppleSettingsIconBadge(QStringLiteral("desktopcomputer"), rgb(0.35, 0.34, 0.84), 30,
                                                         std::nullopt, environment));
    auto *environmentTexts = new QVBoxLayout;
    environmentTexts->setSpacing(2);
    // This label and the two below are created empty; `refreshEnvironment()` fills them at the end
    // of construction.
    m_hint = new KitTextLabel(QString(), {11.5, QFont::Medium, true}, AppColor::textTertiary(), environment);
    environmentTexts->addWidget(m_hint);
    m_environmentLabel = new KitTextLabel(QString(), {12, QFont::Medium, true}, AppColor::textSecondary(), environment);
    m_environmentLabel->setMonospacedDigits(true);
    m_environmentLabel->setElideMode(Qt::ElideRight);
    m_environmentLabel->setObjectName(QStringLiteral("environmentLine"));
    environmentTexts->addWidget(m_environmentLabel);
    m_failureLine = new KitTextLabel(QString(), {11, QFont::Normal, true}, AppColor::textTertiary(), environment);
    m_failureLine->setElideMode(Qt::ElideRight);
    // An error summary can be long. Ignoring the width hint keeps it from widening the card and
    // with it the sheet, so the text is elided to the room there is.
    m_failureLine->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    environmentTexts->addWidget(m_failureLine);
    environmentRow->addLayout(environmentTexts, 1);
    column->addWidget(environment);
    return card;
}

QWidget *FeedbackMailSheet::buildFooter()
{
    auto *footer = new QWidget(this);
    auto *row = BoxLayouts::row(footer, 10, {24, 14, 24, 14});
    row->addWidget(new KitTextLabel(QStringLiteral("仅通过本机邮件客户端发送，不自动上传数据"), {11, QFont::Normal, true},
                                    AppColor::textTertiary(), footer));
    row->addSpacing(8);
    row->addStretch(1);
    m_closeButton = new AppButton(AppButtonRole::secondary, QStringLiteral("关闭"), footer);
    connect(m_closeButton, &QAbstractButton::clicked, this, [this] {
        if (m_onClose)
            m_onClose();
    });
    row->addWidget(m_closeButton);
    m_sendButton = new AppButton(AppButtonRole::primary, QStringLiteral("发送邮件"), footer);
    m_sendButton->setSymbol(QStringLiteral("paperplane.fill"), 11);
    m_sendButton->setSpacing(6);
    m_sendButton->setObjectName(QStringLiteral("sendMailButton"));
    connect(m_sendButton, &QAbstractButton::clicked, this, &FeedbackMailSheet::send);
    row->addWidget(m_sendButton);
    return footer;
}

// Also reads the store's last error again, because the refresh covers the hint and the failure
// line as well as the environment text.
void FeedbackMailSheet::setEnvironment(const FeedbackMail::Environment &environment, const QString &shortSystemText)
{
    m_environment = environment;
    m_shortSystemText = shortSystemText;
    refreshEnvironment();
}

void FeedbackMailSheet::setSelectedCategory(FeedbackCategory category)
{
    if (m_selected == category)
        return;
    m_selected = category;
    refreshCategories();
}

// The cast holds because `buildContent()` is the one place that fills the list, and it appends
// nothing but `CategoryCard` objects. The state is set before `refresh()`, which reads it.
void FeedbackMailSheet::refreshCategories()
{
    for (qsizetype i = 0; i < m_categoryButtons.size(); ++i) {
        auto *card = static_cast<CategoryCard *>(m_categoryButtons[i]);
        card->setChecked(FeedbackCategories::allCases()[i] == m_selected);
        card->refresh();
    }
}

// The enum value is the index: bug is 0, feature 1 and support 2. `value()` yields null for an
// index outside the list instead of asserting.
QAbstractButton *FeedbackMailSheet::categoryButton(FeedbackCategory category) const
{
    return m_categoryButtons.value(int(category));
}

// Each copy restarts the confirmation. With copies at 0 s and 1 s, the first timer is cancelled
// and the button changes back at 2.8 s, not at 1.8 s. Without the cancel, the older timer could
// end the newer confirmation early.
void FeedbackMailSheet::copySupportEmail()
{
    m_pasteboard.setText(m_supportEmail);
    m_copyResetTask.cancel();
    m_didCopyEmail = true;
    refreshCopyState();
    m_copyResetTask.set(Scheduler::instance().after(copyConfirmationSeconds, this, [this] {
        m_didCopyEmail = false;
        refreshCopyState();
    }));
}

// Title, symbol and colour all derive from `m_didCopyEmail`, so change the flag first and then
// call this.
void FeedbackMailSheet::refreshCopyState()
{
    m_copyButton->setTitleActive(m_didCopyEmail);
    m_copyButton->setSymbol(m_didCopyEmail ? QStringLiteral("checkmark.circle.fill") : QStringLiteral("doc.on.doc"), 11);
    m_copyButton->setLabelColor(m_didCopyEmail ? std::optional<DynamicColor>(AppColor::positive()) : std::nullopt);
}

// Version "1.2" and build "34" give "Tarrowin 1.2 (Build 34) · …". The line uses the short system
// text, while the mail is built from `m_environment`, which holds the full one.
QString FeedbackMailSheet::environmentLine() const
{
    return QStringLiteral("Tarrowin ") + m_environment.version + QStringLiteral(" (Build ") + m_environment.build
        + QStringLiteral(") · ") + m_shortSystemText + QStringLiteral(" · ") + m_environment.architecture;
}

void FeedbackMailSheet::refreshEnvironment()
{
    // Read once, so that the hint and the failure line describe the same error. This is a snapshot
    // from construction or `setEnvironment()`; `feedbackMailURL()` asks the store again when the
    // mail is built.
    const std::optional<AppDiagnosticError> error = m_store.lastError();
    m_hint->setText(error ? QStringLiteral("邮件将自动附带环境信息与最近一次异常")
                          : QStringLiteral("邮件将自动附带基础环境信息"));
    m_environmentLabel->setText(environmentLine());
    // Without an error the line is hidden and its text is left alone, so visibility decides
    // whether it counts.
    m_failureLine->setVisible(error.has_value());
    if (error)
        m_failureLine->setText(QStringLiteral("最近异常：") + error->module + QStringLiteral(" · ") + error->summary);
}

// Nothing is cached: each call uses the current category, environment and store contents.
std::optional<QString> FeedbackMailSheet::feedbackMailURL() const
{
    const QString body = FeedbackMail::body(m_selected, m_environment, m_store.formattedFeedbackMailErrorSection());
    return FeedbackMail::mailURL(m_supportEmail, FeedbackCategories::mailSubject(m_selected), body);
}

bool FeedbackMailSheet::openFeedbackMail()
{
    const std::optional<QString> url = feedbackMailURL();
    if (!url)
        return true; // not a usable address: nothing to open, nothing to say
    // The text is already percent-encoded ASCII, so `toLatin1()` loses nothing and `fromEncoded()`
    // keeps sequences such as %0D%0A as they are. Strict mode makes a malformed URL invalid
    // instead of repairing it. Without an opener the result counts as `failed`.
    const UrlOpener::Result result = m_urls ? m_urls->open(QUrl::fromEncoded(url->toLatin1(), QUrl::StrictMode))
                                            : UrlOpener::Result::failed;
    // A retry that works must also remove the message left by an earlier failure.
    if (result == UrlOpener::Result::started) {
        m_sendFailure->hide();
        return true;
    }
    m_sendFailure->setText(result == UrlOpener::Result::noLauncher
                               ? QStringLiteral("无法打开邮件应用：未找到 xdg-open，可复制邮箱地址手动发送。")
                               : QStringLiteral("无法打开邮件应用，可复制邮箱地址手动发送。"));
    m_sendFailure->show();
    return false;
}

// The label keeps its old text when hidden, so visibility is what tells whether a message applies.
// `isVisibleTo()` ignores whether the sheet itself is on screen, where `isVisible()` would be
// false for a sheet not yet shown. The cast is needed because it takes a non-const widget.
QString FeedbackMailSheet::failureMessage() const
{
    return m_sendFailure->isVisibleTo(const_cast<FeedbackMailSheet *>(this)) ? m_sendFailure->text() : QString();
}

// The callback comes last, with no member used after it, because the owner may dispose of the
// sheet in it. Keep it that way when adding steps.
void FeedbackMailSheet::send()
{
    if (openFeedbackMail() && m_onClose)
        m_onClose();
}

void FeedbackMailSheet::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(rect(), AppColor::solidSurface().resolve(this));
}

void FeedbackMailSheet::keyPressEvent(QKeyEvent *event)
{
    // `Key_Return` is the main key and `Key_Enter` the keypad one. Both keys and Escape are
    // consumed here; the others go to `QWidget`, which leaves them for the parent.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        send();
        return;
    }
    if (event->key() == Qt::Key_Escape) {
        if (m_onClose)
            m_onClose();
        return;
    }
    QWidget::keyPressEvent(event);
}

void FeedbackMailSheet::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    m_copyResetTask.cancel();
}
