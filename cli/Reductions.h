#pragma once
// The words after krova-lot's depth reductions (8bits, 4bits, 1bit, 16bits):
// a colour count, gris, vga, palette F.krv, 565 or 555, sans-tramage.
#include <functional>
#include <string>

#include "cli/Commande.h"

// Reads into `op` the words that follow its name `nom`: `suivant(k)` gives
// the argument k places ahead (0: the next; null past the end) and `prendre`
// takes the next one. A palette file is
// read here, so that one the depth cannot take is a usage error before any
// input is. Throws ErreurUsage.
void LireMotsReduction(Operation& op, const std::string& nom, const std::function<const std::string*(int)>& suivant,
                       const std::function<void()>& prendre);
