// What a screen reader finds in the window: a name for every control, the
// discs of each tower, and the bars' values as the user reads them.
#include "form1.h"
#include "screenreader/busguard.h"
#include "screenreader/devicepixels.h"
#include "screenreader/pacedtelling.h"
#include "screenreader/textpieces.h"
#include "screenreader/window.h"
#include "support.h"
#include "towerview.h"
#include "valuebar.h"

#include <QAccessible>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>
#include <QTextCursor>

#include <algorithm>
#include <functional>
#include <limits>
#include <memory>
#include <optional>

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

    void theWindowIsAFrameWithAStatusLineLast();
    void eachPlayedMoveIsAnnouncedWhereverTheFocusIs();
    void theStatusLineSpeaksAtMostOnceAGap_data();
    void theStatusLineSpeaksAtMostOnceAGap();
    void aMoveIsSpokenAsItsDiscAndTowers_data();
    void aMoveIsSpokenAsItsDiscAndTowers();
    void everyMoveOfTenDiscsIsSpokenAsTheLogListsIt();
    void aChangeIsToldAtOnceOrAtTheGapsEnd_data();
    void aChangeIsToldAtOnceOrAtTheGapsEnd();
    void aClearedChangeIsNotTold();
    void aChangeWithinTheGapIsToldAtItsEnd();
    void aResetSaysNothingOfTheMoveThatWaited();
    void theStatusLineLiesOnTheStepLine();
    void placesGoToTheScreenPixelsTheyAreDrawnOn_data();
    void placesGoToTheScreenPixelsTheyAreDrawnOn();
    void everyScreenPixelGoesBackToTheWindowPixelOverIt_data();
    void everyScreenPixelGoesBackToTheWindowPixelOverIt();
    void labelsAndButtonsReadAsQtReadsThem();
    void captionsAreLabelsForTheirControls_data();
    void captionsAreLabelsForTheirControls();
    void theLogsScrollBarsAreNamedChildrenOfTheLog();
    void textSegments_data();
    void textSegments();
    void everyTextQueryAnswersAtEveryOffset();
    void barsReadTheirNamesAndValuesAsText();
    void towersReadTheirDiscsAsText();
    void everyTextSaysItIsCatalan_data();
    void everyTextSaysItIsCatalan();
    void theLogsBarsKeepEveryValueAToolSets();
    void rangeQueriesLookAtNoMoreThanTheText_data();
    void rangeQueriesLookAtNoMoreThanTheText();
    void rangeQueriesGiveTheSameAnswerAsEveryOffset();
    void theLongestClusterIsMeasuredInCodeUnits_data();
    void theLongestClusterIsMeasuredInCodeUnits();
    void logCharactersStandWhereTheCaretWould();
    void guardHoldsAtSpisOwnTable();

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
    row("VScroll2", w->VScroll2, "temps", "segons per moviment");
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
    QTest::addColumn<double>("reported");
    QTest::addColumn<double>("bottom");
    QTest::addColumn<double>("top");
    QTest::addColumn<double>("step");
    QTest::addColumn<QString>("text");

    // The disc count in discs; the speed in seconds, as its caption shows it.
    QTest::newRow("disc count at its bottom end") << 1 << 1 << 1.0 << 1.0 << 10.0 << 1.0 << "1";
    QTest::newRow("disc count in between") << 1 << 4 << 4.0 << 1.0 << 10.0 << 1.0 << "4";
    QTest::newRow("disc count at its top end") << 1 << 10 << 10.0 << 1.0 << 10.0 << 1.0 << "10";
    QTest::newRow("speed at its bottom end") << 2 << 1 << 0.1 << 0.1 << 2.5 << 0.1 << "0.1";
    QTest::newRow("speed 0.9 s") << 2 << 9 << 0.9 << 0.1 << 2.5 << 0.1 << "0.9";
    QTest::newRow("speed 1 s") << 2 << 10 << 1.0 << 0.1 << 2.5 << 0.1 << "1";
    QTest::newRow("speed at its top end") << 2 << 25 << 2.5 << 0.1 << 2.5 << 0.1 << "2.5";
}

void TestAccessibility::barsReportTheValueTheUserChose()
{
    QFETCH(int, bar);
    QFETCH(int, value);
    QFETCH(double, reported);
    QFETCH(double, bottom);
    QFETCH(double, top);
    QFETCH(double, step);
    QFETCH(QString, text);

    ValueBar *control = bar == 1 ? window->VScroll1 : window->VScroll2;
    control->setBarValue(value);
    QAccessibleInterface *iface = accessible(control);
    QAccessibleValueInterface *values = iface->valueInterface();
    QVERIFY(values);
    QCOMPARE(values->currentValue().toDouble(), reported);
    QCOMPARE(values->minimumValue().toDouble(), bottom);
    QCOMPARE(values->maximumValue().toDouble(), top);
    QCOMPARE(values->minimumStepSize().toDouble(), step);
    QCOMPARE(iface->text(QAccessible::Value), text);
    // The value the tools read is the caption's number.
    QCOMPARE(iface->text(QAccessible::Value), (bar == 1 ? window->Label5 : window->Label6)->text());
}

void TestAccessibility::settingABarThroughItsInterfaceActsLikeTheUser_data()
{
    QTest::addColumn<int>("bar");
    QTest::addColumn<double>("requested");
    QTest::addColumn<int>("value");
    QTest::addColumn<QString>("caption");

    QTest::newRow("disc count 7") << 1 << 7.0 << 7 << "7";
    QTest::newRow("disc count above the top end") << 1 << 11.0 << 10 << "10";
    QTest::newRow("disc count below the bottom end") << 1 << 0.0 << 1 << "1";
    QTest::newRow("speed 0.5 s") << 2 << 0.5 << 5 << "0.5";
    QTest::newRow("speed 0.94 s, to the nearest tenth") << 2 << 0.94 << 9 << "0.9";
    QTest::newRow("speed above the top end") << 2 << 3.0 << 25 << "2.5";
    QTest::newRow("speed below the bottom end") << 2 << -0.3 << 1 << "0.1";
    // Whatever a client on the bus sends: the nearest end, however far out
    // (a conversion to int first would wrap these round to the other end),
    // and a value that is no number leaves the bar as it was.
    const double infinity = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    QTest::newRow("disc count +inf") << 1 << infinity << 10 << "10";
    QTest::newRow("disc count 1e308") << 1 << 1e308 << 10 << "10";
    QTest::newRow("disc count 9.2e18") << 1 << 9.2e18 << 10 << "10";
    QTest::newRow("disc count 2^31") << 1 << 2147483648.0 << 10 << "10";
    QTest::newRow("disc count -2147483649") << 1 << -2147483649.0 << 1 << "1";
    QTest::newRow("disc count -inf") << 1 << -infinity << 1 << "1";
    QTest::newRow("disc count NaN, refused") << 1 << nan << 4 << "4";
    QTest::newRow("speed +inf") << 2 << infinity << 25 << "2.5";
    QTest::newRow("speed 2^31") << 2 << 2147483648.0 << 25 << "2.5";
    QTest::newRow("speed 1e308") << 2 << 1e308 << 25 << "2.5";
    QTest::newRow("speed 2.6") << 2 << 2.6 << 25 << "2.5";
    QTest::newRow("speed -2147483649") << 2 << -2147483649.0 << 1 << "0.1";
    QTest::newRow("speed -inf") << 2 << -infinity << 1 << "0.1";
    QTest::newRow("speed NaN, refused") << 2 << nan << 10 << "1";
}

