#pragma once

#include <QImage>
#include <QVideoFrame>
#include <QVideoFrameFormat>

#include <cstring>

// A video frame holding `image`'s pixels, as a camera would deliver it.
inline QVideoFrame videoFrameFromImage(const QImage &image)
{
    const QImage source = image.convertToFormat(QImage::Format_RGB32); // B, G, R, X in memory
    QVideoFrame frame(QVideoFrameFormat(source.size(), QVideoFrameFormat::Format_BGRX8888));
    if (!frame.map(QVideoFrame::WriteOnly))
        return {};
    const int rowBytes = source.width() * 4;
    for (int y = 0; y < source.height(); ++y)
        std::memcpy(frame.bits(0) + qsizetype(y) * frame.bytesPerLine(0), source.constScanLine(y), size_t(rowBytes));
    frame.unmap();
    return frame;
}

inline QVideoFrame solidVideoFrame(QColor color, QSize size = QSize(64, 48))
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(color);
    return videoFrameFromImage(image);
}
