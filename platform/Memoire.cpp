#include "platform/Memoire.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <new>

namespace {
// Pixel buffers of whole images are filled right after allocation; backing
// them with huge pages saves most of the page faults of that first touch.
constexpr std::size_t TAILLE_GRANDE_PAGE = std::size_t(2) << 20;
constexpr std::size_t SEUIL_GRANDES_PAGES = 4 * TAILLE_GRANDE_PAGE;
}  // namespace

void* AllouerBloc(std::size_t taille) {
  if (taille == 0) return nullptr;
  void* bloc = nullptr;
  if (taille >= SEUIL_GRANDES_PAGES && taille <= SIZE_MAX - TAILLE_GRANDE_PAGE) {
    const std::size_t arrondie = (taille + TAILLE_GRANDE_PAGE - 1) / TAILLE_GRANDE_PAGE * TAILLE_GRANDE_PAGE;
    bloc = std::aligned_alloc(TAILLE_GRANDE_PAGE, arrondie);
    if (bloc != nullptr) ::madvise(bloc, arrondie, MADV_HUGEPAGE);
  } else {
    bloc = std::malloc(taille);
  }
  if (bloc == nullptr) throw std::bad_alloc();
  return bloc;
}

void LibererBloc(void* bloc) noexcept { std::free(bloc); }

uint64_t MemoirePhysique() {
  const long pages = ::sysconf(_SC_PHYS_PAGES), taille = ::sysconf(_SC_PAGE_SIZE);
  if (pages <= 0 || taille <= 0) return 0;
  return uint64_t(pages) * uint64_t(taille);
}
