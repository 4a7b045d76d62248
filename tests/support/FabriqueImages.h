#pragma once
// PNG and JPEG files built in code through libpng and libjpeg's writers, from
// samples the tests know, so the importer's pixels can be checked against them.
#include <cstdint>
#include <vector>

struct DescriptionPng {
  uint32_t largeur = 1, hauteur = 1;
  int type = 2;        // PNG colour type: 0 grey, 2 RGB, 3 palette, 4 grey + alpha, 6 RGBA
  int profondeur = 8;  // bits per sample
  bool entrelace = false;
  // Samples row by row, top row first, channel by channel (indexes for a palette).
  std::vector<uint16_t> echantillons;
  std::vector<uint8_t> palette;  // red, green, blue per entry
  std::vector<uint16_t> trns;    // grey or red, green, blue; a palette's alphas
};

int CanauxPng(int type);
std::vector<uint8_t> FabriquerPng(const DescriptionPng& description);

struct DescriptionJpeg {
  uint32_t largeur = 1, hauteur = 1;
  int composantes = 3;  // 1 grey, 3 colour, 4 CMYK (written with Adobe's inverted inks)
  bool progressif = false;
  int qualite = 95;
  std::vector<uint8_t> echantillons;  // top row first, `composantes` a pixel (RGB for colour)
};

std::vector<uint8_t> FabriquerJpeg(const DescriptionJpeg& description);
