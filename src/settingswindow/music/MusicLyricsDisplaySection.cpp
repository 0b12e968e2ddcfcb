/*
 * Builds the settings card for live lyrics: a master switch, a preview, a mode picker and a set of
 * rows that depends on the chosen mode. Controls write to the editor model or to the music
 * settings and do not update each other. Change signals from both lead to sync(), which reads the
 * stored values again and brings the whole card in line; the switch and the mode picker also call
 * it directly. sync() replaces the rows when the mode or language differs from what they were
 * built for, and otherwise just updates their values. The static helpers turn stored values into
 * displayed widths, texts and footers.
 */
#include "settingswindow/music/MusicLyricsDisplaySection.h"

#include "platform/TrayHost.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

#include "core/settings/IslandSettings.h"
#include "kit/AppColor.h"
#include "kit/AppSwitch.h"
#include "kit/AppTypography.h"
#include "kit/AppleSettingsIconBadge.h"
#include "kit/settings/KitTextLabel.h"
#include "kit/settings/SettingsMenuPicker.h"
#include "kit/settings/SettingsRow.h"
#include "kit/settings/SettingsSliderRow.h"
#include "kit/settings/InsetDivider.h"
#include "settingswindow/SettingsEditorModel.h"
#include "settingswindow/music/MusicLyricsModeCardPicker.h"
#include "settingswindow/music/MusicLyricsModePreview.h"

namespace {

// The desktop lyrics positions as menu entries, titled in `language`.
QList<SettingsMenuPicker::Entry> lyricsPositionPickerEntries(IslandLanguage language)
{
    // Each entry pairs the raw value with its title. The raw value is what the picker hands back
    // in chosen, so the choice does not depend on the language.
    QList<SettingsMenuPicker::Entry> entries;
    for (DesktopLyricsPosition position : allCases<DesktopLyricsPosition>())
        entries.append({toRaw(position), title(position, language)});
    return entries;
}

} // namespace

