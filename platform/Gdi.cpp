#include "engine/FichierBitmap.h"
