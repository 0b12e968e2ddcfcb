/*
 * Lays out a folder as one horizontal line: a painted icon, a name above a path, then the action
 * buttons the caller passes in. The icon view keeps a pointer back to its row and asks it for the
 * icon while painting, so the row's path decides between the folder's own icon and the generic
 * one. The displayed path is separate text and plays no part in that lookup.
 */
#include "kit/settings/SettingsDirectoryRow.h"

#include <QFileIconProvider>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

#include "kit/AppColor.h"
#include "kit/AppFonts.h"
#include "kit/Painting.h"
#include "kit/SymbolRegistry.h"
#include "kit/Theme.h"
#include "kit/settings/KitTextLabel.h"

// MARK: - Action

SettingsDirectoryAction::SettingsDirectoryAction(const QString &icon, const QString &title,
                                                 std::function<void()> action, QWidget *parent)
    : QAbstractButton(parent), m_icon(icon)
{
    setFixedSize(26, 26);
    setToolTip(title);
    setAccessibleName(title);
    // The paint handler draws just the tile and the symbol, so this text does not appear on the
    // button.
    setText(title);
    setFocusPolicy(Qt::TabFocus);
    // Calling an empty std::function throws, so the check lets a button exist without an action.
    connect(this, &QAbstractButton::clicked, this, [action = std::move(action)] {
        if (action)
            action();
    });
}

void SettingsDirectoryAction::paintEvent(QPaintEvent *)
{
    const KitStyle style = KitStyle::of(this);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF tile(rect());
    Painting::fillRounded(painter, tile, 6, AppColor::controlFill().resolve(style));
    SymbolRegistry::paint(painter, SymbolRegistry::boxForPointSize(11.5, tile.center()), m_icon,
                          AppColor::textSecondary().resolve(style));
}

// MARK: - Row

namespace {

// The folder icon, fitted into 24 × 24; a symbol stands in where the icon
// theme has no folder icon at all.
class DirectoryIconView final : public QWidget {
public:
    explicit DirectoryIconView(const SettingsDirectoryRow *row, QWidget *parent) : QWidget(parent), m_row(row)
    {
        setFixedSize(24, 24);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        // Asked again at each paint, so a folder created or removed meanwhile shows at the next
        // repaint; nothing here triggers one.
        const QIcon icon = m_row->directoryIcon();
        if (!icon.isNull()) {
            icon.paint(&painter, rect(), Qt::AlignCenter);
            return;
        }
        SymbolRegistry::paint(painter, QRectF(rect()), QStringLiteral("folder.fill"),
                              AppColor::accent().resolve(KitStyle::of(this)));
    }

private:
    const SettingsDirectoryRow *m_row;
};

} // namespace

SettingsDirectoryRow::SettingsDirectoryRow(const QString &path, const QString &name, const QString &displayPath,
                                           const QList<QWidget *> &actions, QWidget *parent)
    : QWidget(parent), m_path(path)
{
    auto *line = new QHBoxLayout(this);
    line->setContentsMargins(14, 9, 14, 9);
    line->setSpacing(10);
    line->addWidget(new DirectoryIconView(this, this), 0, Qt::AlignVCenter);

    auto *textBox = new QWidget(this);
    auto *texts = new QVBoxLayout(textBox);
    texts->setContentsMargins(0, 0, 0, 0);
    texts->setSpacing(2);
    m_nameLabel = new KitTextLabel(name, {13.5, QFont::Medium, true}, AppColor::textPrimary(), textBox);
    m_nameLabel->setElideMode(Qt::ElideRight);
    m_pathLabel = new KitTextLabel(displayPath, {12, QFont::Normal, true}, AppColor::textSecondary(), textBox);
    m_pathLabel->setElideMode(Qt::ElideMiddle);
    texts->addWidget(m_nameLabel);
    texts->addWidget(m_pathLabel);
    // Ignoring the width hint keeps a long path from widening the row. With stretch 1 the box gets
    // what the icon and buttons leave over, and the labels elide to fit.
    textBox->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    line->addWidget(textBox, 1, Qt::AlignVCenter);

    line->addSpacerItem(new QSpacerItem(8, 0, QSizePolicy::Minimum, QSizePolicy::Minimum));
    auto *buttons = new QHBoxLayout;
    buttons->setSpacing(8);
    for (QWidget *action : actions) {
        // Qt parenting makes the row the owner, so the widgets are deleted with it. Entries must
        // not be null.
        action->setParent(this);
        buttons->addWidget(action, 0, Qt::AlignVCenter);
    }
    line->addLayout(buttons, 0);
}

bool SettingsDirectoryRow::pathExists() const
{
    // Anything existing at the path counts, a plain file included; a symbolic link whose target is
    // gone does not.
    return !m_path.isEmpty() && QFileInfo::exists(m_path);
}

QIcon SettingsDirectoryRow::directoryIcon() const
{
    // One provider serves every row; it is created on the first call and kept until the program
    // exits.
    static QFileIconProvider provider;
    if (pathExists())
        return provider.icon(QFileInfo(m_path));
    return provider.icon(QAbstractFileIconProvider::Folder);
}
