// Natural order of names, the .bmp files of a folder, and the walk through them.
#include "ui/ImagesDossier.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

namespace {
bool Chiffre(char c) { return c >= '0' && c <= '9'; }
char Minuscule(char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; }

std::string NomDe(const std::string& chemin) { return std::filesystem::path(chemin).filename().string(); }

// -1, 0 or 1 as a is before, level with or after b, in natural order.
int Comparer(const std::string& a, const std::string& b) {
  std::size_t i = 0, j = 0;
  while (i < a.size() && j < b.size()) {
    if (Chiffre(a[i]) && Chiffre(b[j])) {
      // The values of both runs: without their leading zeros, the longer is larger.
      std::size_t fi = i, fj = j;
      while (fi < a.size() && Chiffre(a[fi])) ++fi;
      while (fj < b.size() && Chiffre(b[fj])) ++fj;
      std::size_t di = i, dj = j;
      while (di + 1 < fi && a[di] == '0') ++di;
      while (dj + 1 < fj && b[dj] == '0') ++dj;
      if (fi - di != fj - dj) return fi - di < fj - dj ? -1 : 1;
      if (const int c = a.compare(di, fi - di, b, dj, fj - dj); c != 0) return c < 0 ? -1 : 1;
      i = fi;
      j = fj;
      continue;
    }
    const char ca = Minuscule(a[i]), cb = Minuscule(b[j]);
    if (ca != cb) return static_cast<unsigned char>(ca) < static_cast<unsigned char>(cb) ? -1 : 1;
    ++i;
    ++j;
  }
  if (i < a.size() || j < b.size()) return i < a.size() ? 1 : -1;
  return 0;
}
}  // namespace

bool AvantNaturel(const std::string& a, const std::string& b) {
  // Level names (p1, p01) put the one with fewer leading zeros first.
  if (const int c = Comparer(a, b); c != 0) return c < 0;
  return a.size() != b.size() ? a.size() < b.size() : a < b;
}

std::vector<std::string> ImagesDuDossier(const std::string& dossier) {
  std::vector<std::string> images;
  std::error_code e;
  for (std::filesystem::directory_iterator it(dossier, e), fin; !e && it != fin; it.increment(e)) {
    std::string nom = it->path().filename().string();
    if (nom.size() < 5) continue;
    std::string extension = nom.substr(nom.size() - 4);
    std::transform(extension.begin(), extension.end(), extension.begin(), Minuscule);
    std::error_code type;
    if (extension == ".bmp" && !it->is_directory(type)) images.push_back(it->path().string());
  }
  std::sort(images.begin(), images.end(),
            [](const std::string& a, const std::string& b) { return AvantNaturel(NomDe(a), NomDe(b)); });
  return images;
}

std::string Voisine(const std::vector<std::string>& liste, const std::string& courant, int sens, bool ordonnee) {
  if (liste.empty()) return {};
  const auto n = std::ptrdiff_t(liste.size());
  std::ptrdiff_t k = std::find(liste.begin(), liste.end(), courant) - liste.begin();
  if (k < n) return liste[size_t(((k + (sens > 0 ? 1 : -1)) % n + n) % n)];
  // Not in the list: the first after it, or the last before it, wrapping.
  if (!ordonnee) return sens > 0 ? liste.front() : liste.back();
  const std::string nom = NomDe(courant);
  const auto apres = std::partition_point(liste.begin(), liste.end(),
                                          [&](const std::string& p) { return AvantNaturel(NomDe(p), nom); });
  k = apres - liste.begin();
  return sens > 0 ? liste[size_t(k % n)] : liste[size_t((k - 1 + n) % n)];
}
