// The editor's command line: --help and --version print and end without a
// display; any other argument names the file to open, whatever its bytes.
#include <unistd.h>

#include <QLabel>
#include <QMimeData>
#include <QProcess>
#include <QTest>
#include <QTimer>
#include <QUrl>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "platform/Version.h"
#include "support/Enregistreur.h"
#include "support/FabriqueBmp.h"
#include "ui/Application.h"
#include "ui/Fenetres.h"
#include "ui/FrmInfo.h"
#include "ui/FrmPrincipal.h"
#include "ui/LigneDeCommande.h"

// Tests the command line at two levels. Child processes run the program named by KROVA_PROGRAMME
// and are judged by exit status, standard output and standard error, while the path tests call the
// parsing functions here with hand-built argv arrays. The last two tests go on to the main window
// and open a file whose name is not valid UTF-8, once as an argument and once as a drop. Each data
// function feeds its rows to the test of the same name, and cleanup destroys the windows after
// each run.
class TestLigneDeCommande : public QObject {
  Q_OBJECT

  // A name that is not UTF-8 (Latin-1 "été.bmp"), in a fresh folder.
  std::string NomLatin1() const {
    // An E9 byte opens a three-byte UTF-8 sequence that neither t nor the dot can continue, so
    // both are invalid. Neither is a hex digit, so each escape also ends where it should.
    const std::string chemin = DossierTemporaire() + "/\xE9t\xE9.bmp";
    EcrireFichier(chemin, FabriquerBmp(Description(2, 2, 24, LignesDImage(2, 2, 24))));
    return chemin;
  }

 private slots:
  void cleanup() { DetruireFenetres(); }

  void aideEtVersion_data() {
    QTest::addColumn<QString>("option");
    QTest::addColumn<QString>("debut");
    // The newline is part of the expected start: if the version were 1.2, an output of 1.2.1 would
    // not match.
    const QString version = QStringLiteral("krova (KRova) ") + QLatin1String(KROVA_VERSION) + QLatin1Char('\n');
    QTest::newRow("--version") << "--version" << version;
    QTest::newRow("-v") << "-v" << version;
    QTest::newRow("--help") << "--help" << "Utilisation : ";
    QTest::newRow("-h") << "-h" << "Utilisation : ";
  }

