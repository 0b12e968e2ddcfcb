/*
 * Builds the about page as a column of cards and keeps its changing parts in step with an
 * AboutViewModel. Clicks change the model or run a callback, and the model's change signals bring
 * the result back: refreshDiagnostics() and refreshCopyState() update the diagnostics row, while
 * updateLegalSheet() opens, swaps or closes the legal sheet. The model's presentedLegalInfo thus
 * decides which sheet is up, and a sheet the user closes must report back to it. Showing the page
 * starts the model's observation, and hiding it cancels the model's tasks.
 */
#include "settingswindow/about/AboutView.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

#include "core/update/AppUpdateController.h"
#include "kit/AppButton.h"
#include "kit/AppSurface.h"
#include "kit/AppTypography.h"
#include "kit/BoxLayouts.h"
#include "kit/KitEnvironment.h"
#include "kit/Painting.h"
#include "kit/Theme.h"
#include "kit/settings/KitTextLabel.h"
#include "kit/settings/SettingsPageScaffold.h"
#include "kit/settings/SettingsSectionCard.h"
#include "settingswindow/about/AboutLegalDocumentView.h"
#include "settingswindow/about/AboutViewModel.h"
#include "settingswindow/about/AboutWidgets.h"

namespace {

QColor aboutRgb(double r, double g, double b)
{
    return QColor::fromRgbF(float(r), float(g), float(b));
}

// The app icon with its light-appearance shadow.
class HeroIcon final : public QWidget {
public:
    explicit HeroIcon(QWidget *parent) : QWidget(parent)
    {
        auto *layout = new QHBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        auto *icon = new AppBrandIconView(iconSide, this);
        layout->addWidget(icon, 0, Qt::AlignHCenter);
        // A soft shadow below the tile, none in the dark appearance. It
        // follows this row, not the tile: the row is only as tall as the
        // tile, and a shadow beside the tile would be cut to it.
        new ShapeShadowCaster(this, shadow(false).extent(), [this, icon] {
            // Evaluated on each call, not once at construction, so that the shadow follows the
            // icon's current scheme and position.
            const bool dark = KitStyle::of(icon).colorScheme == ColorScheme::dark;
            return ShapeShadowCaster::Shape{shadow(dark), 0.22 * iconSide, QRectF(icon->geometry())};
        });
    }

    static Painting::Shadow shadow(bool dark)
    {
        return Painting::Shadow{dark ? QColor(Qt::transparent) : blackColor(0.12), 12, QPointF(0, 5)};
    }

private:
    static constexpr double iconSide = 82;
};

} // namespace

