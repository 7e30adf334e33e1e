// A line edit whose panel is copied from a cache must look exactly like one
// that draws its panel each time.

#include "panelcachestyle.h"

#include <QImage>
#include <QLineEdit>
#include <QTest>
#include <QWidget>

#include <cstdlib>
#include <memory>

namespace {

// Builds two windows alike except that one line edit has the PanelCacheStyle and the other keeps
// the default style, renders each to an image and compares them pixel by pixel. A Place keeps a
// window and its box together: the window becomes the box's parent and deletes it, so the raw
// pointer is good only while the window lives. Both tests accept a difference of at most 2 in a
// colour channel.
struct Place
{
    std::unique_ptr<QWidget> window;
    QLineEdit *box = nullptr;
};

// A navy window holding one box of the step line's size, in its colours.
Place place(QLineEdit *box, const QString &text)
{
    Place result{std::make_unique<QWidget>(), box};
    QWidget &window = *result.window;
    window.setFixedSize(320, 50);
    QPalette palette = window.palette();
    palette.setColor(QPalette::Window, QColor(0, 0, 64));
    window.setPalette(palette);
    window.setAutoFillBackground(true);
    box->setParent(&window);
    box->setGeometry(10, 10, 301, 31);
    QPalette boxPalette = box->palette();
    boxPalette.setColor(QPalette::Base, QColor(224, 224, 224));
    boxPalette.setColor(QPalette::Text, QColor(128, 0, 128));
    box->setPalette(boxPalette);
    QFont font = box->font();
    font.setPixelSize(16);
    font.setBold(true);
    box->setFont(font);
    box->setText(text);
    return result;
}

QLineEdit *cachedLineEdit()
{
    auto *box = new QLineEdit;
    box->setStyle(new PanelCacheStyle(box));
    return box;
}

// Each shot hides its window again, so two windows are not on screen together competing for
// activation.
QImage shot(Place &placed, bool focused)
{
    placed.window->show();
    if (focused) {
        placed.window->activateWindow();
        placed.box->setFocus();
        // Runs the event loop once so that pending activation and focus events can reach the box
        // before it is painted.
        QTest::qWait(0);
    }
    const QImage image = placed.window->grab().toImage().convertToFormat(QImage::Format_RGB32);
    placed.window->hide();
    return image;
}

// Largest difference of one colour channel between two images of one size.
int largestDifference(const QImage &a, const QImage &b)
{
    // The loops follow the size of a, so b must be at least as large. Channels are not summed:
    // (224, 224, 224) against (222, 225, 224) gives 2, which the tests still accept.
    int largest = 0;
    for (int y = 0; y < a.height(); ++y) {
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y);
            const QRgb q = b.pixel(x, y);
            largest = std::max({largest, std::abs(qRed(p) - qRed(q)),
                                std::abs(qGreen(p) - qGreen(q)), std::abs(qBlue(p) - qBlue(q))});
        }
    }
    return largest;
}

} // namespace

class TestPanelCacheStyle : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test finds the rows through the _data suffix and runs the test once for each.
    void looksLikeAFramedLineEdit_data();
    void looksLikeAFramedLineEdit();
    void showsNewTextAfterEachChange();
};

void TestPanelCacheStyle::looksLikeAFramedLineEdit_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("focused");
    QTest::newRow("empty") << QString() << false;
    QTest::newRow("step line") << QStringLiteral("Pas 511: Disc 10 de torre 0 a torre 1") << false;
    QTest::newRow("step line, focused")
        << QStringLiteral("Pas 0: Disc 1 de torre 0 a torre 2") << true;
}

void TestPanelCacheStyle::looksLikeAFramedLineEdit()
{
    QFETCH(QString, text);
    QFETCH(bool, focused);

    Place plain = place(new QLineEdit, text);
    Place cached = place(cachedLineEdit(), text);
    const QImage expected = shot(plain, focused);
    const QImage actual = shot(cached, focused);

    // A failed QCOMPARE returns from the test, so the pixel loops run only on images of equal
    // size.
    QCOMPARE(actual.size(), expected.size());
    // Copying the panel through a picture may round an antialiased edge pixel.
    QVERIFY2(largestDifference(actual, expected) <= 2, "the cached panel differs from a drawn one");
}

void TestPanelCacheStyle::showsNewTextAfterEachChange()
{
    Place plain = place(new QLineEdit, QString());
    Place cached = place(cachedLineEdit(), QString());
    for (const QString &text : {QStringLiteral("Pas 0: Disc 1 de torre 0 a torre 2"),
                                QStringLiteral("Pas 1: Disc 2 de torre 0 a torre 1")}) {
        // The same two boxes are kept through the loop, so a picture still showing the earlier
        // text would fail here.
        plain.box->setText(text);
        cached.box->setText(text);
        QVERIFY(largestDifference(shot(cached, false), shot(plain, false)) <= 2);
    }
}

QTEST_MAIN(TestPanelCacheStyle)
#include "test_panelcachestyle.moc"
