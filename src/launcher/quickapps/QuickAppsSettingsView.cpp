/*
 * Builds a page of two cards sharing one settings model, and ties that model and the application
 * provider to the widget's own lifetime. Showing the page starts a load with the page itself as
 * the key; hiding and destruction both reset the drag and release the same key. Clearing goes
 * through a non-blocking message box whose answer reaches the model, while itemsChanged from the
 * store runs refresh() to keep the clear button in step.
 */
#include "launcher/quickapps/QuickAppsSettingsView.h"

#include <QMessageBox>
#include <QPushButton>
#include <QVBoxLayout>

#include "kit/AppButton.h"
#include "kit/AppColor.h"
#include "kit/settings/SettingsPageScaffold.h"
#include "launcher/ApplicationsProvider.h"
#include "launcher/quickapps/QuickAppsPickerCard.h"
#include "launcher/quickapps/QuickAppsSettingsModel.h"
#include "launcher/quickapps/QuickAppsShelfCard.h"
#include "launcher/quickapps/QuickAppsStore.h"

QuickAppsSettingsView::QuickAppsSettingsView(IslandSettings &settings, QuickAppsStore &store,
                                             ApplicationsProvider *provider, QWidget *parent)
    : QWidget(parent)
    , m_store(store)
    , m_provider(provider ? provider : new ApplicationsProvider(this))
{
    setObjectName(QStringLiteral("quickAppsSettingsPage"));
    // The cards below take the model by reference, so it has to exist before them.
    m_model = new QuickAppsSettingsModel(m_store, settings, *m_provider, this);

    m_clearButton = new AppButton(AppButtonRole::secondary, QStringLiteral("清空已选"));
    connect(m_clearButton, &QAbstractButton::clicked, this, &QuickAppsSettingsView::requestClear);
    auto *header = new PageHeaderView(QStringLiteral("应用"),
                                      QStringLiteral("固定常用应用到灵动岛，支持拖拽排序与分页展示。"),
                                      QStringLiteral("square.grid.2x2.fill"), AppColor::appsBlue(),
                                      m_clearButton);
    m_scaffold = new SettingsPageScaffold(16, 20, 20, 960, header, nullptr, this);
    m_shelf = new QuickAppsShelfCard(*m_model);
    m_picker = new QuickAppsPickerCard(*m_model);
    m_scaffold->addSection(m_shelf);
    m_scaffold->addSection(m_picker);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_scaffold);

    connect(&m_store, &QuickAppsStore::itemsChanged, this, &QuickAppsSettingsView::refresh);
    refresh();
}

QuickAppsSettingsView::~QuickAppsSettingsView()
{
    // By the time ~QWidget runs, hideEvent() no longer dispatches to this class, so the cleanup is
    // done here while the child objects are still alive.
    m_model->resetQuickAppDrag();
    m_provider->stopBrowsing(this);
}

QString QuickAppsSettingsView::clearMessage(int storedCount)
{
    return QStringLiteral("将从灵动岛快捷应用栏中移除全部 %1 个应用，不会卸载本机应用。").arg(storedCount);
}

void QuickAppsSettingsView::refresh()
{
    m_clearButton->setEnabled(!m_store.items().isEmpty());
}

void QuickAppsSettingsView::requestClear()
{
    // The box deletes itself on close and m_confirmation is a QPointer, so it falls back to null
    // and a later request can open a new box.
    if (m_confirmation)
        return;
    auto *box = new QMessageBox(QMessageBox::Warning, QStringLiteral("清空已添加的应用？"),
                                clearMessage(int(m_store.items().size())), QMessageBox::NoButton, window());
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->addButton(QStringLiteral("取消"), QMessageBox::RejectRole);
    QPushButton *clear = box->addButton(QStringLiteral("清空"), QMessageBox::DestructiveRole);
    box->setDefaultButton(clear);
    // open() returns at once, so the answer arrives here. With the page as context, the connection
    // ends if the page dies while the window's box is still up.
    connect(box, &QMessageBox::buttonClicked, this, [this, clear](QAbstractButton *button) {
        if (button == clear)
            m_model->clearAll();
    });
    m_confirmation = box;
    box->open();
}

void QuickAppsSettingsView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    m_provider->load(this);
}

void QuickAppsSettingsView::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    m_model->resetQuickAppDrag();
    m_provider->stopBrowsing(this);
}
