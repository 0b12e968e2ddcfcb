// The expanded island's files tab: the shelf page over the root view's
// shelf model, following the stored shelf folder and the island's state.
#include "island/views/ExpandedIslandView.h"

#include "core/settings/IslandSettings.h"
#include "island/model/IslandViewModel.h"
#include "island/views/IslandRootViewState.h"
#include "shelf/FileDataProvider.h"
#include "shelf/page/FilesGridView.h"

// Builds the page with the current folder and keyboard permission, then keeps both current through
// two connections that end with the page. The root's keyboard callback is looked up on each call,
// so it may be empty or set later, while the page services are read once here. The hooks hold
// plain pointers to the view model and root, which must outlive their use. No parent is passed, so
// placing the page is left to the caller.
QWidget *ExpandedIslandView::makeFilesPage()
{
    FilesGridView::Hooks hooks;
    IslandViewModel *vm = &m_viewModel;
    IslandRootViewState *root = &m_root;
    hooks.onRequestAuthorization = [vm](bool useDefault) { vm->relay().requestFileDataAuthorization(useDefault); };
    hooks.onKeyboardCapture = [root](bool capture) {
        if (root->onKeyboardCapture)
            root->onKeyboardCapture(capture);
    };
    hooks.alerts = root->pageServices().alerts;
    hooks.fileOpener = root->pageServices().files;
    hooks.sendToDevice = root->pageServices().sendToDevice;
    hooks.fileDrags = root->pageServices().fileDrags;
    auto *page = new FilesGridView(m_root.fileDataProvider(), m_settings.home().fileDataLocation(), pageAcceptsKeyboard(),
                                   hooks);
    connect(vm, &IslandViewModel::presentationPhaseChanged, page,
            [this, page] { page->setAcceptsKeyboard(pageAcceptsKeyboard()); });
    connect(&m_settings.home(), &HomeSettings::fileDataLocationChanged, page,
            [page](const FileDataLocation &location) { page->setLocation(location); });
    return page;
}
