// The main window, its commands, the properties and palette windows and the
// default error report, driven offscreen with scripted file dialogs.
#include <QAction>
#include <QDir>
#include <QAbstractButton>
#include <QFileDialog>
#include <QFontMetrics>
#include <QGroupBox>
#include <QLabel>
#include <QLocale>
#include <QMenu>
#include <QHeaderView>
#include <QMenuBar>
#include <QMessageBox>
#include <QTreeView>
#include <QMimeData>
#include <QUrl>
#include <QScreen>
#include <QSet>
#include <QTest>
#include <QTimer>
#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <new>
#include <stdexcept>
#include <utility>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include "engine/FichierBitmap.h"
#include "platform/EInOutError.h"
#include "support/Enregistreur.h"
#include "support/FabriqueBmp.h"
#include "support/Sanitiseurs.h"
#include "ui/Application.h"
#include "ui/DialoguesFichiers.h"
#include "ui/Fenetres.h"
#include "ui/FrmAjuste.h"
#include "ui/FrmGriser.h"
#include "ui/FrmInfo.h"
#include "ui/FrmPalette.h"
#include "ui/FrmPrincipal.h"
#include "ui/PresentateurQt.h"

// Runs the real main window through its named menu actions and compares what it paints, writes and
// reports with expected values. Each test starts from windows built in init() and torn down in
// cleanup(); between the two, FDialogues supplies the file paths a user would choose and FMessages
// collects the message boxes. Image builders write small bitmaps to a temporary folder, Ouvrir()
// loads them, and Quadrants() reads the result back from a grab of the image area. Modal windows
// block the command that opens them, so whatever must happen inside one is queued on a zero timer
// beforehand.
Q_DECLARE_METATYPE(DescriptionBmp)

namespace {
// Answers the file dialogs in turn (empty: cancelled) and notes which were asked.
class DialoguesScriptes : public DialoguesFichiers {
 public:
  // Consumed from the front, one per dialog. A test pushes a path just before the command that
  // asks for it; an answer left unused would go to the next dialog, whichever kind that is.
  std::deque<QString> reponses;
  // Holds the method names in call order. An empty list after a command proves that it refused
  // before asking for a file.
  QStringList demandes;

  QString OuvrirBitmap() override { return Repondre("OuvrirBitmap"); }
  QString ImporterImage() override { return Repondre("ImporterImage"); }
  QString OuvrirPalette() override { return Repondre("OuvrirPalette"); }
  QString SauvegarderBitmap() override { return Repondre("SauvegarderBitmap"); }
  QString SauvegarderPalette() override { return Repondre("SauvegarderPalette"); }

 private:
  // The request is noted even when no answer is queued, so a cancelled dialog still counts as
  // asked. The null string returned then plays the part of the Cancel button.
  QString Repondre(const char* dialogue) {
    demandes << QLatin1String(dialogue);
    if (reponses.empty()) return {};
    QString reponse = reponses.front();
    reponses.pop_front();
    return reponse;
  }
};

// Counts the paint events a widget receives.
class CompteurPeintures : public QObject {
 public:
  // The filter only watches, and Qt drops it when this object is destroyed, so a counter declared
  // in a block counts for that block alone. Grabbing the widget also sends it a paint event: read
  // nombre before calling Ecran(), or the grab is counted as a repaint.
  explicit CompteurPeintures(QWidget* cible) { cible->installEventFilter(this); }
  int nombre = 0;

 protected:
  // Returning false lets the event go on to the widget; true would swallow the paint and leave the
  // image area undrawn.
  bool eventFilter(QObject*, QEvent* evenement) override {
    if (evenement->type() == QEvent::Paint) ++nombre;
    return false;
  }
};

// The same default name is reused, so a second call without a name overwrites the first file.
// Tests that need two files at once pass a name for one of them.
QString EcrireBmp(const DescriptionBmp& description, const QString& nom = QStringLiteral("image.bmp")) {
  const std::string chemin = DossierTemporaire() + "/" + nom.toStdString();
  EcrireFichier(chemin, FabriquerBmp(description));
  return QString::fromStdString(chemin);
}

// What the properties window shows of a path, whatever the length of
// $TMPDIR: all of it, or elided in the middle to its 273-pixel label.
QString CheminAffiche(const QString& chemin) {
  // The prefix is part of the width budget: the path may use only what remains of the 273 pixels
  // after it.
  const QString debut = QStringLiteral("Chemin  : ");
  const QFontMetrics mesure(FrmInfo->lbChemin->font());
  QString texte;
  // A text's bounding size can exceed the sum of its advances, so the first elision may still be
  // too wide. The space offered to the path shrinks one pixel at a time until prefix and path
  // together measure 273 or less.
  for (int place = 273 - mesure.horizontalAdvance(debut); place > 0; --place) {
    texte = debut + mesure.elidedText(chemin, Qt::ElideMiddle, place);
    if (mesure.size(0, texte).width() <= 273) break;
  }
  return texte;
}

// 2 x 2 pixels, top row red, white; bottom row blue, green.
DescriptionBmp Image24() {
  // Rows are listed as a BMP stores them, bottom row first and each pixel as blue, green, red. The
  // first triple 255, 0, 0 is therefore the blue pixel at the bottom left, and 0, 0, 255 in the
  // second row is the red one at the top left.
  DescriptionBmp d;
  d.largeur = 2;
  d.hauteur = 2;
  d.nbBpp = 24;
  d.lignes = {{255, 0, 0, 0, 255, 0}, {0, 0, 255, 255, 255, 255}};
  return d;
}

// 2 x 2 pixels indexing a table of n entries: indexes 0, 1 on the top row and
// 2, 3 (modulo n) on the bottom row.
DescriptionBmp ImagePalette(uint16_t nbBpp, std::vector<RGBQUAD> palette) {
  DescriptionBmp d;
  d.largeur = 2;
  d.hauteur = 2;
  d.nbBpp = nbBpp;
  const int n = int(palette.size());
  // The modulo keeps the indexes inside short tables. With 4 entries the rows are 0, 1 and 2, 3;
  // with 2 entries both rows become 0, 1.
  const uint8_t haut[2] = {0, uint8_t(1 % n)}, bas[2] = {uint8_t(2 % n), uint8_t(3 % n)};
  // Packs two indexes the way a BMP row does, leftmost pixel in the highest bits. Indexes 2 and 3
  // give 0x23 at 4 bits and the two bytes 2, 3 at 8 bits; indexes 0 and 1 give 0x40 at 1 bit.
  auto ligne = [nbBpp](const uint8_t* index) -> std::vector<uint8_t> {
    switch (nbBpp) {
      case 1: return {uint8_t(index[0] << 7 | index[1] << 6)};
      case 4: return {uint8_t(index[0] << 4 | index[1])};
      default: return {index[0], index[1]};
    }
  };
  // Bottom row first, as in the file.
  d.lignes = {ligne(bas), ligne(haut)};
  // The count is written only for a table shorter than the depth allows: 4 colours at 8 bits set
  // it to 4, while 256 colours leave it at its default. n must be read before the palette is moved
  // away below.
  if (n < 1 << nbBpp) d.clrUsed = uint32_t(n);
  d.palette = std::move(palette);
  return d;
}

// Entries are in blue, green, red, reserved order. Laid out by ImagePalette() they give the same
// four quadrants as Image24(), so both kinds of image share their expected colours.
std::vector<RGBQUAD> Couleurs4() {
  return {{0, 0, 255, 0}, {255, 255, 255, 0}, {255, 0, 0, 0}, {0, 255, 0, 0}};
}

// Leaves the pixel rows unset, so use it where only depth and dimensions matter. At 16 bits it
// asks for explicit channel masks of 5, 6 and 5 bits: 0xF800 covers the top five bits, 0x07E0 the
// middle six and 0x001F the low five.
DescriptionBmp ImageSansPalette(uint16_t nbBpp) {
  DescriptionBmp d;
  d.largeur = 2;
  d.hauteur = 2;
  d.nbBpp = nbBpp;
  if (nbBpp == 16) {
    d.compression = BI_BITFIELDS;
    d.masques = {0xF800, 0x07E0, 0x001F};
  }
  return d;
}

const QColor ROUGE(255, 0, 0), VERT(0, 255, 0), BLEU(0, 0, 255), BLANC(255, 255, 255),
    NOIR(0, 0, 0), CYAN(0, 255, 255), JAUNE(255, 255, 0), MAGENTA(255, 0, 255), ARGENT(192, 192, 192);

// Colours become "#rrggbb" strings so that a failed comparison prints readable values. The names
// leave out alpha, which therefore plays no part in the comparison.
QStringList Noms(std::initializer_list<QColor> couleurs) {
  QStringList noms;
  for (const QColor& c : couleurs) noms << c.name();
  return noms;
}

// The colour of each quadrant of a grabbed 2 x 2 image: top left, top right,
// bottom left, bottom right.
QStringList Quadrants(const QImage& image) {
  // Samples sit at one quarter and three quarters of each side, in the middle of each stretched
  // pixel and far from the borders between them. In a grab 400 wide, that is x = 100 and x = 300.
  const int l = image.width(), h = image.height();
  return Noms({image.pixelColor(l / 4, h / 4), image.pixelColor(3 * l / 4, h / 4),
               image.pixelColor(l / 4, 3 * h / 4), image.pixelColor(3 * l / 4, 3 * h / 4)});
}

// Throws the exception of its table row when it receives a user event.
class Lanceur : public QObject {
 public:
  int genre = 0;

