// The main window's menus: one item per command, each with its accelerator.
#include <QAction>
#include <QMenu>
#include <QMenuBar>

#include "ui/Application.h"
#include "ui/FrmPrincipal.h"

void TFrmPrincipal::CreerMenus() {
  QMenuBar* barre = menuBar();
  barre->setObjectName(QStringLiteral("MainMenu"));
  QMenu* fichier = Menu(nullptr, QStringLiteral("&Fichier"), "Fichier");
  Item(fichier, QStringLiteral("&Ouvrir"), "Ouvrir", &TFrmPrincipal::OuvrirClick);
  Item(fichier, QStringLiteral("&Importer..."), "Importer", &TFrmPrincipal::ImporterClick);
  Separateur(fichier, "N3");
  Item(fichier, QStringLiteral("&Sauvegarder"), "Sauvegarder", &TFrmPrincipal::SauvegarderClick);
  Item(fichier, QStringLiteral("&Sauvegarder sous..."), "Sauvegardersous",
       &TFrmPrincipal::SauvegardersousClick);
  Separateur(fichier, "N1");
  Item(fichier, QStringLiteral("&Propriétés"), "Proprietes", &TFrmPrincipal::ProprietesClick);
  Separateur(fichier, "N2");
  Item(fichier, QStringLiteral("&Quitter"), "Quitter", &TFrmPrincipal::QuitterClick);

  QMenu* edition = Menu(nullptr, QStringLiteral("&Edition"), "Edition");
  FAnnuler = Item(edition, QStringLiteral("&Annuler"), "Annuler", &TFrmPrincipal::AnnulerClick,
                  {QKeySequence(Qt::CTRL | Qt::Key_Z)});
  FRetablir = Item(edition, QStringLiteral("&Rétablir"), "Retablir", &TFrmPrincipal::RetablirClick,
                   {QKeySequence(Qt::CTRL | Qt::Key_Y), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z)});
  MettreAJourEdition();

  QMenu* affichage = Menu(nullptr, QStringLiteral("&Affichage"), "Affichage");
  FAjuster = Item(affichage, QStringLiteral("&Ajuster à la fenêtre"), "Ajuster", &TFrmPrincipal::AjusterClick,
                  {QKeySequence(Qt::CTRL | Qt::Key_F)});
  FAjuster->setCheckable(true);
  FAjuster->setChecked(true);
  Item(affichage, QStringLiteral("&Taille réelle"), "TailleReelle", &TFrmPrincipal::TailleReelleClick,
       {QKeySequence(Qt::CTRL | Qt::Key_0)});
  // Ctrl+= is Ctrl++ without Shift on the keyboards that put + over =.
  Item(affichage, QStringLiteral("&Zoom avant"), "ZoomAvant", &TFrmPrincipal::ZoomAvantClick,
       {QKeySequence(Qt::CTRL | Qt::Key_Plus), QKeySequence(Qt::CTRL | Qt::Key_Equal)});
  Item(affichage, QStringLiteral("Zoom a&rrière"), "ZoomArriere", &TFrmPrincipal::ZoomArriereClick,
       {QKeySequence(Qt::CTRL | Qt::Key_Minus)});

  QMenu* image = Menu(nullptr, QStringLiteral("&Image"), "Options");
  QMenu* renverser = Menu(image, QStringLiteral("&Renverser"), "Renverser1");
  Item(renverser, QStringLiteral("&Horizontal"), "Horizontal", &TFrmPrincipal::HorizontalClick);
  Item(renverser, QStringLiteral("&Vertical"), "Vertical", &TFrmPrincipal::VerticalClick);
  QMenu* pivoter = Menu(image, QStringLiteral("&Pivoter"), "Pivoter");
  Item(pivoter, QStringLiteral("90° à &droite"), "PivoterDroite", &TFrmPrincipal::PivoterDroiteClick);
  Item(pivoter, QStringLiteral("90° à &gauche"), "PivoterGauche", &TFrmPrincipal::PivoterGaucheClick);
  Item(pivoter, QStringLiteral("&180°"), "Pivoter180", &TFrmPrincipal::Pivoter180Click);

  QMenu* couleurs = Menu(nullptr, QStringLiteral("&Couleurs"), "Couleurs1");
  QMenu* pal = Menu(couleurs, QStringLiteral("&Palette"), "Palette");
  Item(pal, QStringLiteral("&Afficher la palette"), "Afficherlapalette",
       &TFrmPrincipal::AfficherlapaletteClick);
  Item(pal, QStringLiteral("&Charger..."), "Charger", &TFrmPrincipal::ChargerClick);
  Item(pal, QStringLiteral("&Enregistrer..."), "Enregistrer", &TFrmPrincipal::EnregistrerClick);
  QMenu* traitements = Menu(couleurs, QStringLiteral("&Traitements"), "Traitements");
  Item(traitements, QStringLiteral("&Ajuster RVB..."), "AjusterRVB", &TFrmPrincipal::AjusterRVBClick);
  Item(traitements, QStringLiteral("&Griser..."), "Griser", &TFrmPrincipal::GriserClick);
  Item(traitements, QStringLiteral("&Négatif"), "Negatif", &TFrmPrincipal::NegatifClick);
  QMenu* conversion = Menu(couleurs, QStringLiteral("&Conversion"), "Conversion1");
  Item(conversion, QStringLiteral("&24 bits par Pixel"), "N24bitsparPixel1",
       &TFrmPrincipal::N24bitsparPixel1Click);
  Item(conversion, QStringLiteral("&32 bits par Pixel"), "N32bitsparPixel1",
       &TFrmPrincipal::N32bitsparPixel1Click);
  Separateur(conversion, "N4");
  Item(conversion, QStringLiteral("&16 bits par Pixel..."), "N16bitsparPixel1", &TFrmPrincipal::N16bitsparPixel1Click);
  Item(conversion, QStringLiteral("&8 bits par Pixel..."), "N8bitsparPixel1", &TFrmPrincipal::N8bitsparPixel1Click);
  Item(conversion, QStringLiteral("&4 bits par Pixel..."), "N4bitsparPixel1", &TFrmPrincipal::N4bitsparPixel1Click);
  Item(conversion, QStringLiteral("&1 bit par Pixel..."), "N1bitparPixel1", &TFrmPrincipal::N1bitparPixel1Click);
}

