// The RGB and greyscale dialogs driven as a user would, through the main
// window's commands, and their up-down spinner.
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTimer>
#include <QtTest>
#include <array>
#include <filesystem>
#include <functional>
#include <utility>
#include <vector>

#include "engine/FichierBitmap.h"
#include "platform/Gdi.h"
#include "support/Enregistreur.h"
#include "support/FabriqueBmp.h"
#include "ui/Fenetres.h"
#include "ui/FrmAjuste.h"
#include "ui/FrmGriser.h"
#include "ui/FrmPrincipal.h"
#include "ui/TImage.h"
#include "ui/TUpDown.h"

namespace {
using Rvb = std::array<int, 3>;  // red, green, blue

// Graphics objects where the system has no bitmap left to give.
class SansBitmap : public FabriqueGdi {
 public:
  // A null handle makes the creation of a bitmap fail, while the rest of the factory is inherited
  // unchanged.
  HBITMAP CreerBitmap(HDC, int, int) override { return nullptr; }
};

// The trailing space belongs to the expected text: the comparisons are exact.
const QString kConfirmation = QString::fromUtf8("Ce changement est irréversible alors désirez-vous quand même l'effectuer ? ");

// Clicks 4 pixels inside the top or bottom edge, at mid-width. On a 16 x 24 spinner that is (8, 4)
// for up and (8, 20) for down, well within each arrow's half.
void Cliquer(TUpDown* spinner, bool haut) {
  QTest::mouseClick(spinner, Qt::LeftButton, {}, QPoint(spinner->width() / 2, haut ? 4 : spinner->height() - 4));
}

// Moves a spinner to a position by clicking its arrows, as the user would.
void Regler(TUpDown* spinner, int cible) {
  // Each click goes straight towards the target, so a target within the bounds is reached without
  // wrapping: from 0 to -100 takes 100 down clicks. The cap of 201, the number of positions from
  // -100 to 100, ends the loop when a target cannot be reached; the caller's own checks then have
  // to notice.
  for (int n = 0; n < 201 && spinner->Position() != cible; ++n) Cliquer(spinner, spinner->Position() < cible);
}

// Runs the actions inside the modal loop that `ouvrir` starts, then cancels
// whatever they left open, so that a failed check never hangs the test.
bool Piloter(QDialog* dialogue, const std::function<void()>& ouvrir, const std::function<void()>& actions) {
  // Stays false when the dialog was not visible as the timer fired, or when the timer never fired.
  // Callers check it, since otherwise the checks inside `actions` could be skipped without a
  // failure.
  bool lance = false;
  QTimer minuteur;
  minuteur.setSingleShot(true);
  // The captures by reference hold because the timer is local: it is destroyed with this call, so
  // the slot cannot run after `lance` and the arguments are gone.
  QObject::connect(&minuteur, &QTimer::timeout, [&] {
    lance = dialogue->isVisible();
    if (lance) actions();
    // A failed QVERIFY or QCOMPARE in `actions` returns from that lambda only, which leaves the
    // dialog open; rejecting it here lets `ouvrir` return.
    if (dialogue->isVisible()) dialogue->reject();
  });
  // The timer is started before the dialog opens because `ouvrir` blocks until the dialog closes.
  // The zero delay makes it fire as soon as the modal event loop runs.
  minuteur.start(0);
  ouvrir();
  return lance;
}

// Reads one pixel, the middle of the 160 x 160 preview. That is enough because the images loaded
// here have a single colour.
Rvb Apercu(const TImage* image) {
  const QRgb pixel = image->Picture().pixel(80, 80);
  return {qRed(pixel), qGreen(pixel), qBlue(pixel)};
}

// First pixel of the edited image.
Rvb Edite() {
  // The row's bytes are in blue, green, red order, so they are turned round to match Rvb.
  const std::vector<uint8_t> ligne = Ligne(*FrmPrincipal->FBitmap, 0);
  return {ligne[2], ligne[1], ligne[0]};
}


// The widgets that the Tab key reaches, in turn, from `depart`.
std::vector<QWidget*> OrdreTabulation(QWidget* depart, size_t n) {
  // Follows Qt's focus chain, which also holds widgets that Tab skips; those are left out by their
  // focus policy. The walk stops after `n` widgets or once back at `depart`, so a chain with too
  // few stops gives a shorter list and the caller's comparison fails.
  std::vector<QWidget*> ordre{depart};
  for (QWidget* w = depart->nextInFocusChain(); ordre.size() < n && w != depart; w = w->nextInFocusChain())
    if (w->focusPolicy() & Qt::TabFocus) ordre.push_back(w);
  return ordre;
}
}  // namespace