 protected:
  // Other events keep their normal handling, so the object throws only for the QEvent::User that a
  // test posts to it.
  bool event(QEvent* evenement) override {
    if (evenement->type() != QEvent::User) return QObject::event(evenement);
    switch (genre) {
      case 0: throw EInOutError(IO_ECRITURE_DISQUE, TexteErreurES(IO_ECRITURE_DISQUE));
      case 1: throw std::bad_alloc();
      default: throw std::runtime_error("panne");
    }
  }
};

// Runs `action` once the next modal window is up, then closes it.
void PendantLeDialogue(QDialog* dialogue, std::function<void()> action,
                       int resultat = QDialog::Rejected) {
  // The zero timer cannot fire until an event loop turns, and the next one to turn is the modal
  // loop started by the command under test. Call this before Declencher(): afterwards would be too
  // late, since the command returns only when the dialog has closed. With the dialog as context,
  // the timer is dropped if the dialog is destroyed first.
  QTimer::singleShot(0, dialogue, [dialogue, action, resultat] {
    if (action) action();
    dialogue->done(resultat);
  });
}
}  // namespace

// Qt Test runs each private slot as a test and calls init() and cleanup() around it, once per data
// row where a matching _data slot exists. Rows therefore never inherit an image, a caption or a
// message from one another.
class TestPrincipal : public QObject {
  Q_OBJECT

 private:
  std::unique_ptr<EnregistreurMessages> FMessages;
  DialoguesScriptes FDialogues;

  // The widget the image is painted on, inside the view.
  QWidget* Zone() const { return FrmPrincipal->findChild<QWidget*>(QStringLiteral("ZoneImage")); }
  // Grabbing runs the widget's own painting code into an image, so this shows what the window
  // would draw now, whether or not a repaint has already taken place.
  QImage Ecran() const { return Zone()->grab().toImage(); }
  // Looks the action up by object name and triggers it directly, so the handler has finished when
  // this returns, any modal dialog included. A misspelt name fails here with the name as the
  // message.
  void Declencher(const char* item) {
    QAction* action = FrmPrincipal->findChild<QAction*>(QLatin1String(item));
    QVERIFY2(action, item);
    action->trigger();
  }
  // Chooses an item with the mouse in its popped-up menu.
  void CliquerMenu(const char* menu, const char* item) {
    QMenu* liste = FrmPrincipal->findChild<QMenu*>(QLatin1String(menu));
    QAction* action = FrmPrincipal->findChild<QAction*>(QLatin1String(item));
    QVERIFY(liste && action);
    // The popup comes first because item rectangles are meaningful only once the menu is laid out
    // and shown. The click then follows the path of a real user event, which trigger() does not.
    liste->popup(FrmPrincipal->mapToGlobal(QPoint(0, 0)));
    QVERIFY(QTest::qWaitForWindowExposed(liste));
    QTest::mouseClick(liste, Qt::LeftButton, {}, liste->actionGeometry(action).center());
    // Choosing an item closes its menu; one still open means that the click missed the item.
    QVERIFY(!liste->isVisible());
  }
  void Ouvrir(const QString& chemin) {
    // The answer is queued before the trigger because the handler asks for its file during the
    // call.
    FDialogues.reponses.push_back(chemin);
    Declencher("Ouvrir");
  }
  // Gives "title | text" for each recorded box in order, so one comparison checks the number,
  // order and wording together.
  QStringList Textes() const {
    QStringList textes;
    for (const Message& m : FMessages->messages)
      textes << QString::fromStdString(m.titre + " | " + m.texte);
    return textes;
  }

 private slots:
  // Recorder and scripted dialogs are in place before the windows exist, so nothing the windows do
  // at start-up can reach a real box or file dialog. Assigning {} also throws away answers and
  // requests left by the previous test.
  void init() {
    FMessages = std::make_unique<EnregistreurMessages>();
    FDialogues = {};
    InstallerDialogues(&FDialogues);
    CreerFenetres();
    FrmPrincipal->show();
    // Paint counts and grabs need a window that is really exposed; until then Qt may hold repaints
    // back.
    QVERIFY(QTest::qWaitForWindowExposed(FrmPrincipal));
  }

  void cleanup() {
    // Reverse order of init(): the windows go first, while the dialogs and the recorder they may
    // still call are in place.
    DetruireFenetres();
    InstallerDialogues(nullptr);
    FMessages.reset();
  }

  void demarrage() {
    QCOMPARE(FrmPrincipal->windowTitle(), QStringLiteral("Fichiers Bitmap "));
    QVERIFY(FrmPrincipal->FBitmap != nullptr);
    // With no image loaded the area is plain silver. Later tests use the same four values as the
    // sign that nothing is drawn.
    QCOMPARE(Quadrants(Ecran()), Noms({ARGENT, ARGENT, ARGENT, ARGENT}));
    // KRova's own icon, in every size the theme has.
    const QIcon icone = FrmPrincipal->windowIcon();
    QVERIFY(!icone.isNull());
    QVERIFY(icone.availableSizes().contains(QSize(16, 16)) && icone.availableSizes().contains(QSize(256, 256)));
    const QColor premiereCase = icone.pixmap(QSize(32, 32)).toImage().pixelColor(8, 8);  // dark blue
    QVERIFY(premiereCase.blue() > 100 && premiereCase.red() < 80);
    // Created in order, all but the main window hidden.
    QVERIFY(FrmPalette && FrmInfo && FrmAjuste && FrmGriser);
    for (QWidget* w : std::initializer_list<QWidget*>{FrmPalette, FrmInfo, FrmAjuste, FrmGriser})
      QVERIFY(!w->isVisible());
    QCOMPARE(FrmPalette->windowTitle(), QStringLiteral("Palette"));
    QCOMPARE(FrmPalette->size(), QSize(256, 256));
    QCOMPARE(FrmInfo->windowTitle(), QStringLiteral("Informations"));
  }

