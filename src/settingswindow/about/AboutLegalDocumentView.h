#pragma once

#include <QAbstractButton>
#include <QDialog>
#include <QList>

#include "settingswindow/about/AboutLegalDocument.h"
#include "settingswindow/about/AboutViewModel.h"

class AboutCloseButton;
class AppButton;
class InAppNotificationWindowController;
class QScrollArea;
class UrlOpener;

// One section card of a legal document: badge and title, body, and the
// items under a hairline (none when the list is empty).
class AboutLegalSectionView final : public QWidget {
    Q_OBJECT
public:
    explicit AboutLegalSectionView(const AboutLegalSection &section, QWidget *parent = nullptr);
};

// The sheet of one legal document, 620 × 660: header with close button,
// scrolling cards and links, and a bottom bar with "完成" (also Return).
// Links open in the desktop's default handler; one that cannot open shows
// a banner and the sheet stays.
class AboutLegalDocumentView final : public QDialog {
    Q_OBJECT
public:
    // `urls` opens the references (null: each says it cannot open);
    // `banners` (not owned) says so (null: nothing is shown).
    AboutLegalDocumentView(AboutViewModel::LegalInfo info, QWidget *parent = nullptr,
                           const AboutLegalDocument *document = nullptr, UrlOpener *urls = nullptr,
                           InAppNotificationWindowController *banners = nullptr);

    AboutViewModel::LegalInfo info() const { return m_info; }
    const AboutLegalDocument &document() const { return m_document; }
    AboutCloseButton *closeButton() const { return m_close; }
    AppButton *doneButton() const { return m_done; }
    QScrollArea *scrollArea() const { return m_scroll; }
    // The link rows, in order.
    QList<QAbstractButton *> referenceRows() const { return m_referenceRows; }
    // Opens a reference; a failure shows a banner.
    void openReference(const AboutLegalReference &reference);

signals:
    void dismissed();

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void done(int result) override;

private:
    QWidget *buildHeader();
    QWidget *buildIntroduction();
    QWidget *buildReferences();
    QWidget *buildBottomBar();

    AboutViewModel::LegalInfo m_info;
    const AboutLegalDocument &m_document;
    UrlOpener *m_urls = nullptr;
    InAppNotificationWindowController *m_banners = nullptr;
    AboutCloseButton *m_close = nullptr;
    AppButton *m_done = nullptr;
    QScrollArea *m_scroll = nullptr;
    QList<QAbstractButton *> m_referenceRows;
};