MusicLyricsDisplayCard::MusicLyricsDisplayCard(IslandSettings &settings, SettingsEditorModel &model, TrayHost *trayHost,
                                               QWidget *parent)
    : SettingsSectionCard(std::nullopt, std::nullopt, QString(), parent), m_settings(settings), m_model(model),
      m_trayHost(trayHost)
{
    setObjectName(QStringLiteral("musicLyricsDisplayCard"));

    // Header: badge, title and subtitle, the master switch.
    auto *header = new QWidget;
    header->setObjectName(QStringLiteral("lyricsHeader"));
    auto *headerRow = new QHBoxLayout(header);
    headerRow->setContentsMargins(14, 12, 14, 12);
    headerRow->setSpacing(12);
    headerRow->addWidget(new AppleSettingsIconBadge(QStringLiteral("quote.bubble.fill"), AppColor::mediaRed(), 34),
                         0, Qt::AlignVCenter);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    texts->addWidget(new KitTextLabel(QStringLiteral("实时歌词"), {14.5, QFont::DemiBold, false}, AppColor::textPrimary()));
    auto *subtitle = new KitTextLabel(QStringLiteral("播放音乐时自动同步显示当前歌词"), {12, QFont::Normal, true},
                                      AppColor::textSecondary());
    subtitle->setWraps(true);
    texts->addWidget(subtitle);
    headerRow->addLayout(texts, 1);
    headerRow->addSpacing(12);
    m_switch = new AppSwitch;
    m_switch->setObjectName(QStringLiteral("lyricsSwitch"));
    m_switch->setAccessibleName(QStringLiteral("开启歌词展示"));
    // Set without animation so the card opens in its stored state and does not appear to flip.
    m_switch->setOnWithoutAnimation(model.mirrored().showDesktopLyrics);
    // clicked carries the state after the flip, so it can be stored as it is.
    connect(m_switch, &QAbstractButton::clicked, this, [this](bool on) {
        m_model.setMirrored(&MirroredSettings::showDesktopLyrics, on);
        sync();
    });
    headerRow->addWidget(m_switch, 0, Qt::AlignVCenter);
    addRow(header);

    // Everything below the header, shown while lyrics are on.
    m_body = new QWidget;
    // Visibility is set on this one container, so sync() can show or hide the preview, picker,
    // note and rows together.
    m_body->setObjectName(QStringLiteral("lyricsBody"));
    auto *body = new QVBoxLayout(m_body);
    body->setContentsMargins(0, 0, 0, 0);
    body->setSpacing(0);
    body->addWidget(new InsetDivider);
    auto *block = new QVBoxLayout;
    block->setContentsMargins(14, 12, 14, 12);
    block->setSpacing(12);
    m_preview = new MusicLyricsModePreview;
    block->addWidget(m_preview);
    m_picker = new MusicLyricsModeCardPicker;
    // The picker reports the click, and its selection is then set by sync() from the stored mode.
    connect(m_picker, &MusicLyricsModeCardPicker::modeClicked, this, [this](LyricsPresentationMode mode) {
        m_model.setMirrored(&MirroredSettings::lyricsPresentationMode, mode);
        sync();
    });
    block->addWidget(m_picker);
    m_trayHostNote = new KitTextLabel(QString::fromUtf8(noTrayHostText), {11.5, QFont::Normal, true},
                                      AppColor::textSecondary());
    m_trayHostNote->setObjectName(QStringLiteral("trayHostNote"));
    m_trayHostNote->setWraps(true);
    block->addWidget(m_trayHostNote);
    // The host may be null. There is then nothing to connect, and sync() treats a null host as
    // unavailable.
    if (m_trayHost)
        connect(m_trayHost, &TrayHost::availabilityChanged, this, &MusicLyricsDisplayCard::sync);
    body->addLayout(block);
    body->addWidget(new InsetDivider);
    m_rowsHolder = new QWidget;
    m_rowsHolder->setObjectName(QStringLiteral("lyricsModeRows"));
    // Left empty here; rebuildRows() fills it for the current mode.
    m_rowsLayout = new QVBoxLayout(m_rowsHolder);
    m_rowsLayout->setContentsMargins(0, 0, 0, 0);
    m_rowsLayout->setSpacing(0);
    body->addWidget(m_rowsHolder);
    addRow(m_body);

    // The rows below only write their values, so these connections are what brings an edit, or a
    // change made elsewhere, back into the card. A new setting shown here needs its signal added.
    connect(&m_model, &SettingsEditorModel::lyricsChanged, this, &MusicLyricsDisplayCard::sync);
    connect(&m_settings.music(), &MusicSettings::desktopLyricsPositionChanged, this, &MusicLyricsDisplayCard::sync);
    connect(&m_settings.music(), &MusicSettings::desktopLyricsInteractionEnabledChanged, this, &MusicLyricsDisplayCard::sync);
    connect(&m_settings.music(), &MusicSettings::desktopLyricsColorModeChanged, this, &MusicLyricsDisplayCard::sync);
    connect(&m_settings.music(), &MusicSettings::desktopLyricsLineCountChanged, this, &MusicLyricsDisplayCard::sync);
    connect(&m_settings.general(), &GeneralSettings::languageChanged, this, &MusicLyricsDisplayCard::sync);
    // Comes last because sync() uses the switch, body, picker, note, preview and row layout, all
    // of which must exist by then.
    sync();
}