  void menu() {
    // Each menu: its items in order, as "name=text"; separators as "name=-";
    // every command has a shortcut of its own.
    const std::vector<std::pair<const char*, QStringList>> attendu = {
        {"MainMenu",
         {"Fichier=&Fichier", "Edition=&Edition", "Affichage=&Affichage", "Options=&Image", "Couleurs1=&Couleurs"}},
        {"Fichier",
         {"Ouvrir=&Ouvrir", "Importer=&Importer...", "N5=-", "ImageSuivante=Image &suivante",
          "ImagePrecedente=Image &précédente", "N3=-", "Sauvegarder=&Sauvegarder",
          "Sauvegardersous=&Sauvegarder sous...", "N1=-", "Proprietes=&Propriétés", "N2=-",
          "Quitter=&Quitter"}},
        {"Edition", {"Annuler=&Annuler", "Retablir=&Rétablir"}},
        {"Affichage",
         {"Ajuster=&Ajuster à la fenêtre", "TailleReelle=&Taille réelle", "ZoomAvant=&Zoom avant",
          "ZoomArriere=Zoom a&rrière"}},
        {"Options", {"Renverser1=&Renverser", "Pivoter=&Pivoter"}},
        {"Pivoter", {"PivoterDroite=90° à &droite", "PivoterGauche=90° à &gauche", "Pivoter180=&180°"}},
        {"Renverser1", {"Horizontal=&Horizontal", "Vertical=&Vertical"}},
        {"Couleurs1", {"Palette=&Palette", "Traitements=&Traitements", "Conversion1=&Conversion"}},
        {"Palette",
         {"Afficherlapalette=&Afficher la palette", "Charger=&Charger...",
          "Enregistrer=&Enregistrer..."}},
        {"Traitements", {"AjusterRVB=&Ajuster RVB...", "Griser=&Griser...", "Negatif=&Négatif"}},
        {"Conversion1",
         {"N24bitsparPixel1=&24 bits par Pixel", "N32bitsparPixel1=&32 bits par Pixel", "N4=-",
          "N16bitsparPixel1=&16 bits par Pixel...", "N8bitsparPixel1=&8 bits par Pixel...",
          "N4bitsparPixel1=&4 bits par Pixel...", "N1bitparPixel1=&1 bit par Pixel..."}},
    };
    // Collects the shortcuts of all the menus together, since two commands with the same keys
    // conflict even when they sit in different menus.
    QStringList raccourcis;
    for (const auto& [nom, items] : attendu) {
      // The menu bar is not a QMenu, so it is fetched apart; the cast gives both branches one
      // type.
      QWidget* menu = nom == QLatin1String("MainMenu")
                          ? static_cast<QWidget*>(FrmPrincipal->menuBar())
                          : FrmPrincipal->findChild<QMenu*>(QLatin1String(nom));
      QVERIFY2(menu, nom);
      QStringList vus;
      for (QAction* a : menu->actions()) {
        vus << a->objectName() + QLatin1Char('=') + (a->isSeparator() ? QStringLiteral("-") : a->text());
        // Separators and items that open a submenu run no command, so neither a shortcut nor the
        // enabled state is expected of them.
        if (a->isSeparator() || a->menu() != nullptr) continue;
        QVERIFY2(!a->shortcut().isEmpty(), qPrintable(a->objectName()));
        for (const QKeySequence& touches : a->shortcuts()) raccourcis << touches.toString();
        // Nothing to undo or redo yet.
        QCOMPARE(a->isEnabled(), nom != QLatin1String("Edition"));
      }
      QCOMPARE(vus, items);
    }
    // A set drops duplicates, so equal sizes mean that no key sequence is used twice.
    QCOMPARE(QSet<QString>(raccourcis.begin(), raccourcis.end()).size(), raccourcis.size());
  }

  void garde_data() {
    QTest::addColumn<QString>("item");
    for (const char* item : {"Sauvegarder", "Sauvegardersous", "Proprietes", "Horizontal", "Vertical",
                             "PivoterDroite", "PivoterGauche", "Pivoter180",
                             "Afficherlapalette", "Charger", "Enregistrer", "AjusterRVB", "Griser",
                             "Negatif", "N24bitsparPixel1", "N32bitsparPixel1"})
      QTest::newRow(item) << QString::fromLatin1(item);
  }

  // Before any image, and after a failed open that followed a good one.
  void garde() {
    QFETCH(QString, item);
    // The second pass loads a good image and then a bad one. It shows that the commands go by
    // whether an image is held now and not by whether one was ever opened.
    for (bool apresEchec : {false, true}) {
      if (apresEchec) {
        Ouvrir(EcrireBmp(Image24()));
        DescriptionBmp mauvais = Image24();
        mauvais.bfType = 0x4141;
        Ouvrir(EcrireBmp(mauvais));
        // The failed open has reported its own error; clearing it leaves exactly one message for
        // the command to add.
        FMessages->messages.clear();
      }
      FDialogues.demandes.clear();
      // Read after the opens, because the caption differs between the two passes.
      const QString titre = FrmPrincipal->windowTitle();
      Declencher(item.toLatin1().constData());
      QCOMPARE(FMessages->messages.size(), size_t(1));
      const Message& m = FMessages->messages[0];
      QCOMPARE(m.texte, std::string("Aucun Bitmap chargé !"));
      QCOMPARE(m.titre, std::string("Erreur"));
      QVERIFY(m.icone == IconeMessage::Erreur && m.boutons == BoutonsMessage::Ok);
      // The refusal comes before any file dialog, so the user is not asked for a path that could
      // not be used.
      QVERIFY(FDialogues.demandes.isEmpty());
      QCOMPARE(FrmPrincipal->windowTitle(), titre);
      for (QWidget* w : std::initializer_list<QWidget*>{FrmPalette, FrmInfo, FrmAjuste, FrmGriser})
        QVERIFY(!w->isVisible());
      FMessages->messages.clear();
    }
  }

  void ouverture() {
    // Kept for the last check, which compares the pointer itself: opening, cancelling and failing
    // must all work on the same engine object.
    TFichierBitmap* moteur = FrmPrincipal->FBitmap;
    const QString chemin = EcrireBmp(Image24());
    Ouvrir(chemin);
    QVERIFY(FMessages->messages.empty());
    QCOMPARE(FrmPrincipal->windowTitle(), chemin);
    QCOMPARE(Quadrants(Ecran()), Noms({ROUGE, BLANC, BLEU, VERT}));

    // Cancelling changes nothing.
    Declencher("Ouvrir");
    // One request from the successful open and one from the cancelled dialog, which found the
    // answer queue empty.
    QCOMPARE(FDialogues.demandes.size(), 2);
    QCOMPARE(FrmPrincipal->windowTitle(), chemin);
    QCOMPARE(Quadrants(Ecran()), Noms({ROUGE, BLANC, BLEU, VERT}));

    // A rejected file: the engine's message, caption "Bitmap", nothing drawn.
    DescriptionBmp texte = Image24();
    // The BMP signature is 0x4D42, so this value matches it in one byte only; a check of a single
    // byte would let the file through.
    texte.bfType = 0x6F42;
    Ouvrir(EcrireBmp(texte, QStringLiteral("texte.bmp")));
    QCOMPARE(Textes(), QStringList{QStringLiteral("KRova | Mauvais format de bitmap.")});
    QCOMPARE(FrmPrincipal->windowTitle(), QStringLiteral("Bitmap"));
    QCOMPARE(Quadrants(Ecran()), Noms({ARGENT, ARGENT, ARGENT, ARGENT}));

    // The engine object is never replaced, whatever activates the window.
    QEvent activation(QEvent::WindowActivate);
    QApplication::sendEvent(FrmPrincipal, &activation);
    QCOMPARE(FrmPrincipal->FBitmap, moteur);
  }

  // A file cut short inside its pixel rows, opened from the menu: the I/O
  // error ends the handler and reaches the default report; the program goes on.
  void erreurEntreeSortie() {
    const QString bon = EcrireBmp(Image24());
    Ouvrir(bon);
    DescriptionBmp coupe = Image24();
    // The complete file takes 54 bytes of headers and two rows of 8 bytes, 70 in all. Cutting it
    // at 60 leaves the headers valid and ends the data inside the first stored row, so the failure
    // comes while pixels are being read.
    coupe.tronquerA = 60;
    const QString chemin = EcrireBmp(coupe, QStringLiteral("coupe.bmp"));
    FDialogues.reponses.push_back(chemin);
    CliquerMenu("Fichier", "Ouvrir");
    QCOMPARE(FMessages->messages.size(), size_t(1));
    const Message& m = FMessages->messages[0];
    QCOMPARE(m.texte, std::string("Erreur d'entrée-sortie 100 : lecture au-delà de la fin du fichier"));
    QCOMPARE(m.titre, std::string("KRova"));
    QVERIFY(m.icone == IconeMessage::Erreur);
    // What the handler did before the failure stays done: image gone, caption kept.
    QCOMPARE(FrmPrincipal->windowTitle(), bon);
    FMessages->messages.clear();
    // The window shows what the object now holds: nothing, on silver.
    {
      // Counts this open alone. The count is checked before Ecran(), whose grab would add a paint
      // of its own.
      CompteurPeintures peintures(Zone());
      Ouvrir(chemin);
      QCOMPARE(FMessages->messages.size(), size_t(1));
      QVERIFY(peintures.nombre >= 1);
      QCOMPARE(Quadrants(Ecran()), Noms({ARGENT, ARGENT, ARGENT, ARGENT}));
    }
    FMessages->messages.clear();
    // The object must count as empty after the failure, so the command gives the usual refusal and
    // does not describe a half-read image.
    Declencher("Proprietes");
    QCOMPARE(Textes(), QStringList{QStringLiteral("Erreur | Aucun Bitmap chargé !")});
    // Still running, the menu too: a good file opens from it.
    FDialogues.reponses.push_back(bon);
    CliquerMenu("Fichier", "Ouvrir");
    QCOMPARE(FrmPrincipal->windowTitle(), bon);
    QCOMPARE(Quadrants(Ecran()), Noms({ROUGE, BLANC, BLEU, VERT}));
  }

