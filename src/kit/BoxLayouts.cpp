/*
 * Makes a box layout and sets its margins and spacing in one step; both public functions share one
 * template, and without a host the caller must give the layout an owner.
 */
#include "kit/BoxLayouts.h"

#include <QBoxLayout>

namespace {
template <typename Layout>
Layout *made(QWidget *host, int spacing, const QMargins &margins)
{
    auto *layout = new Layout(host);
    layout->setContentsMargins(margins);
    layout->setSpacing(spacing);
    return layout;
}
} // namespace

QVBoxLayout *BoxLayouts::column(QWidget *host, int spacing, const QMargins &margins)
{
    return made<QVBoxLayout>(host, spacing, margins);
}

QHBoxLayout *BoxLayouts::row(QWidget *host, int spacing, const QMargins &margins)
{
    return made<QHBoxLayout>(host, spacing, margins);
}