void TestAccessibility::settingABarThroughItsInterfaceActsLikeTheUser()
{
    QFETCH(int, bar);
    QFETCH(double, requested);
    QFETCH(int, value);
    QFETCH(QString, caption);

    ValueBar *control = bar == 1 ? window->VScroll1 : window->VScroll2;
    QLabel *shown = bar == 1 ? window->Label5 : window->Label6;
    accessible(control)->valueInterface()->setCurrentValue(requested);
    QCOMPARE(control->barValue(), value);
    QCOMPARE(accessible(control)->text(QAccessible::Value), caption);
    // The bar's change handler ran, as after a click.
    QCOMPARE(shown->text(), caption);
}

void TestAccessibility::theWindowIsAFrameWithAStatusLineLast()
{
    QAccessibleInterface *frame = accessible(window.get());
    QCOMPARE(frame->role(), QAccessible::Window);
    QCOMPARE(frame->text(QAccessible::Name), QStringLiteral("Torres de Telvo"));
    // Every control, then the status line.
    QCOMPARE(frame->childCount(), 23);
    QAccessibleInterface *status = frame->child(22);
    QVERIFY(status);
    QCOMPARE(status->role(), QAccessible::StatusBar);
    QCOMPARE(status->text(QAccessible::Name), QStringLiteral("Estat"));
    QCOMPARE(status->parent(), frame);
    QCOMPARE(frame->indexOfChild(status), 22);
    QCOMPARE(status->childCount(), 1);
    QAccessibleInterface *note = status->child(0);
    QCOMPARE(note->role(), QAccessible::Notification);
    QCOMPARE(note->parent(), status);
    QCOMPARE(status->indexOfChild(note), 0);
    QCOMPARE(note->text(QAccessible::Name), QString());
    for (int i = 0; i < 22; ++i)
        QCOMPARE(frame->child(i)->parent(), frame);
}

// The events that make a screen reader speak each move reach the real
// accessibility bus only; the bus test checks them. Here: the status line
// follows the step line move by move, and the focus stays where it was.
void TestAccessibility::eachPlayedMoveIsAnnouncedWhereverTheFocusIs()
{
    QAccessibleInterface *note = accessible(window.get())->child(22)->child(0);
    window->VScroll1->setBarValue(2);
    window->Command1[0]->setFocus();
    window->Command1[0]->click();
    QCOMPARE(note->text(QAccessible::Name), QString());
    // The status line says the disc and the two towers; the step line keeps
    // its own words.
    const QString moves[3][2] = {{"Pas 0: Disc 1 de torre 0 a torre 2", "Disc 1 de 0 a 2"},
                                 {"Pas 1: Disc 2 de torre 0 a torre 1", "Disc 2 de 0 a 1"},
                                 {"Pas 2: Disc 1 de torre 2 a torre 1", "Disc 1 de 2 a 1"}};
    for (const auto &move : moves) {
        window->run().Timer1_Timer();
        QCOMPARE(window->Text1->text(), move[0]);
        QCOMPARE(note->text(QAccessible::Name), move[1]);
    }
    // The tick that stops playback leaves the last move.
    window->run().Timer1_Timer();
    QCOMPARE(note->text(QAccessible::Name), moves[2][1]);
    QCOMPARE(window->focusWidget(), window->Command1[0]);

    // A reset empties the line.
    window->run().Inicialitzar();
    QCOMPARE(note->text(QAccessible::Name), QString());
}

namespace {

using Ms = AnnouncementPace::Time;

// A move and when it is spoken, in milliseconds from the first move.
struct Spoken
{
    int move;
    long long at;
    friend bool operator==(const Spoken &, const Spoken &) = default;
};

char *toString(const Spoken &spoken)
{
    return qstrdup(
        ("move " + QByteArray::number(spoken.move) + " at " + QByteArray::number(spoken.at) + " ms")
            .constData());
}

} // namespace

Q_DECLARE_METATYPE(QList<Spoken>)

// Moves that come every `interval` ms, against a clock of the test's own: a
// move is spoken as it comes or, when it had to wait, at the end of the gap,
// as whatever move is newest then. At the same instant the move comes first.
void TestAccessibility::theStatusLineSpeaksAtMostOnceAGap_data()
{
    QTest::addColumn<int>("gap");
    QTest::addColumn<int>("interval");
    QTest::addColumn<int>("moves");
    QTest::addColumn<QList<Spoken>>("spoken");
    // The window's own gap.
    const int windowGap = static_cast<int>(AnnouncementPace::WindowGap.count());
    QTest::newRow("the window's gap, 2.5 s a move: every move, as it comes")
        << windowGap << 2500 << 4 << QList<Spoken>{{0, 0}, {1, 2500}, {2, 5000}, {3, 7500}};
    QTest::newRow("the window's gap, 1 s a move: every other move")
        << windowGap << 1000 << 7 << QList<Spoken>{{0, 0}, {2, 2000}, {4, 4000}, {6, 6000}};
    QTest::newRow("the window's gap, 0.1 s a move, 31 moves: one a gap and the last")
        << windowGap << 100 << 31 << QList<Spoken>{{0, 0}, {20, 2000}, {30, 4000}};
    // A gap of a second.
    QTest::newRow("2.5 s a move: every move")
        << 1000 << 2500 << 3 << QList<Spoken>{{0, 0}, {1, 2500}, {2, 5000}};
    QTest::newRow("1 s a move: every move, as it comes")
        << 1000 << 1000 << 7
        << QList<Spoken>{{0, 0}, {1, 1000}, {2, 2000}, {3, 3000}, {4, 4000}, {5, 5000}, {6, 6000}};
    QTest::newRow("0.9 s a move: each waits a little longer, until one is passed over")
        << 1000 << 900 << 12
        << QList<Spoken>{{0, 0},    {1, 1000}, {2, 2000}, {3, 3000},  {4, 4000},  {5, 5000},
                         {6, 6000}, {7, 7000}, {8, 8000}, {10, 9000}, {11, 10000}};
    QTest::newRow("0.5 s a move: every other move")
        << 1000 << 500 << 7 << QList<Spoken>{{0, 0}, {2, 1000}, {4, 2000}, {6, 3000}};
    QTest::newRow("0.3 s a move: the newest at the end of each second")
        << 1000 << 300 << 7 << QList<Spoken>{{0, 0}, {3, 1000}, {6, 2000}};
    QTest::newRow("0.1 s a move, 7 moves: the first and the last")
        << 1000 << 100 << 7 << QList<Spoken>{{0, 0}, {6, 1000}};
    QTest::newRow("0.1 s a move, 15 moves: one a second and the last")
        << 1000 << 100 << 15 << QList<Spoken>{{0, 0}, {10, 1000}, {14, 2000}};
    QTest::newRow("one move") << 1000 << 100 << 1 << QList<Spoken>{{0, 0}};
}

