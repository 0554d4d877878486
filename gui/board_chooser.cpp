/*
 * Keeps a combo box in step with the boards on the bus and turns its selected entry into a Choice.
 * While the box is shown a timer calls refresh, which sorts a new listing and has fill rebuild the
 * entries when it differs from the last. Each entry carries a path or a starred marker as item
 * data, and choice goes by that, not by the caption.
 */
#include "gui/board_chooser.h"

#include <QCollator>
#include <algorithm>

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
    // activated comes from the user's selection alone, not from setCurrentIndex, so the fallback
    // in fill never overwrites picked_.
    connect(this, QOverload<int>::of(&QComboBox::activated), this,
            [this](int index) { picked_ = itemData(index).toString(); });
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
    // In the order of their ports ("1-1.10" after "1-1.9"), not the USB library's.
    QCollator order;
    order.setNumericMode(true);
    std::sort(boards.begin(), boards.end(),
              [&order](const QString& a, const QString& b) { return order.compare(a, b) < 0; });
    // An unchanged listing leaves the entries alone, so a popup the user has open is not rebuilt
    // at each tick.
    if (boards != boards_ || count() == 0) {
        fill(boards);
    }
}

void BoardChooser::fill(const QStringList& boards) {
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
    // picked_ outlives its board: with "1-2" picked, detaching it selects entry 0, and attaching
    // it again brings "1-2" back. Entry 0 is the placeholder for no board, the board itself when
    // there is one, and the request to choose when there are several.
    const int kept = picked_.isEmpty() ? -1 : findData(picked_);
    setCurrentIndex(kept >= 0 ? kept : 0);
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
    // Without a current entry the data is an empty string, which counts as First too.
    if (data == FIRST_DATA || data.isEmpty()) {
        return {Kind::First, {}};
    }
    return {Kind::Path, data};
}

void BoardChooser::showEvent(QShowEvent* event) {
    QComboBox::showEvent(event);
    // The timer's first tick comes a whole interval later, so the bus is listed at once.
    refresh();
    poll_.start();
}

void BoardChooser::hideEvent(QHideEvent* event) {
    QComboBox::hideEvent(event);
    poll_.stop();
}

}  // namespace qv20gui
