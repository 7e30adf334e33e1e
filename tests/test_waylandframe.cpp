// The watcher of the window's size hints on Wayland (waylandframe.h): one per
// window, told apart from whatever else the window's handle has as children,
// and a window of a fixed size given that size again when it was resized.

#include "support.h"
#include "waylandframe.h"

#include <QResizeEvent>
#include <QTest>
#include <QWidget>
#include <QWindow>

// The sizes of the resize events a window gets.
class ResizesSeen : public QObject
{
public:
    explicit ResizesSeen(QWindow *window)
        : QObject(window)
    {
        window->installEventFilter(this);
    }
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Resize)
            sizes << static_cast<QResizeEvent *>(event)->size();
        return false;
    }
    QList<QSize> sizes;
};

class TestWaylandFrame : public QObject
{
    Q_OBJECT

private slots:
    void oneWatcherPerWindowWhateverItsOtherChildren_data();
    void oneWatcherPerWindowWhateverItsOtherChildren();
    void aFixedSizeWindowResizedGetsItsSizeBack_data();
    void aFixedSizeWindowResizedGetsItsSizeBack();
};

void TestWaylandFrame::oneWatcherPerWindowWhateverItsOtherChildren_data()
{
    QTest::addColumn<int>("otherChildren");
    QTest::newRow("no other child") << 0;
    // A watcher looked for by a type findChild cannot tell from QObject would
    // be "found" in the first other child, and never made.
    QTest::newRow("one other child first") << 1;
    QTest::newRow("two other children first") << 2;
}

void TestWaylandFrame::oneWatcherPerWindowWhateverItsOtherChildren()
{
    QFETCH(int, otherChildren);
    QWidget widget;
    widget.resize(100, 50);
    widget.show();
    QWindow *window = widget.windowHandle();
    QVERIFY(window);
    for (int i = 0; i < otherChildren; ++i)
        new QObject(window);
    const qsizetype before = window->children().size();

    QVERIFY(watchSizeHintsWithFrame(window));
    QCOMPARE(window->children().size(), before + 1);
    // Asked again, for the same window: the one it has is kept.
    QVERIFY(!watchSizeHintsWithFrame(window));
    QCOMPARE(window->children().size(), before + 1);
    QVERIFY(!watchSizeHintsWithFrame(nullptr));
}

void TestWaylandFrame::aFixedSizeWindowResizedGetsItsSizeBack_data()
{
    QTest::addColumn<QSize>("minimum");
    QTest::addColumn<QSize>("maximum");
    QTest::addColumn<QSize>("resizedTo");
    QTest::addColumn<QSize>("kept");
    // Qt 6.8 takes its new frame margins off the compositor's configure when
    // the title bar changes hands (611 x 278 becomes 605 x 245).
    QTest::newRow("fixed, made smaller")
        << QSize(611, 278) << QSize(611, 278) << QSize(605, 245) << QSize(611, 278);
    QTest::newRow("fixed, made larger")
        << QSize(611, 278) << QSize(611, 278) << QSize(700, 300) << QSize(611, 278);
    QTest::newRow("fixed in width only: resizable, kept")
        << QSize(611, 200) << QSize(611, 400) << QSize(611, 300) << QSize(611, 300);
    QTest::newRow("resizable: kept")
        << QSize(100, 100) << QSize(800, 800) << QSize(605, 245) << QSize(605, 245);
}

void TestWaylandFrame::aFixedSizeWindowResizedGetsItsSizeBack()
{
    QFETCH(QSize, minimum);
    QFETCH(QSize, maximum);
    QFETCH(QSize, resizedTo);
    QFETCH(QSize, kept);
    QWindow window;
    window.setMinimumSize(minimum);
    window.setMaximumSize(maximum);
    window.resize(minimum);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QVERIFY(watchSizeHintsWithFrame(&window));
    QCOMPARE(window.size(), minimum);

    // The resize the platform reports, as the compositor's configure does.
    ResizesSeen seen(&window);
    window.resize(resizedTo);
    QVERIFY(eventually([&] { return seen.sizes.contains(resizedTo); }));
    QVERIFY2(eventually([&] { return window.size() == kept; }),
             qPrintable(QStringLiteral("%1 x %2").arg(window.width()).arg(window.height())));
}

QTEST_MAIN(TestWaylandFrame)
#include "test_waylandframe.moc"
