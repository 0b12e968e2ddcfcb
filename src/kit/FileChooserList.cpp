/*
 * Puts a proxy model between the file dialog and its file system model to replace the displayed
 * type, date and column titles. Other data passes through unchanged, so sorting out what a file is
 * still rests with Qt's model. The detail view's column widths are set once the proxy is in place.
 */
#include "kit/FileChooserList.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QHeaderView>
#include <QIdentityProxyModel>
#include <QLocale>
#include <QMimeDatabase>
#include <QTreeView>

namespace {

// The type comes from the last suffix and the name alone, without reading the file's contents:
// "a.tar.gz" gives "GZ 文件".
QString fileType(const QFileInfo &info)
{
    const QString suffix = info.suffix().toUpper();
    if (suffix.isEmpty())
        return QStringLiteral("文件");
    const bool picture =
        QMimeDatabase().mimeTypeForFile(info, QMimeDatabase::MatchExtension).name().startsWith(QLatin1String("image/"));
    return suffix + (picture ? QStringLiteral(" 图像") : QStringLiteral(" 文件"));
}

class ChineseFileListModel final : public QIdentityProxyModel {
public:
    using QIdentityProxyModel::QIdentityProxyModel;

    QVariant data(const QModelIndex &index, int role) const override
    {
        // Other roles, such as icons and alignment, go to the base class even in these two
        // columns.
        if (role == Qt::DisplayRole
            && (index.column() == FileChooserList::typeColumn || index.column() == FileChooserList::dateColumn)) {
            // If the source is some other kind of model the cast gives null and the text falls
            // through to the base class.
            const auto *files = qobject_cast<const QFileSystemModel *>(sourceModel());
            const QModelIndex source = mapToSource(index);
            if (files && source.isValid()) {
                if (index.column() == FileChooserList::typeColumn)
                    return files->isDir(source) ? QStringLiteral("文件夹")
                                                : fileType(files->fileInfo(source));
                return QLocale(QLocale::Chinese, QLocale::China)
                    .toString(files->lastModified(source), QStringLiteral("yyyy/M/d HH:mm"));
            }
        }
        return QIdentityProxyModel::data(index, role);
    }

    // The columns' names in the interface language (Qt's catalogue calls
    // the size "体积", a volume).
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override
    {
        if (orientation == Qt::Horizontal && role == Qt::DisplayRole) {
            switch (section) {
            case FileChooserList::nameColumn: return QStringLiteral("名称");
            case FileChooserList::sizeColumn: return QStringLiteral("大小");
            case FileChooserList::typeColumn: return QStringLiteral("类型");
            case FileChooserList::dateColumn: return QStringLiteral("修改日期");
            default: break;
            }
        }
        return QIdentityProxyModel::headerData(section, orientation, role);
    }
};

} // namespace

namespace FileChooserList {

void adopt(QFileDialog &dialog)
{
    // The dialog is the proxy's parent and deletes it.
    dialog.setProxyModel(new ChineseFileListModel(&dialog));
    // "treeView" is the object name inside Qt's own dialog; if no such view is found, the texts
    // are still replaced but the columns keep their widths.
    if (auto *list = dialog.findChild<QTreeView *>(QStringLiteral("treeView"))) {
        QHeaderView *header = list->header();
        // Otherwise the last column, the date, would also stretch and compete with the name for
        // the spare width.
        header->setStretchLastSection(false);
        header->setSectionResizeMode(nameColumn, QHeaderView::Stretch);
        // Relies on the size, type and date columns having consecutive numbers.
        for (int column = sizeColumn; column <= dateColumn; ++column)
            header->setSectionResizeMode(column, QHeaderView::ResizeToContents);
    }
}

} // namespace FileChooserList
