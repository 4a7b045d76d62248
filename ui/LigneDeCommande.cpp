#include "ui/LigneDeCommande.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QTranslator>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "platform/Version.h"
#include "ui/Application.h"

namespace {
struct Options {
  QCommandLineOption aide;
  QCommandLineOption version;
};

Options Definir(QCommandLineParser& analyse) {
  analyse.setApplicationDescription(QStringLiteral("Visionneuse et éditeur de fichiers Bitmap (.bmp)."));
  Options options{{{QStringLiteral("h"), QStringLiteral("help")}, QStringLiteral("Afficher cette aide.")},
                  {{QStringLiteral("v"), QStringLiteral("version")},
                   QStringLiteral("Afficher les informations de version.")}};
  analyse.addOption(options.aide);
  analyse.addOption(options.version);
  analyse.addPositionalArgument(QStringLiteral("FICHIER"),
                                QStringLiteral("les images à ouvrir : la première au démarrage, les autres par "
                                               "« Image suivante » et « Image précédente »"),
                                QStringLiteral("[FICHIER...]"));
  return options;
}

// Ends the program once `texte` is on standard output; a text that could not
// be written all (a full disk, a closed pipe) is a failure, not a success.
[[noreturn]] void Afficher(const QString& texte) {
  // A closed pipe fails the write (EPIPE) instead of ending the program without a word.
  std::signal(SIGPIPE, SIG_IGN);
  const QByteArray octets = texte.toUtf8();
  if (std::fwrite(octets.constData(), 1, size_t(octets.size()), stdout) != size_t(octets.size()) ||
      std::fflush(stdout) != 0) {
    std::fputs("krova : écriture sur la sortie standard impossible\n", stderr);
    std::exit(EXIT_FAILURE);
  }
  std::exit(EXIT_SUCCESS);
}
}  // namespace

void TraiterAideEtVersion(int argc, char** argv) {
  QStringList arguments;
  for (int i = 0; i < argc; ++i) arguments << QString::fromLocal8Bit(argv[i]);
  QCommandLineParser analyse;
  const Options options = Definir(analyse);
  // Anything else, an unknown option among them, names the file to open.
  if (!analyse.parse(arguments) || !(analyse.isSet(options.aide) || analyse.isSet(options.version))) return;

  // Qt's parts of the help ("Utilisation", "Options") in French.
  QCoreApplication application(argc, argv);
  QCoreApplication::setApplicationName(QStringLiteral("krova"));
  QCoreApplication::setApplicationVersion(QString::fromLatin1(KROVA_VERSION));
  QTranslator traduction;
  TraduireQtEnFrancais(traduction);
  if (analyse.isSet(options.version))
    Afficher(QCoreApplication::applicationName() + QStringLiteral(" (KRova) ") +
             QCoreApplication::applicationVersion() + QLatin1Char('\n'));  // as krova-lot says it
  Afficher(analyse.helpText());
}

namespace {
// "." and doubled slashes go, ".." stays: the folder before it may be a
// symbolic link, and dropping both would name another file.
std::string Absolu(const char* argument) {
  std::filesystem::path chemin;
  for (const std::filesystem::path& element : std::filesystem::absolute(argument))
    if (!element.empty() && element != ".") chemin /= element;
  return chemin.string();
}

bool Option(const char* argument) { return argument[0] == '-' && argument[1] != '\0'; }
}  // namespace

std::string FichierDemande(int argc, char** argv) {
  int premier = 1;
  if (premier < argc && std::strcmp(argv[premier], "--") == 0) ++premier;
  if (premier >= argc || argv[premier][0] == '\0') return {};
  return Absolu(argv[premier]);
}

std::vector<std::string> FichiersDemandes(int argc, char** argv) {
  std::vector<std::string> fichiers;
  bool options = true;
  for (int i = 1; i < argc; ++i) {
    if (options && std::strcmp(argv[i], "--") == 0) {
      options = false;
      continue;
    }
    if (argv[i][0] != '\0' && !(options && Option(argv[i]))) fichiers.push_back(Absolu(argv[i]));
  }
  return fichiers;
}

std::string OptionInconnue(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--") == 0) break;
    if (Option(argv[i])) return argv[i];
  }
  return {};
}

void RefuserOptionInconnue(int argc, char** argv) {
  const std::string option = OptionInconnue(argc, argv);
  if (option.empty()) return;
  std::fprintf(stderr, "krova : option inconnue « %s » ; essayez « krova --help »\n", option.c_str());
  std::exit(2);
}
