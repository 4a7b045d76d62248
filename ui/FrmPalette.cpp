/*
 * Shows the colour table of the main window's engine object in a fixed 256 x 256 dialog, reading
 * FrmPrincipal->FBitmap at each paint, so that object must exist while the window is up.
 */
#include "ui/FrmPalette.h"

#include <QPainter>

#include "engine/FichierBitmap.h"
#include "platform/GdiQt.h"
#include "ui/Application.h"
#include "ui/Fenetres.h"
#include "ui/FrmPrincipal.h"

TFrmPalette::TFrmPalette(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::CustomizeWindowHint |
                          Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint) {
  setObjectName(QStringLiteral("FrmPalette"));
  setWindowTitle(QStringLiteral("Palette"));
  setFixedSize(256, 256);
  PlacerFenetreClient(this, 506, 230, size());
}

void TFrmPalette::FormPaint() {
  // A paint that fails again with the same image version and size queues no second box.
  FPeinture.Peindre(FrmPrincipal->VersionImage(), size(), [this] {
    QPainter peintre(this);
    peintre.setBrush(Qt::white);
    peintre.fillRect(rect(), peintre.brush());
    // The painter's default pen, black and one pixel wide, outlines the swatches.
    ContexteQt dc(peintre);
    FrmPrincipal->FBitmap->AfficherPalette(dc.Handle(), width(), height());
  });
}
