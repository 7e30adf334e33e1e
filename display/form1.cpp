#include "form1.h"

#include "captiongap.h"
#include "focusmark.h"
#include "screenreader/window.h"
#include "towerview.h"
#include "twips.h"
#include "valuebar.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFontDatabase>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QStyleOptionButton>
#include <QThread>

#include <utility>

namespace {

// Left, top, width and height of a control, in twips.
struct Twips
{
    int left, top, width, height;
};

// Each edge goes to its nearest pixel boundary, so that controls that meet in
// twips meet on screen and a caption centred over its box stays centred.
QRect toPixels(Twips place)
{
    const int left = twipsToPixels(place.left);
    const int top = twipsToPixels(place.top);
    return QRect(left, top, twipsToPixels(place.left + place.width) - left,
                 twipsToPixels(place.top + place.height) - top);
}

// debian/tests/captions-whole.py reads this table too (the installed window's
// caption boxes): one control, or one array of them, to a constexpr Twips.
namespace Layout {
constexpr Twips Label1{2040, 240, 4812, 372};
constexpr Twips Label2[6] = {
    {3960, 960, 975, 255},  // "Inicial (0)"
    {5760, 960, 975, 255},  // "Final (1)"
    {7440, 960, 1215, 255}, // "Temporal (2)"
    {2160, 960, 975, 255},  // "Pasos"
    {120, 720, 972, 252},   // "# discs"
    {960, 720, 855, 255},   // "temps"
};
constexpr Twips Label5{480, 960, 375, 375};
constexpr Twips Label6{1200, 960, 375, 375};
constexpr Twips Label3{240, 1320, 255, 255};
constexpr Twips Label4{240, 2520, 255, 255};
constexpr Twips Label8{960, 1320, 255, 255};
constexpr Twips Label7{960, 2520, 255, 255};
constexpr Twips VScroll1{480, 1320, 375, 1575};
constexpr Twips VScroll2{1200, 1320, 375, 1575};
constexpr Twips Text2{1920, 1320, 1575, 2535};
constexpr Twips Picture1[3] = {
    {3720, 1320, 1455, 1935},
    {5520, 1320, 1455, 1935},
    {7320, 1320, 1455, 1935},
};
constexpr Twips Command1[2] = {
    {360, 3000, 1215, 375},
    {360, 3480, 1215, 375},
};
constexpr Twips Text1{4440, 3480, 3615, 375};
} // namespace Layout

constexpr const char *Label2Texts[6] = {"Inicial (0)", "Final (1)", "Temporal (2)",
                                        "Pasos",       "# discs",   "temps"};
constexpr const char *Command1Texts[2] = {"Inici", "Fi"};

const QColor Navy(0, 0, 64);
const QColor LightOrange(255, 192, 128);
const QColor Yellow(255, 255, 0);
const QColor PalePeach(255, 224, 192);
const QColor TextBoxGround(224, 224, 224);
const QColor Purple(128, 0, 128);

// The window's texts are set in MS Sans Serif's widths. That face is a bitmap
// face on Windows with a few fixed sizes, so its scalable successor of the same
// widths, Microsoft Sans Serif, comes first; elsewhere the face closest to it
// in width. At 13 pixels to the em Liberation Sans Narrow (Arial Narrow has the
// same widths) sets each caption within 2 pixels of MS Sans Serif, where
// Liberation Sans is a fifth wider and cuts off "2.5" and "0.1".
constexpr const char *Faces[] = {
    "Microsoft Sans Serif", "Liberation Sans Narrow", "Arial Narrow", "Liberation Sans", "Arial",
    "DejaVu Sans Condensed"};

// The faces from the first one the system has. A font whose first face is
// missing makes Qt ask the font configuration for that face's fallbacks, a
// search of every installed font, before it tries the next face.
QStringList installedFaces()
{
    static const QStringList faces = [] {
        const QStringList installed = QFontDatabase::families();
        QStringList list;
        for (const char *face : Faces) {
            const QString name = QString::fromLatin1(face);
            if (!list.isEmpty() || installed.contains(name, Qt::CaseInsensitive))
                list << name;
        }
        // None of them: the list as it is, for Qt to find a substitute.
        if (list.isEmpty())
            for (const char *face : Faces)
                list << QString::fromLatin1(face);
        return list;
    }();
    return faces;
}

// Points are reckoned against the same logical inch as the layout, so the
// text keeps its place in its box at every screen density.
QFont sansSerif(qreal points, bool bold)
{
    QFont font;
    font.setFamilies(installedFaces());
    font.setStyleHint(QFont::SansSerif);
    font.setPointSizeF(points);
    font.setBold(bold);
    return font;
}

// A push button that Return and Enter press as well as Space: the keys a
// desktop user presses on a focused button. It is still no default button of
// the window, so Return in a text box only edits the text. Reached with the
// keyboard, it shows its focus clearly: the Windows styles' dotted rectangle,
// elsewhere a ring of the highlight colour around its face.
class CommandButton : public QPushButton
{
public:
    using QPushButton::QPushButton;

protected:
    void paintEvent(QPaintEvent *event) override
    {
        QPushButton::paintEvent(event);
        QStyleOptionButton option;
        initStyleOption(&option);
        // The styles show a button's focus once the keyboard has moved it.
        const QStyle::State focusShown = QStyle::State_HasFocus | QStyle::State_KeyboardFocusChange;
        if ((option.state & focusShown) == focusShown && !drawsWindowsControls(style())) {
            QPainter painter(this);
            paintFocusRing(painter, rect(), palette());
        }
    }

