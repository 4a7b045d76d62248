// The main window's menus: one item per command, each with its accelerator.
#include <QAction>
#include <QMenu>
#include <QMenuBar>

#include "ui/Application.h"
#include "ui/FrmPrincipal.h"

namespace {
// A shortcut in Qt's portable text, as the menus show it.
QKeySequence Touches(const char* texte) { return QKeySequence(QLatin1String(texte), QKeySequence::PortableText); }
}  // namespace

// Every item has a shortcut; the menus show it beside the item's text.
void TFrmPrincipal::CreerMenus() {
  // Each key sequence must stay unique among the window's items: when two enabled actions share
  // one, Qt reports it as ambiguous and triggers neither.
  QMenuBar* barre = menuBar();
  barre->setObjectName(QStringLiteral("MainMenu"));
  QMenu* fichier = Menu(nullptr, QStringLiteral("&Fichier"), "Fichier");
  Item(fichier, QStringLiteral("&Ouvrir"), "Ouvrir", &TFrmPrincipal::OuvrirClick, {Touches("Ctrl+O")});
  Item(fichier, QStringLiteral("&Importer..."), "Importer", &TFrmPrincipal::ImporterClick, {Touches("Ctrl+Shift+O")});
  Separateur(fichier, "N5");
  // With two sequences either one triggers the item; the first in the list is the one the menu
  // shows.
  Item(fichier, QStringLiteral("Image &suivante"), "ImageSuivante", &TFrmPrincipal::ImageSuivanteClick,
       {Touches("PgDown"), Touches("Space")});
  Item(fichier, QStringLiteral("Image &précédente"), "ImagePrecedente", &TFrmPrincipal::ImagePrecedenteClick,
       {Touches("PgUp"), Touches("Backspace")});
  Separateur(fichier, "N3");
  Item(fichier, QStringLiteral("&Sauvegarder"), "Sauvegarder", &TFrmPrincipal::SauvegarderClick, {Touches("Ctrl+S")});
  Item(fichier, QStringLiteral("&Sauvegarder sous..."), "Sauvegardersous",
       &TFrmPrincipal::SauvegardersousClick, {Touches("Ctrl+Shift+S")});
  Separateur(fichier, "N1");
  Item(fichier, QStringLiteral("&Propriétés"), "Proprietes", &TFrmPrincipal::ProprietesClick, {Touches("Alt+Return")});
  Separateur(fichier, "N2");
  Item(fichier, QStringLiteral("&Quitter"), "Quitter", &TFrmPrincipal::QuitterClick, {Touches("Ctrl+Q")});

  QMenu* edition = Menu(nullptr, QStringLiteral("&Edition"), "Edition");
  // The two Edition items are kept in fields because MettreAJourEdition() rewrites their text and
  // state after each change of the history.
  FAnnuler = Item(edition, QStringLiteral("&Annuler"), "Annuler", &TFrmPrincipal::AnnulerClick,
                  {Touches("Ctrl+Z")});
  FRetablir = Item(edition, QStringLiteral("&Rétablir"), "Retablir", &TFrmPrincipal::RetablirClick,
                   {Touches("Ctrl+Y"), Touches("Ctrl+Shift+Z")});
  // Gives both items their first text and state. It dereferences FAnnuler and FRetablir, so it has
  // to come after both are created.
  MettreAJourEdition();

  QMenu* affichage = Menu(nullptr, QStringLiteral("&Affichage"), "Affichage");
  FAjuster = Item(affichage, QStringLiteral("&Ajuster à la fenêtre"), "Ajuster", &TFrmPrincipal::AjusterClick,
                  {Touches("Ctrl+F")});
  // Qt flips the mark of a checkable item before it emits triggered, so AjusterClick() runs with
  // the new state already set.
  FAjuster->setCheckable(true);
  // Setting the mark from code emits toggled but not triggered, so the handler does not run during
  // construction.
  FAjuster->setChecked(true);
  Item(affichage, QStringLiteral("&Taille réelle"), "TailleReelle", &TFrmPrincipal::TailleReelleClick,
       {Touches("Ctrl+0")});
  // Ctrl+= is Ctrl++ without Shift on the keyboards that put + over =.
  Item(affichage, QStringLiteral("&Zoom avant"), "ZoomAvant", &TFrmPrincipal::ZoomAvantClick,
       {Touches("Ctrl++"), Touches("Ctrl+=")});
  Item(affichage, QStringLiteral("Zoom a&rrière"), "ZoomArriere", &TFrmPrincipal::ZoomArriereClick,
       {Touches("Ctrl+-")});

  // The object name differs from the text shown: a look-up by name has to ask for "Options", not
  // "Image".
  QMenu* image = Menu(nullptr, QStringLiteral("&Image"), "Options");
  QMenu* renverser = Menu(image, QStringLiteral("&Renverser"), "Renverser1");
  Item(renverser, QStringLiteral("&Horizontal"), "Horizontal", &TFrmPrincipal::HorizontalClick, {Touches("Ctrl+Alt+H")});
  Item(renverser, QStringLiteral("&Vertical"), "Vertical", &TFrmPrincipal::VerticalClick, {Touches("Ctrl+Alt+V")});
  // The Edition menu shows the step names passed by the handlers, such as "90° à droite", which
  // are separate literals. A text changed here has to be changed there too.
  QMenu* pivoter = Menu(image, QStringLiteral("&Pivoter"), "Pivoter");
  Item(pivoter, QStringLiteral("90° à &droite"), "PivoterDroite", &TFrmPrincipal::PivoterDroiteClick,
       {Touches("Ctrl+R")});
  Item(pivoter, QStringLiteral("90° à &gauche"), "PivoterGauche", &TFrmPrincipal::PivoterGaucheClick,
       {Touches("Ctrl+Shift+R")});
  Item(pivoter, QStringLiteral("&180°"), "Pivoter180", &TFrmPrincipal::Pivoter180Click, {Touches("Ctrl+Alt+R")});

  QMenu* couleurs = Menu(nullptr, QStringLiteral("&Couleurs"), "Couleurs1");
  QMenu* pal = Menu(couleurs, QStringLiteral("&Palette"), "Palette");
  Item(pal, QStringLiteral("&Afficher la palette"), "Afficherlapalette",
       &TFrmPrincipal::AfficherlapaletteClick, {Touches("Ctrl+Alt+P")});
  Item(pal, QStringLiteral("&Charger..."), "Charger", &TFrmPrincipal::ChargerClick, {Touches("Ctrl+Alt+O")});
  Item(pal, QStringLiteral("&Enregistrer..."), "Enregistrer", &TFrmPrincipal::EnregistrerClick,
       {Touches("Ctrl+Alt+S")});
  QMenu* traitements = Menu(couleurs, QStringLiteral("&Traitements"), "Traitements");
  Item(traitements, QStringLiteral("&Ajuster RVB..."), "AjusterRVB", &TFrmPrincipal::AjusterRVBClick,
       {Touches("Ctrl+B")});
  Item(traitements, QStringLiteral("&Griser..."), "Griser", &TFrmPrincipal::GriserClick, {Touches("Ctrl+Shift+U")});
  Item(traitements, QStringLiteral("&Négatif"), "Negatif", &TFrmPrincipal::NegatifClick, {Touches("Ctrl+I")});
  QMenu* conversion = Menu(couleurs, QStringLiteral("&Conversion"), "Conversion1");
  // The shortcut digit is the first of the depth, 2 for 24 and 3 for 32. The 16-bit item below
  // uses 6, because Ctrl+Alt+1 belongs to 1 bit.
  Item(conversion, QStringLiteral("&24 bits par Pixel"), "N24bitsparPixel1",
       &TFrmPrincipal::N24bitsparPixel1Click, {Touches("Ctrl+Alt+2")});
  Item(conversion, QStringLiteral("&32 bits par Pixel"), "N32bitsparPixel1",
       &TFrmPrincipal::N32bitsparPixel1Click, {Touches("Ctrl+Alt+3")});
  // The two conversions above run at once; the dots on those below announce a dialog.
  Separateur(conversion, "N4");
  Item(conversion, QStringLiteral("&16 bits par Pixel..."), "N16bitsparPixel1",
       &TFrmPrincipal::N16bitsparPixel1Click, {Touches("Ctrl+Alt+6")});
  Item(conversion, QStringLiteral("&8 bits par Pixel..."), "N8bitsparPixel1", &TFrmPrincipal::N8bitsparPixel1Click,
       {Touches("Ctrl+Alt+8")});
  Item(conversion, QStringLiteral("&4 bits par Pixel..."), "N4bitsparPixel1", &TFrmPrincipal::N4bitsparPixel1Click,
       {Touches("Ctrl+Alt+4")});
  Item(conversion, QStringLiteral("&1 bit par Pixel..."), "N1bitparPixel1", &TFrmPrincipal::N1bitparPixel1Click,
       {Touches("Ctrl+Alt+1")});
}

