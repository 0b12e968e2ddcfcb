#pragma once

#include <QAbstractScrollArea>
#include <QByteArray>
#include <QHash>
#include <QImage>
#include <QList>
#include <QPixmap>
#include <QSet>
#include <QSizeF>

// The pages of a PDF one below the other on white paper, fitted to the
// view's width, as the preview card shows them. Every page is drawn by the
// PDF renderer's process (`PdfPageRenderer`) when it comes into view, one
// at a time, the first with every page's size, as the application runs (not
// niced); a page that uses up the renderer's processor time is given up. Pictures of pages far from view are let go.
// The view never loads the document itself, so the main thread never waits
// for it; its render is ended when the view goes.
class PdfPagesView final : public QAbstractScrollArea {
    Q_OBJECT
public:
    static constexpr int margin = 6;  // around the pages
    static constexpr int spacing = 6; // between two pages
    // Pages beyond those in view whose pictures are kept.
    static constexpr int keptAround = 1;

    explicit PdfPagesView(QByteArray nativePath, QWidget *parent = nullptr);
    ~PdfPagesView() override;

    int pageCount() const { return int(m_sizes.size()); }
    bool isPageDrawn(int index) const { return m_pictures.contains(index); }
    int drawnPageCount() const { return int(m_pictures.size()); }
    bool isRendering() const { return m_rendering != 0; }
    // The page's place in the content (scrolled by the vertical bar).
    QRectF pageRect(int index) const;

signals:
    // The first page shows.
    void firstPageShown();
    // The document cannot be read (`needsPassword`: it is encrypted), or
    // its first page was given up.
    void failed(bool needsPassword);

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void scrollContentsBy(int dx, int dy) override;

private:
    void start();
    void renderNext();
    void layoutPages();
    // The pages that meet the viewport, first and last (-1 when none).
    std::pair<int, int> pagesInView() const;
    int pixelWidth() const;

    QByteArray m_path;
    bool m_started = false;
    bool m_failed = false;
    QList<QSizeF> m_sizes;
    QList<double> m_tops; // each page's top in the content
    double m_contentHeight = 0;
    QHash<int, QImage> m_pictures;
    // The pictures as drawn: scaled to the pixels their pages cover.
    QHash<int, QPixmap> m_shown;
    QSet<int> m_givenUp;
    quint64 m_rendering = 0; // the renderer's id of the render running
};