void TestAccessibility::theStatusLineSpeaksAtMostOnceAGap()
{
    QFETCH(int, gap);
    QFETCH(int, interval);
    QFETCH(int, moves);
    QFETCH(QList<Spoken>, spoken);
    AnnouncementPace pace{Ms(gap)};
    QList<Spoken> heard;
    int newest = -1;
    const auto expireBefore = [&](long long time) {
        if (const auto due = pace.due(); due && due->count() < time) {
            QVERIFY(!pace.expire(*due - Ms(1)));
            QVERIFY(pace.expire(*due));
            heard << Spoken{newest, due->count()};
        }
    };
    for (int move = 0; move < moves; ++move) {
        const long long time = static_cast<long long>(move) * interval;
        expireBefore(time);
        newest = move;
        if (pace.offer(Ms(time)))
            heard << Spoken{move, time};
    }
    expireBefore(std::numeric_limits<long long>::max());
    QVERIFY(!pace.due());
    QCOMPARE(heard, spoken);
}

void TestAccessibility::aResetSaysNothingOfTheMoveThatWaited()
{
    AnnouncementPace pace(Ms(1000));
    QVERIFY(pace.offer(Ms(0)));
    QVERIFY(!pace.offer(Ms(100)));
    QCOMPARE(pace.due(), Ms(1000));
    pace.clear();
    QVERIFY(!pace.due());
    QVERIFY(!pace.expire(Ms(1000)));
    // The gap still counts from the move spoken last.
    QVERIFY(!pace.offer(Ms(900)));
    QCOMPARE(pace.due(), Ms(1000));
    QVERIFY(pace.expire(Ms(1000)));
    QVERIFY(pace.offer(Ms(2000)));
}

void TestAccessibility::aMoveIsSpokenAsItsDiscAndTowers_data()
{
    QTest::addColumn<QString>("stepLine");
    QTest::addColumn<QString>("spoken");
    QTest::newRow("the first move") << "Pas 0: Disc 1 de torre 0 a torre 2"
                                    << "Disc 1 de 0 a 2";
    QTest::newRow("the largest disc") << "Pas 511: Disc 10 de torre 0 a torre 1"
                                      << "Disc 10 de 0 a 1";
    QTest::newRow("the last move of 10 discs") << "Pas 1022: Disc 1 de torre 2 a torre 1"
                                               << "Disc 1 de 2 a 1";
    // Anything but a whole move is said as it is.
    QTest::newRow("empty") << ""
                           << "";
    QTest::newRow("no step number") << "Disc 1 de torre 0 a torre 2"
                                    << "Disc 1 de torre 0 a torre 2";
    QTest::newRow("more after the move") << "Pas 0: Disc 1 de torre 0 a torre 2 i 3"
                                         << "Pas 0: Disc 1 de torre 0 a torre 2 i 3";
    QTest::newRow("another text") << "Estat"
                                  << "Estat";
}

void TestAccessibility::aMoveIsSpokenAsItsDiscAndTowers()
{
    QFETCH(QString, stepLine);
    QFETCH(QString, spoken);
    QCOMPARE(spokenMove(stepLine), spoken);
}

// Each of the 1023 moves of 10 discs is spoken with the disc and the towers of
// the move the window lists for it in the log, and the step line says the
// same move in its own words.
void TestAccessibility::everyMoveOfTenDiscsIsSpokenAsTheLogListsIt()
{
    QAccessibleInterface *note = accessible(window.get())->child(22)->child(0);
    window->VScroll1->setBarValue(10);
    window->Command1[0]->click();
    // "0    1 de 0 a 2": the step number, the disc and the two towers.
    const QStringList lines = window->Text2->toPlainText().split(
        QRegularExpression(QStringLiteral("[\r\n]+")), Qt::SkipEmptyParts);
    static const QRegularExpression logLine(QStringLiteral("^(\\d+) +(\\d+) de (\\d) a (\\d)$"));
    QStringList listed;
    for (const QString &line : lines)
        if (const auto found = logLine.match(line); found.hasMatch())
            listed << line;
    QCOMPARE(listed.size(), 1023);
    // The first, the largest disc's and the last move, as the log lists them.
    QCOMPARE(listed.first(), QStringLiteral("0    1 de 0 a 2"));
    QCOMPARE(listed.at(511), QStringLiteral("511    10 de 0 a 1"));
    QCOMPARE(listed.last(), QStringLiteral("1022    1 de 2 a 1"));
    for (int p = 0; p < listed.size(); ++p) {
        window->run().Timer1_Timer();
        const auto found = logLine.match(listed.at(p));
        QCOMPARE(found.captured(1).toInt(), p);
        const QString disc = found.captured(2);
        const QString from = found.captured(3);
        const QString to = found.captured(4);
        QCOMPARE(note->text(QAccessible::Name),
                 QStringLiteral("Disc ") + disc + QStringLiteral(" de ") + from
                     + QStringLiteral(" a ") + to);
        QCOMPARE(window->Text1->text(),
                 QStringLiteral("Pas ") + QString::number(p) + QStringLiteral(": Disc ") + disc
                     + QStringLiteral(" de torre ") + from + QStringLiteral(" a torre ") + to);
    }
    QCOMPARE(window->Text1->text(), QStringLiteral("Pas 1022: Disc 1 de torre 2 a torre 1"));
    QCOMPARE(note->text(QAccessible::Name), QStringLiteral("Disc 1 de 2 a 1"));
}

namespace {

// A clock and a one-shot timer of the test's own: time moves only when the
// test moves it, and the timer fires when the clock reaches its end.
struct TestTime
{
    Ms now{0};
    std::optional<Ms> end;
    std::function<void()> timeout;

    // Moves the clock to `time`, firing the timer on the way: first every
    // timer that ends before `time`, then, with `atTime`, those that end at it.
    void runTo(Ms time, bool atTime = true)
    {
        while (end && (*end < time || (atTime && *end == time))) {
            now = *end;
            end.reset();
            timeout();
        }
        now = time;
    }
};

class TestTimer : public PacedTelling::Timer
{
public:
    explicit TestTimer(TestTime &clock)
        : time(clock)
    { }
    void start(Ms delay, std::function<void()> function) override
    {
        time.end = time.now + delay;
        time.timeout = std::move(function);
    }
    void stop() override { time.end.reset(); }
    bool isActive() const override { return time.end.has_value(); }

private:
    TestTime &time;
};

} // namespace

