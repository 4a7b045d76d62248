// The file writer against every kind of target: what it replaces, what it
// rewrites in place, what it writes straight through and what it refuses,
// each checked for the bytes, the metadata and the temporaries left behind.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/EInOutError.h"
#include "platform/Fichiers.h"
#include "support/Attente.h"
#include "support/FabriqueBmp.h"
#include "support/Pannes.h"
#include "support/Privileges.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

const std::vector<uint8_t> ANCIEN = {'a', 'n', 'c', 'i', 'e', 'n', '\n'};

std::vector<uint8_t> Nouveau() {
  std::vector<uint8_t> octets(97);
  for (std::size_t i = 0; i < octets.size(); ++i) octets[i] = uint8_t(i * 7 + 1);
  return octets;
}

constexpr uid_t PERSONNE = 65534;
constexpr uid_t AUTRE_PROPRIETAIRE = 4242;
constexpr gid_t GROUPE_PARTAGE = 4343;

// What the test can see of one folder entry.
struct Entree {
  mode_t mode = 0;
  uid_t uid = 0;
  gid_t gid = 0;
  nlink_t liens = 0;
  ino_t inode = 0;
  std::vector<uint8_t> contenu;  // regular files only
  std::map<std::string, std::string> attributs;
  bool operator==(const Entree&) const = default;
};

std::map<std::string, std::string> Attributs(const std::string& chemin) {
  std::map<std::string, std::string> attributs;
  char noms[4096];
  const ssize_t n = ::llistxattr(chemin.c_str(), noms, sizeof noms);
  for (ssize_t i = 0; i < n; i += ssize_t(std::strlen(noms + i)) + 1) {
    char valeur[4096];
    const ssize_t v = ::lgetxattr(chemin.c_str(), noms + i, valeur, sizeof valeur);
    attributs[noms + i] = v < 0 ? "?" : std::string(valeur, std::size_t(v));
  }
  return attributs;
}

std::optional<Entree> Observer(const std::string& chemin) {
  struct stat etat;
  if (::lstat(chemin.c_str(), &etat) != 0) return std::nullopt;
  Entree e{etat.st_mode, etat.st_uid, etat.st_gid, etat.st_nlink, etat.st_ino, {}, Attributs(chemin)};
  if (S_ISREG(etat.st_mode)) e.contenu = LireFichier(chemin);
  return e;
}

std::map<std::string, Entree> Photographier(const std::string& dossier) {
  std::map<std::string, Entree> photo;
  for (const fs::directory_entry& d : fs::directory_iterator(dossier))
    photo[d.path().filename().string()] = *Observer(d.path().string());
  return photo;
}

enum class Attendu { Creation, Remplacement, SurPlace, Direct, Refus };

struct CasCible {
  const char* nom;
  Attendu attendu;
  int erreur;            // errno of a refusal
  bool nonRoot;          // the save runs as an ordinary user, in a child
  std::vector<gid_t> groupes;  // that user's supplementary groups
  // Arranges the folder and returns the name to save to and the name of the
  // file it must reach (empty for a target outside the folder).
  std::function<std::pair<std::string, std::string>(const std::string& dossier)> preparer;
  PannesFichiers systeme{};
};

void Creer(const std::string& chemin, mode_t mode, uid_t uid = 0, gid_t gid = 0) {
  EcrireFichier(chemin, ANCIEN);
  if (::chown(chemin.c_str(), uid, gid) != 0 || ::chmod(chemin.c_str(), mode) != 0)
    throw std::runtime_error("cannot arrange " + chemin);
}

// A file of mode `mode` in a folder, both the ordinary user's.
void CreerChezPersonne(const std::string& dossier, const std::string& chemin, mode_t mode) {
  if (::chown(dossier.c_str(), PERSONNE, PERSONNE) != 0) throw std::runtime_error("chown");
  Creer(chemin, mode, PERSONNE, PERSONNE);
}