  // A valid file whose pixel buffer cannot be allocated, opened from the menu
  // in a child process with a limited address space: the default report
  // shows it and the program goes on.
  void memoireInsuffisante() {
#ifdef KROVA_ASAN
    QSKIP("AddressSanitizer reserves the address space a limit would need");
#endif
    DescriptionBmp grand;
    // A row takes 16384 x 3 = 49152 bytes, already a multiple of 4, and 43690 of them make
    // 2,147,450,880 bytes, just under 2 GiB. The size still fits a signed 32-bit integer, so the
    // allocation is what has to fail.
    grand.largeur = 16384;
    grand.hauteur = 43690;  // 2 GiB of rows, left as a hole in the file
    // Only the 54 header bytes are written; resize_file() then extends the file to its full length
    // without storing the rows.
    grand.tronquerA = 54;
    const QString chemin = EcrireBmp(grand, QStringLiteral("grand.bmp"));
    std::filesystem::resize_file(chemin.toStdString(), 54 + uint64_t(16384) * 3 * 43690);
    const QString bon = EcrireBmp(Image24());

    // Buffered output would be copied into the child and could be printed twice, so it is flushed
    // before the fork.
    std::fflush(nullptr);
    const pid_t enfant = ::fork();
    if (enfant == 0) {
      // The first number in statm is the process's address space in pages. The limit is that
      // amount plus 512 MiB: enough for menus and messages to work, far too little for a buffer of
      // nearly 2 GiB.
      long pages = 0;
      std::ifstream("/proc/self/statm") >> pages;
      const rlim_t octets = rlim_t(pages) * rlim_t(::sysconf(_SC_PAGESIZE)) + (rlim_t(512) << 20);
      const rlimit limite{octets, octets};
      // The child leaves through _exit() on each path, so it runs no destructors and never returns
      // into the test runner. Status 2 means that the limit could not be set, 1 that an
      // expectation failed and 0 success.
      if (::setrlimit(RLIMIT_AS, &limite) != 0) ::_exit(2);
      FDialogues.reponses.push_back(chemin);
      CliquerMenu("Fichier", "Ouvrir");
      const bool rapport = Textes() == QStringList{QStringLiteral("KRova | Mémoire insuffisante.")};
      FDialogues.reponses.push_back(bon);
      CliquerMenu("Fichier", "Ouvrir");
      // The message count must still be 1, which shows that the second open added no error.
      const bool continue_ = FrmPrincipal->windowTitle() == bon && FMessages->messages.size() == 1;
      ::_exit(rapport && continue_ ? 0 : 1);
    }
    int etat = 0;
    QCOMPARE(::waitpid(enfant, &etat, 0), enfant);
    // A child ended by a signal has no exit status to read, so this is checked before WEXITSTATUS.
    QVERIFY2(WIFEXITED(etat), "the child was killed");
    QCOMPARE(WEXITSTATUS(etat), 0);
  }

  void rapportParDefaut_data() {
    QTest::addColumn<int>("genre");
    QTest::addColumn<QString>("texte");
    QTest::newRow("entrée-sortie") << 0 << QStringLiteral("Erreur d'entrée-sortie 101 : erreur d'écriture sur le disque");
    QTest::newRow("mémoire") << 1 << QStringLiteral("Mémoire insuffisante.");
    QTest::newRow("autre") << 2 << QStringLiteral("Erreur : panne");
  }

  // Any event handler's failure reaches the report at the event dispatch.
  void rapportParDefaut() {
    QFETCH(int, genre);
    QFETCH(QString, texte);
    Lanceur lanceur;
    lanceur.genre = genre;
    // The queue takes ownership of the event, hence the new. sendPostedEvents() delivers it at
    // once, so the exception is raised and reported before the next line runs.
    QCoreApplication::postEvent(&lanceur, new QEvent(QEvent::User));
    QCoreApplication::sendPostedEvents(&lanceur, QEvent::User);
    QCOMPARE(Textes(), QStringList{QStringLiteral("KRova | ") + texte});
    QVERIFY(FMessages->messages[0].icone == IconeMessage::Erreur);
  }

  // A 0 x 0 image cannot be drawn. Its message is raised inside the paint
  // event but shown after it, with no painter open and no paint running; the
  // repaints that follow (closing the box exposes the window) show it no
  // more, a resize shows it once again.
  void imageVide() {
    // Despite its name it counts the paint events seen so far; nothing lowers it. The presenter
    // below uses the difference between two readings.
    int peinturesEnCours = 0;
    bool peintreOuvert = false;
    std::vector<Message> vus;
    struct Sonde : QObject {
      int* enCours;
      bool eventFilter(QObject*, QEvent* e) override {
        if (e->type() == QEvent::Paint) ++*enCours;
        return false;
      }
    } sonde;
    sonde.enCours = &peinturesEnCours;
    Zone()->installEventFilter(&sonde);
    // Starts true and is combined with each box's result, so one box during which the repaint did
    // not happen is enough to fail the test. peintreOuvert works the other way round and keeps the
    // first true.
    bool repeinte = true;
    bool redimensionner = false;  // the user resizes the window twice while the box is up
    // Replaces the recorder's presenter for this test. The callback holds references to local
    // variables, so the former presenter must be put back before they go out of scope.
    const PresentateurMessages precedent = InstallerPresentateur([&](const Message& m) -> ReponseMessage {
      vus.push_back(m);
      peintreOuvert = peintreOuvert || Zone()->paintingActive() || FrmPrincipal->paintingActive();
      // As a real box does: the window is painted again while it is up.
      const int avant = peinturesEnCours;
      // repaint() paints at once, so exactly one more paint event is expected. If the box were
      // shown from inside a paint event, this nested repaint would be recursive.
      Zone()->repaint();
      repeinte = repeinte && peinturesEnCours == avant + 1;
      // The flag is cleared before the resizes, so a box shown as a result of them does not resize
      // the window again.
      if (std::exchange(redimensionner, false)) {
        for (int i = 1; i <= 2; ++i) {
          FrmPrincipal->resize(FrmPrincipal->width() + 10, FrmPrincipal->height());
          QCoreApplication::processEvents();
        }
      }
      return ReponseMessage::Ok;
    });
    DescriptionBmp vide;
    vide.largeur = 0;
    vide.hauteur = 0;
    const QString chemin = EcrireBmp(vide, QStringLiteral("vide.bmp"));
    Ouvrir(chemin);
    QCOMPARE(FrmPrincipal->windowTitle(), chemin);
    // The open has returned and still no box is up: the message waits for the event loop, which
    // QTRY_COMPARE then turns until it appears.
    QVERIFY(vus.empty());  // not during the paint
    QTRY_COMPARE(vus.size(), size_t(1));
    QCOMPARE(vus[0].texte, std::string("Erreur à l'affichage du Bitmap."));
    QCOMPARE(vus[0].titre, std::string("Krova"));
    // Repaints at an unchanged size must stay silent. Each pass also empties the event queue, so a
    // box that was merely delayed would show up in the count.
    for (int i = 0; i < 3; ++i) {
      Zone()->repaint();
      QCoreApplication::processEvents();
    }
    QCOMPARE(vus.size(), size_t(1));
    FrmPrincipal->resize(FrmPrincipal->width() + 40, FrmPrincipal->height() + 30);
    QTRY_COMPARE(vus.size(), size_t(2));
    QCoreApplication::processEvents();
    QCOMPARE(vus.size(), size_t(2));
    // Two new sizes while a box is up: one more box after it, not two.
    redimensionner = true;
    FrmPrincipal->resize(FrmPrincipal->width() + 10, FrmPrincipal->height());
    QTRY_COMPARE(vus.size(), size_t(4));
    // Several turns of the loop give a surplus fifth box the chance to appear before the count is
    // checked again.
    for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
    QCOMPARE(vus.size(), size_t(4));
    QVERIFY(!peintreOuvert);
    QVERIFY(repeinte);
    InstallerPresentateur(precedent);
    Zone()->removeEventFilter(&sonde);
  }

