// The watcher of the window's size hints on Wayland (waylandframe.h): one per
// window, told apart from whatever else the window's handle has as children.

#include "waylandframe.h"

#include <QTest>
#include <QWidget>
#include <QWindow>

class TestWaylandFrame : public QObject
{
    Q_OBJECT

private slots:
    void oneWatcherPerWindowWhateverItsOtherChildren_data();
    void oneWatcherPerWindowWhateverItsOtherChildren();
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

QTEST_MAIN(TestWaylandFrame)
#include "test_waylandframe.moc"
