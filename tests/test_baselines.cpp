// The whole window, pixel for pixel, as the program itself paints it: its
// backing store on Qt's offscreen platform, in each of a table of states,
// under Fusion and under the Windows style, compared with the pictures in
// tests/baselines. CTest runs it once per device-pixel ratio (1, 1.25, 2),
// each time with QT_SCALE_FACTOR set.
//
// On a difference the test writes the picture it got, the one it expected
// and a third that marks the differing pixels into a temporary folder, and
// names all three. A change meant to alter the look makes the pictures anew
// with scripts/make-baselines.sh.
//
// The pictures depend on nothing of the machine but Qt and fonts-liberation:
// the test reads the fonts through a font configuration of its own, with
// fixed rendering settings and caches in a temporary folder, in the C locale,
// with none of the user's Qt settings.

#include "form1.h"
#include "support.h"
#include "valuebar.h"

#include <QApplication>
#include <QBackingStore>
#include <QDir>
#include <QFile>
#include <QFontDatabase>
#include <QHash>
#include <QImageReader>
#include <QImageWriter>
#include <QLibraryInfo>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRawFont>
#include <QScreen>
#include <QStyle>
#include <QStyleFactory>
#include <QStyleHints>
#include <QTemporaryDir>
#include <QTest>
#include <QtEndian>

#include <qpa/qplatformbackingstore.h>

#include <cmath>
#include <functional>
#include <memory>

namespace {

// Where Debian's fonts-liberation puts the faces the window's texts use.
constexpr const char *LiberationFolder = "/usr/share/fonts/truetype/liberation";

// A font configuration that knows only the Liberation faces and renders them
// one way, whatever the machine's own configuration says: grey antialiasing,
// slight hinting, no subpixel order, no embedded bitmaps. Its cache is in
// `folder`, so neither a stale nor a missing system cache changes anything.
QByteArray fontConfiguration(const QString &folder)
{
    QByteArray config = R"(<?xml version="1.0"?>
<!DOCTYPE fontconfig SYSTEM "urn:fontconfig:fonts.dtd">
<fontconfig>
  <dir>FONTS</dir>
  <cachedir>CACHE</cachedir>
  <match target="font">
    <edit name="antialias" mode="assign"><bool>true</bool></edit>
    <edit name="hinting" mode="assign"><bool>true</bool></edit>
    <edit name="autohint" mode="assign"><bool>false</bool></edit>
    <edit name="hintstyle" mode="assign"><const>hintslight</const></edit>
    <edit name="rgba" mode="assign"><const>none</const></edit>
    <edit name="lcdfilter" mode="assign"><const>lcdnone</const></edit>
    <edit name="embeddedbitmap" mode="assign"><bool>false</bool></edit>
  </match>
</fontconfig>
)";
    return config.replace("FONTS", LiberationFolder)
        .replace("CACHE", folder.toUtf8() + "/fontconfig");
}

// The version a face's file gives itself ("1.07.4" of "Version 1.07.4"), from
// its naming table (name 5, in the Windows platform's UTF-16); empty when it
// gives none.
QString faceVersion(const QString &file)
{
    const QByteArray table = QRawFont(file, 12).fontTable("name");
    const auto word = [&table](qsizetype at) {
        return at + 2 <= table.size() ? qFromBigEndian<quint16>(table.constData() + at) : -1;
    };
    const int count = word(2), strings = word(4);
    for (int i = 0; i < count; ++i) {
        const qsizetype record = 6 + 12 * qsizetype(i);
        if (word(record) != 3 || word(record + 6) != 5)
            continue;
        const int length = word(record + 8), offset = word(record + 10);
        if (length < 0 || offset < 0 || strings + offset + length > table.size())
            return {};
        QString text;
        for (int at = 0; at + 1 < length; at += 2)
            text += QChar(char16_t(word(strings + offset + at)));
        text.remove(QStringLiteral("Version "));
        return text.section(QLatin1Char(';'), 0, 0).trimmed();
    }
    return {};
}

