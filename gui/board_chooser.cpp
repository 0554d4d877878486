#include "gui/board_chooser.h"

#include <exception>

namespace qv20gui {
namespace {

// The item data of the choices that are not a path.
const QString ALL_DATA = QStringLiteral("*all");
const QString NONE_DATA = QStringLiteral("*none");
const QString FIRST_DATA = QStringLiteral("*first");

}  // namespace

BoardChooser::BoardChooser(Listing listing, QWidget* parent, int interval_ms)
    : QComboBox(parent), listing_(std::move(listing)) {
    setObjectName(QStringLiteral("comboBox_board"));
    setSizeAdjustPolicy(QComboBox::AdjustToContents);
    poll_.setInterval(interval_ms);
    connect(&poll_, &QTimer::timeout, this, &BoardChooser::refresh);
    fill({});
}

// A listing that fails (the USB library cannot start) counts as no board; the run then says
// why.
void BoardChooser::refresh() {
    QStringList boards;
    try {
        for (const std::string& path : listing_()) {
            boards << QString::fromStdString(path);
        }
    } catch (...) {
        boards.clear();
    }
    if (boards != boards_ || count() == 0) {
        fill(boards);
    }
}

void BoardChooser::fill(const QStringList& boards) {
    const QString chosen = currentData().toString();
    boards_ = boards;
    blockSignals(true);
    clear();
    if (boards.isEmpty()) {
        addItem(QString::fromLatin1(NO_BOARD), FIRST_DATA);
    } else {
        if (boards.size() > 1) {
            addItem(QString::fromLatin1(CHOOSE_BOARD), NONE_DATA);
        }
        for (const QString& board : boards) {
            addItem(board, board);
        }
        addItem(QString::fromLatin1(ALL_BOARDS), ALL_DATA);
    }
    const int kept = findData(chosen);
    setCurrentIndex(kept >= 0 && chosen != FIRST_DATA && chosen != NONE_DATA ? kept : 0);
    blockSignals(false);
}

BoardChooser::Choice BoardChooser::choice() const {
    const QString data = currentData().toString();
    if (data == ALL_DATA) {
        return {Kind::All, {}};
    }
    if (data == NONE_DATA) {
        return {Kind::None, {}};
    }
    if (data == FIRST_DATA || data.isEmpty()) {
        return {Kind::First, {}};
    }
    return {Kind::Path, data};
}

void BoardChooser::showEvent(QShowEvent* event) {
    QComboBox::showEvent(event);
    refresh();
    poll_.start();
}

void BoardChooser::hideEvent(QHideEvent* event) {
    QComboBox::hideEvent(event);
    poll_.stop();
}

}  // namespace qv20gui