// An executable file with a capability (a revision-2 set: CAP_NET_RAW
// permitted); false where the file system or the user cannot give it.
bool CreerAvecCapacite(const std::string& chemin) {
  Creer(chemin, 0755);
  const uint32_t capacite[5] = {0x02000000, 1u << 13, 0, 0, 0};
  return ::setxattr(chemin.c_str(), "security.capability", capacite, sizeof capacite, 0) == 0;
}

// An ACL giving user `utilisateur` the rights `droits`, in the kernel's xattr layout.
std::string AclPour(uint32_t utilisateur, uint16_t droits) {
  struct Element {
    uint16_t etiquette, droits;
    uint32_t id;
  };
  const Element elements[] = {{0x01, 6, 0xFFFFFFFF}, {0x02, droits, utilisateur}, {0x04, 4, 0xFFFFFFFF},
                              {0x10, droits, 0xFFFFFFFF}, {0x20, 0, 0xFFFFFFFF}};
  std::string valeur(4, '\0');
  valeur[0] = 2;  // version
  valeur.append(reinterpret_cast<const char*>(elements), sizeof elements);
  return valeur;
}
// An access ACL giving user 65534 read access.
std::string AclLecturePersonne() { return AclPour(PERSONNE, 4); }

// A default ACL on the folder, which every file made in it inherits as its
// access ACL (another user's rights than the file's own): false where the
// file system keeps no ACL.
bool AclParDefaut(const std::string& dossier) {
  const std::string acl = AclPour(AUTRE_PROPRIETAIRE, 6);
  return ::setxattr(dossier.c_str(), "system.posix_acl_default", acl.data(), acl.size(), 0) == 0;
}

const std::string NOM_255(255, 'n');