// QtTest keeps the data columns in QVariant, which needs these types declared before addColumn and
// QFETCH use them.
Q_DECLARE_METATYPE(Rvb)
Q_DECLARE_METATYPE(std::vector<Rvb>)
Q_DECLARE_METATYPE(std::vector<int>)

class TestDialogues : public QObject {
  Q_OBJECT

  std::string FDossier;

  // Opens a 2 × 2 24-bit image of one colour in the main window.
  void Charger(Rvb couleur) {
    // Both rows and both pixels are the same, so neither the row order nor the pixel read by Edite
    // and Apercu matters. The bytes are written blue first, as a 24-bit bitmap stores them.
    DescriptionBmp description;
    description.largeur = 2;
    description.hauteur = 2;
    const auto b = uint8_t(couleur[2]), v = uint8_t(couleur[1]), r = uint8_t(couleur[0]);
    description.lignes = {{b, v, r, b, v, r}, {b, v, r, b, v, r}};
    const std::string chemin = FDossier + "/image.bmp";
    EcrireFichier(chemin, FabriquerBmp(description));
    // The image the last test changed is let go.
    EnregistreurMessages abandon;
    // This recorder is separate from the one a test makes after calling Charger, so a question
    // about the previous image does not add to the messages that test counts.
    abandon.reponses = {ReponseMessage::Non};
    FrmPrincipal->Ouvrir(QString::fromStdString(chemin));
    QVERIFY(FrmPrincipal->FBitmap->FCharge);
  }

 private slots:
  // QtTest calls this once, before the first test. The windows are then shared by all the tests,
  // so each one must leave the dialogs closed and load the image it needs.
  void initTestCase() {
    FDossier = DossierTemporaire();
    CreerFenetres();
    FrmPrincipal->FormActivate();
    // Charger and Edite dereference this pointer without checking it.
    QVERIFY(FrmPrincipal->FBitmap != nullptr);
  }

  void cleanupTestCase() {
    DetruireFenetres();
    std::filesystem::remove_all(FDossier);
  }

  void SpinnerBoucleEtNeSignaleQueLUtilisateur() {
    TUpDown spinner;
    spinner.resize(16, 24);
    spinner.SetMin(-100);
    spinner.SetWrap(true);
    QSignalSpy clics(&spinner, &TUpDown::Click);
    // Moves made by the program raise no Click, whether in range or limited: the count is still 0
    // afterwards. The maximum is not set here, so 250 ending at 100 also checks its default.
    spinner.SetPosition(100);
    spinner.SetPosition(250);  // kept within the bounds
    QCOMPARE(spinner.Position(), 100);
    QCOMPARE(clics.count(), 0);
    Cliquer(&spinner, true);
    QCOMPARE(spinner.Position(), -100);
    Cliquer(&spinner, false);
    QCOMPARE(spinner.Position(), 100);
    // The keyboard counts as the user too: up from 100 to -100, down back to 100, then this key to
    // 99 make the three signals.
    QTest::keyClick(&spinner, Qt::Key_Down);
    QCOMPARE(spinner.Position(), 99);
    QCOMPARE(clics.count(), 3);

    TUpDown borne;  // without wrapping a limit holds and raises nothing
    borne.resize(16, 24);
    QSignalSpy clicsBorne(&borne, &TUpDown::Click);
    // The minimum is left at its default here, so the spinner already stands on its lower limit,
    // 0.
    Cliquer(&borne, false);
    QCOMPARE(borne.Position(), 0);
    QCOMPARE(clicsBorne.count(), 0);
  }