// With a clock and a timer of the test's own, the change offered at each time
// of `offers` (change i at offers[i]) is told at these times, each telling
// with the change newest then: the first at once, one that comes within the
// gap at the gap's end (counted from the telling before, not a gap from its
// own arrival), the newest and the last always. A change comes before a timer
// that ends at the same time.
void TestAccessibility::aChangeIsToldAtOnceOrAtTheGapsEnd_data()
{
    QTest::addColumn<int>("gap");
    QTest::addColumn<QList<int>>("offers");
    QTest::addColumn<QList<Spoken>>("told");
    const int windowGap = static_cast<int>(AnnouncementPace::WindowGap.count());
    QTest::newRow("the first change at once")
        << windowGap << QList<int>{0} << QList<Spoken>{{0, 0}};
    QTest::newRow("the first change at once, whenever it comes")
        << windowGap << QList<int>{1234} << QList<Spoken>{{0, 1234}};
    QTest::newRow("a change within the gap at the gap's end")
        << windowGap << QList<int>{0, 500} << QList<Spoken>{{0, 0}, {1, 2000}};
    QTest::newRow("a change just after a telling at the end of the gap")
        << windowGap << QList<int>{0, 100, 2100} << QList<Spoken>{{0, 0}, {1, 2000}, {2, 4000}};
    QTest::newRow("changes within the gap: the newest at its end")
        << windowGap << QList<int>{0, 300, 900, 1700} << QList<Spoken>{{0, 0}, {3, 2000}};
    QTest::newRow("changes a gap apart or more: each at once")
        << windowGap << QList<int>{0, 2000, 4500} << QList<Spoken>{{0, 0}, {1, 2000}, {2, 4500}};
    QList<int> everyTenth;
    for (int time = 0; time <= 5000; time += 100)
        everyTenth << time;
    QTest::newRow("every 0.1 s for 5 s: the newest once a gap, and the last")
        << windowGap << everyTenth << QList<Spoken>{{0, 0}, {20, 2000}, {40, 4000}, {50, 6000}};
    QList<int> everyHalf;
    for (int time = 0; time <= 7000; time += 500)
        everyHalf << time;
    QTest::newRow("every 0.5 s, 15 changes: every fourth, and the last")
        << windowGap << everyHalf
        << QList<Spoken>{{0, 0}, {4, 2000}, {8, 4000}, {12, 6000}, {14, 8000}};
    QTest::newRow("a gap of 0.2 s: the change at 0.15 s at 0.2 s")
        << 200 << QList<int>{0, 150, 160, 500} << QList<Spoken>{{0, 0}, {2, 200}, {3, 500}};
}

void TestAccessibility::aChangeIsToldAtOnceOrAtTheGapsEnd()
{
    QFETCH(int, gap);
    QFETCH(QList<int>, offers);
    QFETCH(QList<Spoken>, told);
    TestTime time;
    int newest = -1;
    QList<Spoken> heard;
    PacedTelling telling(
        Ms(gap),
        [&] {
            heard << Spoken{newest, time.now.count()};
        },
        [&] { return time.now; }, std::make_unique<TestTimer>(time));
    for (int change = 0; change < offers.size(); ++change) {
        time.runTo(Ms(offers.at(change)), false);
        newest = change;
        telling.offer();
        time.runTo(Ms(offers.at(change)));
    }
    time.runTo(Ms(std::numeric_limits<int>::max()));
    QCOMPARE(heard, told);
    QVERIFY(!telling.waiting());
}

// A cleared change is not told, and the gap still counts from the telling
// before: a change after the clear waits for the same end.
void TestAccessibility::aClearedChangeIsNotTold()
{
    TestTime time;
    QList<long long> heard;
    PacedTelling telling(
        Ms(2000), [&] { heard << time.now.count(); }, [&] { return time.now; },
        std::make_unique<TestTimer>(time));
    telling.offer();
    time.runTo(Ms(500));
    telling.offer();
    QVERIFY(telling.waiting());
    time.runTo(Ms(600));
    telling.clear();
    QVERIFY(!telling.waiting());
    time.runTo(Ms(1900));
    QCOMPARE(heard, QList<long long>{0});
    telling.offer();
    time.runTo(Ms(10000));
    QCOMPARE(heard, (QList<long long>{0, 2000}));
}

// The window's own clock and timer: a change within the gap is told at its
// end, once, with what is newest then, and not a moment before; so at the end
// of a fast run every tower's last discs reach assistive tools, and the status
// line's last move. The bound after the end is what a loaded machine may add
// to a timer of 0.2 s.
void TestAccessibility::aChangeWithinTheGapIsToldAtItsEnd()
{
    constexpr Ms gap(200);
    constexpr Ms slack(300);
    int newest = 0;
    QList<int> told;
    QList<qint64> toldAt;
    QElapsedTimer clock;
    PacedTelling telling(gap, [&] {
        told << newest;
        toldAt << clock.elapsed();
    });
    clock.start();
    newest = 1;
    // The first telling's time is taken before the offer, as the telling
    // takes its own in it: taken in the teller, a wait for the CPU between
    // the two (on a loaded machine) would shorten the gap measured here.
    const qint64 offered = clock.elapsed();
    telling.offer();
    QCOMPARE(told, QList<int>{1});
    toldAt[0] = offered;
    QVERIFY(!telling.waiting());
    QTest::qWait(50);
    newest = 2;
    telling.offer();
    newest = 3;
    telling.offer();
    QCOMPARE(told, QList<int>{1});
    QVERIFY(telling.waiting());
    QVERIFY(eventually([&] { return told.size() == 2; }, gap + slack));
    QCOMPARE(told, (QList<int>{1, 3}));
    // Both clocks count whole milliseconds, each from its own start: they may
    // round a gap of 200 ms to 199.
    QVERIFY2(toldAt.at(1) - toldAt.at(0) >= gap.count() - 1,
             qPrintable(QStringLiteral("told %1 ms after the telling before, within the gap")
                            .arg(toldAt.at(1) - toldAt.at(0))));
    QVERIFY(!telling.waiting());
    // Nothing more is told when nothing changed.
    QTest::qWait(400);
    QCOMPARE(told, (QList<int>{1, 3}));
    // A cleared change is not told.
    telling.offer();
    telling.offer();
    telling.clear();
    QVERIFY(!telling.waiting());
    QTest::qWait(400);
    QCOMPARE(told, (QList<int>{1, 3, 3}));
}

// Orca's command that reads the status bar reads what lies in it on the
// screen: the status line and its notification lie on the step line.
void TestAccessibility::theStatusLineLiesOnTheStepLine()
{
    QAccessibleInterface *status = accessible(window.get())->child(22);
    const QRect stepLine(window->Text1->mapToGlobal(QPoint(0, 0)), window->Text1->size());
    QVERIFY(!stepLine.isEmpty());
    QCOMPARE(status->rect(), stepLine);
    QCOMPARE(status->child(0)->rect(), stepLine);
    QCOMPARE(accessible(window->Text1)->rect(), stepLine);
    // A hit test there finds the step line, which comes before the status line.
    const QPoint centre = stepLine.center();
    QCOMPARE(accessible(window.get())->childAt(centre.x(), centre.y()), accessible(window->Text1));
}

void TestAccessibility::placesGoToTheScreenPixelsTheyAreDrawnOn_data()
{
    QTest::addColumn<double>("factor");
    QTest::addColumn<QPoint>("origin");
    QTest::addColumn<QRect>("rect");
    QTest::addColumn<QRect>("onScreen");
    QTest::newRow("1") << 1.0 << QPoint() << QRect(30, 40, 101, 21) << QRect(30, 40, 101, 21);
    // Edges at 37.5, 50, 163.75 and 76.25 screen pixels.
    QTest::newRow("1.25") << 1.25 << QPoint() << QRect(30, 40, 101, 21) << QRect(38, 50, 126, 26);
    QTest::newRow("1.25, the window's size in the screen's pixels")
        << 1.25 << QPoint() << QRect(0, 0, 611, 278) << QRect(0, 0, 764, 348);
    QTest::newRow("2") << 2.0 << QPoint() << QRect(30, 40, 101, 21) << QRect(60, 80, 202, 42);
    QTest::newRow("1.5 on a screen right of another")
        << 1.5 << QPoint(1920, 0) << QRect(1950, 40, 11, 11) << QRect(1965, 60, 17, 17);
    QTest::newRow("an empty rectangle stays empty") << 1.25 << QPoint() << QRect() << QRect();
}

