#pragma once
// A small graphics layer with the calls, results and failure values the
// engine's drawing relies on. Handles are looked up in a table of live
// objects: a handle that is not a live object of the right kind makes a call
// fail with its failure value (0 or null), never a crash.
//
// Where it differs from the Windows interface it imitates:
// - Every bitmap is 32-bit RGB, whatever context it is made for (no
//   monochrome bitmap from a fresh memory context).
// - Each memory context is made with a 1 x 1 black bitmap of its own selected,
//   and every context with a white brush (a stock object shared by all memory
//   contexts; over a painter, the painter's own brush). These are freed with
//   the context and are not counted by NombreObjetsGdi(); DeleteObject refuses
//   a context's own bitmap, and accepts the stock brush without deleting it.
// - An object selected into a context cannot be deleted (DeleteObject gives 0).
// - SetDIBits over a whole bitmap of the DIB's size takes the colour table or
//   masks at once but keeps only the address of the rows, which are read when
//   the bitmap is drawn from or read: the rows must stay alive and unchanged
//   until the bitmap is drawn into, deleted or given other rows.
// - The header must be 40 bytes; the colours follow it. Depths 1, 4, 8 (table),
//   16 and 32 (BI_RGB or BI_BITFIELDS) and 24 (BI_RGB) are converted; a
//   negative height is read as top-down rows. A DIB of another size than the
//   bitmap is placed with its top-left pixel at the bitmap's top-left pixel.
// - StretchBlt copies from a memory context only, SRCCOPY only, nearest pixel
//   (the centre of each destination pixel picks its source pixel); the source
//   rectangle must lie within the source bitmap; negative extents fail, an
//   empty destination succeeds with nothing drawn.
// - Over a painter, RoundRect outlines 1 pixel wide in the colour of the
//   painter's pen (no outline for Qt::NoPen) and fills with the colour of the
//   selected brush (none for the painter's own brush when it is Qt::NoBrush).
#include <cstdint>

#include "platform/BitmapTypes.h"

struct HDC__;
struct HBITMAP__;
struct HBRUSH__;
using HDC = HDC__*;
using HBITMAP = HBITMAP__*;
using HBRUSH = HBRUSH__*;
using HGDIOBJ = void*;
using COLORREF = uint32_t;
using DWORD = uint32_t;
using BOOL = int;
using UINT = unsigned int;

inline constexpr DWORD OBJ_PEN = 1;
inline constexpr DWORD OBJ_BRUSH = 2;
inline constexpr DWORD OBJ_DC = 3;
inline constexpr DWORD OBJ_BITMAP = 7;
inline constexpr DWORD OBJ_MEMDC = 10;
inline constexpr UINT DIB_RGB_COLORS = 0;
inline constexpr DWORD SRCCOPY = 0x00CC0020;
inline constexpr COLORREF CLR_INVALID = 0xFFFFFFFF;

constexpr COLORREF RGB(uint8_t r, uint8_t g, uint8_t b) {
  return static_cast<COLORREF>(r) | (static_cast<COLORREF>(g) << 8) | (static_cast<COLORREF>(b) << 16);
}
constexpr uint8_t GetRValue(COLORREF c) { return static_cast<uint8_t>(c); }
constexpr uint8_t GetGValue(COLORREF c) { return static_cast<uint8_t>(c >> 8); }
constexpr uint8_t GetBValue(COLORREF c) { return static_cast<uint8_t>(c >> 16); }

// 0 when the handle is no live object, otherwise one of the OBJ_ kinds.
DWORD GetObjectType(HGDIOBJ objet);
// Null when the context is not live or the bitmap cannot be made (a negative
// size, too many pixels); a zero width or height gives a 1 x 1 black bitmap.
HBITMAP CreateCompatibleBitmap(HDC dc, int largeur, int hauteur);
// A memory context; `dc` may be null (compatible with the screen).
HDC CreateCompatibleDC(HDC dc);
// Number of scan lines set, 0 on failure.
int SetDIBits(HDC dc, HBITMAP bitmap, UINT premiereLigne, UINT nbLignes, const void* pixels,
              const BITMAPINFO* info, UINT usage);
// The object previously selected of the same kind, null on failure.
HGDIOBJ SelectObject(HDC dc, HGDIOBJ objet);
BOOL StretchBlt(HDC destination, int x, int y, int largeur, int hauteur, HDC source, int xSource,
                int ySource, int largeurSource, int hauteurSource, DWORD operation);
BOOL DeleteDC(HDC dc);
BOOL DeleteObject(HGDIOBJ objet);
HBRUSH CreateSolidBrush(COLORREF couleur);
BOOL RoundRect(HDC dc, int gauche, int haut, int droite, int bas, int largeurEllipse, int hauteurEllipse);
// CLR_INVALID outside the surface or for a context without a surface.
COLORREF GetPixel(HDC dc, int x, int y);

// Live objects of the layer: what the process's graphics-object count is elsewhere.
// Counts the contexts, bitmaps and brushes made and not yet released.
int NombreObjetsGdi();

// Where a drawing gets its memory context and bitmap: the layer's own calls
// in the program; a test supplies one that fails where the system would run
// out of graphics resources (a null handle).
class FabriqueGdi {
 public:
  virtual ~FabriqueGdi() = default;
  virtual HDC CreerContexteMemoire(HDC dc);                        // CreateCompatibleDC
  virtual HBITMAP CreerBitmap(HDC dc, int largeur, int hauteur);  // CreateCompatibleBitmap
};

FabriqueGdi& FabriqueReelle();