std::vector<CasCible> Cas() {
  using P = std::pair<std::string, std::string>;
  PannesFichiers sansAnonyme;
  sansAnonyme.sansFichierAnonyme = true;
  return {
      {"nouveau fichier", Attendu::Creation, 0, false, {}, [](const std::string& d) { return P{d + "/n.bmp", "n.bmp"}; }},
      {"fichier ordinaire 0640", Attendu::Remplacement, 0, false, {},
       [](const std::string& d) { Creer(d + "/f.bmp", 0640, 12, 34); return P{d + "/f.bmp", "f.bmp"}; }},
      {"fichier 0444 pour root", Attendu::Remplacement, 0, false, {},
       [](const std::string& d) { Creer(d + "/f.bmp", 0444); return P{d + "/f.bmp", "f.bmp"}; }},
      {"sans fichier anonyme", Attendu::Remplacement, 0, false, {},
       [](const std::string& d) { Creer(d + "/f.bmp", 0600); return P{d + "/f.bmp", "f.bmp"}; }, sansAnonyme},
      {"nouveau sans fichier anonyme", Attendu::Creation, 0, false, {},
       [](const std::string& d) { return P{d + "/n.bmp", "n.bmp"}; }, sansAnonyme},
      {"lien symbolique", Attendu::Remplacement, 0, false, {},
       [](const std::string& d) {
         Creer(d + "/f.bmp", 0644);
         fs::create_symlink("f.bmp", d + "/l.bmp");
         return P{d + "/l.bmp", "f.bmp"};
       }},
      {"lien symbolique pendant", Attendu::Creation, 0, false, {},
       [](const std::string& d) {
         fs::create_symlink("cible.bmp", d + "/l.bmp");
         return P{d + "/l.bmp", "cible.bmp"};
       }},
      {"deux liens physiques", Attendu::SurPlace, 0, false, {},
       [](const std::string& d) {
         Creer(d + "/f.bmp", 0644);
         fs::create_hard_link(d + "/f.bmp", d + "/g.bmp");
         return P{d + "/f.bmp", "f.bmp"};
       }},
      {"ACL et attribut étendu", Attendu::Remplacement, 0, false, {},
       [](const std::string& d) {
         Creer(d + "/f.bmp", 0640);
         const std::string acl = AclLecturePersonne();
         if (::setxattr((d + "/f.bmp").c_str(), "user.krova", "valeur", 6, 0) != 0 ||
             ::setxattr((d + "/f.bmp").c_str(), "system.posix_acl_access", acl.data(), acl.size(), 0) != 0)
           return P{"", ""};
         return P{d + "/f.bmp", "f.bmp"};
       }},
      // The new file inherits the folder's ACL; the replaced one had none, or its own.
      {"ACL par défaut du dossier, fichier sans ACL", Attendu::Remplacement, 0, false, {},
       [](const std::string& d) {
         Creer(d + "/f.bmp", 0640);
         if (!AclParDefaut(d)) return P{"", ""};
         return P{d + "/f.bmp", "f.bmp"};
       }},
      {"ACL par défaut du dossier, fichier avec la sienne", Attendu::Remplacement, 0, false, {},
       [](const std::string& d) {
         Creer(d + "/f.bmp", 0640);
         const std::string acl = AclLecturePersonne();
         if (::setxattr((d + "/f.bmp").c_str(), "system.posix_acl_access", acl.data(), acl.size(), 0) != 0 ||
             !AclParDefaut(d))
           return P{"", ""};
         return P{d + "/f.bmp", "f.bmp"};
       }},
      {"capacité de fichier", Attendu::Remplacement, 0, false, {},
       [](const std::string& d) {
         if (!CreerAvecCapacite(d + "/f.bmp")) return P{"", ""};
         return P{d + "/f.bmp", "f.bmp"};
       }},
      {"capacité de fichier et deux liens", Attendu::SurPlace, 0, false, {},
       [](const std::string& d) {
         if (!CreerAvecCapacite(d + "/f.bmp")) return P{"", ""};
         fs::create_hard_link(d + "/f.bmp", d + "/g.bmp");
         return P{d + "/f.bmp", "f.bmp"};
       }},
      {"nom de 255 octets, nouveau", Attendu::Creation, 0, false, {},
       [](const std::string& d) { return P{d + "/" + NOM_255, NOM_255}; }},
      {"nom de 255 octets, existant", Attendu::Remplacement, 0, false, {},
       [](const std::string& d) { Creer(d + "/" + NOM_255, 0644); return P{d + "/" + NOM_255, NOM_255}; }},
      {"dossier", Attendu::Refus, EISDIR, false, {},
       [](const std::string& d) { fs::create_directory(d + "/s"); return P{d + "/s", "s"}; }},
      {"dossier absent", Attendu::Refus, ENOENT, false, {},
       [](const std::string& d) { return P{d + "/absent/f.bmp", ""}; }},
      {"nom de 256 octets", Attendu::Refus, ENAMETOOLONG, false, {},
       [](const std::string& d) { return P{d + "/" + NOM_255 + "n", ""}; }},
      {"/dev/null", Attendu::Direct, 0, false, {}, [](const std::string&) { return P{"/dev/null", ""}; }},
      {"/dev/full", Attendu::Refus, ENOSPC, false, {}, [](const std::string&) { return P{"/dev/full", ""}; }},
      {"fichier 0444, utilisateur ordinaire", Attendu::Refus, EACCES, true, {},
       [](const std::string& d) {
         CreerChezPersonne(d, d + "/f.bmp", 0444);
         return P{d + "/f.bmp", "f.bmp"};
       }},
      {"dossier en lecture seule, fichier inscriptible", Attendu::SurPlace, 0, true, {},
       [](const std::string& d) {
         ::chmod(d.c_str(), 0755);
         Creer(d + "/f.bmp", 0644, PERSONNE, PERSONNE);
         return P{d + "/f.bmp", "f.bmp"};
       }},
      {"fichier d'un autre membre du groupe", Attendu::SurPlace, 0, true, {GROUPE_PARTAGE},
       [](const std::string& d) {
         ::chmod(d.c_str(), 0777);
         Creer(d + "/f.bmp", 0664, AUTRE_PROPRIETAIRE, GROUPE_PARTAGE);
         return P{d + "/f.bmp", "f.bmp"};
       }},
      // Every write clears these bits; the saver, who owns the file, keeps them.
      {"set-user-ID et set-group-ID, utilisateur ordinaire", Attendu::Remplacement, 0, true, {},
       [](const std::string& d) {
         CreerChezPersonne(d, d + "/f.bmp", 06775);
         return P{d + "/f.bmp", "f.bmp"};
       }},
      {"set-user-ID et deux liens, utilisateur ordinaire", Attendu::SurPlace, 0, true, {},
       [](const std::string& d) {
         CreerChezPersonne(d, d + "/f.bmp", 04755);
         fs::create_hard_link(d + "/f.bmp", d + "/g.bmp");
         return P{d + "/f.bmp", "f.bmp"};
       }},
      {"nouveau fichier dans un dossier en lecture seule", Attendu::Refus, EACCES, true, {},
       [](const std::string& d) {
         ::chmod(d.c_str(), 0755);
         return P{d + "/n.bmp", ""};
       }},
      {"fichier d'un autre, dossier inscriptible", Attendu::Refus, EACCES, true, {},
       [](const std::string& d) {
         ::chmod(d.c_str(), 0777);
         Creer(d + "/f.bmp", 0644, AUTRE_PROPRIETAIRE, AUTRE_PROPRIETAIRE);
         return P{d + "/f.bmp", "f.bmp"};
       }},
  };
}

