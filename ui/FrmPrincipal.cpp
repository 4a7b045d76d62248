#include "ui/FrmPrincipal.h"

#include <QAction>
#include <QCloseEvent>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QFileInfo>
#include <QMimeData>
#include <QTimer>
#include <QUrl>
#include <QLabel>
#include <QLocale>
#include <QStatusBar>
#include <QPainter>
#include <QtMath>

#include "engine/FichierBitmap.h"
#include "engine/Proprietes.h"
#include "platform/GdiQt.h"
#include "platform/MessageBox.h"
#include "ui/Application.h"
#include "ui/ConseilEntetes.h"
#include "ui/DialoguesFichiers.h"
#include "ui/VueImage.h"

namespace {
const QColor ARGENT(192, 192, 192);  // clSilver

}  // namespace

TFrmPrincipal::TFrmPrincipal(QWidget* parent)
    : QMainWindow(parent),
      FVue(new TVueImage(
          this, [this]() -> const TFichierBitmap* { return FBitmapCharge ? FBitmap : nullptr; },
          [this](QWidget* zone) { FormPaint(zone); }, [this](bool dessus, QPoint pixel) { Survoler(dessus, pixel); })) {
  setObjectName(QStringLiteral("FrmPrincipal"));
  setWindowTitle(QStringLiteral("Fichiers Bitmap "));
  PlacerFenetre(this, 405, 247, 363, 304);
  QPalette fond = palette();
  fond.setColor(QPalette::Window, ARGENT);
  setPalette(fond);
  setAutoFillBackground(true);
  FVue->viewport()->setBackgroundRole(QPalette::Window);
  setCentralWidget(FVue);
  setAcceptDrops(true);
  FPosition = new QLabel(this);
  FPosition->setObjectName(QStringLiteral("Position"));
  FZoom = new QLabel(this);
  FZoom->setObjectName(QStringLiteral("Zoom"));
  statusBar()->setObjectName(QStringLiteral("BarreEtat"));
  statusBar()->addWidget(FPosition, 1);
  statusBar()->addPermanentWidget(FZoom);

  CreerMenus();
  MontrerZoom();
}

// The engine object also goes when the window closes without an image, or
// after a failed open, where the close leaves it in place.
TFrmPrincipal::~TFrmPrincipal() { delete FBitmap; }

bool TFrmPrincipal::event(QEvent* evenement) {
  // Qt activates a window again after each modal window and each return from
  // another application; FormActivate makes the engine object only once. The
  // first show counts as the first activation, so the object exists before
  // any command can run even where the platform never activates the window.
  if (evenement->type() == QEvent::Show || evenement->type() == QEvent::WindowActivate)
    FormActivate();
  return QMainWindow::event(evenement);
}

// The question comes before FormClose, which may delete the engine object that a save still needs.
// Ignoring the event keeps the window open, also when the user said yes but the save failed.
void TFrmPrincipal::closeEvent(QCloseEvent* evenement) {
  if (!ModificationsReglees()) {
    evenement->ignore();
    return;
  }
  FormClose();
  evenement->accept();
}

namespace {
// The one local .bmp file a drop carries, its name as the file system has it
// (the URL's bytes, whatever their encoding), or an empty string.
std::string FichierDepose(const QMimeData* donnees) {
  // Two files dropped together are refused as a whole; the first is not opened on its own.
  if (donnees == nullptr || !donnees->hasUrls() || donnees->urls().size() != 1) return {};
  const QUrl url = donnees->urls().constFirst();
  if (!url.isLocalFile()) return {};
  // Taken still percent-encoded and decoded straight to bytes: %E9 becomes the single byte 0xE9,
  // which a passage through text would replace if the name is not UTF-8.
  const QByteArray chemin = QByteArray::fromPercentEncoding(url.path(QUrl::FullyEncoded).toLatin1());
  // Lower case serves the test only: PHOTO.BMP passes and is returned with its capitals.
  return chemin.toLower().endsWith(".bmp") ? chemin.toStdString() : std::string();
}

// A name from the file system as text: bytes that are not UTF-8 show as
// replacement characters.
QString Texte(const std::string& chemin) { return QFile::decodeName(QByteArray::fromStdString(chemin)); }
}  // namespace

void TFrmPrincipal::dragEnterEvent(QDragEnterEvent* evenement) {
  // Qt sends the move and drop events only once the enter event has been accepted.
  if (!FichierDepose(evenement->mimeData()).empty()) evenement->acceptProposedAction();
}

void TFrmPrincipal::dragMoveEvent(QDragMoveEvent* evenement) {
  if (!FichierDepose(evenement->mimeData()).empty()) evenement->acceptProposedAction();
}

void TFrmPrincipal::dropEvent(QDropEvent* evenement) {
  // The mime data belongs to the drop and may be gone when the timer fires, so the name is copied
  // here and captured by value.
  const std::string chemin = FichierDepose(evenement->mimeData());
  if (chemin.empty()) return;
  evenement->acceptProposedAction();
  // Opened once the drop is over: the drag source is not kept waiting by
  // the engine's messages, and a failure reaches the default error report.
  QTimer::singleShot(0, this, [this, chemin] { ExecuterAvecRapport([this, &chemin] { Ouvrir(chemin); }); });
}

void TFrmPrincipal::FormActivate() {
  if (FBitmap == nullptr) FBitmap = new TFichierBitmap;
}