// Sets the process up to paint as a fresh machine does; before the
// application exists, since Qt and the font configuration read all of it once.
bool paintAsOnAFreshMachine(const QString &folder)
{
    QFile config(folder + QStringLiteral("/fonts.conf"));
    if (!config.open(QIODevice::WriteOnly) || config.write(fontConfiguration(folder)) < 0)
        return false;
    config.close();
    qputenv("FONTCONFIG_FILE", QFile::encodeName(config.fileName()));
    qunsetenv("FONTCONFIG_PATH");
    qunsetenv("FONTCONFIG_SYSROOT");
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // Settings a user or a desktop may have made; QT_SCALE_FACTOR alone,
    // which CTest sets, chooses the ratio.
    for (const char *name :
         {"QT_QPA_PLATFORMTHEME", "QT_STYLE_OVERRIDE", "QT_FONT_DPI", "QT_SCREEN_SCALE_FACTORS",
          "QT_ENABLE_HIGHDPI_SCALING", "QT_SCALE_FACTOR_ROUNDING_POLICY", "QT_USE_PHYSICAL_DPI",
          "QT_QPA_FONTDIR", "QT_QPA_GENERIC_PLUGINS", "QT_IM_MODULE", "LANGUAGE", "LANG"})
        qunsetenv(name);
    qputenv("LC_ALL", "C.UTF-8");
    const QByteArray home = QFile::encodeName(folder);
    qputenv("XDG_CONFIG_HOME", home + "/config");
    qputenv("XDG_CACHE_HOME", home + "/cache");
    qputenv("XDG_DATA_HOME", home + "/data");
    return true;
}

// The window as the program last painted it, once the repaints it has asked
// for are done and it holds still; in device pixels.
QImage shownWindow(QWidget *window)
{
    const auto grab = [window] {
        for (int i = 0; i < 3; ++i)
            QCoreApplication::processEvents();
        // The backing store's own picture: QScreen::grabWindow() on the
        // offscreen platform cuts it to the window's logical size.
        return window->backingStore()->handle()->toImage().convertToFormat(QImage::Format_RGB32);
    };
    QImage last = grab();
    for (int i = 0; i < 20; ++i) {
        QTest::qWait(20);
        const QImage now = grab();
        if (now == last)
            break;
        last = now;
    }
    return last;
}

// Writes a picture as small as it goes while it stays exact: with a palette
// where it has 256 colours or fewer, at the highest compression.
bool savePicture(const QImage &picture, const QString &path)
{
    const QImage rgb = picture.convertToFormat(QImage::Format_RGB32);
    QHash<QRgb, int> index;
    QList<QRgb> colours;
    for (int y = 0; y < rgb.height() && colours.size() <= 256; ++y) {
        const auto *line = reinterpret_cast<const QRgb *>(rgb.constScanLine(y));
        for (int x = 0; x < rgb.width() && colours.size() <= 256; ++x)
            if (!index.contains(line[x])) {
                index.insert(line[x], int(colours.size()));
                colours << line[x];
            }
    }
    QImage out = rgb;
    if (colours.size() <= 256) {
        out = QImage(rgb.size(), QImage::Format_Indexed8);
        out.setColorTable(colours);
        for (int y = 0; y < rgb.height(); ++y) {
            const auto *line = reinterpret_cast<const QRgb *>(rgb.constScanLine(y));
            uchar *indices = out.scanLine(y);
            for (int x = 0; x < rgb.width(); ++x)
                indices[x] = static_cast<uchar>(index.value(line[x]));
        }
    }
    QImageWriter writer(path, "png");
    // For PNG the lowest quality is the highest compression, still lossless.
    writer.setQuality(0);
    if (!writer.write(out))
        return false;
    return QImage(path).convertToFormat(QImage::Format_RGB32) == rgb;
}

// The expected picture faded towards white, with every pixel that differs in
// the actual one in magenta, which a faded picture never holds.
QImage markedDifferences(const QImage &actual, const QImage &expected, qsizetype *count)
{
    QImage marked(expected.size().expandedTo(actual.size()), QImage::Format_RGB32);
    marked.fill(Qt::white);
    *count = 0;
    for (int y = 0; y < marked.height(); ++y)
        for (int x = 0; x < marked.width(); ++x) {
            const bool inBoth = actual.valid(x, y) && expected.valid(x, y);
            if (inBoth && actual.pixel(x, y) == expected.pixel(x, y)) {
                const QRgb p = expected.pixel(x, y);
                marked.setPixel(x, y,
                                qRgb(191 + qRed(p) / 4, 191 + qGreen(p) / 4, 191 + qBlue(p) / 4));
            } else {
                marked.setPixel(x, y, qRgb(255, 0, 255));
                ++*count;
            }
        }
    return marked;
}