mode_t MasqueCreation() {
  const mode_t masque = ::umask(0);
  ::umask(masque);
  return masque;
}

// Saves and compares the folder (and the target) with what it held before:
// the description of every difference, or an empty string.
std::string SauverEtVerifier(const CasCible& c, const std::string& dossier, const std::string& cible,
                             const std::string& nomAtteint, const PannesFichiers& pannes, bool panneAttendue) {
  const auto avant = Photographier(dossier);
  const auto cibleAvant = Observer(cible);
  const auto descripteurs = std::distance(fs::directory_iterator("/proc/self/fd"), {});
  const std::vector<uint8_t> nouveau = Nouveau();
  std::string ecarts;
  int erreur = 0;
  try {
    SystemeEnPanne systeme(pannes);
    EcrireFichierEntier(cible, nouveau.data(), nouveau.size(), systeme);
  } catch (const EInOutError& e) {
    erreur = e.ErrorCode;
    if (e.Fichier != cible) ecarts += " nom de l'erreur « " + e.Fichier + " »;";
    if (e.Cause.empty()) ecarts += " cause vide;";
  }
  const bool echec = panneAttendue || c.attendu == Attendu::Refus;
  if (echec != (erreur != 0)) ecarts += echec ? " pas d'erreur;" : " erreur " + std::to_string(erreur) + ";";
  if (c.attendu == Attendu::Refus && !panneAttendue &&
      erreur != EInOutError::DepuisErrno(c.erreur, "", EtapeES::Aucune).ErrorCode)
    ecarts += " code " + std::to_string(erreur) + ";";

  if (std::distance(fs::directory_iterator("/proc/self/fd"), {}) != descripteurs) ecarts += " descripteur laissé ouvert;";
  const auto apres = Photographier(dossier);
  if (c.attendu == Attendu::Direct || c.attendu == Attendu::Refus) {
    if (apres != avant) ecarts += " dossier changé;";
    if (Observer(cible) != cibleAvant) ecarts += " cible changée;";
    return ecarts;
  }
  for (const auto& [nom, entree] : apres) {
    if (!avant.count(nom)) {
      if (echec || c.attendu != Attendu::Creation || nom != nomAtteint) ecarts += " entrée laissée « " + nom + " »;";
      else if (entree.contenu != nouveau) ecarts += " contenu créé;";
      else if (entree.liens != 1) ecarts += " liens du fichier créé;";
      else if ((entree.mode & 07777) != (0666 & ~MasqueCreation())) ecarts += " mode du fichier créé;";
      continue;
    }
    Entree attendue = avant.at(nom);
    const bool atteint = !echec && (nom == nomAtteint || (avant.count(nomAtteint) && entree.inode == avant.at(nomAtteint).inode &&
                                                         c.attendu == Attendu::SurPlace));
    if (atteint) {
      attendue.contenu = nouveau;
      if (c.attendu == Attendu::Remplacement) {
        if (entree.inode == attendue.inode) ecarts += " « " + nom + " » réécrit au lieu d'être remplacé;";
        attendue.inode = entree.inode;
      }
    }
    if (!(entree == attendue)) ecarts += " « " + nom + " » changé;";
  }
  for (const auto& [nom, entree] : avant)
    if (!apres.count(nom)) ecarts += " « " + nom + " » disparu;";
  if (!echec && !nomAtteint.empty() && !apres.count(nomAtteint)) ecarts += " « " + nomAtteint + " » pas écrit;";
  return ecarts;
}