void TestAccessibility::placesGoToTheScreenPixelsTheyAreDrawnOn()
{
    QFETCH(double, factor);
    QFETCH(QPoint, origin);
    QFETCH(QRect, rect);
    QFETCH(QRect, onScreen);
    QCOMPARE(toScreenPixels(rect, factor, origin), onScreen);
}

void TestAccessibility::everyScreenPixelGoesBackToTheWindowPixelOverIt_data()
{
    QTest::addColumn<double>("factor");
    QTest::addColumn<QPoint>("origin");
    for (const double factor : {1.0, 1.25, 1.5, 2.0, 2.25})
        for (const QPoint origin : {QPoint(), QPoint(1920, 1080)})
            QTest::addRow("%g at %d, %d", factor, origin.x(), origin.y()) << factor << origin;
}

// Each window pixel is drawn from its edge on the screen to the next one's;
// every screen pixel between them is a hit on it.
void TestAccessibility::everyScreenPixelGoesBackToTheWindowPixelOverIt()
{
    QFETCH(double, factor);
    QFETCH(QPoint, origin);
    for (int x = origin.x() - 40; x < origin.x() + 800; ++x) {
        const int y = origin.y() + x - origin.x();
        const QRect pixel = toScreenPixels(QRect(x, y, 1, 1), factor, origin);
        for (int p = 0; p < pixel.width(); ++p)
            QCOMPARE(fromScreenPixels(pixel.topLeft() + QPoint(p, p), factor, origin),
                     QPoint(x, y));
    }
}

// The labels and buttons take the program's interfaces, which place them in
// the screen's pixels, and read as Qt's own: a label is static text named by
// its text, the label for its buddy; a button is named by its text, and its
// press action clicks it.
void TestAccessibility::labelsAndButtonsReadAsQtReadsThem()
{
    QAccessibleInterface *caption = accessible(window->Label2[4]);
    QCOMPARE(caption->role(), QAccessible::StaticText);
    QCOMPARE(caption->text(QAccessible::Name), QStringLiteral("# discs"));
    const auto labelled = caption->relations(QAccessible::Labelled);
    QCOMPARE(labelled.size(), 1);
    QCOMPARE(labelled.first().first, accessible(window->VScroll1));
    // Its place is not compared here: the program scales places only for
    // Qt's X11 bridge, so on the offscreen platform a label's place is the
    // window's whatever the scale factor, and a comparison could not fail.
    // accessibility_scales checks the labels' places on a real X server at
    // scale factors 1.25 and 2.

    QAccessibleInterface *start = accessible(window->Command1[0]);
    QCOMPARE(start->role(), QAccessible::Button);
    QCOMPARE(start->text(QAccessible::Name), QStringLiteral("Inici"));
    QVERIFY(start->state().focusable);
    QVERIFY(!start->state().pressed);
    QAccessibleActionInterface *actions = start->actionInterface();
    QVERIFY(actions);
    QVERIFY(actions->actionNames().contains(QAccessibleActionInterface::pressAction()));
    QVERIFY(actions->actionNames().contains(QAccessibleActionInterface::setFocusAction()));
    QCOMPARE(window->run().moves().k, 0);
    actions->doAction(QAccessibleActionInterface::pressAction());
    // The press shows, then clicks.
    QVERIFY(eventually([&] { return window->run().moves().k == 15; }));
    QVERIFY(window->run().Timer1().isActive());
}

void TestAccessibility::captionsAreLabelsForTheirControls_data()
{
    QTest::addColumn<QWidget *>("caption");
    QTest::addColumn<QWidget *>("control");

    Form1 *w = window.get();
    const auto row = [](const char *tag, QWidget *caption, QWidget *control) {
        QTest::newRow(tag) << caption << control;
    };
    row("Label2(0)", w->Label2[0], w->Picture1[0]);
    row("Label2(1)", w->Label2[1], w->Picture1[1]);
    row("Label2(2)", w->Label2[2], w->Picture1[2]);
    row("Label2(3)", w->Label2[3], w->Text2);
    row("Label2(4)", w->Label2[4], w->VScroll1);
    row("Label2(5)", w->Label2[5], w->VScroll2);
    row("Label3", w->Label3, w->VScroll1);
    row("Label4", w->Label4, w->VScroll1);
    row("Label5", w->Label5, w->VScroll1);
    row("Label6", w->Label6, w->VScroll2);
    row("Label7", w->Label7, w->VScroll2);
    row("Label8", w->Label8, w->VScroll2);
}

void TestAccessibility::captionsAreLabelsForTheirControls()
{
    QFETCH(QWidget *, caption);
    QFETCH(QWidget *, control);

    const auto labelled = accessible(caption)->relations(QAccessible::Labelled);
    QCOMPARE(labelled.size(), 1);
    QCOMPARE(labelled.first().first, accessible(control));
    // The control is labelled by its own caption alone, the one that names
    // it, so that a screen reader does not read the numbers as its name.
    const auto labels = accessible(control)->relations(QAccessible::Label);
    QCOMPARE(labels.size(), 1);
    QCOMPARE(labels.first().first->text(QAccessible::Name),
             accessible(control)->text(QAccessible::Name));
}

void TestAccessibility::theLogsScrollBarsAreNamedChildrenOfTheLog()
{
    QAccessibleInterface *log = accessible(window->Text2);
    QCOMPARE(log->childCount(), 2);
    const QString names[2] = {QString::fromUtf8("Pasos, desplaçament vertical"),
                              QString::fromUtf8("Pasos, desplaçament horitzontal")};
    for (int i = 0; i < 2; ++i) {
        QAccessibleInterface *bar = log->child(i);
        QCOMPARE(bar->role(), QAccessible::ScrollBar);
        QCOMPARE(bar->text(QAccessible::Name), names[i]);
        QCOMPARE(bar->parent(), log);
        QCOMPARE(log->indexOfChild(bar), i);
        QVERIFY(bar->valueInterface());
    }
}

