#pragma once
// The folders tests make under $TMPDIR (DossierTemporaire in FabriqueBmp.h):
// each one is noted with the process that made it and removed by that
// process, when its test ends (GoogleTest) and at the latest at exit.
#include <cstddef>

// How many folders this process has noted so far: a test's start.
std::size_t MarqueDossiersTemporaires();

// Removes, with all they hold, the folders this process noted from `marque`
// on; those it cannot remove are named on stderr.
void RetirerDossiersTemporaires(std::size_t marque = 0);
