// The launcher and the application start: picking a mode opens exactly one calibration
// window and the launcher is gone; the real program ends with status 0 when its last window
// closes.

#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>
#include <cstdlib>

#include "gui/app_start.h"
#include "gui/launcher.h"
#include "gui/start_options.h"

// A program's printed lines; on Windows they end in CR LF.
QStringList lines_of(const QByteArray& text, Qt::SplitBehavior empty = Qt::SkipEmptyParts) {
    // The default drops the empty string after the last newline, so "a\nb\n" gives two lines and
    // empty output gives an empty list. With Qt::KeepEmptyParts the same texts give three entries
    // and a list of one empty string.
    return QString::fromUtf8(text).replace("\r\n", "\n").split('\n', empty);
}

// Qt Test runs the private slots in the order they are declared and calls each one once per row of
// the slot with the same name and _data. The cases up to startOptions work on objects inside this
// process; the realProgram cases and the scale factor case start the program at QV20_TOOL_PATH as
// a child.
class LauncherTest : public QObject {
    Q_OBJECT
  private slots:
    void launcherHasAFixedSize();
    void pickingOpensExactlyOneWindow_data();
    void pickingOpensExactlyOneWindow();
    void keysPressTheButtons_data();
    void keysPressTheButtons();
    void resourceCollectionHoldsIconAndLogo();
    void startOptions_data();
    void startOptions();
    void realProgramEndsWithStatusZero_data();
    void realProgramEndsWithStatusZero();
    void screenScaleFactorScalesTheText();
    void realProgramAnswersWithoutADisplay_data();
    void realProgramAnswersWithoutADisplay();
};

void LauncherTest::launcherHasAFixedSize() {
    launcher::Ui window;
    QCOMPARE(window.windowTitle(), QString("QV20 Calibration Tool"));
    // Equal minimum and maximum sizes are what keep the user from resizing the window, so both
    // have to change together.
    QCOMPARE(window.minimumSize(), QSize(500, 300));
    QCOMPARE(window.maximumSize(), QSize(500, 300));
    QCOMPARE(window.ui.verticalLayoutWidget->geometry(), QRect(0, 0, 501, 301));
    // menuWidget() only looks, while menuBar() would create an empty menu bar on the first call
    // and so change what is being checked.
    QCOMPARE(window.menuWidget(), nullptr);
}

void LauncherTest::pickingOpensExactlyOneWindow_data() {
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("title");
    QTest::newRow("DDR") << "btn_DDR"
                         << "QV20 Calibration Tool DDR Mode";
    QTest::newRow("SDH/SPI") << "btn_SD"
                             << "QV20 Calibration Tool SDH/SPI Mode";
}

void LauncherTest::pickingOpensExactlyOneWindow() {
    QFETCH(QString, button);
    QFETCH(QString, title);
    launcher::Ui window;
    window.show();
    // The click runs its handlers before it returns, and no event loop turns before the checks
    // below, so the new window must be open and the launcher hidden within the click itself.
    window.findChild<QPushButton*>(button)->click();
    QWidgetList visible;
    // The top-level list also holds hidden widgets, among them the launcher, which lives on this
    // stack until the test ends; only the visible ones count.
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (widget->isVisible()) {
            visible << widget;
        }
    }
    QCOMPARE(visible.size(), 1);
    QCOMPARE(visible.first()->windowTitle(), title);
    // Each pointer is compared with the row's button, so for btn_DDR the DDR window must exist and
    // the SDH/SPI window must not, and the other way round for btn_SD.
    QCOMPARE(window.DDR_Window != nullptr, button == "btn_DDR");
    QCOMPARE(window.SD_Window != nullptr, button == "btn_SD");
    QVERIFY(!window.isVisible());
}

void LauncherTest::keysPressTheButtons_data() {
    QTest::addColumn<QString>("focus");
    QTest::addColumn<int>("key");
    // Key and modifiers travel through the table as plain int and are cast back to their Qt types
    // at the key click.
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<bool>("ddr");
    QTest::newRow("Return on DDR") << "btn_DDR" << int(Qt::Key_Return) << 0 << true;
    QTest::newRow("Return on SDH/SPI") << "btn_SD" << int(Qt::Key_Return) << 0 << false;
    // The keypad's Enter is a key code of its own, apart from Return, and carries the keypad
    // modifier, so it needs its own row.
    QTest::newRow("keypad Enter on SDH/SPI")
        << "btn_SD" << int(Qt::Key_Enter) << int(Qt::KeypadModifier) << false;
    // In both mnemonic rows the focus sits on the other button, so the row passes only if the
    // mnemonic, and not the focus, decides which window opens.
    QTest::newRow("Alt+D, SDH/SPI focused")
        << "btn_SD" << int(Qt::Key_D) << int(Qt::AltModifier) << true;
    QTest::newRow("Alt+S, DDR focused")
        << "btn_DDR" << int(Qt::Key_S) << int(Qt::AltModifier) << false;
}