    void keyPressEvent(QKeyEvent *event) override
    {
        if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
            // Held down, the key presses the button once.
            if (!event->isAutoRepeat())
                click();
            event->accept();
            return;
        }
        QPushButton::keyPressEvent(event);
    }
};

QLabel *makeLabel(QWidget *parent, const char *text, Twips place, const QColor &colour,
                  const QFont &font)
{
    auto *label = new QLabel(QString::fromUtf8(text), parent);
    label->setGeometry(toPixels(place));
    label->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    label->setFont(font);
    label->setContentsMargins(0, captionTopGap(font), 0, 0);
    QPalette palette = label->palette();
    palette.setColor(QPalette::Window, Navy);
    palette.setColor(QPalette::WindowText, colour);
    label->setPalette(palette);
    label->setAutoFillBackground(true);
    return label;
}

void paintTextBox(QWidget *box)
{
    QPalette palette = box->palette();
    palette.setColor(QPalette::Base, TextBoxGround);
    palette.setColor(QPalette::Text, Purple);
    box->setPalette(palette);
}

ValueBar *makeBar(QWidget *parent, Twips place, int top, int bottom, int value)
{
    auto *bar = new ValueBar(parent);
    bar->setGeometry(toPixels(place));
    bar->setBarRange(top, bottom);
    bar->setBarValue(value);
    bar->setCursor(Qt::UpArrowCursor);
    // A tab stop, so that the keyboard alone can choose the discs and the speed.
    bar->setFocusPolicy(Qt::StrongFocus);
    return bar;
}

} // namespace

Form1::Form1(QWidget *parent)
    : QWidget(parent)
    , control(*this)
{
    createControls();
    connectEvents();
    control.Form_Load();
}

Form1::~Form1() = default;

