// What a screen reader finds in the window: a name for every control, the
// discs of each tower, and the bars' values as the user reads them.
#include "form1.h"
#include "towerview.h"
#include "valuebar.h"

#include <QAccessible>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

#include <memory>

namespace {

QAccessibleInterface *accessible(QObject *object)
{
    QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(object);
    if (!iface)
        qFatal("no accessible interface for %s", object->metaObject()->className());
    return iface;
}

QString description(TowerView *box)
{
    return accessible(box)->text(QAccessible::Description);
}

} // namespace

class TestAccessibility : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();

    void everyControlIsNamedAndDescribed_data();
    void everyControlIsNamedAndDescribed();
    void noControlOfTheWindowIsLeftUnnamed();
    void towersAndBarsAnnounceTheirKind_data();
    void towersAndBarsAnnounceTheirKind();

    void towerDescriptionsListTheDiscsBottomUpAfterEachMove_data();
    void towerDescriptionsListTheDiscsBottomUpAfterEachMove();
    void towerDescriptionsFollowTheResetOfANewDiscCount();
    void discListReadsOnlyTheLevelsBelowTheHeight_data();
    void discListReadsOnlyTheLevelsBelowTheHeight();

    void barsReportTheValueTheUserChose_data();
    void barsReportTheValueTheUserChose();
    void settingABarThroughItsInterfaceActsLikeTheUser_data();
    void settingABarThroughItsInterfaceActsLikeTheUser();

private:
    std::unique_ptr<Form1> window;
};

void TestAccessibility::initTestCase()
{
    window = std::make_unique<Form1>();
    window->show();
}

void TestAccessibility::init()
{
    // Every test starts from the window as it opens: 4 discs, speed 10.
    window->VScroll2->setBarValue(10);
    window->VScroll1->setBarValue(4);
    window->run().Inicialitzar();
}

void TestAccessibility::everyControlIsNamedAndDescribed_data()
{
    QTest::addColumn<QWidget *>("control");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("description");

    Form1 *w = window.get();
    const auto row = [](const char *tag, QWidget *control, const QString &name,
                        const QString &description = QString()) {
        QTest::newRow(tag) << control << name << description;
    };
    row("window", w, "Torres de Telvo");
    row("Label1", w->Label1, "TORRES DE TELVO");
    const char *captions[6] = {"Inicial (0)", "Final (1)", "Temporal (2)",
                               "Pasos",       "# discs",   "temps"};
    for (int i = 0; i < 6; ++i)
        QTest::addRow("Label2(%d)", i)
            << static_cast<QWidget *>(w->Label2[i]) << captions[i] << QString();
    row("Label3", w->Label3, "10");
    row("Label4", w->Label4, "1");
    row("Label5", w->Label5, "4");
    row("Label6", w->Label6, "1");
    row("Label7", w->Label7, "0.1");
    row("Label8", w->Label8, "2.5");
    // The bars' captions are terse; their descriptions say what they choose.
    row("VScroll1", w->VScroll1, "# discs", "nombre de discs");
    row("VScroll2", w->VScroll2, "temps", QString::fromUtf8("dècimes de segon per moviment"));
    row("Text2", w->Text2, "Pasos");
    row("Text1", w->Text1, "Pas actual");
    // A tower's description is its discs, bottom up, as the window opens.
    const QString discs[3] = {"4, 3, 2, 1", "buida", "buida"};
    for (int i = 0; i < 3; ++i)
        QTest::addRow("Picture1(%d)", i)
            << static_cast<QWidget *>(w->Picture1[i]) << captions[i] << discs[i];
    row("Command1(0)", w->Command1[0], "Inici");
    row("Command1(1)", w->Command1[1], "Fi");
}

void TestAccessibility::everyControlIsNamedAndDescribed()
{
    QFETCH(QWidget *, control);
    QFETCH(QString, name);
    QFETCH(QString, description);
    QCOMPARE(accessible(control)->text(QAccessible::Name), name);
    QCOMPARE(accessible(control)->text(QAccessible::Description), description);
}

// Guards against a control added to the window later without a name, which a
// screen reader would announce by its kind alone.
void TestAccessibility::noControlOfTheWindowIsLeftUnnamed()
{
    const auto controls = window->findChildren<QWidget *>(Qt::FindDirectChildrenOnly);
    QCOMPARE(controls.size(), 22); // each also has a row in the table above
    for (QWidget *control : controls) {
        const QString name = accessible(control)->text(QAccessible::Name);
        QVERIFY2(!name.trimmed().isEmpty(), control->metaObject()->className());
    }
}

