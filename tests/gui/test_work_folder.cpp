// The windows' work folder: shown, chosen, remembered; where the conversion writes ddr.bin and
// says so, where Browse starts, where attach finds its files and what it says when a file is
// elsewhere or missing; and the fields remembered between starts. The settings live in a
// temporary folder of the test's own; the engine's attach and conversion are the real ones,
// which end before they look for a board.

#include <QFileDialog>
#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>
#include <memory>

#include "gui/DDR_Main.h"
#include "gui/SD_Main.h"
#include "gui/elided_label.h"
#include "gui/settings.h"
#include "gui/work_folder.h"
#include "tests/gui/recording_operations.h"
#include "tests/gui/window_test_support.h"

namespace {

QString native(const QString& path) {
    return QDir::toNativeSeparators(path);
}

void write_file(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

// Answers the next file dialog: notes its title and the folder it starts in, then picks `pick`.
void pick_in_dialog(QString& title, QString& folder, const QString& pick) {
    QTimer::singleShot(0, [&title, &folder, pick] {
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        QVERIFY(dialog != nullptr);
        title = dialog->windowTitle();
        folder = dialog->directory().absolutePath();
        dialog->selectFile(pick);
        static_cast<QDialog*>(dialog)->accept();
    });
}

}  // namespace

class WorkFolderTest : public QObject {
    Q_OBJECT
  private slots:
    void initTestCase();
    void init();
    void cleanupTestCase();
    void folderIsShownChosenAndRemembered();
    void convertSaysWhereDdrBinWent();
    void browseStartsInTheWorkFolder();
    void attachSaysWhereItLooked();
    void initBlobElsewhereIsToldApart();
    void fieldsAreRemembered();
    void withoutTheApplicationNothingIsRemembered();

  private:
    QString folder(const QString& name) const { return QDir(scratch.path()).filePath(name); }

    QTemporaryDir scratch;
    QTemporaryDir settings;
    QString started;
    CallLog log;
};

void WorkFolderTest::initTestCase() {
    QVERIFY(scratch.isValid() && settings.isValid());
    started = QDir::currentPath();
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, settings.path());
    qv20gui::name_application();
    for (const char* name : {"work", "other", "elsewhere", "home"}) {
        QVERIFY(QDir(scratch.path()).mkpath(name));
    }
}

// Each case starts with nothing remembered, in the folder the test started in.
void WorkFolderTest::init() {
    qv20gui::name_application();
    auto remembered = qv20gui::remembered_settings();
    QVERIFY(remembered != nullptr);
    remembered->clear();
    remembered->sync();
    QVERIFY(QDir::setCurrent(started));
}

void WorkFolderTest::cleanupTestCase() {
    QDir::setCurrent(started);
}

// Started from the menu (in the home folder), a window is in the folder chosen last; started
// in another folder, as from a shell, in that folder.
void WorkFolderTest::folderIsShownChosenAndRemembered() {
    // Windows takes the home folder from the user's profile, not from HOME.
    if (qEnvironmentVariableIsSet("QV20_UNDER_WINE")) {
        QSKIP("the home folder is the user profile's under wine; runs on Linux");
    }
    {
        DDR_Main::Ui window(recording_operations(log));
        qv20gui::WorkFolderRow* row = window.workFolder();
        QVERIFY(row != nullptr && window.isAncestorOf(row));
        QCOMPARE(row->shown(), native(started));
        QVERIFY(row->changeButton()->isVisibleTo(&window));
        QVERIFY(!row->choose(folder("missing")));
        QCOMPARE(QDir::currentPath(), started);
        QVERIFY(row->choose(folder("work")));
        QCOMPARE(QDir::currentPath(), folder("work"));
        QCOMPARE(row->shown(), native(folder("work")));
    }
    const QByteArray home = qgetenv("HOME");
    qputenv("HOME", folder("home").toLocal8Bit());
    QVERIFY(QDir::setCurrent(folder("home")));
    {
        SD_Main::Ui window(recording_operations(log));
        QCOMPARE(QDir::currentPath(), folder("work"));
        QCOMPARE(window.workFolder()->shown(), native(folder("work")));
    }
    QVERIFY(QDir::setCurrent(folder("other")));
    {
        SD_Main::Ui window(recording_operations(log));
        QCOMPARE(window.workFolder()->shown(), native(folder("other")));
    }
    // A remembered folder that is gone leaves the home folder.
    QVERIFY(QDir().rename(folder("work"), folder("gone")));
    QVERIFY(QDir::setCurrent(folder("home")));
    {
        DDR_Main::Ui window(recording_operations(log));
        QCOMPARE(window.workFolder()->shown(), native(folder("home")));
    }
    QVERIFY(QDir().rename(folder("gone"), folder("work")));
    qputenv("HOME", home);
}

