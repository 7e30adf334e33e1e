#pragma once

#include "runcontrol.h"
#include "runview.h"

#include <QWidget>

#include <array>

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class StepAnnouncer;
class TowerView;
class ValueBar;

// The program's one window: the two bars that choose the disc count and the
// speed, the start and end buttons, the move log, the step line and the three
// towers. It owns the whole run and its state for as long as it exists.
class Form1 : public QWidget, private RunView
{
    Q_OBJECT

public:
    explicit Form1(QWidget *parent = nullptr);
    ~Form1() override;

    // The window's controls, by the names the program gives them. Groups are
    // indexed from 0.
    QLabel *Label1 = nullptr;                // title
    std::array<QLabel *, 6> Label2{};        // tower captions 0..2, "Pasos", "# discs", "temps"
    QLabel *Label3 = nullptr;                // top end of the disc-count bar
    QLabel *Label4 = nullptr;                // bottom end of the disc-count bar
    QLabel *Label5 = nullptr;                // chosen disc count
    QLabel *Label6 = nullptr;                // chosen seconds per move
    QLabel *Label7 = nullptr;                // bottom end of the speed bar
    QLabel *Label8 = nullptr;                // top end of the speed bar
    ValueBar *VScroll1 = nullptr;            // disc count, 10 at the top to 1
    ValueBar *VScroll2 = nullptr;            // tenths of a second per move, 25 to 1
    QPlainTextEdit *Text2 = nullptr;         // move log
    std::array<TowerView *, 3> Picture1{};   // towers 0, 1, 2
    std::array<QPushButton *, 2> Command1{}; // "Inici", "Fi"
    QLineEdit *Text1 = nullptr;              // step line

    // The run behind the window: its state, its playback timer and its handlers.
    RunControl &run() { return control; }
    const RunControl &run() const { return control; }

protected:
    // Closing the window ends the program; the playback stops with it, before
    // the event loop has ended.
    void closeEvent(QCloseEvent *event) override;

private:
    void createControls();
    void connectEvents();

    // RunView
    int discCount() const override;
    int speedValue() const override;
    void setDiscBar(int top, int bottom, int value) override;
    void setSpeedValue(int value) override;
    void setPictureScale(int box, double left, double top, double right, double bottom) override;
    void drawTowers(int index) override;
    void drawTower(int tower) override;
    void setDiscCaption(const QString &text) override;
    void setSpeedCaption(const QString &text) override;
    void setStepLine(const QString &text) override;
    void setLog(std::string_view text) override;
    void endProgram(int status) override;
    void reportFault(const QString &message) override;

    RunControl control;
    StepAnnouncer *announcer = nullptr;
};
