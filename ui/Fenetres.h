#pragma once
// The windows of the program, each created once at start-up and held
// here for the whole run; the windows reach one another through these.
class TFrmPrincipal;
class TFrmPalette;
class TFrmInfo;
class TFrmAjuste;
class TFrmGriser;
class TFrmReduire;

extern TFrmPrincipal* FrmPrincipal;
extern TFrmPalette* FrmPalette;
extern TFrmInfo* FrmInfo;
extern TFrmAjuste* FrmAjuste;
extern TFrmGriser* FrmGriser;
extern TFrmReduire* FrmReduire;

// Creates the windows in the order FrmPrincipal, FrmPalette, FrmInfo,
// FrmAjuste, FrmGriser, FrmReduire; all stay hidden.
void CreerFenetres();
// Deletes them in the reverse order and clears the variables.
void DetruireFenetres();
