// Copies a CDib to a window through a QPainter, turning its bottom-up rows the right way up.
// Keeps one scratch image between draws so that a repaint allocates nothing while the size
// stays. Main thread (it paints).
#pragma once

#include <QImage>

class QPainter;

namespace kestrune {

class CDib;

class CDrawDib {
 public:
  CDrawDib() = default;
  CDrawDib(const CDrawDib&) = delete;
  CDrawDib& operator=(const CDrawDib&) = delete;
  ~CDrawDib() { Close(); }

  // Makes the blitter ready; true (also when it was open already).
  bool Open();
  // Drops the scratch image; Draw does nothing until the next Open.
  void Close();
  [[nodiscard]] bool IsOpen() const { return open_; }

  // Copies the whole buffer to the rectangle (x, y, w, h) of the painter's device, scaled to
  // it when the sizes differ. False, drawing nothing, when closed or the buffer is empty.
  [[nodiscard]] bool Draw(const CDib& dib, QPainter& painter, int x, int y, int w, int h);

 private:
  bool open_ = false;
  QImage scratch_;
};

}  // namespace kestrune