  // No display at all: a window would fail to open.
  void aideEtVersion() {
    QFETCH(QString, option);
    QFETCH(QString, debut);
    QProcess krova;
    QProcessEnvironment environnement = QProcessEnvironment::systemEnvironment();
    // QT_QPA_PLATFORM goes too: inherited as offscreen, it would let a window open without a
    // display and the test would prove nothing.
    for (const char* variable : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
      environnement.remove(QLatin1String(variable));
    environnement.insert(QStringLiteral("LANG"), QStringLiteral("C"));
    krova.setProcessEnvironment(environnement);
    krova.start(QStringLiteral(KROVA_PROGRAMME), {option});
    // Also false when the program could not be started, so a wrong KROVA_PROGRAMME stops the test
    // here.
    QVERIFY(krova.waitForFinished());
    QCOMPARE(krova.exitStatus(), QProcess::NormalExit);
    QCOMPARE(krova.exitCode(), 0);
    const QString sortie = QString::fromUtf8(krova.readAllStandardOutput());
    QVERIFY2(sortie.startsWith(debut), qPrintable(sortie));
    QCOMPARE(krova.readAllStandardError(), QByteArray());
    // Picks out the help rows: --help and -h contain an h, --version and -v do not.
    if (option.contains(QLatin1Char('h'))) {
      for (const char* texte : {"--help", "--version", "FICHIER", "Afficher cette aide."})
        QVERIFY2(sortie.contains(QLatin1String(texte)), texte);
    }
  }

  // Output that cannot be written is a failure the caller sees.
  void aideEtVersionSortiePleine_data() {
    QTest::addColumn<QString>("option");
    QTest::newRow("--version") << "--version";
    QTest::newRow("--help") << "--help";
  }

  void aideEtVersionSortiePleine() {
    QFETCH(QString, option);
    QProcess krova;
    QProcessEnvironment environnement = QProcessEnvironment::systemEnvironment();
    for (const char* variable : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
      environnement.remove(QLatin1String(variable));
    krova.setProcessEnvironment(environnement);
    // On Linux /dev/full opens normally but fails each write with ENOSPC. With buffered output the
    // error may show only at the flush, so success of the print call alone is not enough.
    krova.setStandardOutputFile(QStringLiteral("/dev/full"));
    krova.start(QStringLiteral(KROVA_PROGRAMME), {option});
    QVERIFY(krova.waitForFinished());
    QCOMPARE(krova.exitStatus(), QProcess::NormalExit);
    QCOMPARE(krova.exitCode(), 1);
    QCOMPARE(QString::fromUtf8(krova.readAllStandardError()),
             QStringLiteral("krova : écriture sur la sortie standard impossible\n"));
  }

  // An option that is neither the editor's nor Qt's: a usage error on
  // standard error, status 2, and no window.
  void optionInconnue_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("option");
    // The message must quote the whole argument, value included, and the two rows put the unknown
    // option before and after a file name.
    QTest::newRow("longue") << QStringList{"--foo=bar", "a.bmp"} << "--foo=bar";
    QTest::newRow("courte") << QStringList{"a.bmp", "-x"} << "-x";
  }

  void optionInconnue() {
    QFETCH(QStringList, arguments);
    QFETCH(QString, option);
    QProcess krova;
    QProcessEnvironment environnement = QProcessEnvironment::systemEnvironment();
    environnement.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    krova.setProcessEnvironment(environnement);
    krova.start(QStringLiteral(KROVA_PROGRAMME), arguments);
    // A child that opened its window would keep running, so this wait would give false after 20
    // seconds.
    QVERIFY(krova.waitForFinished(20000));
    QCOMPARE(krova.exitStatus(), QProcess::NormalExit);
    QCOMPARE(krova.exitCode(), 2);
    QCOMPARE(QString::fromUtf8(krova.readAllStandardError()),
             QStringLiteral("krova : option inconnue « %1 » ; essayez « krova --help »\n").arg(option));
    QCOMPARE(krova.readAllStandardOutput(), QByteArray());
  }

  // Into a pipe closed by its reader: status 1 and the message, not SIGPIPE.
  void aideDansUnTubeFerme() {
    int tube[2];
    // The read end is closed before the child starts, so its first write meets a pipe without a
    // reader: EPIPE, together with SIGPIPE, which kills a process by default.
    QCOMPARE(::pipe(tube), 0);
    ::close(tube[0]);
    QProcess krova;
    QProcessEnvironment environnement = QProcessEnvironment::systemEnvironment();
    for (const char* variable : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
      environnement.remove(QLatin1String(variable));
    krova.setProcessEnvironment(environnement);
    const int sortie = tube[1];
    // Runs in the child between fork and exec, after QProcess has set up its own channels, so the
    // pipe replaces the standard output QProcess gave it. Only async-signal-safe calls belong
    // here; dup2 is one.
    krova.setChildProcessModifier([sortie] { ::dup2(sortie, 1); });
    krova.start(QStringLiteral(KROVA_PROGRAMME), {QStringLiteral("--help")});
    QVERIFY(krova.waitForFinished(20000));
    ::close(tube[1]);
    // Death by SIGPIPE would be reported as CrashExit, so this line is what shows the signal did
    // not end the program.
    QCOMPARE(krova.exitStatus(), QProcess::NormalExit);
    QCOMPARE(krova.exitCode(), 1);
    QCOMPARE(QString::fromUtf8(krova.readAllStandardError()),
             QStringLiteral("krova : écriture sur la sortie standard impossible\n"));
  }

  // Names come back in argument order and absolute: a.bmp gets the current folder, /x/b.bmp stays,
  // -- is dropped, and -c.bmp after it counts as a file, which is why OptionInconnue finds
  // nothing.
  void fichiersDemandes() {
    const std::string ici = std::filesystem::current_path().string();
    std::vector<std::string> arguments{"krova", "a.bmp", "/x/b.bmp", "--", "-c.bmp"};
    std::vector<char*> argv;
    // The pointers lead into the strings of arguments, so that vector must not change while argv
    // is in use.
    for (std::string& argument : arguments) argv.push_back(argument.data());
    QCOMPARE(FichiersDemandes(int(argv.size()), argv.data()),
             (std::vector<std::string>{ici + "/a.bmp", "/x/b.bmp", ici + "/-c.bmp"}));
    QCOMPARE(OptionInconnue(int(argv.size()), argv.data()), std::string());
  }

  void fichierDemande_data() {
    QTest::addColumn<std::vector<std::string>>("arguments");
    QTest::addColumn<std::string>("fichier");
    const std::string ici = std::filesystem::current_path().string();
    QTest::newRow("aucun") << std::vector<std::string>{"krova"} << std::string();
    QTest::newRow("relatif") << std::vector<std::string>{"krova", "a.bmp"} << ici + "/a.bmp";
    QTest::newRow("absolu") << std::vector<std::string>{"krova", "/x/./y//a.bmp"} << std::string("/x/y/a.bmp");
    // Unlike . and doubled slashes, .. is kept: shortening to /a.bmp would name another file if /x
    // were a symbolic link.
    QTest::newRow("..") << std::vector<std::string>{"krova", "/x/../a.bmp"} << std::string("/x/../a.bmp");
    QTest::newRow("apres --") << std::vector<std::string>{"krova", "--", "--help"} << ici + "/--help";
    QTest::newRow("option inconnue") << std::vector<std::string>{"krova", "-x.bmp"} << ici + "/-x.bmp";
    QTest::newRow("pas UTF-8") << std::vector<std::string>{"krova", "/t/\xE9t\xE9.bmp"}
                               << std::string("/t/\xE9t\xE9.bmp");
  }

  // Without --help or --version the arguments are left to name the file.
  void fichierDemande() {
    QFETCH(std::vector<std::string>, arguments);
    QFETCH(std::string, fichier);
    std::vector<char*> argv;
    for (std::string& argument : arguments) argv.push_back(argument.data());
    // Must return for each row: in "apres --" the --help is a file name, and taking it as the
    // option would print the help instead.
    TraiterAideEtVersion(int(argv.size()), argv.data());
    QCOMPARE(FichierDemande(int(argv.size()), argv.data()), fichier);
  }

  // "lien/../x.bmp" with "lien" a symbolic link names the file beside the
  // link's target, not the one beside the link.
  void fichierDemandeApresLien() {
    const std::filesystem::path dossier = DossierTemporaire();
    std::filesystem::create_directories(dossier / "vrai/sous");
    std::filesystem::create_directory(dossier / "ici");
    std::filesystem::create_directory_symlink("../vrai/sous", dossier / "ici/lien");
    EcrireFichier((dossier / "vrai/x.bmp").string(), FabriquerBmp(Description(2, 2, 24, LignesDImage(2, 2, 24))));
    EcrireFichier((dossier / "ici/x.bmp").string(), FabriquerBmp(Description(1, 1, 24, LignesDImage(1, 1, 24))));
    // Followed on disk, ici/lien leads to vrai/sous and .. to vrai, hence vrai/x.bmp. Shortened as
    // text, it would be ici/x.bmp, which exists too, so only the comparison below tells them
    // apart.
    std::string argument = (dossier / "ici/lien/../x.bmp").string();
    char* argv[] = {const_cast<char*>("krova"), argument.data()};
    // Compares the files and not the spelling, so the path returned may still contain lien/..
    QVERIFY(std::filesystem::equivalent(FichierDemande(2, argv), dossier / "vrai/x.bmp"));
  }

  // Opened by its bytes, shown with replacement characters.
  void nomPasUtf8() {
    EnregistreurMessages messages;
    CreerFenetres();
    FrmPrincipal->FormActivate();
    const std::string chemin = NomLatin1();
    std::string argument = chemin;
    char* argv[] = {const_cast<char*>("krova"), argument.data()};
    FrmPrincipal->Ouvrir(FichierDemande(2, argv));
    QVERIFY(messages.messages.empty());
    QVERIFY(FrmPrincipal->FBitmap->FCharge);
    const QString affiche = QString::fromStdString(std::filesystem::path(chemin).parent_path().string()) +
                            QStringLiteral("/\uFFFDt\uFFFD.bmp");
    QCOMPARE(FrmPrincipal->windowTitle(), affiche);
    // Queued before the click, because ProprietesClick does not return while FrmInfo is open; the
    // timer fires in that dialog's event loop and closes it.
    QTimer::singleShot(0, FrmInfo, [] { FrmInfo->reject(); });
    FrmPrincipal->ProprietesClick();
    QCOMPARE(FrmInfo->lbChemin->toolTip(), affiche);
    // Saved back under the same bytes.
    FrmPrincipal->NegatifClick();
    // The negative changes the pixels, so the file under the original bytes must now differ. A
    // save to the name as displayed would leave it untouched and fail the check below.
    FrmPrincipal->SauvegarderClick();
    QVERIFY(LireFichier(chemin) != FabriquerBmp(Description(2, 2, 24, LignesDImage(2, 2, 24))));
  }

  // A file manager's drop carries the bytes percent-encoded.
  void depotPasUtf8() {
    EnregistreurMessages messages;
    CreerFenetres();
    FrmPrincipal->show();
    const std::string chemin = NomLatin1();
    QMimeData donnees;
    // Encoded by hand from the bytes: each E9 becomes %E9 while the slashes stay, giving a name
    // that ends in /%E9t%E9.bmp.
    donnees.setData(QStringLiteral("text/uri-list"),
                    "file://" + QByteArray::fromStdString(chemin).toPercentEncoding("/") + "\r\n");
    const QPoint centre = FrmPrincipal->rect().center();
    QDragEnterEvent entree(centre, Qt::CopyAction, &donnees, Qt::LeftButton, {});
    QApplication::sendEvent(FrmPrincipal, &entree);
    // In a real drag the drop comes only after an accepted enter; sendEvent does not enforce that,
    // so it is checked here.
    QVERIFY(entree.isAccepted());
    QDropEvent depot(centre, Qt::CopyAction, &donnees, Qt::LeftButton, {});
    QApplication::sendEvent(FrmPrincipal, &depot);
    QCoreApplication::processEvents();
    QVERIFY(messages.messages.empty());
    QVERIFY(FrmPrincipal->FBitmap->FCharge);
    QVERIFY(FrmPrincipal->windowTitle().endsWith(QStringLiteral("/\uFFFDt\uFFFD.bmp")));
  }
};


int main(int argc, char** argv) {
  TApplication application(argc, argv);
  TestLigneDeCommande test;
  // The result counts failed tests, so the exit status is 0 only when none failed.
  return QTest::qExec(&test, argc, argv);
}

#include "ligne_commande_test.moc"