std::optional<QString> MusicLyricsDisplayCard::footerText(bool showLyrics, LyricsPresentationMode mode,
                                                          bool desktopInteractive)
{
    // With lyrics off there is no footer in any mode. With lyrics on, capsule mode has none, and
    // desktop mode has one of two texts depending on whether dragging is allowed.
    if (!showLyrics)
        return std::nullopt;
    switch (mode) {
    case LyricsPresentationMode::capsule: return std::nullopt;
    case LyricsPresentationMode::desktop:
        return desktopInteractive ? QStringLiteral("关闭「允许拖拽移动」后，鼠标可穿透歌词层。")
                                  : QStringLiteral("当前为鼠标穿透模式，悬停时自动淡出不遮挡操作。");
    case LyricsPresentationMode::menuBar: return QStringLiteral("托盘图标较多时，可适当调小宽度避免被面板折叠。");
    }
    // Reached only by a value outside the listed modes, which gets no footer.
    return std::nullopt;
}

double MusicLyricsDisplayCard::displayedTrayWidth(double storedWidth)
{
    // NaN would pass through std::clamp unchanged, so non-finite widths are caught first. They
    // become 200, and that includes negative infinity, which clamping alone would turn into 100.
    if (!std::isfinite(storedWidth))
        return 200;
    // A stored 80 is shown as 100, a stored 250 as 200, and 150 stays 150.
    return std::clamp(storedWidth, 100.0, 200.0);
}

double MusicLyricsDisplayCard::storedTrayWidth(double displayedWidth)
{
    // Writing uses the same limits as display, so a width that went through the slider reads back
    // as the same number.
    return displayedTrayWidth(displayedWidth);
}

QString MusicLyricsDisplayCard::widthValueText(double width)
{
    // Drops the fraction and does not round: 149.9 becomes "149 pt". Non-finite input becomes "0
    // pt", because converting it to an integer would be undefined.
    const long long whole = std::isfinite(width) ? (long long)std::trunc(width) : 0;
    return QString::number(whole) + QStringLiteral(" pt");
}

QString MusicLyricsDisplayCard::fontSizeValueText(double size)
{
    // One decimal is kept so that half sizes stay distinct, such as 11.5 shown as "11.5 pt".
    return QString::asprintf("%.1f pt", size);
}

QString MusicLyricsDisplayCard::colorModeTitle(DesktopLyricsColorMode mode, IslandLanguage language)
{
    // Any language other than English gets the Chinese titles.
    const bool english = language == IslandLanguage::english;
    switch (mode) {
    case DesktopLyricsColorMode::automatic: return english ? QStringLiteral("Automatic") : QStringLiteral("自动");
    case DesktopLyricsColorMode::lightText: return english ? QStringLiteral("Light text") : QStringLiteral("浅色文字");
    case DesktopLyricsColorMode::darkText: return english ? QStringLiteral("Dark text") : QStringLiteral("深色文字");
    }
    return {};
}

std::optional<QString> MusicLyricsDisplayCard::footerText() const
{
    // Passes the current settings to the static overload, which holds the rules and can be called
    // without a card.
    return footerText(m_model.mirrored().showDesktopLyrics, m_model.mirrored().lyricsPresentationMode,
                      m_settings.music().desktopLyricsInteractionEnabled());
}

QList<SettingsRow *> MusicLyricsDisplayCard::rows() const
{
    QList<SettingsRow *> result;
    // The row widgets still exist while lyrics are off, hidden inside the body, so the stored
    // switch is tested here to report none.
    if (!m_model.mirrored().showDesktopLyrics)
        return result;
    // Layout items that are not a SettingsRow are skipped, so an index in the result need not
    // equal the layout index.
    for (int i = 0; i < m_rowsLayout->count(); ++i)
        if (auto *row = qobject_cast<SettingsRow *>(m_rowsLayout->itemAt(i)->widget()))
            result.append(row);
    return result;
}