// The real conversion writes ddr.bin into the work folder and the pane names it in full.
void WorkFolderTest::convertSaysWhereDdrBinWent() {
    DDR_Main::Ui window;
    QVERIFY(window.workFolder()->choose(folder("work")));
    write_file(folder("other/ddr_init.txt"), "0x1\n0x2\n");
    window.ui.lineEdit_c->setText(folder("other/ddr_init.txt"));
    window.ui.pushButton_c->click();
    finish_jobs(window);
    const QString ddr_bin = folder("work/ddr.bin");
    QCOMPARE(QFileInfo(ddr_bin).size(), qint64(8));
    QVERIFY(!QFileInfo::exists(folder("other/ddr.bin")));
    const QString pane = pane_text(window.ui.textBrowser);
    QVERIFY2(pane.endsWith("ddr.bin written to " + native(ddr_bin) + "\n"), qPrintable(pane));
    QVERIFY(QFile::remove(ddr_bin));
}

// Browse starts in the work folder with a title that says what to pick; a file picked there is
// taken by its name, which the engine's firmware table knows, one from elsewhere whole.
void WorkFolderTest::browseStartsInTheWorkFolder() {
    QV20_SKIP_FILE_DIALOG_UNDER_WINE();
    SD_Main::Ui window(recording_operations(log));
    QVERIFY(window.workFolder()->choose(folder("work")));
    write_file(folder("work/enc_qv20_wendrel.bin"), "blob");
    write_file(folder("other/enc_qv20_sdh_init.bin"), "blob");
    QString title;
    QString started_in;
    pick_in_dialog(title, started_in, folder("work/enc_qv20_wendrel.bin"));
    window.ui.pushButton_browse_a->click();
    QCOMPARE(title, QString("Choose the init blob"));
    QCOMPARE(started_in, folder("work"));
    QCOMPARE(window.ui.lineEdit_a->text(), QString("enc_qv20_wendrel.bin"));
    window.ui.lineEdit_a->clear();
    pick_in_dialog(title, started_in, folder("other/enc_qv20_sdh_init.bin"));
    window.ui.pushButton_browse_a->click();
    QCOMPARE(started_in, folder("work"));
    QCOMPARE(window.ui.lineEdit_a->text(), folder("other/enc_qv20_sdh_init.bin"));
    QVERIFY(QFile::remove(folder("work/enc_qv20_wendrel.bin")));
    QVERIFY(QFile::remove(folder("other/enc_qv20_sdh_init.bin")));
}

// The DDR window's attach from a folder without its files: the engine's "Cannot find" line,
// then where the window's files are looked for.
void WorkFolderTest::attachSaysWhereItLooked() {
    DDR_Main::Ui window;
    QVERIFY(window.workFolder()->choose(folder("work")));
    const QString where =
        QString(
            "The calibration firmware is looked for in the work folder %1, an init blob "
            "given by name there and then in the firmware folder ")
            .arg(native(folder("work")));
    window.ui.pushButton_a->click();
    finish_jobs(window);
    QString pane = pane_text(window.ui.textBrowser);
    QVERIFY2(pane.startsWith("Cannot find enc_qv20_mirlo_init.bin\n" + where), qPrintable(pane));
    QVERIFY2(pane.endsWith("\nSystemExit: 3\n"), qPrintable(pane));
    // The init blob is there, its firmware is not.
    write_file(folder("work/enc_qv20_mirlo_init.bin"), "blob");
    window.ui.pushButton_a->click();
    finish_jobs(window);
    pane = pane_text(window.ui.textBrowser);
    QVERIFY2(pane.startsWith("Cannot find firmware\n" + where), qPrintable(pane));
    QVERIFY(QFile::remove(folder("work/enc_qv20_mirlo_init.bin")));
}

