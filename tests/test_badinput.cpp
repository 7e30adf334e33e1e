// A megabyte pasted into the step line or the move log: nothing in the run
// reacts to it, and the program's next write of that box puts the right text
// back (the step line at the next move or reset, the log at the next reset).

#include "form1.h"
#include "support.h"
#include "valuebar.h"

#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

#include <memory>

namespace {

constexpr qsizetype Megabyte = 1 << 20;

// A megabyte of text: many short lines with both kinds of line end, some of
// them looking like the program's own lines, or one line without an end.
QString megabyte(bool oneLine)
{
    QString text;
    text.reserve(Megabyte);
    const QString pieces[] = {
        QStringLiteral("0    1 de 0 a 2"),
        QStringLiteral("Pas 0: Disc 1 de torre 0 a torre 2"),
        QStringLiteral("k  Disc  tIni  tFin"),
        QStringLiteral("\u00e0\u00e7\u00b7\u20ac \t -1 99999 %1 %s"),
    };
    for (int i = 0; text.size() < Megabyte; ++i) {
        text += pieces[i % 4];
        if (!oneLine)
            text += i % 2 == 0 ? QStringLiteral("\r\n") : QStringLiteral("\n");
    }
    text.truncate(Megabyte);
    return text;
}

// Everything the run holds and the window shows, apart from the box pasted into.
struct Snapshot
{
    PuzzleState puzzle;
    decltype(MoveTable::Moviments) moviments;
    int k = 0;
    int pas = 0;
    bool timerOn = false;
    int interval = 0;
    std::string log;
    int discs = 0;
    int speed = 0;
    QString label5, label6, text1, text2;

    explicit Snapshot(const Form1 &form)
        : puzzle(form.run().puzzle())
        , moviments(form.run().moves().Moviments)
        , k(form.run().moves().k)
        , pas(form.run().Pas())
        , timerOn(form.run().Timer1().isActive())
        , interval(form.run().Timer1().interval())
        , log(form.run().moves().log)
        , discs(form.VScroll1->barValue())
        , speed(form.VScroll2->barValue())
        , label5(form.Label5->text())
        , label6(form.Label6->text())
        , text1(form.Text1->text())
        , text2(form.Text2->toPlainText())
    { }
};

QString expectedLog(const Form1 &form)
{
    return QString::fromLatin1(form.run().moves().log)
        .replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
}

} // namespace

class TestBadInput : public QObject
{
    Q_OBJECT

private slots:
    void pastedMegabyteIsIgnoredUntilTheNextWrite_data();
    void pastedMegabyteIsIgnoredUntilTheNextWrite();
};

void TestBadInput::pastedMegabyteIsIgnoredUntilTheNextWrite_data()
{
    QTest::addColumn<bool>("intoLog");    // Text2, else Text1
    QTest::addColumn<int>("ticksBefore"); // -1: Ready, no "Inici"
    QTest::addColumn<bool>("oneLine");    // the megabyte has no line end
    QTest::addColumn<QString>("then");    // "Inici", "disc bar" or "tick"

    for (const bool intoLog : {false, true}) {
        const char *box = intoLog ? "Text2" : "Text1";
        for (const bool oneLine : {false, true}) {
            const char *shape = oneLine ? "one line" : "many lines";
            QTest::addRow("%s, %s, Ready, then Inici", box, shape)
                << intoLog << -1 << oneLine << QStringLiteral("Inici");
            QTest::addRow("%s, %s, Playing, then Inici", box, shape)
                << intoLog << 5 << oneLine << QStringLiteral("Inici");
            QTest::addRow("%s, %s, Playing, then the disc bar", box, shape)
                << intoLog << 5 << oneLine << QStringLiteral("disc bar");
            QTest::addRow("%s, %s, Finished, then the disc bar", box, shape)
                << intoLog << 16 << oneLine << QStringLiteral("disc bar");
            QTest::addRow("%s, %s, Playing, then a tick", box, shape)
                << intoLog << 5 << oneLine << QStringLiteral("tick");
        }
    }
}

void TestBadInput::pastedMegabyteIsIgnoredUntilTheNextWrite()
{
    QFETCH(bool, intoLog);
    QFETCH(int, ticksBefore);
    QFETCH(bool, oneLine);
    QFETCH(QString, then);

    auto form = std::make_unique<Form1>();
    form->show();
    QVERIFY(QTest::qWaitForWindowExposed(form.get()));
    // The window opens with 4 discs: 15 moves, the timer off at the 16th tick.
    if (ticksBefore >= 0) {
        QTest::mouseClick(form->Command1[0], Qt::LeftButton);
        for (int i = 0; i < ticksBefore; ++i)
            form->run().Timer1_Timer();
    }

    const Snapshot before(*form);
    QWidget *box = intoLog ? static_cast<QWidget *>(form->Text2) : form->Text1;
    const QString paste = megabyte(oneLine);
    // The log box keeps the text with "\n" line ends.
    const QString pasted = QString(paste).replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    QGuiApplication::clipboard()->setText(paste);
    QTest::keySequence(box, QKeySequence(QKeySequence::Paste));

    // The paste arrived...
    if (intoLog)
        QVERIFY(form->Text2->toPlainText().contains(pasted));
    else
        QVERIFY(form->Text1->text().size() > before.text1.size());

    // ...and nothing else moved.
    const Snapshot after(*form);
    QVERIFY(after.puzzle == before.puzzle);
    QVERIFY(after.moviments == before.moviments);
    QCOMPARE(after.k, before.k);
    QCOMPARE(after.pas, before.pas);
    QCOMPARE(after.timerOn, before.timerOn);
    QCOMPARE(after.interval, before.interval);
    QCOMPARE(after.log, before.log);
    QCOMPARE(after.discs, before.discs);
    QCOMPARE(after.speed, before.speed);
    QCOMPARE(after.label5, before.label5);
    QCOMPARE(after.label6, before.label6);
    if (intoLog)
        QCOMPARE(after.text1, before.text1);
    else
        QCOMPARE(after.text2, before.text2);

    if (then == QLatin1String("Inici")) {
        QTest::mouseClick(form->Command1[0], Qt::LeftButton);
        QCOMPARE(form->run().moves().k, 15);
        QCOMPARE(form->Text1->text(), QString());
        QCOMPARE(form->Text2->toPlainText(), expectedLog(*form));
        QVERIFY(form->Text2->toPlainText().count(QLatin1Char('\n')) == 2 + 15);
    } else if (then == QLatin1String("disc bar")) {
        form->VScroll1->setBarValue(7);
        QCOMPARE(form->Label5->text(), QStringLiteral("7"));
        QCOMPARE(form->Text1->text(), QString());
        QCOMPARE(form->Text2->toPlainText(),
                 QStringLiteral("k  Disc  tIni  tFin\n------------------------\n"));
        QVERIFY(stacksAreLegal(form->run().puzzle(), 7));
        QCOMPARE(form->run().puzzle().Altura[0], 7);
    } else {
        // The next move names itself in the step line; the log keeps the
        // paste until the next reset.
        form->run().Timer1_Timer();
        QCOMPARE(form->run().Pas(), before.pas + 1);
        QCOMPARE(form->Text1->text(), QStringLiteral("Pas 5: Disc 2 de torre 1 a torre 2"));
        if (intoLog)
            QVERIFY(form->Text2->toPlainText().contains(pasted));
        else
            QCOMPARE(form->Text2->toPlainText(), expectedLog(*form));
        QVERIFY(stacksAreLegal(form->run().puzzle(), 4));
    }
}

QTEST_MAIN(TestBadInput)
#include "test_badinput.moc"
