#pragma once

#include <QAbstractButton>
#include <QList>
#include <QWidget>

#include "core/settings/SettingsEnums.h"

// One card of the lyrics mode picker: a miniature screen showing where the
// lyrics appear, the title and, when chosen, a check mark.
class MusicLyricsModeCard final : public QAbstractButton {
    Q_OBJECT
public:
    MusicLyricsModeCard(LyricsPresentationMode mode, QWidget *parent = nullptr);

    LyricsPresentationMode mode() const { return m_mode; }
    bool isSelectedCard() const { return m_selected; }
    void setSelectedCard(bool selected);
    void setLanguage(IslandLanguage language);
    QString titleText() const;
    // The miniature's figure colour: the accent when chosen, red otherwise
    // (the capsule's bars keep their own colours).
    QColor figureColor() const;
    QColor fillColor() const;
    bool showsCheckMark() const { return m_selected; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    bool hitButton(const QPoint &pos) const override;

private:
    void paintMiniature(QPainter &painter, const QRectF &rect) const;

    LyricsPresentationMode m_mode;
    IslandLanguage m_language = IslandLanguage::chinese;
    bool m_selected = false;
};

// Where lyrics are shown: three equal cards, capsule, desktop and tray.
// The selection belongs to the caller: `setSelection()` shows it, a click
// on a card is reported by `modeClicked()` (the chosen card included).
class MusicLyricsModeCardPicker final : public QWidget {
    Q_OBJECT
public:
    explicit MusicLyricsModeCardPicker(QWidget *parent = nullptr);

    static QString title(LyricsPresentationMode mode, IslandLanguage language);

    LyricsPresentationMode selection() const { return m_selection; }
    void setSelection(LyricsPresentationMode mode);
    void setLanguage(IslandLanguage language);
    const QList<MusicLyricsModeCard *> &cards() const { return m_cards; }
    MusicLyricsModeCard *card(LyricsPresentationMode mode) const;

signals:
    void modeClicked(LyricsPresentationMode mode);

private:
    LyricsPresentationMode m_selection = LyricsPresentationMode::desktop;
    QList<MusicLyricsModeCard *> m_cards;
};