  // A dropped .bmp file opens as "&Ouvrir" opens it, once the drop is over;
  // text, several files or another kind of file are refused.
  void deposer() {
    const QString chemin = EcrireBmp(Image24());
    // Sends the enter and drop events straight to the window and returns whether it accepted both.
    // sendEvent() is synchronous, so the mime data may be a local variable.
    auto deposer = [](QMimeData* donnees) {
      const QPoint centre = FrmPrincipal->rect().center();
      QDragEnterEvent entree(centre, Qt::CopyAction, donnees, Qt::LeftButton, {});
      QApplication::sendEvent(FrmPrincipal, &entree);
      QDropEvent depot(centre, Qt::CopyAction, donnees, Qt::LeftButton, {});
      QApplication::sendEvent(FrmPrincipal, &depot);
      return entree.isAccepted() && depot.isAccepted();
    };
    QMimeData texte;
    texte.setText(chemin);
    QMimeData deux;
    deux.setUrls({QUrl::fromLocalFile(chemin), QUrl::fromLocalFile(chemin)});
    QMimeData palette;
    // The file need not exist: its extension is what gets it refused.
    palette.setUrls({QUrl::fromLocalFile(QString::fromStdString(DossierTemporaire()) + QStringLiteral("/a.krv"))});
    QMimeData distant;
    // Ends in .bmp but is not a local file, so a check of the extension alone would accept it.
    distant.setUrls({QUrl(QStringLiteral("http://exemple.org/image.bmp"))});
    for (QMimeData* refuse : {&texte, &deux, &palette, &distant}) {
      QVERIFY(!deposer(refuse));
      // An accepted drop opens its file later, from the event loop. Turning the loop here would
      // bring out such an open before the caption is compared.
      QCoreApplication::processEvents();
      QCOMPARE(FrmPrincipal->windowTitle(), QStringLiteral("Fichiers Bitmap "));
    }
    QMimeData fichier;
    fichier.setUrls({QUrl::fromLocalFile(chemin)});
    QVERIFY(deposer(&fichier));
    QTRY_COMPARE(FrmPrincipal->windowTitle(), chemin);
    QCOMPARE(Quadrants(Ecran()), Noms({ROUGE, BLANC, BLEU, VERT}));
    // The same checks and messages as "&Ouvrir".
    DescriptionBmp mauvais = Image24();
    mauvais.bfType = 0x6F42;
    // The drop itself is accepted because the name ends in .bmp; the wrong signature is found only
    // when the file is opened, and is reported just as from the menu.
    fichier.setUrls({QUrl::fromLocalFile(EcrireBmp(mauvais, QStringLiteral("mauvais.bmp")))});
    QVERIFY(deposer(&fichier));
    QTRY_COMPARE(FrmPrincipal->windowTitle(), QStringLiteral("Bitmap"));
    QCOMPARE(Textes(), QStringList{QStringLiteral("KRova | Mauvais format de bitmap.")});
    QVERIFY(FDialogues.demandes.isEmpty());
  }

  void sauvegarde() {
    const QString chemin = EcrireBmp(Image24());
    const QString autre = EcrireBmp(Image24(), QStringLiteral("autre.bmp"));
    Ouvrir(chemin);
    Declencher("Negatif");
    Declencher("Sauvegarder");
    // These bytes are the reference for the rest of the test. Differing from the built file proves
    // that the change reached the disk and not just the screen.
    const std::vector<uint8_t> negatif = LireFichier(chemin.toStdString());
    QVERIFY(negatif != FabriquerBmp(Image24()));

    // Cancelled: nothing written.
    Declencher("Sauvegardersous");
    QCOMPARE(LireFichier(autre.toStdString()), FabriquerBmp(Image24()));

    FDialogues.reponses.push_back(autre);
    Declencher("Sauvegardersous");
    QCOMPARE(LireFichier(autre.toStdString()), negatif);
    // From now on "Sauvegarder" writes to the new path; the caption stays.
    Declencher("Negatif");
    Declencher("Sauvegarder");
    QCOMPARE(LireFichier(autre.toStdString()), FabriquerBmp(Image24()));
    QCOMPARE(LireFichier(chemin.toStdString()), negatif);
    QCOMPARE(FrmPrincipal->windowTitle(), chemin);
    // No action is needed inside the window; the call only closes it, so that the command can
    // return. The labels keep their text and are read afterwards.
    PendantLeDialogue(FrmInfo, nullptr);
    Declencher("Proprietes");
    QCOMPARE(FrmInfo->lbChemin->text(), CheminAffiche(autre));
    QVERIFY(FMessages->messages.empty());
  }

  void commandes_data() {
    QTest::addColumn<QString>("item");
    QTest::addColumn<QStringList>("apres");
    // From red, white over blue, green: the columns swap here and the rows swap for Vertical. The
    // negative takes each channel from 255, so red becomes cyan, white black, blue yellow and
    // green magenta.
    QTest::newRow("Horizontal") << "Horizontal" << Noms({BLANC, ROUGE, VERT, BLEU});
    QTest::newRow("Vertical") << "Vertical" << Noms({BLEU, VERT, ROUGE, BLANC});
    QTest::newRow("Negatif") << "Negatif" << Noms({CYAN, NOIR, JAUNE, MAGENTA});
    // Already 24 bits: the image stays, the window repaints all the same.
    QTest::newRow("24 bits") << "N24bitsparPixel1" << Noms({ROUGE, BLANC, BLEU, VERT});
    QTest::newRow("32 bits") << "N32bitsparPixel1" << Noms({ROUGE, BLANC, BLEU, VERT});
  }

  // Each command repaints before it returns, showing the changed image.
  void commandes() {
    QFETCH(QString, item);
    QFETCH(QStringList, apres);
    Ouvrir(EcrireBmp(Image24()));
    CompteurPeintures peintures(Zone());
    Declencher(item.toLatin1().constData());
    // Checked before the grab and without turning the event loop, so the paint must have happened
    // inside the command.
    QVERIFY(peintures.nombre >= 1);
    QCOMPARE(Quadrants(Ecran()), apres);
    QVERIFY(FMessages->messages.empty());
  }

  void conversionsSurPalette() {
    Ouvrir(EcrireBmp(ImagePalette(8, Couleurs4())));
    QCOMPARE(Quadrants(Ecran()), Noms({ROUGE, BLANC, BLEU, VERT}));
    Declencher("N32bitsparPixel1");
    QCOMPARE(FrmPrincipal->FBitmap->FNbBpp, uint8_t(32));
    QCOMPARE(Quadrants(Ecran()), Noms({ROUGE, BLANC, BLEU, VERT}));
    // The fourth byte of each 32-bit pixel must be 255. The palette entries carry 0 there, so the
    // value has to come from the conversion and cannot be a plain copy of the entry.
    for (int ligne = 0; ligne < 2; ++ligne)
      for (int x = 0; x < 2; ++x) QCOMPARE(Ligne(*FrmPrincipal->FBitmap, ligne)[4 * x + 3], uint8_t(255));
    // Deeper than 8 bits now: the palette commands refuse.
    Declencher("Enregistrer");
    QCOMPARE(Textes(), QStringList{QStringLiteral("Erreur ! | Ce bitmap ne possède pas de palette.")});
  }

  void refusPalette_data() {
    QTest::addColumn<int>("nbBpp");
    for (int n : {16, 24, 32}) QTest::newRow(qPrintable(QString::number(n))) << n;
  }

  void refusPalette() {
    QFETCH(int, nbBpp);
    Ouvrir(EcrireBmp(ImageSansPalette(uint16_t(nbBpp))));
    FDialogues.demandes.clear();
    // Loading has a message of its own, while saving and showing share theirs; the expected list
    // follows the order of these three calls.
    Declencher("Charger");
    Declencher("Enregistrer");
    Declencher("Afficherlapalette");
    QCOMPARE(Textes(), (QStringList{QStringLiteral("Erreur ! | Ce bitmap ne peut reçevoir de palette."),
                                    QStringLiteral("Erreur ! | Ce bitmap ne possède pas de palette."),
                                    QStringLiteral("Erreur ! | Ce bitmap ne possède pas de palette.")}));
    for (const Message& m : FMessages->messages)
      QVERIFY(m.icone == IconeMessage::Erreur && m.boutons == BoutonsMessage::Ok);
    QVERIFY(FDialogues.demandes.isEmpty());
    QVERIFY(!FrmPalette->isVisible());
  }

  void dialoguesPalette_data() {
    QTest::addColumn<int>("nbBpp");
    for (int n : {1, 4, 8}) QTest::newRow(qPrintable(QString::number(n))) << n;
  }

