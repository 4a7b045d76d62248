#pragma once
// The columns of a file dialog's detail view.
class QFileDialog;

// Size, type and date as wide as their longest texts, the name taking the
// rest. Where the view is too narrow for all four (a small or scaled
// screen), the name keeps its longest text's width first and the other
// three share what is left. Follows the view's width and its listing.
void RepartirColonnes(QFileDialog& dialogue);