// The faults a save of that kind can meet: a full disk at every byte, then
// the steps after the writes that the way of saving makes.
std::vector<std::pair<std::string, PannesFichiers>> Pannes(const CasCible& c) {
  std::vector<std::pair<std::string, PannesFichiers>> pannes;
  if (c.attendu == Attendu::Refus || c.attendu == Attendu::Direct) return pannes;
  for (const auto& [nom, p] : PannesDEcriture(int64_t(Nouveau().size()))) {
    if (c.attendu == Attendu::SurPlace && (p.fermeture || p.renommage)) continue;
    PannesFichiers q = p;
    q.sansFichierAnonyme = c.systeme.sansFichierAnonyme;
    pannes.push_back({nom, q});
  }
  if (c.attendu != Attendu::Creation) {
    PannesFichiers q = c.systeme;
    q.synchronisation = true;
    pannes.push_back({"synchronisation", q});
  }
  return pannes;
}

// Every row with every fault it can meet: what went otherwise, row by row.
std::string EcartsDeLaTable() {
  std::string rapport;
  for (const CasCible& c : Cas()) {
    std::vector<std::pair<std::string, PannesFichiers>> essais = {{"sans panne", c.systeme}};
    for (const auto& p : Pannes(c)) essais.push_back(p);
    for (const auto& [panne, reglage] : essais) {
      const std::string nom = std::string(c.nom) + ", " + panne;
      const std::string dossier = DossierTemporaire();
      const auto [cible, atteint] = c.preparer(dossier);
      if (cible.empty()) {
        std::cout << "[ SKIPPED  ] " << c.nom << " : the file system keeps no such attribute here\n";
        break;
      }
      const bool panneAttendue = panne != "sans panne";
      auto corps = [&, cible = cible, atteint = atteint, reglage = reglage] {
        return SauverEtVerifier(c, dossier, cible, atteint, reglage, panneAttendue);
      };
      const std::string ecarts = c.nonRoot ? CommeUtilisateur(PERSONNE, PERSONNE, c.groupes, corps) : corps();
      if (!ecarts.empty()) rapport += nom + " :" + ecarts + "\n";
    }
  }
  return rapport;
}

// Run as root, or as root of a user namespace for an ordinary user: every
// row's owners, groups, capabilities and ACLs can be arranged.
TEST(Fichiers, ChaqueCibleEstTraiteeCommeIlFaut) {
  std::string raison;
  const std::optional<std::string> ecarts = AvecLesDroitsDeRoot(EcartsDeLaTable, raison);
  if (!ecarts) GTEST_SKIP() << raison;
  EXPECT_EQ(*ecarts, "");
}

TEST(Fichiers, UnFifoEstEcritTelQuel) {
  const std::string fifo = DossierTemporaire() + "/tube";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
  int tube[2];
  ASSERT_EQ(::pipe(tube), 0);
  const pid_t lecteur = ::fork();
  if (lecteur == 0) {
    ::close(tube[0]);
    const std::vector<uint8_t> lu = LireFichier(fifo);
    ::_exit(::write(tube[1], lu.data(), lu.size()) == ssize_t(lu.size()) ? 0 : 1);
  }
  ::close(tube[1]);
  const std::vector<uint8_t> nouveau = Nouveau();
  EXPECT_NO_THROW(EcrireFichierEntier(fifo, nouveau.data(), nouveau.size()));
  std::vector<uint8_t> recu(nouveau.size() + 1);
  std::size_t total = 0;
  for (ssize_t n; (n = ::read(tube[0], recu.data() + total, recu.size() - total)) > 0;) total += std::size_t(n);
  ::close(tube[0]);
  int etat = 0;
  ::waitpid(lecteur, &etat, 0);
  recu.resize(total);
  EXPECT_EQ(recu, nouveau);
  struct stat apres;
  ASSERT_EQ(::lstat(fifo.c_str(), &apres), 0);
  EXPECT_TRUE(S_ISFIFO(apres.st_mode));
}

