#include "tests/gui/recording_operations.h"

#include "base/output.h"

namespace {

QString q(const std::string& text) {
    return QString::fromStdString(text);
}

// Quotes texts so that blanks and empty fields show in the call line.
QString quoted(const std::string& text) {
    return "'" + q(text) + "'";
}

void note(CallLog& log, const QString& call) {
    log.add(call);
    qv20::out::print("ran", call.toStdString());
}

}  // namespace

qv20gui::WindowOperations recording_operations(CallLog& log) {
    qv20gui::WindowOperations ops;
    ops.attach = [&log](const std::string& name, int option, const qv20::Station&) {
        note(log, QString("attach %1 %2").arg(quoted(name)).arg(option));
    };
    ops.txt_convert = [&log](const std::string& cfg, int option, const qv20::Station&) {
        note(log, QString("txt_convert %1 %2").arg(quoted(cfg)).arg(option));
    };
    ops.ddr_test = [&log](int media, uint64_t start, const std::string& image,
                          const std::string& length, int option, const qv20::Station&) {
        note(log, QString("ddr_test %1 0x%2 %3 %4 %5")
                      .arg(media)
                      .arg(start, 0, 16)
                      .arg(quoted(image), quoted(length))
                      .arg(option));
    };
    ops.sdh_test = [&log](int media, const std::string& speed, const std::string& dsl,
                          const std::string& dsh, int option, const qv20::Station&) {
        note(log, QString("sdh_test %1 %2 %3 %4 %5")
                      .arg(media)
                      .arg(q(speed), quoted(dsl), quoted(dsh))
                      .arg(option));
    };
    ops.spi_test = [&log](int media, const std::string& speed, int option, const qv20::Station&) {
        note(log, QString("spi_test %1 %2 %3").arg(media).arg(q(speed)).arg(option));
    };
    return ops;
}
