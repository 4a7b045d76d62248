/*
 * Creates and deletes the program's six windows, held in global pointers that are null outside
 * that span. A second CreerFenetres without DetruireFenetres between would leak the first set.
 */
#include "ui/Fenetres.h"

#include "ui/FrmAjuste.h"
#include "ui/FrmGriser.h"
#include "ui/FrmInfo.h"
#include "ui/FrmPalette.h"
#include "ui/FrmPrincipal.h"
#include "ui/FrmReduire.h"

TFrmPrincipal* FrmPrincipal = nullptr;
TFrmPalette* FrmPalette = nullptr;
TFrmInfo* FrmInfo = nullptr;
TFrmAjuste* FrmAjuste = nullptr;
TFrmGriser* FrmGriser = nullptr;
TFrmReduire* FrmReduire = nullptr;

void CreerFenetres() {
  FrmPrincipal = new TFrmPrincipal;
  FrmPalette = new TFrmPalette;
  FrmInfo = new TFrmInfo;
  FrmAjuste = new TFrmAjuste;
  FrmGriser = new TFrmGriser;
  FrmReduire = new TFrmReduire;
}

// FrmPrincipal outlives the preview dialogs, which copy its bitmap at each showing.
void DetruireFenetres() {
  delete FrmReduire;
  FrmReduire = nullptr;
  delete FrmGriser;
  FrmGriser = nullptr;
  delete FrmAjuste;
  FrmAjuste = nullptr;
  delete FrmInfo;
  FrmInfo = nullptr;
  delete FrmPalette;
  FrmPalette = nullptr;
  delete FrmPrincipal;
  FrmPrincipal = nullptr;
}
