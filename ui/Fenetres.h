#pragma once
// The five windows of the program, each created once at start-up and held
// here for the whole run; the windows reach one another through these.
class TFrmPrincipal;
class TFrmPalette;
class TFrmInfo;
class TFrmAjuste;
class TFrmGriser;

extern TFrmPrincipal* FrmPrincipal;
extern TFrmPalette* FrmPalette;
extern TFrmInfo* FrmInfo;
extern TFrmAjuste* FrmAjuste;
extern TFrmGriser* FrmGriser;

// Creates the windows in the order FrmPrincipal, FrmPalette, FrmInfo,
// FrmAjuste, FrmGriser; all stay hidden.
void CreerFenetres();
// Deletes them in the reverse order and clears the variables.
void DetruireFenetres();
