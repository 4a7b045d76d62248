// A context over a QPainter for the length of one paint.
#include "platform/GdiQt.h"

ContexteQt::ContexteQt(QPainter& peintre) : FHandle(OuvrirContexteQt(peintre)) {}

ContexteQt::~ContexteQt() { FermerContexteQt(FHandle); }
