#pragma once
// The editor reads only the 40-byte info header; the versions other programs
// write by default (V4, V5) are refused with the reader's message. While a
// TConseilEntetes lives, that refusal carries in its details the header size
// found and, where the importer reads that header, the batch command that
// brings the file into the form the editor opens and the menu command that
// opens it as it is.
#include <string>

#include "platform/MessageBox.h"

class TFichierBitmap;

class TConseilEntetes {
 public:
  TConseilEntetes(const TFichierBitmap& bitmap, const std::string& chemin);
  ~TConseilEntetes();
  TConseilEntetes(const TConseilEntetes&) = delete;
  TConseilEntetes& operator=(const TConseilEntetes&) = delete;

 private:
  bool FInstalle = false;
  PresentateurMessages FPrecedent;
};
