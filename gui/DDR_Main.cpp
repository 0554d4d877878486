/*
 * Runs the DDR window: each start button's slot turns what the window holds at that moment into
 * one startJob call, made of a job name, the operands and options, the engine operation and that
 * operation's own arguments. Conversion and calibration check their fields first, and on a bad one
 * print a complaint and return with no job started. Attach reads no field, as its blob is fixed.
 * The slots keep no state of their own between clicks.
 */
#include "gui/DDR_Main.h"

#include <algorithm>

#include "engine/arguments.h"
#include "engine/constants.h"
#include "gui/browse.h"
#include "gui/field_memory.h"
#include "gui/row_layout.h"
#include "gui/work_folder.h"

namespace DDR_Main {
namespace {

// The same reading and the same limit the engine gives the test length, so a length the
// window accepts is never refused by the engine.
bool is_hex_length(const QString& text) {
    return qv20::is_test_length(text.toStdString());
}

const qv20gui::JobName CONVERSION{QStringLiteral("Conversion"), QStringLiteral("A conversion"),
                                  QStringLiteral("Generate output image(s) in directory complete"),
                                  false};
const qv20gui::JobName ATTACH{QStringLiteral("Attach"), QStringLiteral("An attach"),
                              QStringLiteral("Successfully attached %1 device(s)")};
const qv20gui::JobName CALIBRATION{QStringLiteral("DDR calibration"),
                                   QStringLiteral("A calibration"),
                                   QStringLiteral("Successfully programmed %1 device(s)")};

// Called for a length the engine would refuse: an empty field is missing; hexadecimal digits
// stand for a number beyond the field's 32 bits; anything else is no hexadecimal number.
const char* length_complaint(const QString& text) {
    QString digits = text.trimmed();
    if (digits.isEmpty()) {
        return "length missing!";
    }
    if (digits.startsWith(QLatin1String("0x"), Qt::CaseInsensitive)) {
        digits = digits.mid(2);
    }
    // all_of is true for an empty range, so the isEmpty test keeps a bare "0x" from passing as
    // hexadecimal digits.
    const bool hex = !digits.isEmpty() && std::all_of(digits.begin(), digits.end(), [](QChar c) {
        return QStringLiteral("0123456789abcdefABCDEF").contains(c);
    });
    // Holds only for a length that is_hex_length has refused: 0x1FFFFFFFF is all digits, so its
    // size is what was wrong, while 12G4 fails on the G.
    return hex ? "length too large: at most 0xFFFFFFFF" : "length is not a hexadecimal number";
}

}  // namespace

Ui::Ui(qv20gui::WindowOperations operations, QWidget* parent)
    : CalibrationWindow(std::move(operations), parent) {
    bar_num = 0;
    // Creates the widgets, so it comes before every line that uses a member of ui.
    ui.setupUi(this);
    setWindowTitle(QStringLiteral("QV20 Calibration Tool DDR Mode"));
    replaceStreams(ui.textBrowser);
    // doAttach takes DDR_INIT_BLOB and no path from the window, so there is no file to browse for.
    ui.Widget_browse_a->hide();
    connect(ui.pushButton_browse_c, &QPushButton::clicked, this, &Ui::iniBrowseC);
    connect(ui.pushButton_c, &QPushButton::clicked, this, &Ui::doConvert);
    connect(ui.pushButton_a, &QPushButton::clicked, this, &Ui::doAttach);
    connect(ui.pushButton_browse_w, &QPushButton::clicked, this, &Ui::iniBrowseW);
    connect(ui.pushButton_w, &QPushButton::clicked, this, &Ui::doWrite);
    // Enter in a field presses its section's button.
    connect(ui.lineEdit_c, &QLineEdit::returnPressed, ui.pushButton_c, &QPushButton::click);
    // click() does nothing while the button is disabled, so Enter cannot start what the button
    // itself would not.
    connect(ui.lineEdit_w, &QLineEdit::returnPressed, ui.pushButton_w, &QPushButton::click);
    connect(ui.lineEdit_length, &QLineEdit::returnPressed, ui.pushButton_w, &QPushButton::click);
    setStartButtons({ui.pushButton_c, ui.pushButton_a, ui.pushButton_w});
    qv20gui::keep_row_together(*ui.horizontalLayout_9);
    qv20gui::remember_fields(QStringLiteral("ddr"),
                             {ui.lineEdit_c, ui.lineEdit_w, ui.lineEdit_length, ui.radioButton_s1,
                              ui.radioButton_s2, ui.radioButton_s3});
}

void Ui::iniBrowseC() {
    qv20gui::browse_into(ui.lineEdit_c, QStringLiteral("Choose the DDR parameter text"),
                         "txt(*.txt)");
}

void Ui::iniBrowseW() {
    qv20gui::browse_into(ui.lineEdit_w, QStringLiteral("Choose the DDR calibration image"),
                         "bin(*.bin)");
}

void Ui::doConvert() {
    const QString cfg_file = ui.lineEdit_c->text();
    if (cfg_file.isEmpty()) {
        printCheck("DDR init File missing!");
        return;
    }
    startJob(CONVERSION, {{cfg_file}, {}}, qv20gui::convert_in_work_folder(ops.txt_convert),
             cfg_file.toStdString(), qv20::OPT_NONE);
}

void Ui::doAttach() {
    startJob(ATTACH, {{QString::fromLatin1(DDR_INIT_BLOB)}, {}},
             qv20gui::attach_in_work_folder(ops.attach), std::string(DDR_INIT_BLOB),
             qv20::OPT_NONE);
}

void Ui::doWrite() {
    const QString length = ui.lineEdit_length->text();
    // The length is checked before the image, so with both fields empty only the missing length is
    // printed.
    if (!is_hex_length(length)) {
        printCheck(length_complaint(length));
        return;
    }
    const QString image = ui.lineEdit_w->text();
    if (image.isEmpty()) {
        printCheck("DDR init bin File missing!");
        return;
    }
    QStringList options;
    if (speedOption() == qv20::OPT_DDR_800) {
        options << QStringLiteral("800");
    } else if (speedOption() == qv20::OPT_DDR_667) {
        options << QStringLiteral("667");
    }
    // The length goes on as typed, the same text that is_hex_length accepted. A speed of 800 or
    // 667 goes twice, as a word in options and as the engine's option value.
    startJob(CALIBRATION, {{image, length}, options}, ops.ddr_test, qv20::DEV_DDR,
             uint64_t{qv20::DDR_START_ADDRESS}, image.toStdString(), length.toStdString(),
             speedOption());
}

// With radioButton_s1 checked, or no button at all, the result is OPT_NONE, and doWrite then adds
// no speed to its options.
int Ui::speedOption() const {
    if (ui.radioButton_s2->isChecked()) {
        return qv20::OPT_DDR_800;
    }
    if (ui.radioButton_s3->isChecked()) {
        return qv20::OPT_DDR_667;
    }
    return qv20::OPT_NONE;
}

}  // namespace DDR_Main
