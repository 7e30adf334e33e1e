// Runs the real window at the fastest speed, ends it while the moves are
// playing, and reports what happened after the end.
//
//   endprogram_probe button   ends with a click on "Fi"
//   endprogram_probe return   ends with Return on the focused "Fi"
//   endprogram_probe enter    ends with Enter (on the keypad) on the focused "Fi"
//   endprogram_probe close    ends by closing the window
//   endprogram_probe fault    raises a fault during playback (a disc count no
//                             real bar gives), reports the message box it
//                             brings, and closes that box; the program then
//                             ends with its own status
//   endprogram_probe early-fault
//                             the same fault before the event loop has
//                             started, as a fault while the window loads

#include "form1.h"
#include "valuebar.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <cstdio>
#include <cstdlib>

namespace {

// Once the fault's message box is up: what it says and what runs behind it,
// a few ticks later, before it is closed as a user closes it.
void reportTheBoxAndCloseIt(Form1 &form)
{
    auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
    if (!box) {
        QTimer::singleShot(5, [&form] { reportTheBoxAndCloseIt(form); });
        return;
    }
    const int played = form.run().Pas();
    QTimer::singleShot(300, [&form, box, played] {
        std::printf("message box \"%s\" with the timer %s, %d moves behind it, %d boxes\n",
                    qPrintable(box->text()), form.run().Timer1().isActive() ? "on" : "off",
                    form.run().Pas() - played,
                    static_cast<int>(form.findChildren<QMessageBox *>().size()));
        std::fflush(stdout);
        QTest::keyClick(box, Qt::Key_Return);
    });
}

// The fault: the disc-count bar stretched one past its top end ("10") and
// moved there, a disc count the program refuses.
void offerOneDiscTooMany(Form1 &form)
{
    const int refused = form.VScroll1->barTop() + 1;
    form.VScroll1->setBarRange(refused, 1);
    form.VScroll1->setBarValue(refused);
}

} // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    const QByteArray how = argc > 1 ? QByteArray(argv[1]) : QByteArray("button");

    Form1 form;
    form.show();
    if (how == "early-fault") {
        reportTheBoxAndCloseIt(form);
        offerOneDiscTooMany(form);
        QTimer::singleShot(20000, [] {
            std::puts("still running 20 s after the fault");
            std::exit(3);
        });
        const int status = app.exec();
        std::printf("ended before playback, window %s\n", form.isVisible() ? "shown" : "gone");
        return status;
    }
    form.VScroll2->setBarValue(1);

    int playedAtEnd = -1;
    bool playingAtEnd = false;
    QTimer watch;
    watch.setInterval(5);
    QObject::connect(&watch, &QTimer::timeout, [&] {
        if (form.run().Pas() < 2)
            return;
        watch.stop();
        playedAtEnd = form.run().Pas();
        playingAtEnd = form.run().Timer1().isActive();
        if (how == "close") {
            form.close();
        } else if (how == "return" || how == "enter") {
            form.Command1[1]->setFocus();
            QTest::keyClick(form.Command1[1], how == "return" ? Qt::Key_Return : Qt::Key_Enter,
                            how == "return" ? Qt::NoModifier : Qt::KeypadModifier);
        } else if (how == "fault") {
            reportTheBoxAndCloseIt(form);
            offerOneDiscTooMany(form);
        } else {
            QTest::mouseClick(form.Command1[1], Qt::LeftButton);
        }
    });
    QTimer::singleShot(0, [&] {
        QTest::mouseClick(form.Command1[0], Qt::LeftButton);
        watch.start();
    });
    QTimer::singleShot(20000, [] {
        std::puts("still running 20 s after the start");
        std::exit(3);
    });

    const int status = app.exec();
    std::printf("%s, %d moves after the end, window %s\n",
                playingAtEnd ? "ended during playback" : "ended while not playing",
                form.run().Pas() - playedAtEnd, form.isVisible() ? "shown" : "gone");
    return status;
}