  // Cancelled palette dialogs change nothing and do not repaint; a palette
  // saved from one image and loaded into another recolours it at once.
  void dialoguesPalette() {
    QFETCH(int, nbBpp);
    // Full tables, 2, 16 or 256 entries. Only the first two get a colour, because they are the
    // ones available at each depth, and they are what the top row shows; the checks below
    // therefore look at quadrants 0 and 1 alone.
    const int n = 1 << nbBpp;
    std::vector<RGBQUAD> palette(size_t(n), RGBQUAD{0, 0, 0, 0}), autre(size_t(n), RGBQUAD{0, 0, 0, 0});
    palette[0] = {0, 0, 255, 0};  // red
    palette[1] = {255, 0, 0, 0};  // blue
    autre[0] = {0, 255, 0, 0};    // green
    autre[1] = {255, 255, 255, 0};
    const QString krv = QString::fromStdString(DossierTemporaire()) + QStringLiteral("/couleurs.krv");
    Ouvrir(EcrireBmp(ImagePalette(uint16_t(nbBpp), palette)));
    // Saves the red and blue table to a file, which is then loaded over the green and white one of
    // the second image.
    FDialogues.reponses.push_back(krv);
    Declencher("Enregistrer");

    Ouvrir(EcrireBmp(ImagePalette(uint16_t(nbBpp), autre), QStringLiteral("autre.bmp")));
    QCOMPARE(Quadrants(Ecran())[0], VERT.name());
    FDialogues.demandes.clear();
    {
      CompteurPeintures peintures(Zone());
      // No answer is queued, so both dialogs are cancelled. A repaint here would mean that the
      // command went on without a path.
      Declencher("Charger");
      Declencher("Enregistrer");
      QCOMPARE(peintures.nombre, 0);
    }
    QCOMPARE(FDialogues.demandes, (QStringList{QStringLiteral("OuvrirPalette"), QStringLiteral("SauvegarderPalette")}));
    CompteurPeintures peintures(Zone());
    FDialogues.reponses.push_back(krv);
    Declencher("Charger");
    QVERIFY(peintures.nombre >= 1);
    QCOMPARE(Quadrants(Ecran())[0], ROUGE.name());
    QCOMPARE(Quadrants(Ecran())[1], BLEU.name());
    QVERIFY(FMessages->messages.empty());
  }

  // The dialogs' totals reach the engine limited to what it accepts, in one
  // call; the window repaints whatever the dialog's result.
  void traitements() {
    DescriptionBmp d;
    d.largeur = 1;
    d.hauteur = 1;
    d.nbBpp = 24;
    d.lignes = {{100, 100, 100}};
    const QString chemin = EcrireBmp(d);
    // A second engine object, used without any window, works out the expected pixels. The test
    // thus checks what the dialogs pass on and does not repeat the arithmetic.
    TFichierBitmap temoin;
    temoin.ChargerFichier(chemin.toStdString());
    // These are the totals after limiting: 250 becomes 100, 30 is within range and stays, -120
    // becomes -100.
    temoin.AjusterCanaux(100, 30, -100);
    Ouvrir(chemin);

    CompteurPeintures peintures(Zone());
    int avant = peintures.nombre;
    // Rejected with a total already set: the pixel must keep its 100, although the window
    // repaints.
    PendantLeDialogue(FrmAjuste, [] { FrmAjuste->FCumulRouge = 150; }, QDialog::Rejected);
    Declencher("AjusterRVB");
    // std::exchange returns the old count and stores the current one, so each check demands a
    // paint since the previous check.
    QVERIFY(peintures.nombre > std::exchange(avant, peintures.nombre));
    QCOMPARE(Ligne(*FrmPrincipal->FBitmap, 0)[0], uint8_t(100));

    PendantLeDialogue(FrmAjuste, [] {
      FrmAjuste->FCumulRouge = 250;
      FrmAjuste->FCumulVert = 30;
      FrmAjuste->FCumulBleu = -120;
    }, QDialog::Accepted);
    Declencher("AjusterRVB");
    QVERIFY(peintures.nombre > std::exchange(avant, peintures.nombre));
    QCOMPARE(Ligne(*FrmPrincipal->FBitmap, 0), Ligne(temoin, 0));

    // The reference goes on from its adjusted state, as the window's image does. The dialog's 256
    // is expected to reach the engine as 100.
    temoin.ConvertirEnGris(100);
    PendantLeDialogue(FrmGriser, [] { FrmGriser->FCumulIntensite = 256; }, QDialog::Accepted);
    Declencher("Griser");
    QVERIFY(peintures.nombre > std::exchange(avant, peintures.nombre));
    QCOMPARE(Ligne(*FrmPrincipal->FBitmap, 0), Ligne(temoin, 0));
    PendantLeDialogue(FrmGriser, [] { FrmGriser->FCumulIntensite = 0; }, QDialog::Rejected);
    Declencher("Griser");
    QVERIFY(peintures.nombre > std::exchange(avant, peintures.nombre));
    QCOMPARE(Ligne(*FrmPrincipal->FBitmap, 0), Ligne(temoin, 0));
    QVERIFY(FMessages->messages.empty());
  }

  void redimensionnement() {
    Ouvrir(EcrireBmp(Image24()));
    CompteurPeintures peintures(Zone());
    FrmPrincipal->resize(FrmPrincipal->width() + 120, FrmPrincipal->height() + 80);
    QVERIFY(peintures.nombre >= 1);
    const QImage ecran = Ecran();
    QCOMPARE(ecran.size(), Zone()->size());
    // The farthest corner must show the bottom right pixel: the image is stretched over the whole
    // area, with no uncovered strip after the window has grown.
    QCOMPARE(ecran.pixelColor(ecran.width() - 1, ecran.height() - 1), VERT);
    QCOMPARE(ecran.pixelColor(0, 0), ROUGE);
  }

  void proprietes_data() {
    QTest::addColumn<DescriptionBmp>("image");
    QTest::addColumn<QStringList>("lignes");
    DescriptionBmp d256;
    d256.largeur = 100;
    d256.hauteur = 50;
    d256.nbBpp = 8;
    // 256 entries of 4 bytes give the 1024 bytes expected below. The rows take 100 x 50 = 5000
    // bytes with no padding, and 5000 / 1024 = 4.88 is shown as 4,9 Ko.
    d256.palette = PaletteRampe(256);
    QTest::newRow("256 couleurs")
        << d256
        << QStringList{"Largeur : 100 px", "Hauteur : 50 px", "Bits par Pixels : 8 Bits",
                       "Nombre de couleur dans la palette : 256 Couleurs ",
                       "Dimension de l'image en octets   :4,9 Ko",
                       "Dimension de la palette en octets :1024 Octets"};
    QTest::newRow("24 bits")
        << ImageSansPalette(24)
        << QStringList{"Largeur : 2 px", "Hauteur : 2 px", "Bits par Pixels : 24 Bits",
                       "Nombre de couleur dans la palette :Aucune palette",
                       "Dimension de l'image en octets   :16 Octets",
                       "Dimension de la palette en octets :0 Octets"};
    QTest::newRow("2 couleurs")
        << ImagePalette(1, {{0, 0, 0, 0}, {255, 255, 255, 0}})
        << QStringList{"Largeur : 2 px", "Hauteur : 2 px", "Bits par Pixels : 1 Bits",
                       "Nombre de couleur dans la palette : 2 Couleurs ",
                       "Dimension de l'image en octets   :8 Octets",
                       "Dimension de la palette en octets :8 Octets"};
    // 512 x 512 x 4 = 1,048,576 bytes is exactly 1024 Ko. The switch to Mo comes only above that
    // value, so the text is still in Ko and takes the exponent form.
    DescriptionBmp mega;
    mega.largeur = 512;
    mega.hauteur = 512;
    mega.nbBpp = 32;
    QTest::newRow("1 Mo")
        << mega
        << QStringList{"Largeur : 512 px", "Hauteur : 512 px", "Bits par Pixels : 32 Bits",
                       "Nombre de couleur dans la palette :Aucune palette",
                       "Dimension de l'image en octets   :1,02E3 Ko",
                       "Dimension de la palette en octets :0 Octets"};
  }