// A replacement is written a stretch at a time: the whole content arrives, and
// a full disk in a later stretch or at the sync keeps the old file.
TEST(Fichiers, UnGrandRemplacementEstEcritParMorceaux) {
  constexpr std::int64_t MIO = std::int64_t(1) << 20;
  std::vector<uint8_t> grand(std::size_t(20 * MIO + 5));
  for (std::size_t i = 0; i < grand.size(); ++i) grand[i] = uint8_t(i ^ (i >> 11));
  struct Cas {
    const char* nom;
    std::int64_t ecritureApresOctets;
    bool synchronisation;
  };
  const Cas cas[] = {
      {"sans panne", -1, false},
      {"panne au début du deuxième morceau", 8 * MIO, false},
      {"panne dans le troisième morceau", 16 * MIO + 3, false},
      {"panne au dernier octet", std::int64_t(grand.size()) - 1, false},
      {"panne de synchronisation", -1, true},
  };
  for (const Cas& c : cas) {
    SCOPED_TRACE(c.nom);
    const std::string dossier = DossierTemporaire();
    const std::string cible = dossier + "/ancien.bmp";
    EcrireFichier(cible, ANCIEN);
    PannesFichiers p;
    p.ecritureApresOctets = c.ecritureApresOctets;
    p.synchronisation = c.synchronisation;
    SystemeEnPanne systeme(p);
    const bool panne = c.ecritureApresOctets >= 0 || c.synchronisation;
    try {
      EcrireFichierEntier(cible, grand.data(), grand.size(), systeme);
      EXPECT_FALSE(panne);
    } catch (const EInOutError& e) {
      EXPECT_TRUE(panne) << e.ErrorCode;
    }
    EXPECT_TRUE(LireFichier(cible) == (panne ? ANCIEN : grand));
    EXPECT_EQ(std::distance(fs::directory_iterator(dossier), {}), 1);
  }
}

// The ranges a replacement hands to the disk before its sync: whole stretches
// of at least 8 MiB on 64 KiB boundaries, one after the other from the start,
// none for the small writes of the headers.
TEST(Fichiers, UnRemplacementEnvoieSesPagesParGrandsMorceaux) {
  struct SystemeEnvois : SystemeFichiers {
    std::vector<std::pair<off_t, off_t>> envois;
    int Envoyer(int descripteur, off_t debut, off_t longueur) override {
      envois.push_back({debut, longueur});
      return SystemeFichiers::Envoyer(descripteur, debut, longueur);
    }
  };
  constexpr off_t MIO = off_t(1) << 20;
  const std::vector<uint8_t> entete(54, 7), pixels(std::size_t(20 * MIO), 9);
  const std::string cible = DossierTemporaire() + "/ancien.bmp";
  EcrireFichier(cible, ANCIEN);
  SystemeEnvois systeme;
  FichierEcriture fichier(cible, systeme);
  fichier.Ecrire(entete.data(), 14);
  fichier.Ecrire(entete.data() + 14, 40);
  fichier.Ecrire(pixels.data(), pixels.size());
  fichier.Valider();
  const std::vector<std::pair<off_t, off_t>> attendus = {{0, 8 * MIO}, {8 * MIO, 8 * MIO}};
  EXPECT_EQ(systeme.envois, attendus);
  std::vector<uint8_t> contenu = entete;
  contenu.insert(contenu.end(), pixels.begin(), pixels.end());
  EXPECT_TRUE(LireFichier(cible) == contenu);
}

enum class Etape { Ecriture, Synchronisation, Fermeture };