void TestAccessibility::textSegments_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QList<int>>("lineStarts");
    QTest::addColumn<int>("offset");
    QTest::addColumn<int>("type");
    QTest::addColumn<int>("start");
    QTest::addColumn<int>("end");

    const QString step = QStringLiteral("Pas 3: Disc 3 de torre 0 a torre 1");
    const int n = static_cast<int>(step.size());
    const QList<int> one{0};
    const auto row = [](const char *tag, const QString &text, const QList<int> &lines, int offset,
                        QAccessible::TextBoundaryType type, int start, int end) {
        QTest::newRow(tag) << text << lines << offset << int(type) << start << end;
    };
    row("char at 0", step, one, 0, QAccessible::CharBoundary, 0, 1);
    row("char at the end is empty", step, one, n, QAccessible::CharBoundary, n, n);
    row("word at 0", step, one, 0, QAccessible::WordBoundary, 0, 4);
    row("word on its space", step, one, 3, QAccessible::WordBoundary, 0, 4);
    row("word after a colon", step, one, 5, QAccessible::WordBoundary, 4, 7);
    row("word at the end is the last word", step, one, n, QAccessible::WordBoundary, n - 1, n);
    row("sentence at the end", step, one, n, QAccessible::SentenceBoundary, 0, n);
    row("line at the end", step, one, n, QAccessible::LineBoundary, 0, n);
    row("whole text", step, one, 4, QAccessible::NoBoundary, 0, n);
    row("offset past the end", step, one, n + 1, QAccessible::WordBoundary, -1, -1);
    row("negative offset", step, one, -1, QAccessible::CharBoundary, -1, -1);
    row("empty text, word", QString(), one, 0, QAccessible::WordBoundary, 0, 0);
    row("empty text, line", QString(), one, 0, QAccessible::LineBoundary, 0, 0);
    row("empty text, char", QString(), one, 0, QAccessible::CharBoundary, 0, 0);
    row("no word at all", QStringLiteral("-- --"), one, 5, QAccessible::WordBoundary, 0, 5);
    row("two sentences, the second", QStringLiteral("Un. Dos."), one, 5,
        QAccessible::SentenceBoundary, 4, 8);
    row("two sentences, the first", QStringLiteral("Un. Dos."), one, 1,
        QAccessible::SentenceBoundary, 0, 4);
    const QString log = QStringLiteral("k  Disc\n---\n  0   1\n");
    const QList<int> logLines{0, 8, 12, 20};
    row("log, first line", log, logLines, 3, QAccessible::LineBoundary, 0, 8);
    row("log, line at its line end", log, logLines, 7, QAccessible::LineBoundary, 0, 8);
    row("log, third line", log, logLines, 15, QAccessible::LineBoundary, 12, 20);
    row("log, the empty line at the end", log, logLines, 20, QAccessible::LineBoundary, 20, 20);
    row("log, a sentence ends at a line end", log, logLines, 9, QAccessible::SentenceBoundary, 8,
        12);
    row("log, paragraph", log, logLines, 14, QAccessible::ParagraphBoundary, 12, 20);
}

void TestAccessibility::textSegments()
{
    QFETCH(QString, text);
    QFETCH(QList<int>, lineStarts);
    QFETCH(int, offset);
    QFETCH(int, type);
    QFETCH(int, start);
    QFETCH(int, end);

    const TextSegment piece =
        textSegmentAt(text, lineStarts, offset, static_cast<QAccessible::TextBoundaryType>(type));
    QCOMPARE(piece.start, start);
    QCOMPARE(piece.end, end);
}

// Every text object of the window, after a few moves, answers every query
// about a piece of its text at every offset, the end included, with a piece
// of that text that holds the offset (or, before and after it, one next to
// it).
void TestAccessibility::everyTextQueryAnswersAtEveryOffset()
{
    window->VScroll1->setBarValue(3);
    window->Command1[0]->click();
    for (int i = 0; i < 4; ++i)
        window->run().Timer1_Timer();

    const QAccessible::TextBoundaryType types[] = {
        QAccessible::CharBoundary,      QAccessible::WordBoundary, QAccessible::SentenceBoundary,
        QAccessible::ParagraphBoundary, QAccessible::LineBoundary, QAccessible::NoBoundary};
    QList<QWidget *> objects{window->Text1,
                             window->Text2,
                             window->VScroll1,
                             window->VScroll2,
                             window->Text2->verticalScrollBar(),
                             window->Text2->horizontalScrollBar()};
    for (TowerView *box : window->Picture1)
        objects << box;
    for (QWidget *object : objects) {
        QAccessibleTextInterface *text = accessible(object)->textInterface();
        QVERIFY2(text, object->metaObject()->className());
        const int count = text->characterCount();
        QVERIFY(count > 0);
        const QString all = text->text(0, count);
        for (QAccessible::TextBoundaryType type : types) {
            int previousEnd = 0;
            for (int offset = 0; offset <= count; ++offset) {
                int start = -2, end = -2;
                const QString at = text->textAtOffset(offset, type, &start, &end);
                const QByteArray where = QStringLiteral("%1 at %2, boundary %3")
                                             .arg(object->accessibleName())
                                             .arg(offset)
                                             .arg(int(type))
                                             .toUtf8();
                QVERIFY2(0 <= start && start <= end && end <= count, where);
                QCOMPARE(at, all.mid(start, end - start));
                if (type != QAccessible::CharBoundary || offset < count)
                    QVERIFY2(start <= offset && (offset < end || offset == count), where);
                // The pieces follow one another without a gap.
                QVERIFY2(start == previousEnd || start < previousEnd, where);
                previousEnd = end;
                const QString before = text->textBeforeOffset(offset, type, &start, &end);
                QVERIFY2(0 <= start && start <= end && end <= count, where);
                QCOMPARE(before, all.mid(start, end - start));
                const QString after = text->textAfterOffset(offset, type, &start, &end);
                QVERIFY2(0 <= start && start <= end && end <= count, where);
                QCOMPARE(after, all.mid(start, end - start));
            }
        }
        // A screen reader builds a line from the runs of text attributes: a
        // run that does not hold its offset loses characters.
        for (int offset = 0; offset < count; ++offset) {
            int start = -2, end = -2;
            text->attributes(offset, &start, &end);
            QVERIFY2(start <= offset && offset < end && end <= count,
                     qPrintable(QStringLiteral("%1: run at %2 is %3..%4")
                                    .arg(object->accessibleName())
                                    .arg(offset)
                                    .arg(start)
                                    .arg(end)));
        }
    }
    // The step line reads whole, from its caret at its end too.
    QAccessibleTextInterface *step = accessible(window->Text1)->textInterface();
    int start = 0, end = 0;
    QCOMPARE(step->textAtOffset(step->cursorPosition(), QAccessible::LineBoundary, &start, &end),
             QStringLiteral("Pas 3: Disc 3 de torre 0 a torre 1"));
    QCOMPARE(step->textAtOffset(step->characterCount(), QAccessible::WordBoundary, &start, &end),
             QStringLiteral("1"));
}

// A review of the screen reads a scroll bar by its text: its name and value.
void TestAccessibility::barsReadTheirNamesAndValuesAsText()
{
    window->VScroll2->setBarValue(9);
    const auto line = [](QWidget *bar) {
        QAccessibleTextInterface *text = accessible(bar)->textInterface();
        return text ? text->text(0, text->characterCount()) : QStringLiteral("(no text)");
    };
    QCOMPARE(line(window->VScroll1), QStringLiteral("# discs 4"));
    QCOMPARE(line(window->VScroll2), QStringLiteral("temps 0.9"));
    QCOMPARE(line(window->Text2->verticalScrollBar()),
             QString::fromUtf8("Pasos, desplaçament vertical 0"));
}

void TestAccessibility::towersReadTheirDiscsAsText()
{
    window->VScroll1->setBarValue(3);
    window->Command1[0]->click();
    window->run().Timer1_Timer();
    for (TowerView *box : window->Picture1) {
        QAccessibleInterface *iface = accessible(box);
        QAccessibleTextInterface *text = iface->textInterface();
        QVERIFY(text);
        QCOMPARE(text->text(0, text->characterCount()), description(box));
        QVERIFY(iface->state().readOnly);
    }
    QCOMPARE(accessible(window->Picture1[1])->textInterface()->text(0, -1), QStringLiteral("1"));
}