void TestAccessibility::towersAndBarsAnnounceTheirKind_data()
{
    QTest::addColumn<QWidget *>("control");
    QTest::addColumn<QAccessible::Role>("role");

    Form1 *w = window.get();
    for (int i = 0; i < 3; ++i)
        QTest::addRow("Picture1(%d)", i)
            << static_cast<QWidget *>(w->Picture1[i]) << QAccessible::Graphic;
    QTest::newRow("VScroll1") << static_cast<QWidget *>(w->VScroll1) << QAccessible::ScrollBar;
    QTest::newRow("VScroll2") << static_cast<QWidget *>(w->VScroll2) << QAccessible::ScrollBar;
    QTest::newRow("Command1(0)") << static_cast<QWidget *>(w->Command1[0]) << QAccessible::Button;
    QTest::newRow("Command1(1)") << static_cast<QWidget *>(w->Command1[1]) << QAccessible::Button;
}

void TestAccessibility::towersAndBarsAnnounceTheirKind()
{
    QFETCH(QWidget *, control);
    QFETCH(QAccessible::Role, role);
    QCOMPARE(accessible(control)->role(), role);
}

void TestAccessibility::towerDescriptionsListTheDiscsBottomUpAfterEachMove_data()
{
    QTest::addColumn<int>("discs");
    QTest::addColumn<int>("ticks");
    QTest::addColumn<QString>("tower0");
    QTest::addColumn<QString>("tower1");
    QTest::addColumn<QString>("tower2");

    QTest::newRow("4 discs, before the first move") << 4 << 0 << "4, 3, 2, 1"
                                                    << "buida"
                                                    << "buida";
    QTest::newRow("10 discs, before the first move") << 10 << 0 << "10, 9, 8, 7, 6, 5, 4, 3, 2, 1"
                                                     << "buida"
                                                     << "buida";
    QTest::newRow("1 disc, moved") << 1 << 1 << "buida"
                                   << "1"
                                   << "buida";
    QTest::newRow("3 discs, move 1") << 3 << 1 << "3, 2"
                                     << "1"
                                     << "buida";
    QTest::newRow("3 discs, move 2") << 3 << 2 << "3"
                                     << "1"
                                     << "2";
    QTest::newRow("3 discs, move 3") << 3 << 3 << "3"
                                     << "buida"
                                     << "2, 1";
    QTest::newRow("3 discs, move 4") << 3 << 4 << "buida"
                                     << "3"
                                     << "2, 1";
    QTest::newRow("3 discs, move 5") << 3 << 5 << "1"
                                     << "3"
                                     << "2";
    QTest::newRow("4 discs, all 15 moves") << 4 << 15 << "buida"
                                           << "4, 3, 2, 1"
                                           << "buida";
    QTest::newRow("4 discs, the tick that stops playback") << 4 << 16 << "buida"
                                                           << "4, 3, 2, 1"
                                                           << "buida";
}

void TestAccessibility::towerDescriptionsListTheDiscsBottomUpAfterEachMove()
{
    QFETCH(int, discs);
    QFETCH(int, ticks);
    QFETCH(QString, tower0);
    QFETCH(QString, tower1);
    QFETCH(QString, tower2);

    window->VScroll1->setBarValue(discs);
    window->Command1[0]->click();
    // The ticks are played by hand; no event is processed, so the running
    // timer adds none of its own.
    for (int i = 0; i < ticks; ++i)
        window->run().Timer1_Timer();

    QCOMPARE(description(window->Picture1[0]), tower0);
    QCOMPARE(description(window->Picture1[1]), tower1);
    QCOMPARE(description(window->Picture1[2]), tower2);
}

void TestAccessibility::towerDescriptionsFollowTheResetOfANewDiscCount()
{
    window->VScroll1->setBarValue(3);
    window->Command1[0]->click();
    for (int i = 0; i < 7; ++i)
        window->run().Timer1_Timer();
    QCOMPARE(description(window->Picture1[1]), QStringLiteral("3, 2, 1"));

    // Moving the disc-count bar resets the towers and redraws them.
    window->VScroll1->setBarValue(2);
    QCOMPARE(description(window->Picture1[0]), QStringLiteral("2, 1"));
    QCOMPARE(description(window->Picture1[1]), QStringLiteral("buida"));
    QCOMPARE(description(window->Picture1[2]), QStringLiteral("buida"));
}

