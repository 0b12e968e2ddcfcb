/*
 * Shows a PDF as a scrolling column of pages, drawing them one at a time through the shared
 * PdfPageRenderer. start() asks once for the first picture together with all page sizes;
 * layoutPages() turns the sizes into positions, and renderNext() then fetches what the scroll
 * position needs. A nonzero m_rendering means a request is under way, and each answer clears it
 * before asking for the next. m_tops runs parallel to m_sizes, while m_pictures holds rendered
 * images and m_shown their copies scaled for the screen, both by page index.
 */
#include "shelf/page/PdfPagesView.h"

#include <QPainter>
#include <QPointer>
#include <QScrollBar>

#include <algorithm>
#include <cmath>

#include "kit/images/PdfPageRenderer.h"

namespace {
// A page is drawn at most this many times as tall as it is wide.
constexpr int tallestRatio = 8;
} // namespace

PdfPagesView::PdfPagesView(QByteArray nativePath, QWidget *parent)
    : QAbstractScrollArea(parent), m_path(std::move(nativePath))
{
    setFocusPolicy(Qt::NoFocus);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    verticalScrollBar()->setSingleStep(20);
}

PdfPagesView::~PdfPagesView()
{
    // Drops a request nobody waits for any more; the callbacks also check their weak pointer
    // before touching the view.
    if (m_rendering)
        PdfPageRenderer::shared().cancel(m_rendering);
}

int PdfPagesView::pixelWidth() const
{
    // At least twice the points, as every picture is made: sharp on a
    // screen of twice the density and when the card is drawn for one.
    const double width = viewport()->width() - 2 * margin;
    const double ratio = std::max(devicePixelRatioF(), 2.0);
    // The box is eight times as tall as wide, so capping the width at 2048 keeps its height within
    // 16384. A width of 300 points on a plain screen gives 600; the lower bound of 1 covers a view
    // narrower than its margins.
    return std::clamp(int(std::ceil(width * ratio)), 1, 16384 / tallestRatio);
}

void PdfPagesView::showEvent(QShowEvent *event)
{
    QAbstractScrollArea::showEvent(event);
    start();
}

void PdfPagesView::resizeEvent(QResizeEvent *event)
{
    QAbstractScrollArea::resizeEvent(event);
    layoutPages();
    start();
    renderNext();
}

void PdfPagesView::start()
{
    // Called on showing and on resizing, since either may come last before the view is both
    // visible and wide enough. m_started lets only one call through, and it is not reset after a
    // failure.
    if (m_started || !isVisible() || viewport()->width() <= 2 * margin)
        return;
    m_started = true;
    PdfPageRenderer::Request request;
    request.nativePath = m_path;
    request.box = QSize(pixelWidth(), pixelWidth() * tallestRatio);
    request.withPageSizes = true;
    request.priority = PdfPageRenderer::Priority::waitedFor;
    QPointer<PdfPagesView> self(this);
    m_rendering = PdfPageRenderer::shared().render(
        request, this, [self](std::optional<PdfPageRenderer::Result> result, PdfPageRenderer::Failure failure) {
            if (!self)
                return;
            self->m_rendering = 0;
            if (!result || result->pageSizes.isEmpty()) {
                // Stops renderNext() for good: without page sizes there is nothing to lay out.
                self->m_failed = true;
                emit self->failed(failure == PdfPageRenderer::Failure::needsPassword);
                return;
            }
            self->m_sizes = result->pageSizes;
            self->m_pictures.insert(0, result->image);
            self->layoutPages();
            self->viewport()->update();
            emit self->firstPageShown();
            self->renderNext();
        });
}

void PdfPagesView::layoutPages()
{
    m_tops.clear();
    const double width = viewport()->width() - 2 * margin;
    double y = margin;
    for (const QSizeF &size : std::as_const(m_sizes)) {
        m_tops << y;
        // A page of 100 by 200 shown 300 wide takes 600 in height; one of 100 by 1000 is held to 8
        // times the width, 2400. pageRect() must use the same formula or pages would overlap.
        y += width * std::min(size.height() / size.width(), double(tallestRatio)) + spacing;
    }
    m_contentHeight = m_sizes.isEmpty() ? 0 : y - spacing + margin;
    QScrollBar *bar = verticalScrollBar();
    bar->setPageStep(viewport()->height());
    // Comes after the positions are complete, because a new range can move the scroll value or
    // make the bar appear, and both lead back into code that reads them.
    bar->setRange(0, std::max(0, int(std::ceil(m_contentHeight)) - viewport()->height()));
}

