#pragma once
// The Qt side of the graphics layer: a device context over a QPainter (a
// window being painted, an image box's picture), made by the UI for one paint.
#include "platform/Gdi.h"

class QPainter;
class QImage;

class ContexteQt {
 public:
  explicit ContexteQt(QPainter& peintre);
  ~ContexteQt();
  ContexteQt(const ContexteQt&) = delete;
  ContexteQt& operator=(const ContexteQt&) = delete;

  HDC Handle() const { return FHandle; }

 private:
  HDC FHandle;
};

// A copy of the bitmap selected into a memory context (a null image when the
// handle is no memory context with a bitmap).
QImage ImageDuContexte(HDC dc);
