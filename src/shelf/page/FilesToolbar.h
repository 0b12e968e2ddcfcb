#pragma once

#include <QAbstractButton>
#include <QIcon>
#include <QWidget>

#include <functional>

#include "kit/IslandSearchField.h"

class FilesGridView;
class QLineEdit;
class QMenu;

// One breadcrumb entry: a symbol and a name on a rounded fill, brighter
// while active; the name is cut in the middle when room runs out.
class FilesBreadcrumbButton final : public QAbstractButton {
    Q_OBJECT
public:
    FilesBreadcrumbButton(const QString &symbol, QWidget *parent = nullptr);
    void setEntry(const QString &text, bool active, bool compact);
    bool isActive() const { return m_active; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_symbol;
    bool m_active = false;
    bool m_compact = false;
};

// A toolbar menu's face: an icon, the title (regular form only) and a
// chevron on a rounded white 0.1 fill; a click opens the menu it builds.
class FilesToolbarMenuButton final : public QAbstractButton {
    Q_OBJECT
public:
    explicit FilesToolbarMenuButton(QWidget *parent = nullptr);
    void setFace(const QString &symbol, const QIcon &icon, const QString &title, bool showTitle);
    std::function<QMenu *(QWidget *parent)> buildMenu;
    bool showsTitle() const { return m_showTitle; }
    QString title() const { return m_title; }
    QMenu *openMenu();

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_symbol;
    QIcon m_icon;
    QString m_title;
    bool m_showTitle = true;
};

// The files page's top row: the breadcrumb of the current folder on the
// left, the search field and the category and sort menus on the right. Below
// 760 points wide it takes its compact form.
class FilesToolbar final : public QWidget {
    Q_OBJECT
public:
    FilesToolbar(FilesGridView &page, QWidget *parent = nullptr);

    void sync();
    void setBreadcrumbOpacity(double opacity);
    bool isCompact() const;
    QLineEdit *searchLineEdit() const;
    IslandSearchField *searchField() const { return m_search; }
    QAbstractButton *clearButton() const;
    FilesBreadcrumbButton *rootButton() const { return m_root; }
    QAbstractButton *ancestorsButton() const { return m_ancestors; }
    FilesBreadcrumbButton *currentButton() const { return m_current; }
    FilesToolbarMenuButton *categoryButton() const { return m_category; }
    FilesToolbarMenuButton *sortButton() const { return m_sort; }
    QMenu *buildCategoryMenu(QWidget *parent);
    QMenu *buildSortMenu(QWidget *parent);
    QMenu *buildAncestorsMenu(QWidget *parent);
    // The breadcrumb row: from the root entry to the end of the last entry
    // shown. Its tooltip is the current folder's full path.
    QRect breadcrumbRect() const;

protected:
    bool event(QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void relayout();

    FilesGridView &m_page;
    double m_breadcrumbOpacity = 1;
    FilesBreadcrumbButton *m_root;
    QAbstractButton *m_ancestors;
    FilesBreadcrumbButton *m_current;
    IslandSearchField *m_search;
    FilesToolbarMenuButton *m_category;
    FilesToolbarMenuButton *m_sort;
    QList<double> m_separators; // x of each breadcrumb separator
};