// Without a model the page creates one. Either way the page becomes the model's parent, so a
// passed model is destroyed with the page and must not be owned elsewhere.
AboutView::AboutView(std::function<void()> onFeedback, AboutViewModel *model, AppUpdateController *updater,
                     UrlOpener *urls, InAppNotificationWindowController *banners, QWidget *parent)
    : QWidget(parent), m_model(model ? model : new AboutViewModel), m_updater(updater), m_urls(urls),
      m_banners(banners), m_onFeedback(std::move(onFeedback))
{
    m_model->setParent(this);
    setObjectName(QStringLiteral("aboutPage"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    auto *header = new PageHeaderView(QStringLiteral("关于"), QStringLiteral("查看应用版本、运行环境与支持信息。"),
                                      QStringLiteral("info.circle.fill"), aboutRgb(0.28, 0.62, 0.88));
    auto *scaffold = new SettingsPageScaffold(16, 20, 20, 740, header, nullptr, this);
    layout->addWidget(scaffold);
    scaffold->addSection(buildHeroHeader());
    scaffold->addSection(buildSystemInfoSection());
    scaffold->addSection(buildSupportSection());
    scaffold->addSection(buildLegalSection());
    scaffold->addSection(buildFooter());

    // Connected after the sections are built, since refreshDiagnostics() uses m_diagnosticsRow
    // without a null check.
    connect(m_model, &AboutViewModel::lastErrorChanged, this, &AboutView::refreshDiagnostics);
    connect(m_model, &AboutViewModel::didCopyDiagnosticsChanged, this, &AboutView::refreshCopyState);
    connect(m_model, &AboutViewModel::presentedLegalInfoChanged, this, &AboutView::updateLegalSheet);
    // The diagnostics row is created without trailing content; this first call gives it either the
    // no-error label or the copy control.
    refreshDiagnostics();
}

// The sheet's parent is the window, not this page, so it has to be deleted here. Its destroyed
// handler still runs and touches m_legalSheet and m_model; that works because members and child
// objects outlive the destructor body.
AboutView::~AboutView()
{
    if (m_legalSheet)
        delete m_legalSheet.data();
}

QWidget *AboutView::buildHeroHeader()
{
    auto *hero = new QWidget;
    auto *column = BoxLayouts::column(hero, 12, {0, 8, 0, 6});
    column->addWidget(new HeroIcon(hero), 0, Qt::AlignHCenter);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(5);
    auto *name = new KitTextLabel(QStringLiteral("Tarrowin"), {24, QFont::Bold, true}, AppColor::textPrimary(), hero);
    name->setAlignment(Qt::AlignCenter);
    texts->addWidget(name, 0, Qt::AlignHCenter);
    auto *tagline = new KitTextLabel(QStringLiteral("让桌面顶部区域更聪明，也更安静。"), {13, QFont::Normal, true},
                                     AppColor::textSecondary(), hero);
    tagline->setAlignment(Qt::AlignCenter);
    texts->addWidget(tagline, 0, Qt::AlignHCenter);
    texts->addSpacing(2);
    // With version 1.2 and build 34 the line reads 版本 1.2 (34); the card below spells the same
    // pair as 1.2 (Build 34).
    auto *version = new KitTextLabel(QStringLiteral("版本 ") + m_model->version() + QStringLiteral(" (")
                                         + m_model->build() + QStringLiteral(")"),
                                     {11.5, QFont::Medium, true}, AppColor::textTertiary(), hero);
    version->setObjectName(QStringLiteral("aboutVersionLine"));
    version->setMonospacedDigits(true);
    version->setAlignment(Qt::AlignCenter);
    texts->addWidget(version, 0, Qt::AlignHCenter);
    column->addLayout(texts);
    return hero;
}

QWidget *AboutView::buildSystemInfoSection()
{
    auto *card = new SettingsSectionCard(QStringLiteral("应用信息"), std::nullopt, std::nullopt);
    m_updateButton = new AppButton(AppButtonRole::secondary, QStringLiteral("检查更新"));
    m_updateButton->setObjectName(QStringLiteral("checkForUpdatesButton"));
    // The updater is chosen on the click, so the shared controller is not asked for while the page
    // is built.
    connect(m_updateButton, &QAbstractButton::clicked, this, [this] {
        AppUpdateController &updater = m_updater ? *m_updater : AppUpdateController::shared();
        updater.checkForUpdates();
    });
    card->addRow(new AboutKeyValueRow(QStringLiteral("软件版本"),
                                      m_model->version() + QStringLiteral(" (Build ") + m_model->build()
                                          + QStringLiteral(")"),
                                      true, m_updateButton));
    card->addRow(new AboutKeyValueRow(QStringLiteral("运行架构"), m_model->architecture(), true));
    card->addRow(new AboutKeyValueRow(QStringLiteral("系统环境"), m_model->systemVersionText(), false));
    return card;
}

QWidget *AboutView::buildSupportSection()
{
    auto *card = new SettingsSectionCard(QStringLiteral("支持与反馈"), std::nullopt, std::nullopt);
    m_diagnosticsRow = new AboutNavigationRow(QStringLiteral("doc.on.doc.fill"), aboutRgb(0.35, 0.34, 0.84),
                                              QStringLiteral("复制诊断信息"), m_model->diagnosticRowSubtitle(), true,
                                              nullptr);
    m_diagnosticsRow->setObjectName(QStringLiteral("diagnosticsRow"));
    // Goes straight to the model. refreshDiagnostics() disables the row while there is no error,
    // so a click cannot ask for a copy then.
    connect(m_diagnosticsRow, &QAbstractButton::clicked, m_model, &AboutViewModel::copyDiagnosticInformation);
    card->addRow(m_diagnosticsRow);
    m_feedbackRow = new AboutNavigationRow(QStringLiteral("bubble.left.and.text.bubble.right.fill"),
                                           aboutRgb(0.1, 0.72, 0.82), QStringLiteral("发送问题反馈"),
                                           QStringLiteral("通过邮件告诉我们你的想法或遇到的异常"), false,
                                           makeAboutChevron());
    connect(m_feedbackRow, &QAbstractButton::clicked, this, [this] {
        // Calling an empty std::function throws, so a page made without a callback ignores the
        // click.
        if (m_onFeedback)
            m_onFeedback();
    });
    card->addRow(m_feedbackRow);
    return card;
}

QWidget *AboutView::buildLegalSection()
{
    auto *card = new SettingsSectionCard(QStringLiteral("隐私与许可"), std::nullopt, std::nullopt);
    m_privacyRow = new AboutNavigationRow(QStringLiteral("hand.raised.fill"), aboutRgb(0.04, 0.52, 1.0),
                                          QStringLiteral("隐私说明"), QStringLiteral("查看系统权限使用与本地数据保护原则"),
                                          true, makeAboutChevron());
    // Just records the choice; the sheet itself opens in updateLegalSheet() when the model reports
    // the change.
    connect(m_privacyRow, &QAbstractButton::clicked, this,
            [this] { m_model->setPresentedLegalInfo(AboutViewModel::LegalInfo::privacy); });
    card->addRow(m_privacyRow);
    m_licenseRow = new AboutNavigationRow(QStringLiteral("doc.text.fill"), aboutRgb(0.5, 0.53, 0.57),
                                          QStringLiteral("许可信息"), QStringLiteral("查看应用、平台接口与外部服务许可说明"),
                                          false, makeAboutChevron());
    connect(m_licenseRow, &QAbstractButton::clicked, this,
            [this] { m_model->setPresentedLegalInfo(AboutViewModel::LegalInfo::license); });
    card->addRow(m_licenseRow);
    return card;
}

QWidget *AboutView::buildFooter()
{
    auto *footer = new QWidget;
    auto *column = new QVBoxLayout(footer);
    column->setContentsMargins(0, 6, 0, 4);
    auto *line = new KitTextLabel(QStringLiteral("感谢每一位愿意尝试 Tarrowin 的用户。"), {11, QFont::Normal, true},
                                  AppColor::textTertiary().opacity(0.82), footer);
    // A closing note, quiet by design.
    line->setProperty("quietText", true);
    line->setAlignment(Qt::AlignCenter);
    column->addWidget(line, 0, Qt::AlignHCenter);
    return footer;
}

// Enabled state, subtitle and tooltip are refreshed on each call, while the trailing widget is
// exchanged just when the row changes between error and no error. If m_copyControl is set and a
// further error arrives, neither branch runs and the control stays.
void AboutView::refreshDiagnostics()
{
    const bool hasError = m_model->hasDiagnosticError();
    m_diagnosticsRow->setEnabled(hasError);
    m_diagnosticsRow->setSubtitle(m_model->diagnosticRowSubtitle());
    m_diagnosticsRow->setToolTip(m_model->diagnosticHelpText().value_or(QStringLiteral("当前没有记录到应用异常")));
    if (hasError && !m_copyControl) {
        auto *control = new QWidget;
        auto *row = BoxLayouts::row(control, 4);
        m_copyCheck = aboutSymbol(QStringLiteral("checkmark.circle.fill"), 12, AppColor::accent(), control);
        row->addWidget(m_copyCheck);
        m_copyTitle = new StableButtonTitle(QStringLiteral("复制"), QStringLiteral("已复制"), false, control);
        m_copyTitle->setFont(AppTypography::control());
        row->addWidget(m_copyTitle);
        m_copyControl = control;
        m_noErrorLabel = nullptr;
        m_diagnosticsRow->setTrailing(control);
    } else if (!hasError && (m_copyControl || !m_noErrorLabel)) {
        // Reached when an error has gone, or on the first call, when neither widget exists yet.
        m_noErrorLabel = new KitTextLabel(QStringLiteral("暂无异常"), {12.5, QFont::Medium, true},
                                          AppColor::textTertiary());
        // The copy widgets are given up with the swap, so their pointers are cleared;
        // refreshCopyState() and diagnosticsTrailingText() test them to learn which widget is
        // showing.
        m_copyControl = nullptr;
        m_copyCheck = nullptr;
        m_copyTitle = nullptr;
        m_diagnosticsRow->setTrailing(m_noErrorLabel);
    }
    refreshCopyState();
}

void AboutView::refreshCopyState()
{
    if (!m_copyControl)
        return;
    const bool copied = m_model->didCopyDiagnostics();
    const DynamicColor &color = copied ? AppColor::positive() : AppColor::accent();
    m_copyCheck->setColor(color);
    // The check mark is made transparent instead of hidden, so it keeps its place in the row and
    // the title does not shift.
    m_copyCheck->setSymbolOpacity(copied ? 1 : 0);
    m_copyTitle->setColor(color);
    m_copyTitle->setActive(copied);
}

// A set m_copyTitle means the copy control is showing, as refreshDiagnostics() leaves one of the
// two pointers set. The empty string covers the case that neither is.
QString AboutView::diagnosticsTrailingText() const
{
    if (m_copyTitle)
        return m_copyTitle->visibleText();
    return m_noErrorLabel ? m_noErrorLabel->text() : QString();
}

AboutLegalDocumentView *AboutView::legalSheet() const
{
    return m_legalSheet.data();
}

void AboutView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Paired with cancelTasks() in hideEvent(): a page can be shown and hidden repeatedly, and
    // each showing starts the observation again.
    m_model->startObservingDiagnostics();
}

void AboutView::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    m_model->cancelTasks();
}

