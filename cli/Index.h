#pragma once
// Sets of a run's files held as their indices, for the checks made before
// any work on lists of millions of names: a few bytes a name where a
// node-based container costs over fifty.
#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string_view>
#include <vector>

// Indices told apart by the name each gives (`Nom(i)`): open addressing over
// 4-byte slots, at most half full.
template <typename Nom>
class NomsUniques {
 public:
  NomsUniques(std::size_t nombre, Nom nom)
      : FNom(nom), FCases(std::bit_ceil(std::max<std::size_t>(16, 2 * nombre)), VIDE) {}

  // Adds `i`; the index already there with the same name, else `i`.
  std::size_t Ajouter(std::size_t i) {
    const std::string_view nom = FNom(i);
    const std::size_t masque = FCases.size() - 1;
    for (std::size_t c = std::hash<std::string_view>()(nom) & masque;; c = (c + 1) & masque) {
      if (FCases[c] == VIDE) {
        FCases[c] = uint32_t(i);
        return i;
      }
      if (FNom(FCases[c]) == nom) return FCases[c];
    }
  }

 private:
  static constexpr uint32_t VIDE = UINT32_MAX;
  Nom FNom;
  std::vector<uint32_t> FCases;
};