// A system that stops the save at one step until a signal ends the process,
// telling the test through `signalement` when it got there.
class SystemeBloque : public SystemeEnPanne {
 public:
  SystemeBloque(const PannesFichiers& p, Etape etape, int signalement)
      : SystemeEnPanne(p), FEtape(etape), FSignalement(signalement) {}
  ssize_t Ecrire(int descripteur, const void* source, std::size_t taille) override {
    if (FEtape != Etape::Ecriture) return SystemeEnPanne::Ecrire(descripteur, source, taille);
    if (SystemeEnPanne::Ecrire(descripteur, source, taille / 2) < 0) ::_exit(3);
    Attendre();
  }
  int Synchroniser(int descripteur) override {
    if (FEtape == Etape::Synchronisation) Attendre();
    return SystemeEnPanne::Synchroniser(descripteur);
  }
  int Fermer(int descripteur) override {
    if (FEtape == Etape::Fermeture) Attendre();
    return SystemeEnPanne::Fermer(descripteur);
  }

 private:
  [[noreturn]] void Attendre() {
    if (::write(FSignalement, "x", 1) != 1) ::_exit(3);
    for (;;) ::pause();
  }
  Etape FEtape;
  int FSignalement;
};

TEST(Fichiers, UnSignalPendantLaSauvegardeNeLaissePasDeTemporaire) {
  struct Cas {
    const char* nom;
    bool sansAnonyme;
    Etape etape;
    int signal;
  };
  // Stopped while writing, before the rename (fsync) and once the temporary
  // has its short name (the close right before the rename).
  const Cas cas[] = {
      {"anonyme, écriture, SIGTERM", false, Etape::Ecriture, SIGTERM},
      {"anonyme, écriture, SIGKILL", false, Etape::Ecriture, SIGKILL},
      {"anonyme, synchronisation, SIGINT", false, Etape::Synchronisation, SIGINT},
      {"anonyme, nommé avant renommage, SIGTERM", false, Etape::Fermeture, SIGTERM},
      {"anonyme, nommé avant renommage, SIGHUP", false, Etape::Fermeture, SIGHUP},
      {"nommé, écriture, SIGTERM", true, Etape::Ecriture, SIGTERM},
      {"nommé, écriture, SIGINT", true, Etape::Ecriture, SIGINT},
      {"nommé, écriture, SIGHUP", true, Etape::Ecriture, SIGHUP},
      {"nommé, synchronisation, SIGTERM", true, Etape::Synchronisation, SIGTERM},
  };
  for (const Cas& c : cas) {
    const std::string dossier = DossierTemporaire();
    const std::string cible = dossier + "/ancien.bmp";
    EcrireFichier(cible, ANCIEN);
    int tube[2];
    ASSERT_EQ(::pipe(tube), 0);
    const pid_t enfant = ::fork();
    if (enfant == 0) {
      ::close(tube[0]);
      PannesFichiers p;
      p.sansFichierAnonyme = c.sansAnonyme;
      SystemeBloque systeme(p, c.etape, tube[1]);
      const std::vector<uint8_t> nouveau = Nouveau();
      EcrireFichierEntier(cible, nouveau.data(), nouveau.size(), systeme);
      ::_exit(4);
    }
    ::close(tube[1]);
    EXPECT_GE(LireOctetAvant(tube[0]), 0) << c.nom;
    ::close(tube[0]);
    ::kill(enfant, c.signal);
    const int etat = AttendreEnfant(enfant);
    EXPECT_TRUE(WIFSIGNALED(etat) && WTERMSIG(etat) == c.signal) << c.nom;
    EXPECT_EQ(LireFichier(cible), ANCIEN) << c.nom;
    EXPECT_EQ(std::distance(fs::directory_iterator(dossier), {}), 1) << c.nom;
  }
}

