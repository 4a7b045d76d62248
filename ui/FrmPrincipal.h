#pragma once
// The main window: owns the engine object and its undo history, draws the
// image stretched over its client area and carries the menu of every command.
// Its code is in the window (FrmPrincipal.cpp), its menus
// (FrmPrincipalMenus.cpp), the commands (FrmPrincipalCommandes.cpp), the
// import (FrmPrincipalImport.cpp) and the depth reductions
// (FrmPrincipalReduire.cpp).
#include <QKeySequence>
#include <QList>
#include <QMainWindow>
#include <QString>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "engine/Historique.h"
#include "ui/Empreinte.h"
#include "ui/MessagesPeinture.h"

class QAction;
class QLabel;
class TVueImage;
class QMenu;
class TFichierBitmap;

class TFrmPrincipal : public QMainWindow {
  Q_OBJECT
 public:
  explicit TFrmPrincipal(QWidget* parent = nullptr);
  ~TFrmPrincipal() override;

  // The engine object, reached by the other windows; null until the first
  // activation, then the same object for the rest of the run.
  TFichierBitmap* FBitmap = nullptr;

  // A byte count with its unit: "n Octets", or a number text in Ko or Mo.
  static QString FormaterTaille(int32_t taille);

  // Opens a file exactly as "&Ouvrir" does once its dialog has answered,
  // after asking about unsaved changes. The name is given as the file
  // system has it, any bytes, or as text.
  void Ouvrir(const std::string& chemin);
  void Ouvrir(const QString& chemin);
  // Opens the first of the files named on the command line; with several,
  // "Image suivante" and "Image précédente" walk through them.
  void OuvrirListe(const std::vector<std::string>& chemins);
  // Brings in a picture as "&Importer..." does once its dialog has answered:
  // any form the importer reads becomes the image shown, with no file name
  // of its own, so that it is only ever saved under a name the user gives.
  void Importer(const std::string& chemin);

  TVueImage* Vue() const { return FVue; }

  // Changes whenever a command changes (or replaces) the image.
  uint64_t VersionImage() const { return FVersionImage; }

  // Every change of the image is one step of the Edition menu, named after
  // its menu item ("Annuler Négatif"), and repaints. An operation with an
  // exact inverse keeps no copy of the image:
  void EtapeInversible(const QString& nom, OperationInversible operation);
  // any other command runs with a copy of the image taken before it. When
  // that copy passes the history's budget the user is asked whether to go on
  // without undo; false when the command did not run.
  bool Etape(const QString& nom, const std::function<void()>& commande);
  // Another image replaces the current one: its steps no longer apply.
  void ViderHistorique();
  THistorique& Historique() { return FHistorique; }
  // The status bar's texts: the pixel under the pointer, the zoom.
  QString TextePosition() const;
  QString TexteZoom() const;

  void FormActivate();
  void FormClose();
  void FormPaint(QWidget* zone);
  void FormResize();

 public slots:
  void OuvrirClick();
  void ImporterClick();
  void ImageSuivanteClick();
  void ImagePrecedenteClick();
  void SauvegarderClick();
  void SauvegardersousClick();
  void QuitterClick();
  void ProprietesClick();
  void HorizontalClick();
  void VerticalClick();
  void PivoterDroiteClick();
  void PivoterGaucheClick();
  void Pivoter180Click();
  void AfficherlapaletteClick();
  void ChargerClick();
  void EnregistrerClick();
  void AjusterRVBClick();
  void GriserClick();
  void NegatifClick();
  void N24bitsparPixel1Click();
  void N32bitsparPixel1Click();
  void AnnulerClick();
  void RetablirClick();
  void AjusterClick();
  void TailleReelleClick();
  void ZoomAvantClick();
  void ZoomArriereClick();
  void N16bitsparPixel1Click();
  void N8bitsparPixel1Click();
  void N4bitsparPixel1Click();
  void N1bitparPixel1Click();

 protected:
  bool event(QEvent* evenement) override;
  void closeEvent(QCloseEvent* evenement) override;
  // A single .bmp file dropped from a file manager opens as "&Ouvrir" would
  // open it; anything else dropped is refused.
  void dragEnterEvent(QDragEnterEvent* evenement) override;
  void dragMoveEvent(QDragMoveEvent* evenement) override;
  void dropEvent(QDropEvent* evenement) override;

 private:
  // The loaded-image guard: false, after its message, when nothing is loaded.
  bool BitmapCharge();
  // True when the image may be closed or replaced: unchanged since it was
  // last loaded or saved, or the user let the changes go or saved them.
  bool ModificationsReglees();
  // The file dialogs start from the current path.
  void SuivreChemin();
  // Writes the image; on success it counts as saved there.
  bool Enregistrer(const std::string& chemin);
  // Asks for a name and writes the image there: false when cancelled or failed.
  bool EnregistrerSous();
  // An imported image: shown, never saved under a name of its own yet.
  bool SansNom() const { return FBitmapCharge && FChemin.empty(); }
  // Opens the reduction dialog for `profondeur` bits and applies its choices.
  void Reduire(int profondeur);
  // The image changed: paints the client area before returning.
  void Repeindre();
  // Opens the picture after (sens > 0) or before the current one.
  void Parcourir(int sens);
  void CreerMenus();
  // The Edition items name the steps they would undo and redo.
  void MettreAJourEdition();
  // The image changed outside the history: a step that could not be kept.
  bool SansHistorique(const QString& nom);
  QMenu* Menu(QMenu* parent, const QString& texte, const char* nom);
  QAction* Item(QMenu* menu, const QString& texte, const char* nom, void (TFrmPrincipal::*handler)(),
                const QList<QKeySequence>& raccourcis = {});
  void Separateur(QMenu* menu, const char* nom);

  // The status bar: the pixel under the pointer, and the zoom.
  void Survoler(bool dessus, QPoint pixel);
  void MontrerZoom();

  TVueImage* FVue;
  QLabel* FPosition = nullptr;
  QLabel* FZoom = nullptr;
  bool FBitmapCharge = false;
  std::string FChemin;  // as the file system has it; empty for an imported image
  std::string FSource;  // the file an image without a name was imported from
  std::vector<std::string> FListe;  // the command line's files, when several
  uint64_t FVersionImage = 0;
  EmpreinteImage FEnregistree;  // the image as last loaded or saved
  TPeintureSignalee FPeinture;
  THistorique FHistorique;
  QAction* FAnnuler = nullptr;
  QAction* FRetablir = nullptr;
  QAction* FAjuster = nullptr;
};
