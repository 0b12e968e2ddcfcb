#pragma once

#include <QAbstractButton>
#include <QIcon>
#include <QWidget>

#include <functional>

class KitTextLabel;
class QHBoxLayout;

// A small square icon button of a directory row: the symbol at 11.5 points
// in the secondary text colour on a 26 × 26 rounded tile; `title` is its
// tooltip and accessible name.
class SettingsDirectoryAction final : public QAbstractButton {
    Q_OBJECT
public:
    SettingsDirectoryAction(const QString &icon, const QString &title, std::function<void()> action,
                            QWidget *parent = nullptr);

    QString icon() const { return m_icon; }
    QSize sizeHint() const override { return {26, 26}; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_icon;
};

// A folder with its file-manager icon, its name and its path (shortened in
// the middle when long), followed by small action buttons. It has no hover
// highlight, divider or disabled state of its own.
class SettingsDirectoryRow final : public QWidget {
    Q_OBJECT
public:
    // `path` is used only to find the folder's icon; `displayPath` is shown.
    SettingsDirectoryRow(const QString &path, const QString &name, const QString &displayPath,
                         const QList<QWidget *> &actions, QWidget *parent = nullptr);

    QString path() const { return m_path; }
    KitTextLabel *nameLabel() const { return m_nameLabel; }
    KitTextLabel *pathLabel() const { return m_pathLabel; }
    // The folder's own icon when something exists at the path, else the
    // generic folder icon (looked up each time it is drawn).
    QIcon directoryIcon() const;
    bool pathExists() const;

private:
    QString m_path;
    KitTextLabel *m_nameLabel = nullptr;
    KitTextLabel *m_pathLabel = nullptr;
};