// Enter and Return press the focused button; each button's Alt mnemonic presses it wherever
// the focus is.
void LauncherTest::keysPressTheButtons() {
    QFETCH(QString, focus);
    QFETCH(int, key);
    QFETCH(int, modifiers);
    QFETCH(bool, ddr);
    launcher::Ui window;
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    // Under wine the window manager may leave the new window inactive for a while, after the
    // last case's window went; the keys need it active.
    window.activateWindow();
    QApplication::setActiveWindow(&window);
    QTRY_VERIFY(window.isActiveWindow());
    auto* focused = window.findChild<QPushButton*>(focus);
    focused->setFocus();
    QTest::keyClick(focused, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
    // A mnemonic presses its button after the button has shown itself pressed for a moment.
    QTRY_VERIFY(window.DDR_Window != nullptr || window.SD_Window != nullptr);
    // The wait above ends as soon as either window exists; these two checks then demand the
    // expected one and rule out the other.
    QCOMPARE(window.DDR_Window != nullptr, ddr);
    QCOMPARE(window.SD_Window != nullptr, !ddr);
    QVERIFY(!window.isVisible());
}

void LauncherTest::resourceCollectionHoldsIconAndLogo() {
    // Paths that begin with ":/" are found only in registered collections, so this comes before
    // the first lookup.
    qv20gui::register_resources();
    QResource icon(":/icons/app.ico");
    QVERIFY(icon.isValid());
    // This is the size after unpacking, which stays the same however well the icon is compressed.
    // The icon must be stored compressed and the logo below uncompressed.
    QCOMPARE(icon.uncompressedSize(), qint64(2238));
    QVERIFY(icon.compressionAlgorithm() != QResource::NoCompression);
    QCOMPARE(QIcon(":/icons/app.ico").availableSizes(), QList<QSize>{QSize(32, 32)});
    QResource logo(":/320px-Tessaly.png");
    QVERIFY(logo.isValid());
    QCOMPARE(logo.compressionAlgorithm(), QResource::NoCompression);
    const QImage picture(":/320px-Tessaly.png");
    QCOMPARE(picture.size(), QSize(320, 39));
    QCOMPARE(picture.format(), QImage::Format_Indexed8);
    // The logo sits at the root of the collection and not under the icons prefix, so a lookup
    // there has to fail.
    QVERIFY(!QResource(":/icons/320px-Tessaly.png").isValid());
}

void LauncherTest::startOptions_data() {
    QTest::addColumn<QStringList>("words");
    QTest::addColumn<int>("start");
    QTest::addColumn<QString>("preview");
    QTest::addColumn<bool>("refused");
    using qv20gui::Start;
    // Refused rows carry 0 as their start value only to fill the column; startOptions() compares
    // start and preview for accepted rows alone.
    QTest::newRow("none") << QStringList{} << int(Start::Normal) << "" << false;
    // Words meant for Qt must not be taken for unknown start options: they leave the start at
    // Normal with no error.
    QTest::newRow("Qt's own options pass")
        << QStringList{"-platform", "offscreen"} << int(Start::Normal) << "" << false;
    QTest::newRow("ddr") << QStringList{"--ddr"} << int(Start::DdrWindow) << "" << false;
    QTest::newRow("sd") << QStringList{"--sd"} << int(Start::SdWindow) << "" << false;
    QTest::newRow("preview launcher")
        << QStringList{"--preview", "launcher"} << int(Start::Preview) << "launcher" << false;
    QTest::newRow("preview without a layout") << QStringList{"--preview"} << 0 << "" << true;
    QTest::newRow("preview of another name") << QStringList{"--preview", "spi"} << 0 << "" << true;
    QTest::newRow("help") << QStringList{"--help"} << int(Start::Help) << "" << false;
    QTest::newRow("version") << QStringList{"--version"} << int(Start::Version) << "" << false;
    // Each of these options is valid alone; it is the combination that is refused, also when one
    // of the two is --help.
    QTest::newRow("two options") << QStringList{"--ddr", "--sd"} << 0 << "" << true;
    QTest::newRow("help beside a window") << QStringList{"--sd", "--help"} << 0 << "" << true;
    QTest::newRow("unknown") << QStringList{"--usbd"} << 0 << "" << true;
}

void LauncherTest::startOptions() {
    QFETCH(QStringList, words);
    QFETCH(int, start);
    QFETCH(QString, preview);
    QFETCH(bool, refused);
    // The first entry stands for the program's name, as in main(), so the row "preview launcher"
    // is parsed with a count of 3.
    std::vector<std::string> texts{"qv20-calibration-tool"};
    for (const QString& word : words) {
        texts.push_back(word.toStdString());
    }
    // The pointers are taken only after texts has its final size: a later push_back could move the
    // strings and leave the earlier pointers dangling.
    std::vector<char*> argv;
    for (std::string& text : texts) {
        argv.push_back(text.data());
    }
    const auto options = qv20gui::parse_start_options(int(argv.size()), argv.data());
    // A refusal shows only as a non-empty error text.
    QCOMPARE(!options.error.empty(), refused);
    if (!refused) {
        QCOMPARE(int(options.start), start);
        QCOMPARE(QString::fromStdString(options.preview), preview);
    }
}

void LauncherTest::realProgramEndsWithStatusZero_data() {
    // The options go on the program's command line, the action goes to the driver plugin inside
    // it, and the report is the full standard output expected, line by line and in order.
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<QString>("action");
    QTest::addColumn<QStringList>("report");
    const QStringList none;
    // A window picked through the launcher gives two main windows, of which one is reported
    // visible; the rows that open a window directly expect one.
    QTest::newRow("pick DDR") << none << "ddr"
                              << QStringList{"visible: QV20 Calibration Tool DDR Mode",
                                             "main windows: 2", "icon: 32x32"};
    QTest::newRow("pick SDH/SPI") << none << "sd"
                                  << QStringList{"visible: QV20 Calibration Tool SDH/SPI Mode",
                                                 "main windows: 2", "icon: 32x32"};
    QTest::newRow("close the launcher") << none << "close" << QStringList{};
    // The secondary starts open their one window without the launcher, with the
    // application's icon; the bare layouts set none.
    QTest::newRow("DDR window alone")
        << QStringList{"--ddr"} << "report"
        << QStringList{"visible: QV20 Calibration Tool DDR Mode", "main windows: 1", "icon: 32x32"};
    QTest::newRow("SDH/SPI window alone")
        << QStringList{"--sd"} << "report"
        << QStringList{"visible: QV20 Calibration Tool SDH/SPI Mode", "main windows: 1",
                       "icon: 32x32"};
    QTest::newRow("bare DDR layout")
        << QStringList{"--preview", "ddr"} << "report"
        << QStringList{"visible: MainWindow", "main windows: 1", "icon: none"};
    QTest::newRow("bare launcher layout")
        << QStringList{"--preview", "launcher"} << "report"
        << QStringList{"visible: QV20 Calibration Tool", "main windows: 1", "icon: none"};
}

void LauncherTest::realProgramEndsWithStatusZero() {
    QFETCH(QStringList, options);
    QFETCH(QString, action);
    QFETCH(QStringList, report);
    QProcess tool;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // These settings go into a copy of the environment that only the child receives, so the other
    // cases in this process are not affected.
    env.insert("QT_QPA_PLATFORM", QV20_CHILD_PLATFORM);
    // The driver's folder before the plugin folders the test itself was given.
    const QString plugins = env.value("QT_PLUGIN_PATH");
    // With an inherited path of /a on Linux the result is the driver's folder, a colon and /a;
    // with none it is the driver's folder alone, without a trailing separator.
    env.insert("QT_PLUGIN_PATH",
               QStringLiteral(QV20_DRIVER_PLUGIN_DIR) +
                   (plugins.isEmpty() ? QString() : QDir::listSeparator() + plugins));
    // Qt loads the named generic plugin while the application starts and hands it the text after
    // the colon, here the row's action.
    env.insert("QT_QPA_GENERIC_PLUGINS", "qv20driver:" + action);
    // The program remembers its work folder and fields; not in the user's own settings.
    QTemporaryDir settings;
    env.insert("XDG_CONFIG_HOME", settings.path());
    tool.setProcessEnvironment(env);
    // The child's error output appears among the test's own, while its standard output stays
    // separate to be compared with the report.
    tool.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    tool.start(QV20_TOOL_PATH, options);
    // This is false both after 30 seconds and when the program could not be started.
    QVERIFY(tool.waitForFinished(30000));
    // An exit code means something only after a normal exit, so a crash is ruled out first.
    QCOMPARE(tool.exitStatus(), QProcess::NormalExit);
    QCOMPARE(tool.exitCode(), 0);
    QCOMPARE(lines_of(tool.readAllStandardOutput()), report);
}

namespace {

// The launcher's text and window heights in the screen's pixels, under `scale` as
// QT_SCREEN_SCALE_FACTORS.
QStringList text_and_window(const QString& scale) {
    QProcess tool;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", QV20_CHILD_PLATFORM);
    env.insert("QT_PLUGIN_PATH", QStringLiteral(QV20_DRIVER_PLUGIN_DIR));
    env.insert("QT_QPA_GENERIC_PLUGINS", "qv20driver:text");
    env.insert("QT_SCREEN_SCALE_FACTORS", scale);
    QTemporaryDir settings;
    env.insert("XDG_CONFIG_HOME", settings.path());
    tool.setProcessEnvironment(env);
    tool.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    tool.start(QV20_TOOL_PATH, QStringList{});
    // QVERIFY returns without a value and so cannot be used in a function that returns a list. An
    // empty list stands for failure here, and the caller's size checks catch it.
    if (!tool.waitForFinished(30000) || tool.exitCode() != 0) {
        return {};
    }
    return lines_of(tool.readAllStandardOutput());
}

int number_after(const QString& line) {
    // Takes what follows the first ": ", so a line ending in ": 17" gives 17; a line without a
    // number gives 0.
    return line.section(": ", 1).toInt();
}

}  // namespace

// A screen scale factor of 2 doubles the text with the window, not the window alone.
void LauncherTest::screenScaleFactorScalesTheText() {
    if (qEnvironmentVariableIsSet("QV20_UNDER_WINE")) {
        QSKIP("the scale factor of a Windows screen is its own; runs on Linux");
    }
    const QStringList plain = text_and_window("1");
    const QStringList doubled = text_and_window("2");
    // Both sizes are checked before the lines are indexed, text height at 0 and window height at
    // 1.
    QCOMPARE(plain.size(), 2);
    QCOMPARE(doubled.size(), 2);
    QCOMPARE(number_after(doubled[1]), 2 * number_after(plain[1]));
    const int text = number_after(plain[0]);
    // A text height of 0 in both runs would pass the doubling check below, so it is excluded here.
    QVERIFY(text > 0);
    // Font heights are rounded to whole pixels, so doubling may miss by up to 2: a height of 17
    // may become 32 to 36, while text left at 17 misses by 17 and fails.
    QVERIFY2(std::abs(number_after(doubled[0]) - 2 * text) <= 2,
             qPrintable(plain.join(", ") + " then " + doubled.join(", ")));
}

// --help and --version answer before any window exists: over SSH or in a build (the man page test
// compares the help), there is no display. A broken start option still ends with the usage on
// standard error.
void LauncherTest::realProgramAnswersWithoutADisplay_data() {
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<int>("status");
    // The out lines must each appear somewhere in the output, which may hold more; err is the
    // beginning of the error output, or empty when there must be none.
    QTest::addColumn<QStringList>("out");
    QTest::addColumn<QString>("err");
    QTest::newRow("help") << QStringList{"--help"} << 0
                          << QStringList{"Usage: qv20-calibration-tool [--ddr | --sd | --preview "
                                         "ddr|sd|launcher | --help | --version]",
                                         "  --ddr                      open the DDR calibration "
                                         "window alone",
                                         "  --version                  print the version and exit"}
                          << "";
    QTest::newRow("version") << QStringList{"--version"} << 0
                             << QStringList{"QV20 Calibration Tool v0.37",
                                            "Copyright (C) 2026 Tessaly Tools. All rights "
                                            "reserved."}
                             << "";
    QTest::newRow("unknown option") << QStringList{"--usbd"} << 2 << QStringList{}
                                    << "unknown start option --usbd\nUsage: qv20-calibration-tool";
}

void LauncherTest::realProgramAnswersWithoutADisplay() {
    QFETCH(QStringList, options);
    QFETCH(int, status);
    QFETCH(QStringList, out);
    QFETCH(QString, err);
    QProcess tool;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove("DISPLAY");
    env.remove("WAYLAND_DISPLAY");
    // An inherited platform such as offscreen would let the program create its application without
    // a display and hide that it answers too late, so it goes along with the display variables.
    env.remove("QT_QPA_PLATFORM");
    tool.setProcessEnvironment(env);
    tool.start(QV20_TOOL_PATH, options);
    QVERIFY(tool.waitForFinished(30000));
    QCOMPARE(tool.exitStatus(), QProcess::NormalExit);
    QCOMPARE(tool.exitCode(), status);
    // Empty parts are kept so that the check after the loop can see whether the output starts with
    // a blank line.
    const QStringList lines = lines_of(tool.readAllStandardOutput(), Qt::KeepEmptyParts);
    for (const QString& line : out) {
        QVERIFY2(lines.contains(line), qPrintable(line));
    }
    // Empty output splits into one empty string, which counts as no output and fits only a row
    // without out lines. For --help the first line has text, so both sides are false and agree.
    QCOMPARE(lines.isEmpty() || lines.first().isEmpty(), out.isEmpty());
    const QString errors = QString::fromUtf8(tool.readAllStandardError()).replace("\r\n", "\n");
    QVERIFY2(err.isEmpty() ? errors.isEmpty() : errors.startsWith(err), qPrintable(errors));
}

// Creates the QApplication that the windows built in this process need, then runs the slots.
QTEST_MAIN(LauncherTest)
#include "test_launcher.moc"