void Form1::createControls()
{
    // Before anything can ask for the window's accessible interface, which
    // holds the status line.
    announcer = new StepAnnouncer(this);
    setObjectName(QStringLiteral("Form1"));
    setWindowTitle(QStringLiteral("Torres de Telvo"));
    setFixedSize(twipsToPixels(ClientWidthTwips), twipsToPixels(ClientHeightTwips));
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, Navy);
    setPalette(palette);
    setAutoFillBackground(true);
    // The window's own font, which the buttons and the move log take: MS Sans
    // Serif's successor at the 8 points such a window has by default.
    setFont(sansSerif(8, false));
    // The application's too: a text box lays out its first, empty document in
    // the application's font before it takes the window's, and would load a
    // face for that alone.
    QApplication::setFont(font());

    const QFont labelFont = sansSerif(9.6, false);
    const QFont valueFont = sansSerif(10.8, true);

    Label1 = makeLabel(this, "TORRES DE TELVO", Layout::Label1, PalePeach, sansSerif(18, false));
    for (int i = 0; i < 6; ++i)
        Label2[i] = makeLabel(this, Label2Texts[i], Layout::Label2[i], LightOrange, labelFont);
    Label5 = makeLabel(this, "1", Layout::Label5, LightOrange, valueFont);
    Label6 = makeLabel(this, "1", Layout::Label6, LightOrange, valueFont);
    Label3 = makeLabel(this, QByteArray::number(PuzzleState::MaxDiscs).constData(), Layout::Label3,
                       Yellow, labelFont);
    Label4 = makeLabel(this, "1", Layout::Label4, Yellow, labelFont);
    Label8 = makeLabel(this, "2.5", Layout::Label8, Yellow, labelFont);
    Label7 = makeLabel(this, "0.1", Layout::Label7, Yellow, labelFont);

    VScroll1 = makeBar(this, Layout::VScroll1, PuzzleState::MaxDiscs, 1, 1);
    VScroll2 = makeBar(this, Layout::VScroll2, 25, 1, 20);
    // Controls without a caption of their own take the one above them; the
    // labels and buttons are named by their texts.
    VScroll1->setAccessibleName(QString::fromUtf8(Label2Texts[4]));
    VScroll1->setAccessibleDescription(QStringLiteral("nombre de discs"));
    VScroll2->setAccessibleName(QString::fromUtf8(Label2Texts[5]));
    VScroll2->setAccessibleDescription(QStringLiteral("segons per moviment"));
    // The speed bar keeps tenths of a second; its caption and assistive tools
    // give seconds.
    VScroll2->setReportedDivisor(10);
    // Each caption and number beside a bar is a label for it.
    for (QLabel *label : {Label2[4], Label3, Label4, Label5})
        label->setBuddy(VScroll1);
    for (QLabel *label : {Label2[5], Label6, Label7, Label8})
        label->setBuddy(VScroll2);

    Text2 = new QPlainTextEdit(this);
    Text2->setGeometry(toPixels(Layout::Text2));
    Text2->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // Tab leaves the log, as it does every other control.
    Text2->setTabChangesFocus(true);
    Text2->setAccessibleName(QString::fromUtf8(Label2Texts[3]));
    Text2->verticalScrollBar()->setAccessibleName(
        QString::fromUtf8("Pasos, desplaçament vertical"));
    Text2->horizontalScrollBar()->setAccessibleName(
        QString::fromUtf8("Pasos, desplaçament horitzontal"));
    Label2[3]->setBuddy(Text2);
    paintTextBox(Text2);

    for (int i = 0; i < 3; ++i) {
        Picture1[i] = new TowerView(control.puzzle(), i, this);
        Picture1[i]->setGeometry(toPixels(Layout::Picture1[i]));
        Picture1[i]->setAccessibleName(QString::fromUtf8(Label2Texts[i]));
        Label2[i]->setBuddy(Picture1[i]);
    }

    for (int i = 0; i < 2; ++i) {
        Command1[i] = new CommandButton(QString::fromUtf8(Command1Texts[i]), this);
        Command1[i]->setGeometry(toPixels(Layout::Command1[i]));
    }

    Text1 = new QLineEdit(this);
    // Text1 is repainted on every played move; its plain Latin text is laid out
    // without shaping.
    Text1->setGeometry(toPixels(Layout::Text1));
    QFont stepFont = sansSerif(9.6, true);
    stepFont.setStyleStrategy(QFont::PreferNoShaping);
    Text1->setFont(stepFont);
    Text1->setAccessibleName(QStringLiteral("Pas actual"));
    // The status line, which speaks each move, lies where the step line shows it.
    announcer->setPlace(Text1);
    paintTextBox(Text1);
    // It fills its own background, so that a move repaints the step line
    // alone and not the window beneath it. The fill is the window's navy,
    // which shows around its frame and between the frame's lines: a line
    // edit's own background role is its text ground, which would turn them
    // grey.
    Text1->setBackgroundRole(QPalette::Window);
    Text1->setAutoFillBackground(true);

    // Each control goes by its name in the program, which UI Automation hands
    // on to Windows tools as its AutomationId ("Form1.Command1_0"); a group's
    // members take their index after an underscore.
    const std::pair<QWidget *, const char *> named[] = {
        {Label1, "Label1"},     {Label3, "Label3"}, {Label4, "Label4"}, {Label5, "Label5"},
        {Label6, "Label6"},     {Label7, "Label7"}, {Label8, "Label8"}, {VScroll1, "VScroll1"},
        {VScroll2, "VScroll2"}, {Text1, "Text1"},   {Text2, "Text2"},
    };
    for (const auto &[widget, name] : named)
        widget->setObjectName(QLatin1String(name));
    for (std::size_t i = 0; i < Label2.size(); ++i)
        Label2[i]->setObjectName(QStringLiteral("Label2_%1").arg(i));
    for (std::size_t i = 0; i < Picture1.size(); ++i)
        Picture1[i]->setObjectName(QStringLiteral("Picture1_%1").arg(i));
    for (std::size_t i = 0; i < Command1.size(); ++i)
        Command1[i]->setObjectName(QStringLiteral("Command1_%1").arg(i));

    setTabOrder(Text2, Command1[0]);
    setTabOrder(Command1[0], Command1[1]);
    setTabOrder(Command1[1], VScroll1);
    setTabOrder(VScroll1, Text1);
    setTabOrder(Text1, VScroll2);
    Text2->setFocus();
}