// A state of the window, reached from the window just shown as a user
// reaches it.
struct State
{
    const char *name;
    std::function<void(Form1 &)> reach;
};

// Presses Tab until the focus is on `target`, along the window's own order.
void tabTo(QWidget *target)
{
    for (int i = 0; i < 8 && QApplication::focusWidget() != target; ++i)
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
}

// Plays `count` moves of the run that "Inici" started, then stops the
// playback timer, so that no tick of its own comes before the picture.
void playMoves(Form1 &form, int count)
{
    for (int i = 0; i < count; ++i)
        form.run().Timer1_Timer();
    form.run().stopPlayback();
}

const State States[] = {
    {"started", [](Form1 &) {}},
    {"four-discs-five-moves",
     [](Form1 &form) {
         form.VScroll1->setBarValue(4);
         form.run().Command1_Click(0);
         playMoves(form, 5);
     }},
    // 1023 moves, and the tick after the last, which stops the playback.
    {"ten-discs-ended",
     [](Form1 &form) {
         form.VScroll1->setBarValue(10);
         form.run().Command1_Click(0);
         playMoves(form, 1024);
     }},
    {"tab-inici", [](Form1 &form) { tabTo(form.Command1[0]); }},
    {"tab-fi", [](Form1 &form) { tabTo(form.Command1[1]); }},
    {"tab-vscroll1", [](Form1 &form) { tabTo(form.VScroll1); }},
    {"tab-text1", [](Form1 &form) { tabTo(form.Text1); }},
    {"tab-vscroll2", [](Form1 &form) { tabTo(form.VScroll2); }},
    // Once round the window and back into the log.
    {"tab-text2",
     [](Form1 &form) {
         tabTo(form.Command1[0]);
         tabTo(form.Text2);
     }},
    // The disc bar's top arrow: one disc more, and the focus by the mouse.
    {"mouse-vscroll1",
     [](Form1 &form) {
         QTest::mouseClick(form.VScroll1, Qt::LeftButton, {},
                           scrollBarPart(form.VScroll1, QStyle::SC_ScrollBarSubLine).center());
     }},
    {"mouse-inici",
     [](Form1 &form) {
         QTest::mouseClick(form.Command1[0], Qt::LeftButton);
         form.run().stopPlayback();
     }},
};

const QStringList Styles = {QStringLiteral("Fusion"), QStringLiteral("Windows")};

} // namespace

class TestBaselines : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();
    void windowLooksAsItsBaseline_data();
    void windowLooksAsItsBaseline();

private:
    QString ratioName;
    // The folder of the pictures for this Qt and this Liberation Sans Narrow.
    QString baselines;
    QString defaultStyle;
    bool writing = false;
};

void TestBaselines::initTestCase()
{
    // The ratios the baselines are made at.
    const qreal ratio = QGuiApplication::primaryScreen()->devicePixelRatio();
    ratioName = QString::number(qRound(ratio * 100));
    QVERIFY2(QStringList({"100", "125", "200"}).contains(ratioName),
             qPrintable(QStringLiteral("no baselines at a device-pixel ratio of %1").arg(ratio)));
    QVERIFY2(QFontDatabase::families().contains(QStringLiteral("Liberation Sans Narrow")),
             qPrintable(QStringLiteral("no Liberation Sans Narrow in %1: fonts-liberation is not "
                                       "installed (scripts/setup.sh installs it)")
                            .arg(QString::fromLatin1(LiberationFolder))));
    for (const QString &style : Styles)
        QVERIFY2(QStyleFactory::keys().contains(style), qPrintable(style));
    // Qt's drawing and the face's outlines and metrics make the pictures, so
    // each Qt release and each release of the face has its set: Debian 12's
    // Qt 6.4 with Liberation Sans Narrow 1.07.4 (fonts-liberation), Debian
    // 13's Qt 6.8 with 1.07.5 (fonts-liberation-sans-narrow).
    const QString narrow = faceVersion(QString::fromLatin1(LiberationFolder)
                                       + QStringLiteral("/LiberationSansNarrow-Regular.ttf"));
    QVERIFY2(!narrow.isEmpty(), "Liberation Sans Narrow gives no version");
    const QVersionNumber qt = QLibraryInfo::version();
    baselines = QStringLiteral(TELVO_BASELINES "/qt%1.%2-narrow%3")
                    .arg(qt.majorVersion())
                    .arg(qt.minorVersion())
                    .arg(narrow);
    writing = qEnvironmentVariableIntValue("TELVO_WRITE_BASELINES") == 1;
    if (writing) {
        // A state or a style no longer in the test leaves no picture behind.
        QVERIFY(QDir().mkpath(baselines));
        QDir folder(baselines);
        for (const QString &old :
             folder.entryList({QStringLiteral("*-%1-*.png").arg(ratioName)}, QDir::Files))
            QVERIFY(folder.remove(old));
    } else {
        QVERIFY2(QDir(baselines).exists(),
                 qPrintable(QStringLiteral("no baselines for Qt %1.%2 and Liberation Sans Narrow "
                                           "%3 (%4); scripts/make-baselines.sh makes them")
                                .arg(qt.majorVersion())
                                .arg(qt.minorVersion())
                                .arg(narrow, baselines)));
    }
    defaultStyle = QApplication::style()->name();
    // A steady caret in the text boxes and a steady block on a Windows bar:
    // the pictures do not depend on the moment they are taken.
    QGuiApplication::styleHints()->setCursorFlashTime(0);
}

