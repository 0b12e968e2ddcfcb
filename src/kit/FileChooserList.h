#pragma once

class QFileDialog;

// The file list of Qt's own file dialog (not the desktop's), as the
// application's choosers show it: in the interface language, whatever the
// system's locale (Qt's model names a folder's type "Folder", a file's by
// the system's language, and writes dates in the system's locale), and
// with whole columns in the detail view (the name takes what the size, type
// and date leave, and those show their whole texts).
namespace FileChooserList {

// Column numbers of the detail view.
constexpr int nameColumn = 0;
constexpr int sizeColumn = 1;
constexpr int typeColumn = 2;
constexpr int dateColumn = 3;

// Sets the list's texts (the columns "名称", "大小", "类型" and "修改日期",
// a folder's type "文件夹", a picture's "PNG 图像",
// another file's "PDF 文件", or "文件" without a suffix; dates as
// "2026/3/9 08:05") and columns up on `dialog` (which must not use the
// desktop's dialog); call it before connecting to the views' selection,
// which this replaces.
void adopt(QFileDialog &dialog);

} // namespace FileChooserList
