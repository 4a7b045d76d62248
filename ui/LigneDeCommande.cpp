#include "ui/LigneDeCommande.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QTranslator>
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
  analyse.addPositionalArgument(QStringLiteral("FICHIER"), QStringLiteral("l'image à ouvrir au démarrage"),
                                QStringLiteral("[FICHIER]"));
  return options;
}

// Ends the program once `texte` is on standard output; a text that could not
// be written all (a full disk, a closed pipe) is a failure, not a success.
[[noreturn]] void Afficher(const QString& texte) {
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

std::string FichierDemande(int argc, char** argv) {
  int premier = 1;
  if (premier < argc && std::strcmp(argv[premier], "--") == 0) ++premier;
  if (premier >= argc || argv[premier][0] == '\0') return {};
  // "." and doubled slashes go, ".." stays: the folder before it may be a
  // symbolic link, and dropping both would name another file.
  std::filesystem::path chemin;
  for (const std::filesystem::path& element : std::filesystem::absolute(argv[premier]))
    if (!element.empty() && element != ".") chemin /= element;
  return chemin.string();
}