void MusicLyricsDisplayCard::sync()
{
    const bool show = m_model.mirrored().showDesktopLyrics;
    // After a click the switch already matches. This acts when the value was changed from
    // elsewhere.
    if (m_switch->isChecked() != show)
        m_switch->setChecked(show);
    m_body->setVisible(show);

    const LyricsPresentationMode mode = m_model.mirrored().lyricsPresentationMode;
    const IslandLanguage language = m_settings.general().language();
    // Rebuilding on each change would replace the slider being dragged, since its own edit can
    // lead back here. The rows are therefore kept until the mode or language really changes.
    if (m_builtMode != mode || m_builtLanguage != language)
        rebuildRows();
    else
        updateRowValues();

    m_picker->setSelection(mode);
    m_picker->setLanguage(language);
    // The note appears in menu bar mode alone, when there is no tray host or it reports itself
    // unavailable.
    m_trayHostNote->setVisible(mode == LyricsPresentationMode::menuBar
                               && (!m_trayHost || !m_trayHost->isAvailable()));
    MusicLyricsModePreview::Inputs inputs;
    inputs.mode = mode;
    inputs.capsuleWidth = m_model.mirrored().capsuleLyricsWidth;
    inputs.capsuleFontSize = m_model.mirrored().capsuleLyricsFontSize;
    inputs.desktopPosition = m_settings.music().desktopLyricsPosition();
    inputs.desktopColorMode = m_settings.music().desktopLyricsColorMode();
    inputs.desktopLineCount = m_settings.music().desktopLyricsLineCount();
    inputs.desktopInteractive = m_settings.music().desktopLyricsInteractionEnabled();
    // The preview gets the limited width, the same number the slider row shows, and not the raw
    // stored one.
    inputs.trayDisplayedWidth = displayedTrayWidth(m_model.mirrored().menuBarLyricsWidth);
    inputs.trayShowsControls = m_model.mirrored().menuBarLyricsShowsPlaybackControls;
    m_preview->setInputs(inputs);

    const std::optional<QString> footer = footerText();
    // The label may be absent. Its parent is shown or hidden along with it, so an empty footnote
    // area does not remain visible.
    if (KitTextLabel *note = footnoteLabel()) {
        note->setText(footer.value_or(QString()));
        note->parentWidget()->setVisible(footer.has_value());
    }
}

