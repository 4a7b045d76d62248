#pragma once
// Shows the program's messages in Qt message boxes, without an owner window.
void InstallerPresentateurQt();
