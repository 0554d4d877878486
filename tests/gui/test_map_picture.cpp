// The result map picture: cell colours read back from the widget's own image for a fixture
// map, the blocks' counts and headings, and what the cell under the mouse says.

#include <QtTest>

#include "engine/constants.h"
#include "gui/map_view.h"
#include "gui/result_map.h"

using qv20gui::MapCell;
using qv20gui::ResultMap;

namespace {

// An SDH map that passed everywhere but at bytes 0, 9 (clock 0), 71 (clock 1) and 511 (clock
// 7), each failing with another byte than 1.
QByteArray sdh_fixture() {
    QByteArray map(512, '\x01');
    map[0] = 0;
    map[9] = 2;
    map[71] = 0;
    map[511] = char(0xFF);
    return map;
}

bool is_green(const QColor& c) {
    return c.green() > 150 && c.red() < 120;
}
bool is_red(const QColor& c) {
    return c.red() > 150 && c.green() < 120;
}

}  // namespace

class MapPictureTest : public QObject {
    Q_OBJECT
  private slots:
    void sdhCellsAreGreenWhereTheByteIs1();
    void blocksCountTheirPassedCells();
    void cellUnderTheMouseSaysRowColumnAndByte_data();
    void cellUnderTheMouseSaysRowColumnAndByte();
    void spiIsOneBlockOfTwelveRows();
    void fractionsShadeFromRedToGreenOnAnImage();
};

void MapPictureTest::sdhCellsAreGreenWhereTheByteIs1() {
    const QByteArray map = sdh_fixture();
    qv20gui::MapView view;
    view.setMap(ResultMap(qv20::DEV_SDH, map));
    view.resize(view.sizeHint());
    const QImage shown = view.grab().toImage();
    const auto& picture = view.map().picture();
    QCOMPARE(int(picture.blocks().size()), 8);
    for (int index = 0; index < 512; ++index) {
        const MapCell cell{index / 64, index % 64 / 8, index % 8};
        const QColor colour = shown.pixelColor(picture.cellRect(cell).center());
        const bool pass = map[index] == 1;
        QVERIFY2(pass ? is_green(colour) : is_red(colour),
                 qPrintable(QString("byte %1: %2").arg(index).arg(colour.name())));
    }
}

void MapPictureTest::blocksCountTheirPassedCells() {
    const ResultMap map(qv20::DEV_SDH, sdh_fixture());
    QStringList headings;
    QStringList counts;
    for (const auto& block : map.picture().blocks()) {
        headings << block.heading;
        counts << block.count;
        QCOMPARE(block.rows * 10 + block.columns, 88);
    }
    QCOMPARE(headings,
             QStringList({"CLK 0", "CLK 1", "CLK 2", "CLK 3", "CLK 4", "CLK 5", "CLK 6", "CLK 7"}));
    QCOMPARE(counts, QStringList({"62 / 64", "63 / 64", "64 / 64", "64 / 64", "64 / 64", "64 / 64",
                                  "64 / 64", "63 / 64"}));
}

void MapPictureTest::cellUnderTheMouseSaysRowColumnAndByte_data() {
    QTest::addColumn<int>("block");
    QTest::addColumn<int>("row");
    QTest::addColumn<int>("column");
    QTest::addColumn<QString>("text");
    QTest::newRow("first cell") << 0 << 0 << 0 << "CLK 0, row 0, column 0: byte 0 = 0, fail";
    QTest::newRow("second row") << 0 << 1 << 1 << "CLK 0, row 1, column 1: byte 9 = 2, fail";
    QTest::newRow("second clock") << 1 << 0 << 7 << "CLK 1, row 0, column 7: byte 71 = 0, fail";
    QTest::newRow("a pass") << 4 << 3 << 2 << "CLK 4, row 3, column 2: byte 282 = 1, pass";
    QTest::newRow("last cell") << 7 << 7 << 7 << "CLK 7, row 7, column 7: byte 511 = 255, fail";
}

void MapPictureTest::cellUnderTheMouseSaysRowColumnAndByte() {
    QFETCH(int, block);
    QFETCH(int, row);
    QFETCH(int, column);
    QFETCH(QString, text);
    qv20gui::MapView view;
    view.setMap(ResultMap(qv20::DEV_SDH, sdh_fixture()));
    const QRect rect = view.map().picture().cellRect({block, row, column});
    QCOMPARE(view.textAt(rect.topLeft()), text);
    QCOMPARE(view.textAt(rect.bottomRight()), text);
    // Off the grid: above the first row, where the column numbers stand.
    QCOMPARE(
        view.textAt(view.map().picture().cellRect({block, 0, column}).topLeft() - QPoint(0, 2)),
        QString());
}

void MapPictureTest::spiIsOneBlockOfTwelveRows() {
    QByteArray bytes(96, '\x01');
    bytes[95] = 0;
    const ResultMap map(qv20::DEV_SPI, bytes);
    QCOMPARE(int(map.picture().blocks().size()), 1);
    const auto& block = map.picture().blocks()[0];
    QCOMPARE(block.rows, 12);
    QCOMPARE(block.columns, 8);
    QCOMPARE(block.count, QString("95 / 96"));
    QCOMPARE(map.describe({0, 11, 7}), QString("row 11, column 7: byte 95 = 0, fail"));
    const QImage image = map.picture().image();
    QVERIFY(is_red(image.pixelColor(map.picture().cellRect({0, 11, 7}).center())));
    QVERIFY(is_green(image.pixelColor(map.picture().cellRect({0, 11, 6}).center())));
}

// The painter alone, as a yield map of many boards would use it: shaded by a fraction, with
// a label in the cell, drawn on a plain QImage.
void MapPictureTest::fractionsShadeFromRedToGreenOnAnImage() {
    qv20gui::MapBlock block;
    block.rows = 1;
    block.columns = 3;
    block.fractions = {0.0, 0.5, 1.0};
    block.labels = {"", "4/8", ""};
    const qv20gui::MapPicture picture({block}, 1, 30);
    const QImage image = picture.image();
    QCOMPARE(image.size(), picture.size());
    const QColor half = image.pixelColor(picture.cellRect({0, 0, 1}).topLeft() + QPoint(3, 3));
    QVERIFY(is_red(image.pixelColor(picture.cellRect({0, 0, 0}).center())));
    QVERIFY(is_green(image.pixelColor(picture.cellRect({0, 0, 2}).center())));
    QVERIFY2(half.red() > 150 && half.green() > 150, qPrintable(half.name()));
    // The label is drawn: the cell's middle is not all one colour.
    const QRect labelled = picture.cellRect({0, 0, 1});
    bool marked = false;
    for (int x = labelled.left(); x <= labelled.right(); ++x) {
        marked = marked || image.pixelColor(x, labelled.center().y()) != half;
    }
    QVERIFY(marked);
}

QTEST_MAIN(MapPictureTest)
#include "test_map_picture.moc"
