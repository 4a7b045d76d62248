// The main window's walk through the pictures: "Image suivante" and "Image
// précédente" open the next or previous .bmp of the current picture's folder,
// or of the files named on the command line.
#include <algorithm>
#include <filesystem>

#include "ui/FrmPrincipal.h"
#include "ui/ImagesDossier.h"

void TFrmPrincipal::OuvrirListe(const std::vector<std::string>& chemins) {
  FListe = chemins.size() > 1 ? chemins : std::vector<std::string>();
  if (!chemins.empty()) Ouvrir(chemins.front());
}

void TFrmPrincipal::ImageSuivanteClick() { Parcourir(1); }

void TFrmPrincipal::ImagePrecedenteClick() { Parcourir(-1); }

void TFrmPrincipal::Parcourir(int sens) {
  // A refused file is still where the walk stands, so that it goes on from it.
  const std::string courant = FChemin.empty() ? FSource : FChemin;
  if (courant.empty()) {
    BitmapCharge();
    return;
  }
  // The command line's files while the walk is among them, else the folder as it is now.
  const bool liste = std::find(FListe.begin(), FListe.end(), courant) != FListe.end();
  const std::vector<std::string> images =
      liste ? FListe : ImagesDuDossier(std::filesystem::path(courant).parent_path().string());
  const std::string voisine = Voisine(images, courant, sens, !liste);
  if (voisine.empty() || (voisine == courant && FBitmapCharge && !SansNom())) return;
  Ouvrir(voisine);
}