QMenu* TFrmPrincipal::Menu(QMenu* parent, const QString& texte, const char* nom) {
  QMenu* menu = parent ? parent->addMenu(texte) : menuBar()->addMenu(texte);
  menu->setObjectName(QLatin1String(nom));
  menu->menuAction()->setObjectName(QLatin1String(nom));
  return menu;
}

QAction* TFrmPrincipal::Item(QMenu* menu, const QString& texte, const char* nom, void (TFrmPrincipal::*handler)(),
                             const QList<QKeySequence>& raccourcis) {
  QAction* item = menu->addAction(texte);
  item->setObjectName(QLatin1String(nom));
  item->setShortcuts(raccourcis);
  // Unwinding through Qt's menu code would skip its clean-up, so a failure
  // is reported before it leaves the handler.
  connect(item, &QAction::triggered, this,
          [this, handler] { ExecuterAvecRapport([this, handler] { (this->*handler)(); }); });
  return item;
}

void TFrmPrincipal::Separateur(QMenu* menu, const char* nom) {
  menu->addSeparator()->setObjectName(QLatin1String(nom));
}

void TFrmPrincipal::MettreAJourEdition() {
  // The item's accelerator stays on its first word.
  const auto texte = [](const char* verbe, const std::string& etape) {
    QString t = QString::fromUtf8(verbe);
    if (!etape.empty()) t += QLatin1Char(' ') + QString::fromStdString(etape);
    return t;
  };
  FAnnuler->setText(texte("&Annuler", FHistorique.AAnnuler()));
  FAnnuler->setEnabled(!FHistorique.AAnnuler().empty());
  FRetablir->setText(texte("&Rétablir", FHistorique.ARetablir()));
  FRetablir->setEnabled(!FHistorique.ARetablir().empty());
}
