#pragma once
// Descriptors 0 to 2 closed at start-up (a caller's `>&-`) would be taken by
// the first files the program opens, and what it writes to standard output
// or error would land inside them.

// Opens /dev/null on each of descriptors 0, 1 and 2 that is closed, in the
// direction that makes its use fail as a closed descriptor's does (standard
// input for writing, the outputs for reading): their failures are still seen,
// and no file can take their number. Call it first, before anything opens a file.
void OuvrirFluxStandardsFermes() noexcept;