  void proprietes() {
    QFETCH(DescriptionBmp, image);
    QFETCH(QStringList, lignes);
    // The expected sizes use a decimal comma. The default locale is global, so it is put back
    // before the first check that could leave the test early.
    QLocale::setDefault(QLocale(QLocale::French));
    const QString chemin = EcrireBmp(image);
    Ouvrir(chemin);
    bool visible = false;
    // Visibility has to be read inside the modal loop, since the window is hidden again by the
    // time the command returns.
    PendantLeDialogue(FrmInfo, [&visible] { visible = FrmInfo->isVisible(); });
    Declencher("Proprietes");
    QLocale::setDefault(QLocale::c());
    QVERIFY(visible);
    // The path depends on the temporary folder, so its line cannot be in the data table and is
    // added here.
    lignes.prepend(CheminAffiche(chemin));
    QCOMPARE((QStringList{FrmInfo->lbChemin->text(), FrmInfo->lbLargeur->text(),
                          FrmInfo->lbHauteur->text(), FrmInfo->lbNbBpp->text(),
                          FrmInfo->LbColorPal->text(), FrmInfo->lbImageDim->text(),
                          FrmInfo->lbDimPal->text()}),
             lignes);
    QCOMPARE(FrmInfo->lbDimPal->parentWidget(), static_cast<QWidget*>(FrmInfo->GrBxInfos));
    QCOMPARE(FrmInfo->GrBxInfos->title(), QStringLiteral("Infos"));
    QVERIFY(FMessages->messages.empty());
  }

  // A long path stays on one line, elided in the middle, over nothing below
  // it; the whole path is the label's tool tip.
  void cheminLong() {
    const QString dossier = QString::fromStdString(DossierTemporaire()) +
                            QStringLiteral("/un dossier au nom assez long pour tenir sur plusieurs lignes");
    // mkpath() also succeeds when the folder already exists.
    QVERIFY(QDir().mkpath(dossier));
    const QString chemin = dossier + QStringLiteral("/une image dont le nom est long aussi.bmp");
    EcrireFichier(chemin.toStdString(), FabriquerBmp(Image24()));
    Ouvrir(chemin);
    QRect chemin_, largeur_;
    // Positions are read while the window is shown, when its layout has been applied to this path.
    PendantLeDialogue(FrmInfo, [&] {
      chemin_ = FrmInfo->lbChemin->geometry();
      largeur_ = FrmInfo->lbLargeur->geometry();
    });
    Declencher("Proprietes");
    QVERIFY(chemin_.width() <= 273);
    QVERIFY(chemin_.bottom() < largeur_.top());
    const QString texte = FrmInfo->lbChemin->text();
    QVERIFY(texte.startsWith(QStringLiteral("Chemin  : ") + chemin.left(8)));
    QVERIFY(texte.endsWith(QStringLiteral("aussi.bmp")));
    // U+2026 is the ellipsis that Qt puts in place of the removed middle. The two checks above
    // make sure that both ends of the path survive.
    QVERIFY(texte.contains(QChar(0x2026)));
    QCOMPARE(FrmInfo->lbChemin->toolTip(), chemin);
  }

  // In a font wider than the designed one, no text is cut by the group's
  // border nor the group by the window's.
  void proprietesEnPoliceLarge() {
    Ouvrir(EcrireBmp(Image24()));
    const QFont avant = FrmInfo->font();
    QFont large = avant;
    large.setPixelSize(18);
    FrmInfo->setFont(large);
    QStringList coupes;
    int groupe = 0, fenetre = 0;
    // Collects the text of each label that reaches the group's right edge, so that a failure names
    // the labels that are cut.
    PendantLeDialogue(FrmInfo, [&] {
      for (QLabel* label : FrmInfo->GrBxInfos->findChildren<QLabel*>())
        if (label->geometry().right() >= FrmInfo->GrBxInfos->contentsRect().right()) coupes << label->text();
      groupe = FrmInfo->GrBxInfos->geometry().right();
      fenetre = FrmInfo->width();
    });
    Declencher("Proprietes");
    FrmInfo->setFont(avant);
    QCOMPARE(coupes, QStringList());
    QVERIFY(groupe < fenetre);
  }

  void formaterTaille_data() {
    QTest::addColumn<int>("taille");
    QTest::addColumn<QString>("texte");
    // Expected texts keep three significant digits, show at least one decimal below 1000 and take
    // an exponent from there on. 150016 / 1024 = 146.5 gives 147,0; 1023487 / 1024 is just under
    // 999.5 and gives 999,0, while 1023488 reaches it and gives 1E3. The unit changes just above
    // 1024 and 1048576, so both exact values stay in the smaller unit.
    const std::pair<int, const char*> cas[] = {
        {0, "0 Octets"},          {1024, "1024 Octets"},        {1025, "1,0 Ko"},
        {1126, "1,1 Ko"},         {1280, "1,3 Ko"},             {1536, "1,5 Ko"},
        {5000, "4,9 Ko"},         {102348, "99,9 Ko"},          {102349, "100,0 Ko"},
        {150016, "147,0 Ko"},     {1022976, "999,0 Ko"},        {1023487, "999,0 Ko"},
        {1023488, "1E3 Ko"},      {1048576, "1,02E3 Ko"},       {1048577, "1,0 Mo"},
        {3145728, "3,0 Mo"},      {1153433600, "1,1E3 Mo"},     {2147483647, "2,05E3 Mo"},
    };
    for (const auto& [taille, texte] : cas)
      QTest::newRow(QByteArray::number(taille).constData()) << taille << QString::fromUtf8(texte);
  }

  void formaterTaille() {
    QFETCH(int, taille);
    QFETCH(QString, texte);
    QLocale::setDefault(QLocale(QLocale::French));
    // Computed between the two locale changes and compared after them, so a failure cannot leave
    // French in force for later tests.
    const QString resultat = TFrmPrincipal::FormaterTaille(taille);
    QLocale::setDefault(QLocale::c());
    QCOMPARE(resultat, texte);
    // The separator follows the locale.
    QCOMPARE(TFrmPrincipal::FormaterTaille(taille), QString(texte).replace(QLatin1Char(','), QLatin1Char('.')));
  }

  void fenetrePalette_data() {
    QTest::addColumn<int>("nbCouleurs");
    QTest::newRow("2") << 2;
    QTest::newRow("256") << 256;
  }

  // Swatches of 16 x 16 pixels, 16 to a row, on white.
  void fenetrePalette() {
    QFETCH(int, nbCouleurs);
    std::vector<RGBQUAD> palette = PaletteRampe(nbCouleurs);
    Ouvrir(EcrireBmp(ImagePalette(nbCouleurs == 2 ? 1 : 8, palette)));
    TFichierBitmap* moteur = FrmPrincipal->FBitmap;
    QImage image;
    // The grab has to happen while the modal window is up; the image outlives it and is examined
    // afterwards.
    PendantLeDialogue(FrmPalette, [&image] { image = FrmPalette->grab().toImage(); });
    Declencher("Afficherlapalette");
    QVERIFY(FMessages->messages.empty());
    QCOMPARE(image.size(), QSize(256, 256));
    for (int i = 0; i < 256; ++i) {
      // Entry i sits in column i % 16 and row i / 16, and 8 more pixels lead to the swatch's
      // centre. Entry 17 is in column 1, row 1, and is sampled at (24, 24). Positions past the
      // last colour must stay white.
      const QPoint centre(16 * (i % 16) + 8, 16 * (i / 16) + 8);
      const QColor attendu = i < nbCouleurs ? QColor(palette[size_t(i)].rgbRed, palette[size_t(i)].rgbGreen,
                                                     palette[size_t(i)].rgbBlue)
                                            : BLANC;
      QCOMPARE(image.pixelColor(centre), attendu);
    }
    // The outline is the default black pen.
    QCOMPARE(image.pixelColor(8, 0), NOIR);
    // Closing the modal window does not replace the engine object.
    QCOMPARE(FrmPrincipal->FBitmap, moteur);
  }

  // Every sample made at build time opens without a message.
  void echantillons() {
    const QDir dossier(DossierEchantillons());
    const QStringList fichiers = dossier.entryList({QStringLiteral("*.bmp")}, QDir::Files);
    // Without a minimum the loop would also pass on an empty or wrong folder.
    QVERIFY(fichiers.size() >= 7);
    for (const QString& fichier : fichiers) {
      Ouvrir(dossier.filePath(fichier));
      QCOMPARE(FrmPrincipal->windowTitle(), dossier.filePath(fichier));
    }
    QVERIFY(FMessages->messages.empty());
  }

