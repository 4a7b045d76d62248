#pragma once
// The columns of a file dialog's detail view.
class QFileDialog;

// Size, type and date as wide as their longest texts, the name taking the
// rest. Where the view is too narrow for all four, a long name elides and
// the other three keep their widths; only a view too narrow for those three
// gives the name at most half of it and them the rest. Follows the view's
// width and its listing.
void RepartirColonnes(QFileDialog& dialogue);
