#pragma once
// A small graphics layer with the calls, results and failure values the
// engine's drawing relies on. Handles are looked up in a table of live
// objects: a handle that is not a live object of the right kind makes a call
// fail with its failure value (0 or null), never a crash.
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
// Null when the context is not live or the bitmap cannot be made.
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
int NombreObjetsGdi();
