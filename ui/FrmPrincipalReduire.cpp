// The main window's depth reductions: each opens the reduction dialog for
// its depth and applies its choices in one engine call, one undo step.
#include <QDialog>

#include "engine/FichierBitmap.h"
#include "ui/Fenetres.h"
#include "ui/FrmPrincipal.h"
#include "ui/FrmReduire.h"

void TFrmPrincipal::N16bitsparPixel1Click() { Reduire(16); }
void TFrmPrincipal::N8bitsparPixel1Click() { Reduire(8); }
void TFrmPrincipal::N4bitsparPixel1Click() { Reduire(4); }
void TFrmPrincipal::N1bitparPixel1Click() { Reduire(1); }

void TFrmPrincipal::Reduire(int profondeur) {
  if (!BitmapCharge()) return;
  if (FrmReduire->Executer(profondeur) != QDialog::Accepted) return Repeindre();
  const QString nom = QStringLiteral("%1 %2 par Pixel").arg(profondeur).arg(profondeur == 1 ? "bit" : "bits");
  if (profondeur == 16) {
    const bool masques565 = FrmReduire->Masques565(), tramage = FrmReduire->Tramage();
    Etape(nom, [this, masques565, tramage] { FBitmap->ConvertirEn16Bits(masques565, tramage); });
  } else {
    const OptionsReduction options = FrmReduire->Options();
    Etape(nom, [this, &options] { FBitmap->ReduireProfondeur(options); });
  }
}
