#pragma once

#include <QAbstractButton>
#include <QWidget>

#include <functional>
#include <optional>

#include "findermenu/model/FinderMenuModels.h"
#include "kit/HoverTracking.h"
#include "kit/SymbolView.h"
#include "kit/settings/InsetDivider.h"
#include "kit/settings/SettingsSectionCard.h"

class AppButton;
class FinderMenuStore;
class KitTextLabel;
class QGridLayout;
class QLineEdit;

namespace FinderTemplateTiles {
// "." + the extension ("无扩展名" for the blank template).
QString extensionLabel(const FinderFileTypeDescriptor &descriptor);
// 2 columns in the compact tier, 3 otherwise.
int columnCount(bool compact);
// The page's 0.5 point line in the divider colour, inset on both sides and
// centred on its pixel row.
InsetDivider *divider(double leading, double trailing);
// A symbol at a point size, centred in whatever box the layout gives it.
SymbolView *symbol(const QString &name, double pointSize, const DynamicColor &color);
} // namespace FinderTemplateTiles

// One checkable tile of the type grid: a check box, the short name and the
// extension; custom types add a remove button.
class FinderTemplateCheckboxItem final : public HoverTracking<QAbstractButton> {
    Q_OBJECT
public:
    FinderTemplateCheckboxItem(const FinderFileTypeDescriptor &descriptor, bool isChecked, bool isInteractive,
                               std::function<void()> onToggle, std::function<void()> onRemoveCustom,
                               QWidget *parent = nullptr);

    const FinderFileTypeDescriptor &descriptor() const { return m_descriptor; }
    bool isTicked() const { return m_isChecked; }
    // Null for built-in types.
    QAbstractButton *removeButton() const { return m_removeButton; }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void placeRemoveButton();

    FinderFileTypeDescriptor m_descriptor;
    bool m_isChecked;
    QAbstractButton *m_removeButton = nullptr;
};

// The "新建文件类型" card: every built-in type and every custom type as a
// tile, then the custom-extension field with its "添加" button and error.
class FinderTemplateTypesCard final : public SettingsSectionCard {
    Q_OBJECT
public:
    explicit FinderTemplateTypesCard(FinderMenuStore &store, QWidget *parent = nullptr);

    QList<FinderTemplateCheckboxItem *> tiles() const;
    QLineEdit *suffixField() const { return m_field; }
    AppButton *addButton() const { return m_addButton; }
    const std::optional<QString> &customSuffixError() const { return m_error; }
    int columns() const { return m_columns; }
    void setCompact(bool compact);

    // Adds what the field holds (Return and "添加").
    void submitCustomExtension();

protected:
    bool event(QEvent *event) override;

private:
    void applyFieldStyle();
    void rebuildGrid();
    void refreshInput();
    void setError(const std::optional<QString> &error);

    FinderMenuStore &m_store;
    QWidget *m_gridHost = nullptr;
    QGridLayout *m_grid = nullptr;
    QLineEdit *m_field = nullptr;
    AppButton *m_addButton = nullptr;
    KitTextLabel *m_errorLabel = nullptr;
    std::optional<QString> m_error;
    int m_columns = 3;
};