// Brings the sheet in line with the model. With no choice, an open sheet is closed; with the same
// choice, it is left alone; with the other choice, it is replaced.
void AboutView::updateLegalSheet()
{
    const std::optional<AboutViewModel::LegalInfo> info = m_model->presentedLegalInfo();
    if (!info) {
        if (m_legalSheet) {
            AboutLegalDocumentView *sheet = m_legalSheet;
            // Cuts the destroyed and dismissed handlers first: closing a visible sheet would
            // otherwise emit dismissed() and lead back into the model.
            sheet->disconnect(this);
            m_legalSheet = nullptr;
            sheet->close();
            // Deferred, because this may run inside the sheet's own dismissed() signal, with
            // done() still on the stack; deleting at once would pull the object from under it.
            // WA_DeleteOnClose may ask for deletion as well, and Qt allows deleteLater() more than
            // once.
            sheet->deleteLater();
        }
        return;
    }
    if (m_legalSheet) {
        if (m_legalSheet->info() == *info)
            return;
        // Without this the old sheet's destroyed handler would reset the choice to none, and the
        // sheet opened next would contradict the model.
        m_legalSheet->disconnect(this);
        delete m_legalSheet.data();
    }
    // With the window as parent, the modal sheet blocks that window and is owned by it. The null
    // document lets the sheet choose its text from info.
    auto *sheet = new AboutLegalDocumentView(*info, window(), nullptr, m_urls, m_banners);
    m_legalSheet = sheet;
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    // Only the current sheet is connected (a replaced or dismissed one is
    // disconnected first). It is being destroyed here and is no longer a
    // sheet: its pointer is dropped, never read.
    connect(sheet, &QObject::destroyed, this, [this] {
        m_legalSheet.clear();
        m_model->setPresentedLegalInfo(std::nullopt);
    });
    // Runs when the user closes the sheet. The model's change then leads back into
    // updateLegalSheet(), whose first branch releases the pointer.
    connect(sheet, &AboutLegalDocumentView::dismissed, this, [this] { m_model->setPresentedLegalInfo(std::nullopt); });
    sheet->show();
}