void MusicLyricsDisplayCard::rebuildRows()
{
    // Takes items from the front until takeAt() returns null. Deleting a layout item does not
    // delete its widget, so the two are released separately.
    while (QLayoutItem *item = m_rowsLayout->takeAt(0)) {
        if (QWidget *w = item->widget()) {
            // deleteLater() leaves the widget alive until control returns to the event loop, so it
            // is hidden now to keep old rows from showing among the new ones.
            w->hide();
            w->deleteLater();
        }
        delete item;
    }
    // The picker it pointed to is going away with its row. updateRowValues() tests this pointer,
    // and outside desktop mode it must stay null.
    m_positionButton = nullptr;
    const LyricsPresentationMode mode = m_model.mirrored().lyricsPresentationMode;
    const IslandLanguage language = m_settings.general().language();
    // Records what the rows are built for; sync() compares against this pair to decide on the next
    // rebuild.
    m_builtMode = mode;
    m_builtLanguage = language;

    switch (mode) {
    case LyricsPresentationMode::capsule: {
        auto *width = new SettingsSliderRow(QStringLiteral("arrow.left.and.right"), QStringLiteral("胶囊宽度"),
                                            std::nullopt, 400, 650, 1, widthValueText, true, true,
                                            m_model.mirrored().capsuleLyricsWidth);
        // The object names of the rows double as keys in updateRowValues(). Renaming one here
        // alone would stop that row from following the settings.
        width->setObjectName(QStringLiteral("capsuleWidthRow"));
        connect(width, &SettingsSliderRow::valueEdited, this,
                [this](double v) { m_model.setMirrored(&MirroredSettings::capsuleLyricsWidth, v); });
        auto *font = new SettingsSliderRow(QStringLiteral("textformat.size"), QStringLiteral("字体大小"), std::nullopt,
                                           10, 13, 0.5, fontSizeValueText, true, false,
                                           m_model.mirrored().capsuleLyricsFontSize);
        font->setObjectName(QStringLiteral("capsuleFontSizeRow"));
        connect(font, &SettingsSliderRow::valueEdited, this,
                [this](double v) { m_model.setMirrored(&MirroredSettings::capsuleLyricsFontSize, v); });
        m_rowsLayout->addWidget(width);
        m_rowsLayout->addWidget(font);
        break;
    }
    case LyricsPresentationMode::desktop: {
        auto *button = new SettingsMenuPicker(lyricsPositionPickerEntries(language), toRaw(m_settings.music().desktopLyricsPosition()), 124);
        button->setObjectName(QStringLiteral("desktopLyricsPositionMenu"));
        button->setAccessibleName(QStringLiteral("吸附位置"));
        connect(button, &SettingsMenuPicker::chosen, this, [this](const QString &value) {
            // A raw value that matches no position is ignored, and the stored setting stays as it
            // is.
            if (const auto position = fromRaw<DesktopLyricsPosition>(value))
                m_settings.music().setDesktopLyricsPosition(*position);
        });
        // Kept as a member because the picker sits inside a SettingsRow and is not itself an item
        // of the rows layout that updateRowValues() walks.
        m_positionButton = button;
        auto *position = new SettingsRow(QStringLiteral("rectangle.inset.filled"), QStringLiteral("吸附位置"),
                                         std::nullopt, true, true, button);
        position->setObjectName(QStringLiteral("desktopPositionRow"));

        QList<QVariant> lineOptions;
        // The options carry the enum as an int; the title function and the write below cast it
        // back to the enum.
        for (DesktopLyricsLineCount count : allCases<DesktopLyricsLineCount>())
            lineOptions.append(int(count));
        auto *lines = new SettingsSegmentedRow(
            QStringLiteral("line.3.horizontal"), QStringLiteral("显示行数"), std::nullopt, lineOptions,
            [language](const QVariant &v) { return title(DesktopLyricsLineCount(v.toInt()), language); }, true, true,
            int(m_settings.music().desktopLyricsLineCount()));
        lines->setObjectName(QStringLiteral("desktopLineCountRow"));
        connect(lines, &SettingsSegmentedRow::selectionWritten, this, [this](const QVariant &v) {
            m_settings.music().setDesktopLyricsLineCount(DesktopLyricsLineCount(v.toInt()));
        });

        QList<QVariant> colorOptions;
        for (DesktopLyricsColorMode colorMode : allCases<DesktopLyricsColorMode>())
            colorOptions.append(toRaw(colorMode));
        auto *colors = new SettingsSegmentedRow(
            QStringLiteral("circle.lefthalf.filled"), QStringLiteral("文字外观"), std::nullopt, colorOptions,
            [language](const QVariant &v) {
                // An unknown raw value falls back to automatic for the title alone. The write
                // handler below ignores such a value and does not store a default.
                return colorModeTitle(fromRaw<DesktopLyricsColorMode>(v.toString())
                                          .value_or(DesktopLyricsColorMode::automatic),
                                      language);
            },
            true, true, toRaw(m_settings.music().desktopLyricsColorMode()));
        colors->setObjectName(QStringLiteral("desktopColorModeRow"));
        connect(colors, &SettingsSegmentedRow::selectionWritten, this, [this](const QVariant &v) {
            if (const auto colorMode = fromRaw<DesktopLyricsColorMode>(v.toString()))
                m_settings.music().setDesktopLyricsColorMode(*colorMode);
        });

        auto *dragging = new AppSettingsToggleRow(QStringLiteral("hand.draw"), QStringLiteral("允许拖拽移动"),
                                                  std::nullopt, true, false,
                                                  m_settings.music().desktopLyricsInteractionEnabled());
        dragging->setObjectName(QStringLiteral("desktopDraggingRow"));
        connect(dragging, &AppSettingsToggleRow::toggled, this,
                [this](bool on) { m_settings.music().setDesktopLyricsInteractionEnabled(on); });
        // The order of these calls is the order in which the rows appear.
        m_rowsLayout->addWidget(position);
        m_rowsLayout->addWidget(lines);
        m_rowsLayout->addWidget(colors);
        m_rowsLayout->addWidget(dragging);
        break;
    }
    case LyricsPresentationMode::menuBar: {
        auto *width = new SettingsSliderRow(QStringLiteral("arrow.left.and.right"), QStringLiteral("歌词宽度"),
                                            std::nullopt, 100, 200, 1, widthValueText, true, true,
                                            displayedTrayWidth(m_model.mirrored().menuBarLyricsWidth));
        width->setObjectName(QStringLiteral("trayWidthRow"));
        connect(width, &SettingsSliderRow::valueEdited, this,
                [this](double v) { m_model.setMirrored(&MirroredSettings::menuBarLyricsWidth, storedTrayWidth(v)); });
        auto *controls = new AppSettingsToggleRow(QStringLiteral("playpause.fill"), QStringLiteral("托盘菜单播控"),
                                                  std::nullopt, true, false,
                                                  m_model.mirrored().menuBarLyricsShowsPlaybackControls);
        controls->setObjectName(QStringLiteral("trayControlsRow"));
        connect(controls, &AppSettingsToggleRow::toggled, this,
                [this](bool on) { m_model.setMirrored(&MirroredSettings::menuBarLyricsShowsPlaybackControls, on); });
        m_rowsLayout->addWidget(width);
        m_rowsLayout->addWidget(controls);
        break;
    }
    }
    // Also run on fresh rows, so both branches of sync() finish with the same value update.
    updateRowValues();
}