  // The Qt dialogs: the open one starts in the samples' folder with its one
  // filter; the save one takes a new name, completes its extension and
  // offers it again next time.
  void dialoguesQt() {
    DialoguesQt dialogues;
    const QString dossier = QString::fromStdString(DossierTemporaire());
    QStringList vu;
    // Queues the answer to the next file dialog: an empty name cancels, another one is selected
    // and accepted. The name is captured by value because the timer fires after this call has
    // returned, while vu is shared so that the test can read what the dialog showed.
    auto repondre = [&vu](const QString& nom) {
      QTimer::singleShot(0, [&vu, nom] {
        auto* dialogue = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        QVERIFY(dialogue);
        vu = QStringList{dialogue->directory().absolutePath(), dialogue->nameFilters().join(QLatin1Char('|')),
                         dialogue->selectedFiles().value(0)};
        if (nom.isEmpty()) {
          dialogue->reject();
        } else {
          dialogue->selectFile(nom);
          // accept() is protected in QFileDialog but public in QDialog, so the call goes through
          // the base class and still runs the file dialog's version.
          static_cast<QDialog*>(dialogue)->accept();
        }
      });
    };
    // Wide enough for every column; the size the user leaves is kept for the
    // next dialog of the session.
    QSize taille;
    // (Within what the screen can show, frame included.)
    bool colonnes = false;
    QTimer::singleShot(0, [&taille, &colonnes] {
      QWidget* dialogue = QApplication::activeModalWidget();
      taille = dialogue->size();
      // Name, size, type and date side by side, none cut by the view.
      auto* vue = dialogue->findChild<QTreeView*>(QStringLiteral("treeView"));
      QHeaderView* entete = vue->header();
      const QFontMetrics mesure(vue->font());
      colonnes = entete->count() == 4 && entete->length() <= vue->viewport()->width() + 1;
      // The samples' folder, listed in the background.
      const QModelIndex racine = vue->rootIndex();
      // The file model fills in from the background, so this waits for the first row, for 200 x 10
      // ms at most. The next line then fails the check if nothing came.
      for (int i = 0; i < 200 && vue->model()->rowCount(racine) == 0; ++i) QTest::qWait(10);
      colonnes = colonnes && vue->model()->rowCount(racine) > 0;
      // Column 0, the name, is left out; the other columns must hold their text plus 8 pixels of
      // margin.
      for (int ligne = 0; ligne < vue->model()->rowCount(racine); ++ligne)
        for (int i = 1; i < entete->count(); ++i) {
          const QString texte = vue->model()->index(ligne, i, racine).data().toString();
          colonnes = colonnes && entete->sectionSize(i) >= mesure.horizontalAdvance(texte) + 8;
        }
      // Plays the user resizing the dialog; the next dialog, though for another kind of file, must
      // open at this size.
      dialogue->resize(760, 540);
    });
    repondre(QString());
    QCOMPARE(dialogues.OuvrirBitmap(), QString());
    // The expected size is limited in each direction separately: on an 800 x 600 screen the bound
    // is 792 x 573, which gives 792 x 500.
    const QSize ecran = QGuiApplication::primaryScreen()->availableGeometry().size() - QSize(8, 27);
    QCOMPARE(taille, QSize(800, 500).boundedTo(ecran));
    QVERIFY(colonnes);
    // Only the opening size is read here; repondre() does the closing.
    QTimer::singleShot(0, [&taille] { taille = QApplication::activeModalWidget()->size(); });
    repondre(QString());
    QCOMPARE(dialogues.OuvrirPalette(), QString());
    QCOMPARE(taille, QSize(760, 540));
    repondre(QString());
    QCOMPARE(dialogues.OuvrirBitmap(), QString());
    QCOMPARE(vu.value(0), QDir(DossierEchantillons()).absolutePath());
    QCOMPARE(vu.value(1), QStringLiteral("Fichier Bitmap (*.Bmp) (*.bmp)"));

    // Given without an extension, the name must come back completed, with .bmp here and .krv for
    // the palette below.
    repondre(dossier + QStringLiteral("/nouveau"));
    QCOMPARE(dialogues.SauvegarderBitmap(), dossier + QStringLiteral("/nouveau.bmp"));
    repondre(dossier + QStringLiteral("/couleurs"));
    QCOMPARE(dialogues.SauvegarderPalette(), dossier + QStringLiteral("/couleurs.krv"));
    QCOMPARE(vu.value(1), QStringLiteral("Palette KRova (*.krv) (*.krv)"));
    // A palette was saved in between, yet the bitmap dialog must offer the last bitmap name again:
    // each kind keeps its own.
    repondre(QString());
    QCOMPARE(dialogues.SauvegarderBitmap(), QString());
    QCOMPARE(vu.value(0), dossier);
    QCOMPARE(vu.value(2), dossier + QStringLiteral("/nouveau.bmp"));
  }

  // The box of a failed file operation keeps the exact text; the file and
  // the system's reason are its details.
  void boiteAvecCause() {
    // Takes the recorder's presenter out and keeps it, then lets the Qt one show real boxes, which
    // the timers below answer.
    PresentateurMessages precedent = InstallerPresentateur({});
    InstallerPresentateurQt();
    QStringList vu;
    // Must be called before MessageBox(), which blocks until the box is answered. The timer notes
    // title, text and details, then accepts the box, so vu is filled when MessageBox() returns.
    auto lire = [&vu] {
      QTimer::singleShot(0, [&vu] {
        auto* boite = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        QVERIFY(boite);
        vu = QStringList{boite->windowTitle(), boite->text(), boite->detailedText()};
        boite->accept();
      });
    };
    lire();
    MessageBox("Erreur de lecture", "KRova", "/tmp/sortie \xC3\xA9.bmp", "plus de place sur le p\xC3\xA9riph\xC3\xA9rique");
    const QStringList avecCause = vu;
    lire();
    MessageBox("Fichier innexistant.", "KRova");
    const QStringList sansCause = vu;
    // Once the details are shown, Enter still answers the box.
    bool fermee = false;
    QTimer::singleShot(0, [&fermee] {
      auto* boite = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
      QVERIFY(boite);
      // The details button is recognised by its role, since its label depends on the language and
      // on whether the details are open.
      QAbstractButton* details = nullptr;
      for (QAbstractButton* bouton : boite->findChildren<QAbstractButton*>())
        if (boite->buttonRole(bouton) == QMessageBox::ActionRole) details = bouton;
      QVERIFY(details);
      // Clicked, it keeps the focus.
      QTest::mouseClick(details, Qt::LeftButton);
      details->setFocus();
      QTest::keyClick(details, Qt::Key_Return);
      fermee = !boite->isVisible();
      // If Enter did not close the box, it is closed here; otherwise MessageBox() would never
      // return and the test would hang in place of failing.
      if (!fermee) boite->accept();
    });
    // The literal is split because a hexadecimal escape takes all the hex digits that follow it,
    // and the letter e is one.
    MessageBox("Erreur de lecture", "KRova", "/tmp/sortie.bmp", "permission refus\xC3\xA9" "e");
    // The recorder is put back before the checks, so a failed one does not leave real boxes
    // installed for the tests that follow.
    InstallerPresentateur(std::move(precedent));
    QVERIFY(fermee);
    QCOMPARE(avecCause, (QStringList{QStringLiteral("KRova"), QStringLiteral("Erreur de lecture"),
                                     QStringLiteral("/tmp/sortie é.bmp : plus de place sur le périphérique")}));
    QCOMPARE(sansCause, (QStringList{QStringLiteral("KRova"), QStringLiteral("Fichier innexistant."), QString()}));
  }

  void quitter_data() {
    QTest::addColumn<bool>("charge");
    QTest::newRow("sans image") << false;
    QTest::newRow("avec image") << true;
  }

  void quitter() {
    QFETCH(bool, charge);
    if (charge) Ouvrir(EcrireBmp(Image24()));
    Declencher("Quitter");
    // No window left visible: the event loop ends.
    for (QWidget* fenetre : QApplication::topLevelWidgets()) QVERIFY(!fenetre->isVisible());
    // The engine pointer must be null after quitting with an image loaded and still set after
    // quitting without one, so the comparison is with charge and not with a constant.
    QCOMPARE(FrmPrincipal->FBitmap == nullptr, charge);
  }
};


int main(int argc, char** argv) {
  TApplication application(argc, argv);
  // A fixed 96 DPI keeps font sizes, and with them the pixel widths checked above, from following
  // the screen's resolution.
  QCoreApplication::setAttribute(Qt::AA_Use96Dpi, true);
  TestPrincipal test;
  return QTest::qExec(&test, argc, argv);
}

#include "principal_test.moc"