void Form1::connectEvents()
{
    for (int i = 0; i < 2; ++i)
        connect(Command1[i], &QPushButton::clicked, this, [this, i] { control.Command1_Click(i); });
    // valueChanged comes with every change, while the thumb is dragged too.
    connect(VScroll1, &QScrollBar::valueChanged, this, [this] { control.VScroll1_Change(); });
    connect(VScroll2, &QScrollBar::valueChanged, this, [this] { control.VScroll2_Change(); });
}

int Form1::discCount() const
{
    return VScroll1->barValue();
}

int Form1::speedValue() const
{
    return VScroll2->barValue();
}

void Form1::setDiscBar(int top, int bottom, int value)
{
    VScroll1->setBarRange(top, bottom);
    VScroll1->setBarValue(value);
}

void Form1::setSpeedValue(int value)
{
    VScroll2->setBarValue(value);
}

void Form1::setPictureScale(int box, double left, double top, double right, double bottom)
{
    Picture1.at(box)->setScale(left, top, right, bottom);
}

void Form1::drawTowers(int)
{
    for (TowerView *box : Picture1)
        box->redraw();
}

void Form1::drawTower(int tower)
{
    Picture1.at(static_cast<std::size_t>(tower))->redraw();
}

void Form1::setDiscCaption(const QString &text)
{
    Label5->setText(text);
}

void Form1::setSpeedCaption(const QString &text)
{
    Label6->setText(text);
}

void Form1::setStepLine(const QString &text)
{
    Text1->setText(text);
    // Heard wherever the focus is, not only in the step line.
    announcer->announce(text);
}

void Form1::setLog(std::string_view text)
{
    Text2->setPlainText(QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size())));
}

void Form1::endProgram(int status)
{
    // The run has stopped its timer; nothing more is shown or handled. The
    // event loop returns with the status, and the program ends as main()
    // returns, the window and the application taken down in order.
    hide();
    if (QThread::currentThread()->loopLevel() > 0) {
        QCoreApplication::exit(status);
        return;
    }
    // A fault while the window loads comes before the event loop runs, when
    // exit() has no loop to end: the loop ends as soon as it starts.
    QMetaObject::invokeMethod(
        qApp, [status] { QCoreApplication::exit(status); }, Qt::QueuedConnection);
}

void Form1::closeEvent(QCloseEvent *event)
{
    // The application quits once the last window has closed, but only when
    // its event loop gets there; on Windows a timer tick due by then came
    // first and played one more move.
    control.stopPlayback();
    QWidget::closeEvent(event);
}

void Form1::reportFault(const QString &message)
{
    QMessageBox::critical(this, windowTitle(), message);
}
