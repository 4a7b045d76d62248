#include "platform/Memoire.h"

#include <cstdlib>
#include <new>

void* AllouerBloc(std::size_t taille) {
  if (taille == 0) return nullptr;
  void* bloc = std::malloc(taille);
  if (bloc == nullptr) throw std::bad_alloc();
  return bloc;
}

void LibererBloc(void* bloc) noexcept { std::free(bloc); }