void MusicLyricsDisplayCard::updateRowValues()
{
    const IslandLanguage language = m_settings.general().language();
    for (int i = 0; i < m_rowsLayout->count(); ++i) {
        QWidget *w = m_rowsLayout->itemAt(i)->widget();
        // An item without a widget yields an empty name, which matches no branch. The casts below
        // are unchecked, so each name must stay tied to the row type that rebuildRows() gives it.
        const QString name = w ? w->objectName() : QString();
        if (name == QLatin1String("capsuleWidthRow"))
            static_cast<SettingsSliderRow *>(w)->setValue(m_model.mirrored().capsuleLyricsWidth);
        else if (name == QLatin1String("capsuleFontSizeRow"))
            static_cast<SettingsSliderRow *>(w)->setValue(m_model.mirrored().capsuleLyricsFontSize);
        else if (name == QLatin1String("trayWidthRow"))
            static_cast<SettingsSliderRow *>(w)->setValue(displayedTrayWidth(m_model.mirrored().menuBarLyricsWidth));
        else if (name == QLatin1String("trayControlsRow"))
            static_cast<AppSettingsToggleRow *>(w)->setOn(m_model.mirrored().menuBarLyricsShowsPlaybackControls);
        else if (name == QLatin1String("desktopLineCountRow"))
            static_cast<SettingsSegmentedRow *>(w)->setSelection(int(m_settings.music().desktopLyricsLineCount()));
        else if (name == QLatin1String("desktopColorModeRow"))
            static_cast<SettingsSegmentedRow *>(w)->setSelection(toRaw(m_settings.music().desktopLyricsColorMode()));
        else if (name == QLatin1String("desktopDraggingRow"))
            static_cast<AppSettingsToggleRow *>(w)->setOn(m_settings.music().desktopLyricsInteractionEnabled());
    }
    // Null unless desktop rows are built. The entries go in before the current value, so the
    // selection is set against the list in the current language.
    if (m_positionButton) {
        m_positionButton->setEntries(lyricsPositionPickerEntries(language));
        m_positionButton->setCurrent(toRaw(m_settings.music().desktopLyricsPosition()));
    }
}