// A signal that comes while a file with two names is rewritten in place
// waits for the rewrite: the process ends with the new content on both.
TEST(Fichiers, UnSignalAttendLaFinDUneReecritureSurPlace) {
  // Writes half of the first write of the new content (the old one's copy
  // into the backup comes before), then lets the test send the signal and
  // goes on once told to.
  struct SystemeInterrompu : SystemeFichiers {
    int signalement, reprise;
    bool interrompu = false;
    ssize_t EcrireA(int descripteur, const void* source, std::size_t taille, off_t position) override {
      if (interrompu || taille == ANCIEN.size()) return SystemeFichiers::EcrireA(descripteur, source, taille, position);
      interrompu = true;
      const ssize_t n = SystemeFichiers::EcrireA(descripteur, source, taille / 2, position);
      if (::write(signalement, "x", 1) != 1) ::_exit(3);
      if (LireOctetAvant(reprise) < 0) ::_exit(3);
      return n;
    }
  };
  // The signal's bit in the process's pending set, as /proc shows it.
  const auto enAttente = [](pid_t processus, int signal) {
    std::ifstream etat("/proc/" + std::to_string(processus) + "/status");
    for (std::string ligne; std::getline(etat, ligne);)
      if (ligne.rfind("ShdPnd:", 0) == 0) return (std::stoull(ligne.substr(7), nullptr, 16) >> (signal - 1) & 1) != 0;
    return false;
  };
  struct Cas {
    int signal;
    bool bloqueDansLeFil;  // the rewrite runs in a thread that blocks the signal
  };
  for (const Cas c : {Cas{SIGTERM, false}, Cas{SIGINT, false}, Cas{SIGHUP, false}, Cas{SIGTERM, true}}) {
    SCOPED_TRACE(std::to_string(c.signal) + (c.bloqueDansLeFil ? ", bloqué dans le fil" : ""));
    const std::string dossier = DossierTemporaire();
    const std::string cible = dossier + "/ancien.bmp", lien = dossier + "/lien.bmp";
    EcrireFichier(cible, ANCIEN);
    fs::create_hard_link(cible, lien);
    int versTest[2], versEnfant[2];
    ASSERT_EQ(::pipe(versTest), 0);
    ASSERT_EQ(::pipe(versEnfant), 0);
    const std::vector<uint8_t> nouveau = Nouveau();
    const pid_t enfant = ::fork();
    if (enfant == 0) {
      SystemeInterrompu systeme;
      systeme.signalement = versTest[1];
      systeme.reprise = versEnfant[0];
      if (!c.bloqueDansLeFil) {
        EcrireFichierEntier(cible, nouveau.data(), nouveau.size(), systeme);
        ::_exit(4);
      }
      // The main thread takes the signal while the other rewrites.
      std::thread fil([&] {
        sigset_t bloques;
        sigemptyset(&bloques);
        sigaddset(&bloques, c.signal);
        ::pthread_sigmask(SIG_BLOCK, &bloques, nullptr);
        EcrireFichierEntier(cible, nouveau.data(), nouveau.size(), systeme);
      });
      fil.join();
      ::_exit(4);
    }
    ::close(versTest[1]);
    ::close(versEnfant[0]);
    const int arrive = LireOctetAvant(versTest[0]);
    if (arrive < 0) {
      AttendreEnfant(enfant, 0ms);
      for (int d : {versTest[0], versEnfant[1]}) ::close(d);
      ADD_FAILURE() << "la réécriture n'est pas arrivée à son premier octet";
      continue;
    }
    ::kill(enfant, c.signal);
    // Once no longer pending, the signal has been handled; the child then
    // reads on.
    for (int i = 0; i < 5000 && enAttente(enfant, c.signal); ++i) ::usleep(1000);
    EXPECT_EQ(::write(versEnfant[1], "x", 1), 1);
    const int etat = AttendreEnfant(enfant);
    for (int d : {versTest[0], versEnfant[1]}) ::close(d);
    EXPECT_TRUE(WIFSIGNALED(etat) && WTERMSIG(etat) == c.signal) << etat;
    EXPECT_EQ(LireFichier(cible), nouveau);
    EXPECT_EQ(LireFichier(lien), nouveau);
    EXPECT_EQ(std::distance(fs::directory_iterator(dossier), {}), 2);
  }
}

}  // namespace