// An init blob from another folder still takes its firmware from the work folder: the window
// says so before the attach, and says nothing for a blob in the work folder.
void WorkFolderTest::initBlobElsewhereIsToldApart() {
    SD_Main::Ui window(recording_operations(log));
    QVERIFY(window.workFolder()->choose(folder("work")));
    write_file(folder("elsewhere/enc_qv20_sdh_init.bin"), "blob");
    write_file(folder("work/enc_qv20_sdh_init.bin"), "blob");
    window.ui.lineEdit_a->setText(folder("elsewhere/enc_qv20_sdh_init.bin"));
    window.ui.pushButton_a->click();
    finish_jobs(window);
    QCOMPARE(pane_text(window.ui.textBrowser),
             QString("note: %1 is not in the work folder; its calibration firmware mirlo.bin is "
                     "taken from the work folder %2, not from beside it\n"
                     "ran attach '%3' 0\n")
                 .arg(native(folder("elsewhere/enc_qv20_sdh_init.bin")), native(folder("work")),
                      folder("elsewhere/enc_qv20_sdh_init.bin")));
    for (const QString& name :
         {QString("enc_qv20_sdh_init.bin"), folder("work/enc_qv20_sdh_init.bin")}) {
        window.ui.lineEdit_a->setText(name);
        window.ui.pushButton_a->click();
        finish_jobs(window);
        QCOMPARE(pane_text(window.ui.textBrowser), QString("ran attach '%1' 0\n").arg(name));
    }
    QVERIFY(QFile::remove(folder("elsewhere/enc_qv20_sdh_init.bin")));
    QVERIFY(QFile::remove(folder("work/enc_qv20_sdh_init.bin")));
}

// Files, length, speed and settings as they were last.
void WorkFolderTest::fieldsAreRemembered() {
    {
        DDR_Main::Ui ddr(recording_operations(log));
        ddr.ui.lineEdit_c->setText("ddr_init.txt");
        ddr.ui.lineEdit_w->setText("/data/ddr image.bin");
        ddr.ui.lineEdit_length->setText("0x4000");
        ddr.ui.radioButton_s3->click();
        SD_Main::Ui sd(recording_operations(log));
        sd.ui.lineEdit_a->setText("enc_qv20_sdh_init.bin");
        sd.ui.radioButton_sd->click();
        sd.ui.radioButton_8bit->click();
        sd.ui.lineEdit_dsl->setText("0x11");
        sd.ui.lineEdit_dsh->setText("0x22");
        sd.ui.radioButton_spi->click();
    }
    DDR_Main::Ui ddr(recording_operations(log));
    QCOMPARE(ddr.ui.lineEdit_c->text(), QString("ddr_init.txt"));
    QCOMPARE(ddr.ui.lineEdit_w->text(), QString("/data/ddr image.bin"));
    QCOMPARE(ddr.ui.lineEdit_length->text(), QString("0x4000"));
    QVERIFY(ddr.ui.radioButton_s3->isChecked() && !ddr.ui.radioButton_s1->isChecked());
    SD_Main::Ui sd(recording_operations(log));
    QCOMPARE(sd.ui.lineEdit_a->text(), QString("enc_qv20_sdh_init.bin"));
    QVERIFY(sd.ui.radioButton_spi->isChecked() && !sd.ui.radioButton_sd->isChecked());
    QVERIFY(sd.ui.radioButton_8bit->isChecked());
    QCOMPARE(sd.ui.lineEdit_dsl->text(), QString("0x11"));
    QCOMPARE(sd.ui.lineEdit_dsh->text(), QString("0x22"));
    // SPI chosen: the SDH settings are off, as after a click on SPI.
    QVERIFY(!sd.ui.lineEdit_dsl->isEnabled() && !sd.ui.radioButton_8bit->isEnabled());
    sd.ui.pushButton_w->click();
    finish_jobs(sd);
    QCOMPARE(log.calls().last(), QString("spi_test 1 100 1"));
}

// A window made by another program (the other window tests) neither reads nor writes the
// application's settings.
void WorkFolderTest::withoutTheApplicationNothingIsRemembered() {
    {
        DDR_Main::Ui ddr(recording_operations(log));
        ddr.ui.lineEdit_length->setText("0x4000");
    }
    QCoreApplication::setApplicationName("another program");
    {
        DDR_Main::Ui ddr(recording_operations(log));
        QCOMPARE(ddr.ui.lineEdit_length->text(), QString());
        ddr.ui.lineEdit_length->setText("0x99");
        QVERIFY(!ddr.workFolder()->choose(folder("missing")));
        QVERIFY(ddr.workFolder()->choose(folder("other")));
    }
    qv20gui::name_application();
    QVERIFY(QDir::setCurrent(started));
    DDR_Main::Ui ddr(recording_operations(log));
    QCOMPARE(ddr.ui.lineEdit_length->text(), QString("0x4000"));
    QCOMPARE(ddr.workFolder()->shown(), native(started));
}

QTEST_MAIN(WorkFolderTest)
#include "test_work_folder.moc"
