#pragma once
// The lookups made before any work over a run's names, shared by threads:
// on a list of millions of names, each a walk from the root, they are most
// of what gathering and checking cost.
#include <algorithm>
#include <atomic>
#include <cstddef>
#include <system_error>
#include <thread>
#include <vector>

// Calls `faire(i)` for every i below `nombre`, on up to `travailleurs`
// threads taking packets of indices in turn; alone for a short run.
template <typename Faire>
void PourChaque(std::size_t nombre, unsigned travailleurs, const Faire& faire) {
  constexpr std::size_t PAQUET = 1024;
  std::atomic<std::size_t> suivant{0};
  const auto travailler = [&] {
    for (std::size_t debut; (debut = suivant.fetch_add(PAQUET)) < nombre;)
      for (std::size_t i = debut; i < std::min(debut + PAQUET, nombre); ++i) faire(i);
  };
  const std::size_t fils = std::min<std::size_t>(travailleurs, nombre / PAQUET);
  std::vector<std::thread> autres;
  for (std::size_t i = 1; i < fils; ++i) {
    try {
      autres.emplace_back(travailler);
    } catch (const std::system_error&) {
      break;  // fewer threads: the ones running share the names
    }
  }
  travailler();
  for (std::thread& t : autres) t.join();
}

// The threads a run's lookups may take: -j's, else one per processor.
inline unsigned TravailleursDesVerifications(unsigned demandes) {
  return std::max(demandes != 0 ? demandes : std::thread::hardware_concurrency(), 1u);
}