void TestAccessibility::discListReadsOnlyTheLevelsBelowTheHeight_data()
{
    QTest::addColumn<int>("height");
    QTest::addColumn<QString>("text");

    // Tower 0 holds 6, 5, 2 below whatever an earlier run left above.
    QTest::newRow("empty, leftovers above") << 0 << "buida";
    QTest::newRow("one disc") << 1 << "6";
    QTest::newRow("three discs, leftovers above") << 3 << "6, 5, 2";
    QTest::newRow("leftovers counted in") << 5 << "6, 5, 2, 9, 7";
}

void TestAccessibility::discListReadsOnlyTheLevelsBelowTheHeight()
{
    QFETCH(int, height);
    QFETCH(QString, text);

    PuzzleState state;
    const std::int16_t levels[] = {6, 5, 2, 9, 7, 1};
    std::copy(std::begin(levels), std::end(levels), state.Torres[0]);
    state.Altura[0] = static_cast<std::int16_t>(height);
    QCOMPARE(discListText(state, 0), text);
}

void TestAccessibility::barsReportTheValueTheUserChose_data()
{
    QTest::addColumn<int>("bar");
    QTest::addColumn<int>("value");
    QTest::addColumn<int>("bottom");
    QTest::addColumn<int>("top");

    QTest::newRow("disc count at its bottom end") << 1 << 1 << 1 << 10;
    QTest::newRow("disc count in between") << 1 << 4 << 1 << 10;
    QTest::newRow("disc count at its top end") << 1 << 10 << 1 << 10;
    QTest::newRow("speed at its bottom end") << 2 << 1 << 1 << 25;
    QTest::newRow("speed in between") << 2 << 20 << 1 << 25;
    QTest::newRow("speed at its top end") << 2 << 25 << 1 << 25;
}

void TestAccessibility::barsReportTheValueTheUserChose()
{
    QFETCH(int, bar);
    QFETCH(int, value);
    QFETCH(int, bottom);
    QFETCH(int, top);

    ValueBar *control = bar == 1 ? window->VScroll1 : window->VScroll2;
    control->setBarValue(value);
    QAccessibleInterface *iface = accessible(control);
    QAccessibleValueInterface *values = iface->valueInterface();
    QVERIFY(values);
    QCOMPARE(values->currentValue().toInt(), value);
    QCOMPARE(values->minimumValue().toInt(), bottom);
    QCOMPARE(values->maximumValue().toInt(), top);
    QCOMPARE(values->minimumStepSize().toInt(), 1);
    QCOMPARE(iface->text(QAccessible::Value), QString::number(value));
}

void TestAccessibility::settingABarThroughItsInterfaceActsLikeTheUser_data()
{
    QTest::addColumn<int>("bar");
    QTest::addColumn<int>("requested");
    QTest::addColumn<int>("value");
    QTest::addColumn<QString>("caption");

    QTest::newRow("disc count 7") << 1 << 7 << 7 << "7";
    QTest::newRow("disc count above the top end") << 1 << 11 << 10 << "10";
    QTest::newRow("disc count below the bottom end") << 1 << 0 << 1 << "1";
    QTest::newRow("speed 5") << 2 << 5 << 5 << "0.5";
    QTest::newRow("speed above the top end") << 2 << 30 << 25 << "2.5";
    QTest::newRow("speed below the bottom end") << 2 << -3 << 1 << "0.1";
}

void TestAccessibility::settingABarThroughItsInterfaceActsLikeTheUser()
{
    QFETCH(int, bar);
    QFETCH(int, requested);
    QFETCH(int, value);
    QFETCH(QString, caption);

    ValueBar *control = bar == 1 ? window->VScroll1 : window->VScroll2;
    QLabel *shown = bar == 1 ? window->Label5 : window->Label6;
    accessible(control)->valueInterface()->setCurrentValue(requested);
    QCOMPARE(control->barValue(), value);
    QCOMPARE(accessible(control)->valueInterface()->currentValue().toInt(), value);
    // The bar's change handler ran, as after a click.
    QCOMPARE(shown->text(), caption);
}

QTEST_MAIN(TestAccessibility)
#include "test_accessibility.moc"