  void Construction() {
    QCOMPARE(FrmAjuste->windowTitle(), QString::fromUtf8("Ajuster Rouge Vert Bleu"));
    QVERIFY(!(FrmAjuste->windowFlags() & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint)));
    QCOMPARE(FrmGriser->windowTitle(), QString::fromUtf8("Griser (Grayscale)"));
    QVERIFY(FrmGriser->windowFlags() & Qt::WindowMinimizeButtonHint);
    QVERIFY(FrmGriser->windowFlags() & Qt::WindowMaximizeButtonHint);
    QCOMPARE(FrmGriser->GrBxGris->title(), QString::fromUtf8("Clarité"));
    // The preview starts below the group's top frame line, at 16 or lower.
    const QRect apercu = FrmAjuste->ImgPreview->geometry();
    QCOMPARE(apercu, QRect(8, std::max(16, FrmAjuste->GrBxImage->contentsRect().top()), 160, 160));
    QVERIFY(FrmAjuste->GrBxImage->contentsRect().contains(apercu));
    QCOMPARE(FrmAjuste->UpDownB->geometry(), QRect(8, 80, 16, 24));
    QCOMPARE(FrmAjuste->UpDownR->Min(), -100);
    QCOMPARE(FrmGriser->UpDownG->Min(), 0);
    QVERIFY(FrmAjuste->BitBtnOk->isDefault() && FrmGriser->BitBtnOk->isDefault());
    QVERIFY(!FrmAjuste->BitBtnOk->icon().isNull() && !FrmAjuste->BitBtnAnnuler->icon().isNull());
    // Annuler comes before OK in the tab order, although OK is the default button.
    const std::vector<QWidget*> ordre{FrmAjuste->UpDownR, FrmAjuste->UpDownV, FrmAjuste->UpDownB,
                                      FrmAjuste->btVoir, FrmAjuste->BitBtnAnnuler, FrmAjuste->BitBtnOk};
    QCOMPARE(OrdreTabulation(FrmAjuste->UpDownR, ordre.size()), ordre);
    const std::vector<QWidget*> ordreGris{FrmGriser->UpDownG, FrmGriser->btVoir, FrmGriser->BitBtnAnnuler,
                                          FrmGriser->BitBtnOk};
    QCOMPARE(OrdreTabulation(FrmGriser->UpDownG, ordreGris.size()), ordreGris);
    // A new dialog is needed to see the label as constructed: an opening changes it to "0 %
    // d'Intensité", and a click or a step then writes it with a small i.
    TFrmGriser neuf;
    QCOMPARE(neuf.lbIntensite->text(), QString::fromUtf8("0 % Intensité"));
  }

  // Neither dialog shrinks below its designed client size, so OK and Annuler
  // stay in view.
  void TaillesMinimales() {
    const std::pair<QDialog*, QSize> cas[] = {{FrmAjuste, QSize(355, 187)}, {FrmGriser, QSize(360, 186)}};
    for (const auto& [dialogue, taille] : cas) {
      QCOMPARE(dialogue->minimumSize(), taille);
      dialogue->show();
      dialogue->resize(120, 80);
      // The requested 120 x 80 is raised to the minimum size in both directions.
      QCOMPARE(dialogue->size(), taille);
      for (const char* nom : {"BitBtnOk", "BitBtnAnnuler"}) {
        auto* bouton = dialogue->findChild<QPushButton*>(nom);
        // A button's own position is relative to its parent, which may be a group inside the
        // dialog, so it is mapped to the dialog before the test.
        QVERIFY(dialogue->rect().contains(QRect(bouton->mapTo(dialogue, QPoint(0, 0)), bouton->size())));
      }
      dialogue->hide();
    }
  }

  // Every opening starts with the focus on the dialog's first control,
  // whichever control had it when the dialog last closed.
  void FocusSurLePremierControle() {
    Charger({50, 40, 20});
    const std::pair<TFrmApercu*, QWidget*> cas[] = {{FrmAjuste, FrmAjuste->UpDownR},
                                                    {FrmGriser, FrmGriser->UpDownG}};
    for (const auto& [dialogue, premier] : cas) {
      // The first round leaves the focus on Annuler; the second shows that reopening takes it back
      // to the first control.
      for (int fois = 0; fois < 2; ++fois) {
        QWidget* vu = nullptr;
        // The dialog is captured as `d = dialogue` because C++17 does not let a lambda capture a
        // structured binding. focusWidget() gives the dialog's own focus child even when the
        // window is not active.
        QVERIFY(Piloter(dialogue, [d = dialogue] { d->exec(); }, [&, d = dialogue] {
          vu = d->focusWidget();
          d->BitBtnAnnuler->setFocus();  // left elsewhere for the next opening
        }));
        QCOMPARE(vu, premier);
      }
    }
    // Left on the blue spinner, the RGB dialog opens on the red one.
    QVERIFY(Piloter(FrmAjuste, [] { FrmAjuste->exec(); }, [] { FrmAjuste->UpDownB->setFocus(); }));
    QWidget* vu = nullptr;
    QVERIFY(Piloter(FrmAjuste, [] { FrmAjuste->exec(); }, [&vu] { vu = FrmAjuste->focusWidget(); }));
    // QCOMPARE wants both sides to have the same type, hence the cast.
    QCOMPARE(vu, static_cast<QWidget*>(FrmAjuste->UpDownR));
  }

  // The spinner with the focus shows a mark; the others do not.
  void MarqueDeFocus() {
    Charger({50, 40, 20});
    QVERIFY(Piloter(FrmAjuste, [] { FrmAjuste->exec(); }, [] {
      // hasFocus() is true only in the active window, so the dialog has to be activated first.
      QApplication::setActiveWindow(FrmAjuste);
      QVERIFY(QTest::qWaitForWindowActive(FrmAjuste));
      FrmAjuste->UpDownR->setFocus();
      QVERIFY(FrmAjuste->UpDownR->hasFocus());
      // The red spinner with the focus is compared with the green one without it. Once the focus
      // moves on, the red one must match that same picture, which shows that the focus alone made
      // the difference.
      const QImage avec = FrmAjuste->UpDownR->grab().toImage();
      const QImage sans = FrmAjuste->UpDownV->grab().toImage();
      QVERIFY(avec != sans);
      FrmAjuste->UpDownV->setFocus();
      QCOMPARE(FrmAjuste->UpDownR->grab().toImage(), sans);
    }));
  }

  // Steps (one per row) and positions left on the spinners, then OK and Yes.
  void AjusterRvb_data() {
    // `sommes` holds the plain sums of the steps, beyond 100 too. `apercu` results from applying
    // each step to the preview left by the one before, while `edite` results from applying the
    // limited sum once to the original image, so the two can differ.
    QTest::addColumn<std::vector<Rvb>>("pas");
    QTest::addColumn<Rvb>("laisses");
    QTest::addColumn<Rvb>("sommes");
    QTest::addColumn<Rvb>("apercu");
    QTest::addColumn<Rvb>("edite");
    // The image is red 50, green 40, blue 20.
    QTest::newRow("sans pas") << std::vector<Rvb>{} << Rvb{0, 0, 0} << Rvb{0, 0, 0} << Rvb{50, 40, 20}
                              << Rvb{50, 40, 20};
    // Positions not confirmed with btVoir count for nothing on OK in this dialog: a red left at 30
    // does not turn 50 into 65.
    QTest::newRow("positions laissees ignorees") << std::vector<Rvb>{} << Rvb{30, 0, -20} << Rvb{0, 0, 0}
                                                 << Rvb{50, 40, 20} << Rvb{50, 40, 20};
    // The preview's red goes 50, 80, 128, as 60 % is added twice. The sum of 120 is limited to
    // 100, so the edited red is 50 + 50 = 100.
    QTest::newRow("60 + 60 limite a 100") << std::vector<Rvb>{{60, 0, 0}, {60, 0, 0}} << Rvb{0, 0, 0}
                                          << Rvb{120, 0, 0} << Rvb{128, 40, 20} << Rvb{100, 40, 20};
    // 300 would wrap to 44 on 8 bits if it were not limited first.
    QTest::newRow("300 limite a 100") << std::vector<Rvb>{{100, 0, 0}, {100, 0, 0}, {100, 0, 0}} << Rvb{0, 0, 0}
                                      << Rvb{300, 0, 0} << Rvb{255, 40, 20} << Rvb{100, 40, 20};
    // The steps cancel out in the sum, so the image keeps its 50, but not in the preview: 50
    // doubles to 100, then -100 % takes it to 0.
    QTest::newRow("+100 puis -100") << std::vector<Rvb>{{100, 0, 0}, {-100, 0, 0}} << Rvb{0, 0, 0}
                                    << Rvb{0, 0, 0} << Rvb{0, 40, 20} << Rvb{50, 40, 20};
    // Green is 40 + 50 % = 60 and blue 20 - 50 % = 10. The 10 left on the red spinner is ignored.
    QTest::newRow("trois canaux") << std::vector<Rvb>{{0, 50, -50}} << Rvb{10, 0, 0} << Rvb{0, 50, -50}
                                  << Rvb{50, 60, 10} << Rvb{50, 60, 10};
  }

  void AjusterRvb() {
    QFETCH(std::vector<Rvb>, pas);
    QFETCH(Rvb, laisses);
    QFETCH(Rvb, sommes);
    QFETCH(Rvb, apercu);
    QFETCH(Rvb, edite);
    Charger({50, 40, 20});
    EnregistreurMessages messages;
    TFrmAjuste* d = FrmAjuste;
    // The main window's command blocks in the modal dialog while the lambda plays the user, and
    // applies the change before Piloter returns.
    const bool ouvert = Piloter(d, [] { FrmPrincipal->AjusterRVBClick(); }, [&] {
      for (const Rvb& p : pas) {
        Regler(d->UpDownR, p[0]);
        Regler(d->UpDownV, p[1]);
        Regler(d->UpDownB, p[2]);
        QTest::mouseClick(d->btVoir, Qt::LeftButton);
        // Each step puts the spinners back to 0, so the next row is again a change relative to the
        // preview.
        QCOMPARE(d->UpDownR->Position(), 0);
        QCOMPARE(d->lbRouge->text(), QString::fromUtf8("0 % de Rouge"));
      }
      Regler(d->UpDownR, laisses[0]);
      Regler(d->UpDownV, laisses[1]);
      Regler(d->UpDownB, laisses[2]);
      // Read after the spinners were moved again: moving them alone must not redraw the preview.
      QCOMPARE(Apercu(d->ImgPreview), apercu);
      QTest::mouseClick(d->BitBtnOk, Qt::LeftButton);
    });
    QVERIFY(ouvert);
    QVERIFY(!d->isVisible());
    // The sums outlive the closing of the dialog, so they can be read here; the next opening
    // starts them again from 0.
    QCOMPARE((Rvb{d->FCumulRouge, d->FCumulVert, d->FCumulBleu}), sommes);
    QCOMPARE(Edite(), edite);
    QCOMPARE(messages.messages.size(), size_t(1));
    const Message& m = messages.messages[0];
    QCOMPARE(QString::fromStdString(m.texte), kConfirmation);
    QCOMPARE(m.titre, std::string("Acceptation ?"));
    QVERIFY(m.icone == IconeMessage::Question && m.boutons == BoutonsMessage::OuiNon);
  }

  // Steps, the position left on the spinner, then OK and Yes.
  void Griser_data() {
    QTest::addColumn<std::vector<int>>("pas");
    QTest::addColumn<int>("laissee");
    QTest::addColumn<unsigned>("somme");
    QTest::addColumn<Rvb>("apercu");
    QTest::addColumn<int>("gris");
    // The image is red 30, green 60, blue 90: a mean of 60.
    QTest::newRow("ok aussitot: noir") << std::vector<int>{} << 0 << 0u << Rvb{30, 60, 90} << 0;
    // Unlike the RGB dialog, this one adds the position left on the spinner to the sum on OK: 40 %
    // of the mean 60 is 24, though the preview was never changed.
    QTest::newRow("position laissee comptee") << std::vector<int>{} << 40 << 40u << Rvb{30, 60, 90} << 24;
    // The preview shows the first step only, 30 % of 60 = 18. OK adds the 20 left, and 50 % of 60
    // gives 30.
    QTest::newRow("30 puis 20 laisses") << std::vector<int>{30} << 20 << 50u << Rvb{18, 18, 18} << 30;
    // The preview goes from 60 to 36, then to 21.6, rounded to 22. The image takes the sum limited
    // to 100 %, hence the full mean of 60.
    QTest::newRow("60 + 60 limite a 100") << std::vector<int>{60, 60} << 0 << 120u << Rvb{22, 22, 22} << 60;
    // 256 would be 0, black, on 8 bits if it were not limited first.
    QTest::newRow("256 limite a 100") << std::vector<int>{100, 100, 56} << 0 << 256u << Rvb{34, 34, 34} << 60;
  }

  void Griser() {
    QFETCH(std::vector<int>, pas);
    QFETCH(int, laissee);
    QFETCH(unsigned, somme);
    QFETCH(Rvb, apercu);
    QFETCH(int, gris);
    Charger({30, 60, 90});
    EnregistreurMessages messages;
    TFrmGriser* d = FrmGriser;
    const bool ouvert = Piloter(d, [] { FrmPrincipal->GriserClick(); }, [&] {
      for (int p : pas) {
        Regler(d->UpDownG, p);
        QTest::mouseClick(d->btVoir, Qt::LeftButton);
        QCOMPARE(d->lbIntensite->text(), QString::fromUtf8("0 % d'intensité"));
      }
      Regler(d->UpDownG, laissee);
      // The preview is checked before OK, so it must not yet reflect the position left.
      QCOMPARE(Apercu(d->ImgGrisPreview), apercu);
      QTest::mouseClick(d->BitBtnOk, Qt::LeftButton);
    });
    QVERIFY(ouvert);
    QVERIFY(!d->isVisible());
    // The sum is read after OK, which has added the position left: 30 + 20 gives 50.
    QCOMPARE(d->FCumulIntensite, somme);
    QCOMPARE(Edite(), (Rvb{gris, gris, gris}));
    QCOMPARE(messages.messages.size(), size_t(1));
    QCOMPARE(QString::fromStdString(messages.messages[0].texte), kConfirmation);
  }

  // OK answered No leaves everything as it was; a later cancel applies nothing.
  void NonGardeLeDialogueOuvert() {
    Charger({50, 40, 20});
    EnregistreurMessages messages;
    // One No for each dialog's OK; the two cancels ask nothing, as the final count of two messages
    // confirms.
    messages.reponses = {ReponseMessage::Non, ReponseMessage::Non};
    TFrmAjuste* a = FrmAjuste;
    QVERIFY(Piloter(a, [] { FrmPrincipal->AjusterRVBClick(); }, [&] {
      Regler(a->UpDownR, 100);
      QTest::mouseClick(a->btVoir, Qt::LeftButton);
      Regler(a->UpDownV, -5);
      // Keeps the picture as it stood before OK, so that a redraw caused by the refused question
      // would show.
      const QImage avant = a->ImgPreview->Picture();
      QTest::mouseClick(a->BitBtnOk, Qt::LeftButton);
      QVERIFY(a->isVisible());
      QCOMPARE(a->ImgPreview->Picture(), avant);
      QCOMPARE(a->FCumulRouge, 100);
      QCOMPARE(a->UpDownV->Position(), -5);
      QCOMPARE(a->lbVert->text(), QString::fromUtf8("-5 % de Vert"));
      QTest::mouseClick(a->BitBtnAnnuler, Qt::LeftButton);
    }));
    // The step of +100 % on red was confirmed in the preview only; cancelling leaves the image's
    // red at 50.
    QCOMPARE(Edite(), (Rvb{50, 40, 20}));

    TFrmGriser* g = FrmGriser;
    QVERIFY(Piloter(g, [] { FrmPrincipal->GriserClick(); }, [&] {
      Regler(g->UpDownG, 30);
      QTest::mouseClick(g->btVoir, Qt::LeftButton);
      Regler(g->UpDownG, 20);
      const QImage avant = g->ImgGrisPreview->Picture();
      QTest::mouseClick(g->BitBtnOk, Qt::LeftButton);
      QVERIFY(g->isVisible());
      QCOMPARE(g->ImgGrisPreview->Picture(), avant);
      QCOMPARE(g->FCumulIntensite, 30u);  // the position counts only on Yes
      QCOMPARE(g->UpDownG->Position(), 20);
      QCOMPARE(g->lbIntensite->text(), QString::fromUtf8("20 % d'intensité"));
      QTest::mouseClick(g->BitBtnAnnuler, Qt::LeftButton);
    }));
    QCOMPARE(Edite(), (Rvb{50, 40, 20}));
    QCOMPARE(messages.messages.size(), size_t(2));
  }

  // Every way of closing other than OK gives the Cancel result.
  void Annuler_data() {
    QTest::addColumn<bool>("gris");
    QTest::addColumn<int>("facon");
    for (bool gris : {false, true}) {
      const char* nom = gris ? "griser" : "rvb";
      // The last column is the way to close: 0 the Annuler button, 1 the Escape key, 2 closing the
      // window.
      QTest::addRow("%s annuler", nom) << gris << 0;
      QTest::addRow("%s echap", nom) << gris << 1;
      QTest::addRow("%s fermeture", nom) << gris << 2;
    }
  }

  void Annuler() {
    QFETCH(bool, gris);
    QFETCH(int, facon);
    Charger({50, 40, 20});
    EnregistreurMessages messages;
    // The two dialogs have different classes, so one branch is cast to give the conditional a
    // common type.
    QDialog* d = gris ? static_cast<QDialog*>(FrmGriser) : FrmAjuste;
    auto* voir = d->findChild<QPushButton*>("btVoir");
    // Neither Accepted (1) nor Rejected (0), so a dialog that never ran cannot pass for a
    // cancelled one.
    int resultat = -1;
    QVERIFY(Piloter(d, [&] { resultat = d->exec(); }, [&] {
      Cliquer(d->findChild<TUpDown*>(gris ? "UpDownG" : "UpDownR"), true);
      // Steps are made before closing so that there is something to drop.
      QTest::mouseClick(voir, Qt::LeftButton);
      QTest::mouseClick(voir, Qt::LeftButton);
      if (facon == 0) QTest::mouseClick(d->findChild<QPushButton*>("BitBtnAnnuler"), Qt::LeftButton);
      if (facon == 1) QTest::keyClick(d, Qt::Key_Escape);
      if (facon == 2) QVERIFY(d->close());
    }));
    QCOMPARE(resultat, int(QDialog::Rejected));
    // Only OK asks for confirmation, so no closing tried here may raise a message.
    QVERIFY(messages.messages.empty());

    // Through the main window: nothing is applied.
    QVERIFY(Piloter(d, [&] { gris ? FrmPrincipal->GriserClick() : FrmPrincipal->AjusterRVBClick(); }, [&] {
      Cliquer(d->findChild<TUpDown*>(gris ? "UpDownG" : "UpDownR"), true);
      QTest::mouseClick(voir, Qt::LeftButton);
      QTest::keyClick(d, Qt::Key_Escape);
    }));
    QCOMPARE(Edite(), (Rvb{50, 40, 20}));
  }

  void LibellesEtBouclageRvb() {
    Charger({50, 40, 20});
    TFrmAjuste* d = FrmAjuste;
    QVERIFY(Piloter(d, [] { FrmAjuste->exec(); }, [&] {
      // Placed at the upper limit so that the single up click below wraps to -100.
      d->UpDownR->SetPosition(100);  // from the program: no label change
      QCOMPARE(d->lbRouge->text(), QString::fromUtf8("0 % de Rouge"));
      Cliquer(d->UpDownR, true);
      QCOMPARE(d->UpDownR->Position(), -100);
      QCOMPARE(d->lbRouge->text(), QString::fromUtf8("-100 % de Rouge"));
      // A click on one spinner rewrites its own label only; the red one keeps its text.
      Cliquer(d->UpDownV, false);
      QCOMPARE(d->lbRouge->text(), QString::fromUtf8("-100 % de Rouge"));
      QCOMPARE(d->lbVert->text(), QString::fromUtf8("-1 % de Vert"));
      QCOMPARE(d->lbBleu->text(), QString::fromUtf8("0 % de Bleu"));
      Cliquer(d->UpDownR, false);
      QCOMPARE(d->lbRouge->text(), QString::fromUtf8("100 % de Rouge"));
      d->UpDownB->setFocus();
      // The arrow keys update the label as the mouse does.
      QTest::keyClick(d->UpDownB, Qt::Key_Up);
      QCOMPARE(d->lbBleu->text(), QString::fromUtf8("1 % de Bleu"));
    }));
  }

  void LibellesEtBouclageGriser() {
    Charger({30, 60, 90});
    TFrmGriser* d = FrmGriser;
    for (int ouverture = 0; ouverture < 2; ++ouverture) {
      QVERIFY(Piloter(d, [] { FrmGriser->exec(); }, [&] {
        QCOMPARE(d->lbIntensite->text(), QString::fromUtf8("0 % d'Intensité"));
        Cliquer(d->UpDownG, false);
        QCOMPARE(d->UpDownG->Position(), 100);
        QCOMPARE(d->lbIntensite->text(), QString::fromUtf8("100 % d'intensité"));
        Cliquer(d->UpDownG, true);
        QCOMPARE(d->UpDownG->Position(), 0);
        QCOMPARE(d->lbIntensite->text(), QString::fromUtf8("0 % d'intensité"));
        Cliquer(d->UpDownG, true);
        QCOMPARE(d->lbIntensite->text(), QString::fromUtf8("1 % d'intensité"));
      }));
    }
  }

  // A second opening starts afresh, with a preview of the image as it now is.
  void SecondeOuverture() {
    Charger({50, 40, 20});
    EnregistreurMessages messages;
    TFrmAjuste* a = FrmAjuste;
    QVERIFY(Piloter(a, [] { FrmPrincipal->AjusterRVBClick(); }, [&] {
      Regler(a->UpDownR, 100);
      QTest::mouseClick(a->btVoir, Qt::LeftButton);
      // Green 7 and blue -3 are left without a step, so OK drops them and only red changes. They
      // also give the second opening something to reset.
      Regler(a->UpDownV, 7);
      Regler(a->UpDownB, -3);
      QTest::mouseClick(a->BitBtnOk, Qt::LeftButton);
    }));
    QCOMPARE(Edite(), (Rvb{100, 40, 20}));
    QVERIFY(Piloter(a, [] { FrmPrincipal->AjusterRVBClick(); }, [&] {
      QCOMPARE((Rvb{a->FCumulRouge, a->FCumulVert, a->FCumulBleu}), (Rvb{0, 0, 0}));
      QCOMPARE((Rvb{a->UpDownR->Position(), a->UpDownV->Position(), a->UpDownB->Position()}), (Rvb{0, 0, 0}));
      QCOMPARE(a->lbVert->text(), QString::fromUtf8("0 % de Vert"));
      QCOMPARE(a->lbBleu->text(), QString::fromUtf8("0 % de Bleu"));
      // The preview is made again from the edited image, whose red is now 100, not from the
      // picture of the last opening.
      QCOMPARE(Apercu(a->ImgPreview), (Rvb{100, 40, 20}));
    }));

    TFrmGriser* g = FrmGriser;
    QVERIFY(Piloter(g, [] { FrmPrincipal->GriserClick(); }, [&] {
      QTest::mouseClick(g->btVoir, Qt::LeftButton);  // a step at 0 blackens the preview
      QCOMPARE(Apercu(g->ImgGrisPreview), (Rvb{0, 0, 0}));
      Regler(g->UpDownG, 100);
      QTest::mouseClick(g->BitBtnOk, Qt::LeftButton);
    }));
    // The step at 0 and the 100 left add up to 100 %, applied to the image rather than to the
    // blackened preview: (100 + 40 + 20) / 3 is 53.
    QCOMPARE(Edite(), (Rvb{53, 53, 53}));
    QVERIFY(Piloter(g, [] { FrmPrincipal->GriserClick(); }, [&] {
      QCOMPARE(g->FCumulIntensite, 0u);
      QCOMPARE(g->UpDownG->Position(), 0);
      QCOMPARE(Apercu(g->ImgGrisPreview), (Rvb{53, 53, 53}));
    }));
  }

  // The engine's own message about a preview comes first, once the painter on
  // the picture is closed, then the dialog's.
  void MessagesDuDessinApresLePeintre() {
    // Any loaded image will do: the failure comes from the factory, not from the bitmap.
    Charger({10, 20, 30});
    std::vector<std::string> textes;
    bool peintreOuvert = false;
    const PresentateurMessages precedent = InstallerPresentateur([&](const Message& m) {
      textes.push_back(m.texte);
      // Keeps a painter seen open at any message, not just the last one.
      peintreOuvert = peintreOuvert || FrmAjuste->ImgPreview->Picture().paintingActive();
      return ReponseMessage::Ok;
    });
    SansBitmap sansBitmap;
    FrmAjuste->ImgPreview->UtiliserFabrique(sansBitmap);
    // No action is needed, as drawing the first preview on opening is what fails; Piloter then
    // cancels the dialog.
    QVERIFY(Piloter(FrmAjuste, [] { FrmAjuste->exec(); }, [] {}));
    // `sansBitmap` is local to this test while the dialog lives on, so the real factory is put
    // back before the end.
    FrmAjuste->ImgPreview->UtiliserFabrique(FabriqueReelle());
    // Restored before the comparisons, which return at once on failure and would leave installed a
    // presenter that refers to this test's locals.
    InstallerPresentateur(precedent);
    QCOMPARE(textes, (std::vector<std::string>{"Erreur à la création du Bitmap.",
                                               "Erreur à l'affichage du Bitmap comme preview."}));
    QVERIFY(!peintreOuvert);
  }

  // A preview that cannot be drawn is reported, and the dialog stays usable.
  void ErreurDAffichage() {
    TFichierBitmap vide;
    // Puts an empty bitmap in the main window so that drawing a preview fails; the real pointer is
    // kept for later.
    TFichierBitmap* edite = std::exchange(FrmPrincipal->FBitmap, &vide);
    EnregistreurMessages messages;
    for (QDialog* d : {static_cast<QDialog*>(FrmAjuste), static_cast<QDialog*>(FrmGriser)}) {
      QVERIFY(Piloter(d, [d] { d->exec(); }, [d] {
        QTest::mouseClick(d->findChild<QPushButton*>("btVoir"), Qt::LeftButton);
      }));
    }
    // Must come before the checks below: a failed one returns at once, and the main window would
    // keep a pointer to the local `vide`.
    FrmPrincipal->FBitmap = edite;
    // Two messages for each dialog: one from the preview drawn on opening, with "comme preview",
    // then one from btVoir, with "en preview". That is why the expected text alternates with the
    // parity of `i`.
    QCOMPARE(messages.messages.size(), size_t(4));
    for (size_t i = 0; i < 4; ++i) {
      const Message& m = messages.messages[i];
      QCOMPARE(QString::fromStdString(m.texte), QString::fromUtf8(i % 2 == 0 ? "Erreur à l'affichage du Bitmap comme preview."
                                                                             : "Erreur à l'affichage du Bitmap en preview."));
      QCOMPARE(m.titre, std::string("Erreur d'Affichage"));
      QVERIFY(m.icone == IconeMessage::Aucune && m.boutons == BoutonsMessage::Ok);
    }
  }
};

// Supplies a main that makes the application object and runs the private slots in the order they
// are declared, each once per row of its _data function where it has one.
QTEST_MAIN(TestDialogues)
#include "dialogues_test.moc"
