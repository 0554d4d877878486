#include "gui/board_chooser.h"

#include <QCollator>
#include <algorithm>

namespace qv20gui {
namespace {

// The item data of the choices that are not a path.
const QString ALL_DATA = QStringLiteral("*all");
const QString NONE_DATA = QStringLiteral("*none");
const QString FIRST_DATA = QStringLiteral("*first");

bool is_path(const QString& data) {
    return !data.isEmpty() && !data.startsWith(QLatin1Char('*'));
}

bool port_order(const QString& a, const QString& b) {
    QCollator order;
    order.setNumericMode(true);
    return order.compare(a, b) < 0;
}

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
    std::sort(boards.begin(), boards.end(), port_order);
    // A board that left goes from the list once another is chosen.
    if (boards != boards_ || count() == 0 || absent_ != absent(boards)) {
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
    // The chosen board stays chosen while it is away, in its place among the ports.
    absent_ = absent(boards);
    if (!absent_.isEmpty()) {
        int at = boards.isEmpty() ? 0 : findText(QString::fromLatin1(ALL_BOARDS));
        for (int i = 0; i < count(); ++i) {
            if (is_path(itemData(i).toString()) && port_order(picked_, itemData(i).toString())) {
                at = i;
                break;
            }
        }
        insertItem(at, picked_ + QString::fromLatin1(NOT_ON_THE_BUS), picked_);
    }
    const int kept = picked_.isEmpty() ? -1 : findData(picked_);
    setCurrentIndex(kept >= 0 ? kept : 0);
    blockSignals(false);
}

QString BoardChooser::absent(const QStringList& boards) const {
    return is_path(picked_) && !boards.contains(picked_) ? picked_ : QString();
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
    return {boards_.contains(data) ? Kind::Path : Kind::Gone, data};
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