// The log's own scroll bars, set by a tool, keep to their ends too.
// Every text of the window is Catalan, and says so in the text attribute a
// screen reader picks its voice by (Orca: "language"), over the whole text,
// so that "Pas 14" is said as Catalan, not in the user's own language.
void TestAccessibility::everyTextSaysItIsCatalan_data()
{
    QTest::addColumn<QWidget *>("control");
    QTest::newRow("the step line") << static_cast<QWidget *>(window->Text1);
    QTest::newRow("the log") << static_cast<QWidget *>(window->Text2);
    for (int t = 0; t < 3; ++t)
        QTest::addRow("tower %d", t) << static_cast<QWidget *>(window->Picture1[t]);
    QTest::newRow("the disc bar") << static_cast<QWidget *>(window->VScroll1);
    QTest::newRow("the speed bar") << static_cast<QWidget *>(window->VScroll2);
}

void TestAccessibility::everyTextSaysItIsCatalan()
{
    QFETCH(QWidget *, control);
    window->VScroll1->setBarValue(2);
    window->Command1[0]->click();
    window->run().Timer1_Timer();
    QAccessibleTextInterface *text = accessible(control)->textInterface();
    QVERIFY(text);
    const int count = text->characterCount();
    QVERIFY(count > 0);
    for (const int offset : {0, count / 2, count - 1}) {
        int start = -2, end = -2;
        QCOMPARE(text->attributes(offset, &start, &end), QStringLiteral("language:ca"));
        QCOMPARE(start, 0);
        QCOMPARE(end, count);
    }
    // No run outside the text.
    int start = -2, end = -2;
    QCOMPARE(text->attributes(count + 1, &start, &end), QString());
    QCOMPARE(start, -1);
}

void TestAccessibility::theLogsBarsKeepEveryValueAToolSets()
{
    window->VScroll1->setBarValue(10);
    window->Command1[0]->click();
    window->run().stopPlayback();
    QScrollBar *bar = window->Text2->verticalScrollBar();
    QVERIFY(bar->maximum() > 0);
    QAccessibleValueInterface *value = accessible(bar)->valueInterface();
    value->setCurrentValue(std::numeric_limits<double>::infinity());
    QCOMPARE(bar->value(), bar->maximum());
    value->setCurrentValue(std::numeric_limits<double>::quiet_NaN());
    QCOMPARE(bar->value(), bar->maximum());
    value->setCurrentValue(-2147483649.0);
    QCOMPARE(bar->value(), 0);
    value->setCurrentValue(9.2e18);
    QCOMPARE(bar->value(), bar->maximum());
}

// Qt's bridge answers a range's place by asking for the place of every
// offset from its start to its end; the bus guard gives it a range that holds
// no more than the text and one offset on either side.
void TestAccessibility::rangeQueriesLookAtNoMoreThanTheText_data()
{
    QTest::addColumn<int>("start");
    QTest::addColumn<int>("end");
    QTest::addColumn<int>("size");
    QTest::addColumn<int>("lookedStart");
    QTest::addColumn<int>("lookedEnd");

    const int least = std::numeric_limits<int>::min();
    const int most = std::numeric_limits<int>::max();
    QTest::newRow("inside the text") << 2 << 5 << 10 << 2 << 5;
    QTest::newRow("the whole text, to -1") << 0 << -1 << 10 << 0 << -1;
    QTest::newRow("from -2^31 to -1") << least << -1 << 10 << -1 << -1;
    QTest::newRow("from -2^31 into the text") << least << 4 << 10 << -1 << 4;
    QTest::newRow("to 2^31 - 1") << 3 << most << 10 << 3 << 10;
    QTest::newRow("from -2^31 to 2^31 - 1") << least << most << 10 << -1 << 10;
    QTest::newRow("wholly before the text") << least << -5 << 10 << -6 << -5;
    QTest::newRow("wholly after the text") << 20 << most << 10 << 20 << 21;
    QTest::newRow("an empty text") << least << most << 0 << -1 << 0;
    QTest::newRow("ending before it starts, as asked") << 7 << 3 << 10 << 7 << 3;
    QTest::newRow("from 2^31 - 1, as asked") << most << most << 10 << most << most;
}

void TestAccessibility::rangeQueriesLookAtNoMoreThanTheText()
{
    QFETCH(int, start);
    QFETCH(int, end);
    QFETCH(int, size);
    QFETCH(int, lookedStart);
    QFETCH(int, lookedEnd);
    const TextSegment looked = rangeToLookAt({start, end}, size);
    QCOMPARE(looked.start, lookedStart);
    QCOMPARE(looked.end, lookedEnd);
}

// A text from the bus is refused when one grapheme cluster of it is longer
// than longestClusterFromTheBus: the step line measured a text with no
// grapheme boundary in the square of its length.
void TestAccessibility::theLongestClusterIsMeasuredInCodeUnits_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("longest");

    const QString hangul = QChar(0x1100) + QString(16383, QChar(0x1161));
    QTest::newRow("an empty text") << QString() << 0;
    QTest::newRow("letters") << QStringLiteral("Pas 0: Disc 1") << 1;
    QTest::newRow("a letter and two marks") << QStringLiteral("xe\u0301\u0302y") << 3;
    QTest::newRow("a line end after a carriage return") << QStringLiteral("a\r\nb") << 2;
    QTest::newRow("a character outside the BMP") << QStringLiteral("a\U0001F600b") << 2;
    // (man, skin tone, ZWJ, woman, skin tone): one cluster of 9 units
    QTest::newRow("an emoji sequence")
        << QStringLiteral("\U0001F468\U0001F3FB\u200D\U0001F469\U0001F3FB") << 9;
    QTest::newRow("a Hangul syllable of 16,384 jamo, no marks") << hangul << 16384;
    QTest::newRow("the same after a short cluster")
        << QStringLiteral("a\u1100\u1161") + hangul << 16384;
    QTest::newRow("64 jamo, the longest the bus takes")
        << QChar(0x1100) + QString(63, QChar(0x1161)) << longestClusterFromTheBus;
}

void TestAccessibility::theLongestClusterIsMeasuredInCodeUnits()
{
    QFETCH(QString, text);
    QFETCH(int, longest);
    QCOMPARE(longestGraphemeCluster(text), longest);
}

// The range given to the bridge answers as the range asked: each character
// of a text of 0 to 3 characters has a place of its own, every other offset
// none, and every range from 6 before the text to 6 after it is asked.
void TestAccessibility::rangeQueriesGiveTheSameAnswerAsEveryOffset()
{
    // What the bridge does with a range, with these places.
    const auto answer = [](int start, int end, int size) {
        if (end == -1)
            end = size;
        if (end <= start)
            return QRect(-1, -1, 0, 0);
        const auto place = [size](qint64 i) {
            return i >= 0 && i < size ? QRect(int(i) * 10, 0, 10, 5) : QRect();
        };
        QRect rect = place(start);
        for (qint64 i = qint64(start) + 1; i <= end; ++i)
            rect |= place(i);
        return rect;
    };
    for (int size = 0; size <= 3; ++size)
        for (int start = -6; start <= size + 6; ++start)
            for (int end = -6; end <= size + 6; ++end) {
                const TextSegment looked = rangeToLookAt({start, end}, size);
                QVERIFY2(answer(looked.start, looked.end, size) == answer(start, end, size),
                         qPrintable(QStringLiteral("%1..%2 in %3 characters looked at %4..%5")
                                        .arg(start)
                                        .arg(end)
                                        .arg(size)
                                        .arg(looked.start)
                                        .arg(looked.end)));
            }
}