void TFrmPrincipal::FormClose() {
  if (FBitmapCharge) {
    delete FBitmap;
    // Cleared so that the destructor's delete finds null and does nothing.
    FBitmap = nullptr;
  }
  FBitmapCharge = false;
}

void TFrmPrincipal::FormPaint(QWidget* zone) {
  if (!FBitmapCharge) return;
  FPeinture.Peindre(FVersionImage, zone->size(), [this, zone] {
    // Drawn in device pixels, so that the stretch fills every pixel of the
    // client area at any scale, and a real size is one pixel per pixel.
    const qreal ratio = zone->devicePixelRatioF();
    QPainter peintre(zone);
    peintre.setWorldTransform(QTransform::fromScale(1 / ratio, 1 / ratio));
    ContexteQt dc(peintre);
    FBitmap->AfficherVue(dc.Handle(), FVue->Placement());
  });
}

void TFrmPrincipal::FormResize() { FVue->Actualiser(); }

void TFrmPrincipal::Repeindre() {
  ++FVersionImage;
  FVue->Actualiser();
  FVue->Resurvoler();
}

bool TFrmPrincipal::BitmapCharge() {
  if (!FBitmapCharge) MessageBox("Aucun Bitmap chargé !", "Erreur");
  return FBitmapCharge;
}

QString TFrmPrincipal::FormaterTaille(int32_t taille) {
  return QString::fromStdString(TexteTaille(taille, QLocale().decimalPoint().toStdString()));
}

void TFrmPrincipal::OuvrirClick() {
  const QString nom = Dialogues()->OuvrirBitmap();
  if (!nom.isEmpty()) Ouvrir(nom);
}

// Turns the text into file system bytes, so that both overloads share the one path below.
void TFrmPrincipal::Ouvrir(const QString& chemin) { Ouvrir(QFile::encodeName(chemin).toStdString()); }

void TFrmPrincipal::Ouvrir(const std::string& chemin) {
  if (!ModificationsReglees()) return;
  ViderHistorique();
  FBitmapCharge = false;
  FChemin = chemin;
  SuivreChemin();
  try {
    const TConseilEntetes conseil(*FBitmap, FChemin);
    FBitmap->ChargerFichier(FChemin);
  } catch (...) {
    // The old image is no longer reachable: it must not stay on screen
    // behind the report.
    Repeindre();
    throw;
  }
  FBitmapCharge = FBitmap->FCharge;
  if (FBitmapCharge) FEnregistree = Empreinte(*FBitmap);
  Repeindre();
  if (FBitmapCharge) {
    FVue->viewport()->update();
    setWindowTitle(Texte(FChemin));
  } else {
    setWindowTitle(QStringLiteral("Bitmap"));
  }
}

void TFrmPrincipal::SuivreChemin() {
  if (Dialogues() == nullptr) return;
  // A name that is not UTF-8 cannot be proposed as text: its folder only.
  const QString texte = Texte(FChemin);
  // The round trip is the test: a byte that is not UTF-8 decodes to a replacement character, which
  // encodes to other bytes, and the comparison fails. The dialogs then get a folder such as
  // "/images/".
  const bool texteFidele = QFile::encodeName(texte).toStdString() == FChemin;
  Dialogues()->SuivreImage(texteFidele ? texte : QFileInfo(texte).path() + QLatin1Char('/'));
}

// An imported image was never saved as the bitmap it now is: it always asks.
bool TFrmPrincipal::ModificationsReglees() {
  if (!FBitmapCharge || (!SansNom() && Empreinte(*FBitmap) == FEnregistree)) return true;
  const QString nom = QFileInfo(Texte(SansNom() ? FSource : FChemin)).fileName();
  const QString question = QStringLiteral("Enregistrer les modifications de « %1 » ?").arg(nom);
  switch (MessageBox(question.toStdString(), TITRE_KROVA, IconeMessage::Question, BoutonsMessage::OuiNonAnnuler)) {
    case ReponseMessage::Oui: return SansNom() ? EnregistrerSous() : Enregistrer(FChemin);
    case ReponseMessage::Non: return true;
    default: return false;
  }
}

bool TFrmPrincipal::Enregistrer(const std::string& chemin) {
  if (!FBitmap->SauvegarderFichier(chemin)) return false;
  // Only after a successful write: renewed earlier, it would make changes that never reached the
  // disk count as saved.
  FEnregistree = Empreinte(*FBitmap);
  return true;
}

// An image without a name of its own is never written over the picture it
// came from: the name is asked for.
void TFrmPrincipal::SauvegarderClick() {
  if (!BitmapCharge()) return;
  if (SansNom())
    EnregistrerSous();
  else
    Enregistrer(FChemin);
}

void TFrmPrincipal::SauvegardersousClick() {
  if (BitmapCharge()) EnregistrerSous();
}

bool TFrmPrincipal::EnregistrerSous() {
  const QString nom = Dialogues()->SauvegarderBitmap();
  if (nom.isEmpty()) return false;
  const bool importee = SansNom();
  FChemin = QFile::encodeName(nom).toStdString();
  SuivreChemin();
  if (!Enregistrer(FChemin)) return false;
  // The imported image now has the name it was saved under.
  if (importee) setWindowTitle(Texte(FChemin));
  return true;
}

// close() sends a close event, so this command asks about unsaved changes just as the window's own
// close button does.
void TFrmPrincipal::QuitterClick() { close(); }