// In content coordinates, before scrolling; an index outside the pages gives an empty rectangle.
QRectF PdfPagesView::pageRect(int index) const
{
    if (index < 0 || index >= m_tops.size())
        return {};
    const double width = viewport()->width() - 2 * margin;
    const QSizeF size = m_sizes.at(index);
    return QRectF(margin, m_tops.at(index), width,
                  width * std::min(size.height() / size.width(), double(tallestRatio)));
}

// Inclusive indexes, or -1 twice before the layout exists. With tops 10, 420 and 830, pages 400
// high and a view 300 high scrolled to 415, the search finds page 0, whose bottom 410 is already
// above, so it moves on to 1; page 2 starts below 715, giving {1, 1}.
std::pair<int, int> PdfPagesView::pagesInView() const
{
    if (m_tops.isEmpty())
        return {-1, -1};
    const double top = verticalScrollBar()->value();
    const double bottom = top + viewport()->height();
    // The first page whose bottom is below the view's top.
    int first = int(std::upper_bound(m_tops.cbegin(), m_tops.cend(), top) - m_tops.cbegin()) - 1;
    first = std::max(first, 0);
    if (pageRect(first).bottom() < top && first + 1 < m_tops.size())
        ++first;
    int last = first;
    while (last + 1 < m_tops.size() && m_tops.at(last + 1) < bottom)
        ++last;
    return {first, last};
}

// Asks for at most one page and is called again by its own answer, so the choice follows the
// scroll position of that moment. The chain ends when nothing is wanted.
void PdfPagesView::renderNext()
{
    if (m_rendering || m_failed || m_sizes.isEmpty())
        return;
    const auto [first, last] = pagesInView();
    if (first < 0)
        return;
    // Pictures far from view go (a long document never holds them all).
    for (auto it = m_pictures.begin(); it != m_pictures.end();) {
        // keptAround has to be at least 1: the loop below also fetches the page after the last one
        // in view, and dropping it here would fetch it again without end.
        if (it.key() < first - keptAround || it.key() > last + keptAround) {
            m_shown.remove(it.key());
            it = m_pictures.erase(it);
        }
        else
            ++it;
    }
    // The pages in view first, then the next one below.
    int wanted = -1;
    for (int i = first; i <= std::min(last + 1, int(m_sizes.size()) - 1); ++i) {
        // Pages that failed once are passed over, or the chain would ask for the same one forever.
        if (!m_pictures.contains(i) && !m_givenUp.contains(i)) {
            wanted = i;
            break;
        }
    }
    if (wanted < 0)
        return;
    PdfPageRenderer::Request request;
    request.nativePath = m_path;
    request.page = wanted;
    request.box = QSize(pixelWidth(), pixelWidth() * tallestRatio);
    request.priority = PdfPageRenderer::Priority::waitedFor;
    QPointer<PdfPagesView> self(this);
    m_rendering = PdfPageRenderer::shared().render(
        request, this, [self, wanted](std::optional<PdfPageRenderer::Result> result, PdfPageRenderer::Failure) {
            if (!self)
                return;
            self->m_rendering = 0;
            if (result)
                self->m_pictures.insert(wanted, result->image);
            else
                self->m_givenUp.insert(wanted); // stays blank paper
            self->viewport()->update();
            self->renderNext();
        });
}

void PdfPagesView::scrollContentsBy(int, int)
{
    viewport()->update();
    renderNext();
}

void PdfPagesView::paintEvent(QPaintEvent *)
{
    const auto [first, last] = pagesInView();
    if (first < 0)
        return;
    QPainter p(viewport());
    p.translate(0, -verticalScrollBar()->value());
    const double ratio = p.device()->devicePixelRatioF();
    for (int i = first; i <= last; ++i) {
        const QRectF page = pageRect(i);
        p.fillRect(page, Qt::white);
        const auto picture = m_pictures.constFind(i);
        if (picture == m_pictures.cend())
            continue;
        // Scaled once to the pixels it covers, so a frame of the card's
        // motion only copies it.
        const QSize pixels = (page.size() * ratio).toSize();
        // Only the size tells whether the copy is current, so a page's picture must not be
        // replaced without removing its entry here, as renderNext() does. A new entry is a null
        // pixmap and always gets filled.
        QPixmap &shown = m_shown[i];
        if (shown.size() != pixels) {
            shown = QPixmap::fromImage(
                picture.value().scaled(pixels, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
            shown.setDevicePixelRatio(ratio);
        }
        p.drawPixmap(page.topLeft(), shown);
    }
}
