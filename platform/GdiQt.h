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

// The layer's side of ContexteQt: a context drawing through the painter, live
// until closed (the painter must outlive it).
HDC OuvrirContexteQt(QPainter& peintre);
void FermerContexteQt(HDC dc);

// A copy of the bitmap selected into a memory context (a null image when the
// handle is no memory context with a bitmap).
QImage ImageDuContexte(HDC dc);