// A null parent puts the menu on the menu bar, any other makes it a submenu. Qt's parent owns the
// result, so nobody deletes it. The name goes on both the menu and the action that stands for it
// in its parent, so that a look-up of either type finds it.
QMenu* TFrmPrincipal::Menu(QMenu* parent, const QString& texte, const char* nom) {
  QMenu* menu = parent ? parent->addMenu(texte) : menuBar()->addMenu(texte);
  menu->setObjectName(QLatin1String(nom));
  menu->menuAction()->setObjectName(QLatin1String(nom));
  return menu;
}

// The menu owns the action. The handler is a member pointer called on this window, and the lambda
// drops the checked flag that triggered carries, so handlers take no argument. An item that needs
// its mark has to read it from the action.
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

// Qt makes a separator as an action too, so it can carry an object name like the items.
void TFrmPrincipal::Separateur(QMenu* menu, const char* nom) {
  menu->addSeparator()->setObjectName(QLatin1String(nom));
}

// Must follow every change of the history, or the items would name steps that are no longer next.
// An empty name from the history means that there is nothing to undo or redo.
void TFrmPrincipal::MettreAJourEdition() {
  // The item's accelerator stays on its first word.
  const auto texte = [](const char* verbe, const std::string& etape) {
    // Read as UTF-8 because of the accent in "&Rétablir"; Latin-1 would show it as two wrong
    // characters.
    QString t = QString::fromUtf8(verbe);
    // The step "Négatif" gives "&Annuler Négatif"; without a step the verb stands alone. The name
    // is appended as it is, so an ampersand in it would count as another accelerator mark.
    if (!etape.empty()) t += QLatin1Char(' ') + QString::fromStdString(etape);
    return t;
  };
  FAnnuler->setText(texte("&Annuler", FHistorique.AAnnuler()));
  // Disabling the action also silences its shortcut, so Ctrl+Z does nothing while there is no step
  // to undo.
  FAnnuler->setEnabled(!FHistorique.AAnnuler().empty());
  FRetablir->setText(texte("&Rétablir", FHistorique.ARetablir()));
  FRetablir->setEnabled(!FHistorique.ARetablir().empty());
}