// Each character of the 10-disc log is reported where the log's caret would
// stand before it, as wide as the character and as high as its line, with
// the log scrolled to the middle and then three lines further: at the top,
// on the lines in view and far below them.
void TestAccessibility::logCharactersStandWhereTheCaretWould()
{
    window->VScroll1->setBarValue(10);
    window->Command1[0]->click();
    window->run().stopPlayback();
    QPlainTextEdit *log = window->Text2;
    log->verticalScrollBar()->setValue(log->verticalScrollBar()->maximum() / 2);
    QAccessibleTextInterface *text = accessible(log)->textInterface();
    const QString all = log->toPlainText();
    QCOMPARE(text->characterCount(), all.size());
    QVERIFY(all.size() > 18000);
    const QFontMetrics metrics(log->font());
    const auto caret = [&](int offset) {
        QTextCursor cursor(log->document());
        cursor.setPosition(offset);
        const QRect rect = log->cursorRect(cursor);
        const int width = all[offset] == u'\n' ? 0 : metrics.horizontalAdvance(all[offset]);
        return QRect(log->viewport()->mapToGlobal(rect.topLeft()), QSize(width, rect.height()));
    };
    const int middle = log->cursorForPosition(QPoint(0, 0)).position();
    QList<int> offsets;
    for (int offset = 0; offset < all.size(); offset += 97)
        offsets << offset;
    for (int offset = middle; offset < middle + 400 && offset < all.size(); ++offset)
        offsets << offset;
    offsets << int(all.size()) - 1;
    for (int offset : std::as_const(offsets))
        QVERIFY2(text->characterRect(offset) == caret(offset),
                 qPrintable(QStringLiteral("offset %1").arg(offset)));
    // Scrolled by three lines, the same paragraphs, a line in view asked
    // just before and first after it, are where the log now shows them.
    const int seen = middle + 40;
    QCOMPARE(text->characterRect(seen), caret(seen));
    log->verticalScrollBar()->setValue(log->verticalScrollBar()->value() + 3);
    offsets.prepend(seen);
    for (int offset : std::as_const(offsets))
        QVERIFY2(text->characterRect(offset) == caret(offset),
                 qPrintable(QStringLiteral("offset %1, scrolled").arg(offset)));
    QCOMPARE(text->characterRect(-1), QRect());
    QCOMPARE(text->characterRect(int(all.size())), QRect());
}

// The guard in front of Qt's bridge to the Linux accessibility bus lets
// through only what AT-SPI declares; its table is compared with the
// introspection installed on the machine, as atspi_introspection.py reads it
// (the reader the fuzzer's calls come from as well).
void TestAccessibility::guardHoldsAtSpisOwnTable()
{
#if defined(Q_OS_UNIX) && !defined(Q_OS_MACOS)
    QProcess reader;
    reader.start(QStringLiteral("/usr/bin/python3"), {QStringLiteral(TELVO_ATSPI_INTROSPECTION)});
    if (!reader.waitForStarted())
        QSKIP("no /usr/bin/python3 to read AT-SPI's introspection with");
    QVERIFY2(reader.waitForFinished(30000), "atspi_introspection.py ended within 30 s");
    if (reader.exitCode() == 77)
        QSKIP(reader.readAllStandardError().trimmed().constData());
    QCOMPARE(reader.exitStatus(), QProcess::NormalExit);
    QVERIFY2(reader.exitCode() == 0, reader.readAllStandardError().constData());
    const QStringList installed =
        QString::fromUtf8(reader.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);

    // Each line as atspi_introspection.py writes it.
    QSet<QString> held;
    QSet<QString> interfaces;
    for (const AtSpiMember &member : atSpiDeclarations()) {
        interfaces << member.interface;
        held << (member.kind == QLatin1String("method")
                     ? QStringLiteral("method %1.%2(%3)")
                           .arg(member.interface, member.name, member.signature)
                     : QStringLiteral("property %1.%2 %3 %4")
                           .arg(member.interface, member.name, member.signature, member.kind));
    }
    QSet<QString> declared;
    for (const QString &line : installed) {
        const QString interface = line.section(u' ', 1, 1).section(u'.', 0, 0);
        if (interfaces.contains(interface))
            declared << line;
    }
    for (const QString &interface : std::as_const(interfaces))
        QVERIFY2(std::any_of(declared.cbegin(), declared.cend(),
                             [&interface](const QString &line) {
                                 return line.section(u' ', 1, 1).startsWith(interface + u'.');
                             }),
                 qPrintable(interface + QStringLiteral(" is not installed")));
    // Declared by at-spi2-core after 2.46, whose table the guard holds (2.56,
    // Debian 13, adds the property below): the guard refuses it, as Qt's
    // bridges (6.4 and 6.8) answer no Get of it, and Orca 48 works without.
    const QSet<QString> later{QStringLiteral("property Accessible.HelpText s read")};
    for (const QString &item : later)
        if (declared.contains(item))
            qInfo("declared by this at-spi2-core, not held by the guard: %s", qPrintable(item));
    QStringList missing = QStringList(declared.begin(), declared.end());
    missing.removeIf([&held, &later](const QString &item) {
        return held.contains(item) || later.contains(item);
    });
    QStringList extra = QStringList(held.begin(), held.end());
    extra.removeIf([&declared](const QString &item) { return declared.contains(item); });
    missing.sort();
    extra.sort();
    QVERIFY2(missing.isEmpty(),
             qPrintable(QStringLiteral("not in the guard's table: ")
                        + missing.join(QStringLiteral(", "))));
    QVERIFY2(
        extra.isEmpty(),
        qPrintable(QStringLiteral("not declared by AT-SPI: ") + extra.join(QStringLiteral(", "))));
    // Rows as at-spi2-core's introspection writes them, which the comparison
    // above sees in both or neither: the guard's table and the reading of the
    // introspection must each hold them.
    for (const QString &row : {QStringLiteral("method Text.GetText(ii)"),
                               QStringLiteral("method Text.GetAttributeRun(ib)"),
                               QStringLiteral("method Component.GetExtents(u)"),
                               QStringLiteral("method Action.DoAction(i)"),
                               QStringLiteral("property Accessible.Name s read"),
                               QStringLiteral("property Value.CurrentValue d readwrite")}) {
        QVERIFY2(declared.contains(row), qPrintable(row + QStringLiteral(" is not declared")));
        QVERIFY2(held.contains(row), qPrintable(row + QStringLiteral(" is not held")));
    }
#else
    QSKIP("only the Linux accessibility bus has a guard");
#endif
}

QTEST_MAIN(TestAccessibility)
#include "test_accessibility.moc"