void TestBaselines::cleanup()
{
    QApplication::setStyle(defaultStyle);
}

void TestBaselines::windowLooksAsItsBaseline_data()
{
    QTest::addColumn<QString>("style");
    QTest::addColumn<int>("state");
    for (const QString &style : Styles)
        for (int i = 0; i < int(std::size(States)); ++i)
            QTest::addRow("%s: %s", qPrintable(style), States[i].name) << style << i;
}

void TestBaselines::windowLooksAsItsBaseline()
{
    QFETCH(QString, style);
    QFETCH(int, state);
    QApplication::setStyle(style);
    auto form = std::make_unique<Form1>();
    form->show();
    QVERIFY(QTest::qWaitForWindowExposed(form.get()));
    form->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(form.get()));
    // The pointer on the window's bare ground, wherever an earlier row left it.
    QTest::mouseMove(form.get(), QPoint(1, 1));
    States[state].reach(*form);
    const QImage actual = shownWindow(form.get());

    const QString name =
        QStringLiteral("%1-%2-%3.png").arg(style.toLower(), ratioName, States[state].name);
    const QString baseline = baselines + QLatin1Char('/') + name;
    if (writing) {
        QVERIFY2(savePicture(actual, baseline), qPrintable(baseline));
        qInfo("wrote %s", qPrintable(baseline));
        return;
    }

    QImageReader reader(baseline);
    const QImage expected = reader.read().convertToFormat(QImage::Format_RGB32);
    if (expected == actual)
        return;
    // Kept after the test, for the developer to look at.
    QTemporaryDir folder(QDir::tempPath() + QStringLiteral("/telvo-baselines-XXXXXX"));
    folder.setAutoRemove(false);
    const QString stem = folder.filePath(name.chopped(4));
    const QString actualPath = stem + QStringLiteral("-actual.png");
    const QString expectedPath = stem + QStringLiteral("-expected.png");
    const QString markedPath = stem + QStringLiteral("-marked.png");
    savePicture(actual, actualPath);
    if (expected.isNull())
        QFAIL(qPrintable(QStringLiteral("no baseline %1 (%2); scripts/make-baselines.sh makes "
                                        "it; the window as painted: %3")
                             .arg(baseline, reader.errorString(), actualPath)));
    savePicture(expected, expectedPath);
    qsizetype count = 0;
    savePicture(markedDifferences(actual, expected, &count), markedPath);
    QFAIL(qPrintable(QStringLiteral("%1 pixels differ from %2 (%3x%4 painted, %5x%6 expected)\n"
                                    "   painted:  %7\n   expected: %8\n   marked:   %9")
                         .arg(count)
                         .arg(baseline)
                         .arg(actual.width())
                         .arg(actual.height())
                         .arg(expected.width())
                         .arg(expected.height())
                         .arg(actualPath, expectedPath, markedPath)));
}

int main(int argc, char *argv[])
{
    QTemporaryDir machineFree;
    if (!machineFree.isValid() || !paintAsOnAFreshMachine(machineFree.path())) {
        qCritical("no temporary folder for the font configuration");
        return 1;
    }
    QApplication app(argc, argv);
    app.setAttribute(Qt::AA_Use96Dpi, true);
    TestBaselines test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_baselines.moc"
