// The refusal of an info header the editor does not read (V4, V5, OS/2)
// keeps the reader's text and gives, in its details, the size found and the
// command that converts the file.
#include <QMessageBox>
#include <QTest>
#include <QTimer>

#include "engine/FichierBitmap.h"
#include "support/Enregistreur.h"
#include "support/FabriqueBmp.h"
#include "support/FabriqueImport.h"
#include "ui/Application.h"
#include "ui/Fenetres.h"
#include "ui/FrmPrincipal.h"
#include "ui/PresentateurQt.h"

class TestConseil : public QObject {
  Q_OBJECT

 private slots:
  void init() {
    CreerFenetres();
    FrmPrincipal->FormActivate();
  }
  void cleanup() { DetruireFenetres(); }

  void tailleEtCommande_data() {
    QTest::addColumn<uint32_t>("biSize");
    QTest::addColumn<QString>("nom");
    QTest::addColumn<QString>("commande");
    QTest::newRow("V5") << 124u << "gimp.bmp" << "krova-lot importer %1/gimp.bmp -o CLASSIQUE.bmp";
    QTest::newRow("V4, nom a citer") << 108u << "l'image 1.bmp"
                                     << "krova-lot importer '%1/l'\\''image 1.bmp' -o CLASSIQUE.bmp";
    QTest::newRow("OS/2") << 12u << "os2.bmp" << "krova-lot importer %1/os2.bmp -o CLASSIQUE.bmp";
    // A size the importer refuses too: no command that would fail the same way.
    QTest::newRow("inconnue") << 200u << "inconnue.bmp" << QString();
  }

  void tailleEtCommande() {
    QFETCH(uint32_t, biSize);
    QFETCH(QString, nom);
    QFETCH(QString, commande);
    DescriptionImport d;
    d.biSize = biSize;
    d.largeur = d.hauteur = 8;  // longer than the 40 bytes read, even after 12
    const QString dossier = QString::fromStdString(DossierTemporaire());
    const QString chemin = dossier + QLatin1Char('/') + nom;
    EcrireFichier(chemin.toStdString(), FabriquerImport(d));
    EnregistreurMessages messages;
    FrmPrincipal->Ouvrir(chemin);
    QCOMPARE(messages.messages.size(), size_t(1));
    const Message& m = messages.messages[0];
    QCOMPARE(m.texte, std::string("Mauvaise version des entêtes."));
    QCOMPARE(m.titre, std::string("KRova"));
    QCOMPARE(m.fichier, chemin.toStdString());
    QString cause = QStringLiteral("entête d'informations de %1 octets ; l'éditeur n'ouvre que celui de 40 octets")
                        .arg(biSize);
    if (!commande.isEmpty())
      cause += QStringLiteral(", que « %1 » écrit ; « Fichier > Importer... » ouvre ce fichier")
                   .arg(commande.arg(dossier));
    QCOMPARE(QString::fromStdString(m.cause), cause);
    // Only while the file is read: other messages are as they were.
    MessageBox("Mauvaise version des entêtes.", "KRova");
    QVERIFY(messages.messages.back().cause.empty());
  }

  // A name that is not UTF-8 is given by its real bytes, as bash reads $'...'.
  void nomPasUtf8() {
    DescriptionImport d;
    d.biSize = 124;
    const std::string dossier = DossierTemporaire();
    const std::string chemin = dossier + "/\xE9t\xE9.bmp";
    EcrireFichier(chemin, FabriquerImport(d));
    EnregistreurMessages messages;
    FrmPrincipal->Ouvrir(chemin);
    QCOMPARE(messages.messages.size(), size_t(1));
    const std::string attendu = "krova-lot importer $'" + dossier + "/\\xe9t\\xe9.bmp' -o CLASSIQUE.bmp";
    QVERIFY2(messages.messages[0].cause.find(attendu) != std::string::npos, messages.messages[0].cause.c_str());
  }

  // The real box: the reader's text, the hint in its details.
  void boite() {
    DescriptionImport d;
    d.biSize = 124;
    const std::string chemin = DossierTemporaire() + "/v5.bmp";
    EcrireFichier(chemin, FabriquerImport(d));
    PresentateurMessages precedent = InstallerPresentateur({});
    InstallerPresentateurQt();
    QStringList vu;
    QTimer::singleShot(0, [&vu] {
      auto* boite = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
      QVERIFY(boite);
      vu = QStringList{boite->text(), boite->detailedText()};
      boite->accept();
    });
    FrmPrincipal->Ouvrir(QString::fromStdString(chemin));
    InstallerPresentateur(std::move(precedent));
    QCOMPARE(vu.value(0), QStringLiteral("Mauvaise version des entêtes."));
    QVERIFY(vu.value(1).startsWith(QString::fromStdString(chemin) +
                                   QStringLiteral(" : entête d'informations de 124 octets")));
    QVERIFY(vu.value(1).contains(QStringLiteral("krova-lot importer ")));
    QVERIFY(vu.value(1).endsWith(QStringLiteral("« Fichier > Importer... » ouvre ce fichier")));
  }
};

int main(int argc, char** argv) {
  TApplication application(argc, argv);
  TestConseil test;
  return QTest::qExec(&test, argc, argv);
}

#include "conseil_test.moc"
