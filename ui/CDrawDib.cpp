#include "ui/CDrawDib.h"

#include <QPainter>

#include "ui/CDib.h"

namespace kestrune {

bool CDrawDib::Open() {
  open_ = true;
  return true;
}

void CDrawDib::Close() {
  open_ = false;
  scratch_ = QImage();
}

bool CDrawDib::Draw(const CDib& dib, QPainter& painter, int x, int y, int w, int h) {
  if (!open_ || dib.Bits() == nullptr || w <= 0 || h <= 0) {
    return false;
  }
  const int width = dib.Width();
  const int height = dib.Height();
  if (scratch_.width() != width || scratch_.height() != height) {
    // RGB32 is the buffer's own layout (blue, green, red, one spare byte).
    scratch_ = QImage(width, height, QImage::Format_RGB32);
    if (scratch_.isNull()) {
      return false;
    }
  }
  for (int row = 0; row < height; ++row) {
    // Buffer row 0 is the bottom line on the screen. The spare byte is 0 in the buffer, but
    // Qt's RGB32 wants it 0xFF: some copies keep it as alpha, and a grab would come out clear.
    const uint32_t* from = dib.Bits() + static_cast<size_t>(row) * static_cast<size_t>(width);
    auto* to = reinterpret_cast<uint32_t*>(scratch_.scanLine(height - 1 - row));
    for (int i = 0; i < width; ++i) {
      to[i] = from[i] | 0xFF000000u;
    }
  }
  if (w == width && h == height) {
    painter.drawImage(QPoint(x, y), scratch_);
  } else {
    painter.drawImage(QRect(x, y, w, h), scratch_);
  }
  return true;
}

}  // namespace kestrune
