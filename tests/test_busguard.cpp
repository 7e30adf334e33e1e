// The guard in front of Qt's bridge to the Linux accessibility bus
// (screenreader/busguard.h), put in front of a stand-in bridge on a D-Bus
// daemon of the test's own: when it takes its place, what it says on
// standard error, and what of a client's call reaches the bridge.
#include "screenreader/busguard.h"
#include "screenreader/install.h"
#include "support.h"

#include <QAccessible>
#include <QClipboard>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QDBusVariant>
#include <QDBusVirtualObject>
#include <QLineEdit>
#include <QPointer>
#include <QProcess>
#include <QStandardPaths>
#include <QTest>

#include <algorithm>
#include <cstdio>
#include <limits>
#include <memory>
#include <utility>

#include <unistd.h>

namespace {

const QString ObjectsPath = QStringLiteral("/org/a11y/atspi/accessible");
const QString CannotGuard = QStringLiteral("cannot stand in front of Qt's accessibility bridge");
const QString NoReAsk = QStringLiteral("has no slot eventListenerRegistered");
const QString NoListenerWatch = QStringLiteral("signals of new listeners could not be taken");

// What the process writes on standard error while it lives.
class StandardError
{
public:
    StandardError()
        : saved(dup(STDERR_FILENO))
        , file(std::tmpfile())
    {
        std::fflush(stderr);
        dup2(fileno(file), STDERR_FILENO);
    }
    ~StandardError()
    {
        std::fflush(stderr);
        dup2(saved, STDERR_FILENO);
        close(saved);
        std::fclose(file);
    }
    StandardError(const StandardError &) = delete;
    StandardError &operator=(const StandardError &) = delete;

    QString said() const
    {
        std::fflush(stderr);
        QByteArray all;
        std::rewind(file);
        char buffer[4096];
        for (size_t got; (got = std::fread(buffer, 1, sizeof buffer, file)) > 0;)
            all.append(buffer, static_cast<qsizetype>(got));
        std::fseek(file, 0, SEEK_END);
        return QString::fromLocal8Bit(all);
    }

private:
    int saved;
    FILE *file;
};

} // namespace

// Stands where Qt's bridge stands: answers every call it is handed, and
// keeps it.
class StandInBridge : public QDBusVirtualObject
{
    Q_OBJECT

public:
    QString introspect(const QString &) const override { return {}; }
    bool handleMessage(const QDBusMessage &message, const QDBusConnection &connection) override
    {
        handed.append(message);
        connection.send(message.createReply());
        return true;
    }

    QList<QDBusMessage> handed;
    int askedAgain = 0;

public slots:
    // The slots of Qt's bridge for the registry's signals of a new listener
    // and of one gone.
    void eventListenerRegistered(const QString &, const QString &) { ++askedAgain; }
    void eventListenerDeregistered(const QString &, const QString &) { }
};

// Subscribes `bridge` to the registry's signals of listeners, as Qt's bridge
// subscribes itself when it starts.
void subscribeAsQtsBridge(StandInBridge *bridge)
{
    QDBusConnection bus(QStringLiteral("a11y"));
    const QString registry = QStringLiteral("org.a11y.atspi.Registry");
    const QString path = QStringLiteral("/org/a11y/atspi/registry");
    QVERIFY(bus.connect(registry, path, registry, QStringLiteral("EventListenerRegistered"), bridge,
                        SLOT(eventListenerRegistered(QString, QString))));
    QVERIFY(bus.connect(registry, path, registry, QStringLiteral("EventListenerDeregistered"),
                        bridge, SLOT(eventListenerDeregistered(QString, QString))));
}

// A bridge that answers every property of Accessible but its Locale, as Qt's
// bridge has no Get of it: refused with an error of its own, or not taken
// (handleMessage false), as `refusal` has it. Keeps what it is handed.
class BridgeWithoutLocale : public QDBusVirtualObject
{
    Q_OBJECT

public:
    explicit BridgeWithoutLocale(QString error)
        : refusal(std::move(error))
    { }

    QString introspect(const QString &) const override { return {}; }
    bool handleMessage(const QDBusMessage &message, const QDBusConnection &connection) override
    {
        handed.append(message);
        if (message.arguments().value(1).toString() == QLatin1String("Locale")) {
            if (refusal.isEmpty())
                return false;
            connection.send(message.createErrorReply(refusal, QStringLiteral("no Locale here")));
            return true;
        }
        connection.send(
            message.createReply(QVariant::fromValue(QDBusVariant(QStringLiteral("x")))));
        return true;
    }

    int localesAsked() const
    {
        return int(std::count_if(handed.cbegin(), handed.cend(), [](const QDBusMessage &call) {
            return call.arguments().value(1).toString() == QLatin1String("Locale");
        }));
    }

    QList<QDBusMessage> handed;

private:
    QString refusal;
};

// A bridge of a Qt whose slot is gone or named otherwise.
class BridgeWithoutItsSlot : public QDBusVirtualObject
{
    Q_OBJECT

public:
    QString introspect(const QString &) const override { return {}; }
    bool handleMessage(const QDBusMessage &message, const QDBusConnection &connection) override
    {
        connection.send(message.createReply());
        return true;
    }
};

class TestBusGuard : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase();

    void guardStandsInFrontOnceTheEventLoopRuns();
    void aBridgeNineSecondsLateIsGuarded();
    void aBridgeThatNeverComesIsSaidOnStandardErrorAfterTenSeconds();
    void aBridgeThatTakesNoSecondAskIsSaidOnStandardError();
    void callsAreKeptWithinTheText_data();
    void callsAreKeptWithinTheText();
    void aPropertyTheBridgeDoesNotAnswerIsAskedOfItOnce_data();
    void aPropertyTheBridgeDoesNotAnswerIsAskedOfItOnce();

private:
    QDBusConnection bridgeBus() const { return QDBusConnection(QStringLiteral("a11y")); }
    bool guardIsInFront(QDBusVirtualObject *bridge) const
    {
        QObject *standing = bridgeBus().objectRegisteredAt(ObjectsPath);
        return standing && standing != bridge;
    }
    // Turns accessibility on, and puts the bridge at its place right after,
    // as Qt's bridge does.
    void bridgeTakesItsPlace(QDBusVirtualObject *bridge)
    {
        QAccessible::setActive(true);
        QVERIFY(bridgeBus().registerVirtualObject(ObjectsPath, bridge, QDBusConnection::SubPath));
    }

    QProcess daemon;
    QString address;
    QPointer<QDBusVirtualObject> placed; // the bridge of the test running
    std::unique_ptr<QLineEdit> box;
};

void TestBusGuard::initTestCase()
{
    const QString program = QStandardPaths::findExecutable(QStringLiteral("dbus-daemon"));
    if (program.isEmpty())
        QSKIP("no dbus-daemon (Debian: dbus)");
    daemon.start(program,
                 {QStringLiteral("--session"), QStringLiteral("--nofork"),
                  QStringLiteral("--print-address")});
    QVERIFY(daemon.waitForStarted());
    QVERIFY(eventually([this] { return daemon.canReadLine(); }, std::chrono::seconds(10)));
    address = QString::fromUtf8(daemon.readLine()).trimmed();
    QVERIFY(QDBusConnection::connectToBus(address, QStringLiteral("a11y")).isConnected());
    QVERIFY(QDBusConnection::connectToBus(address, QStringLiteral("client")).isConnected());
    installAccessibility();
    box = std::make_unique<QLineEdit>(QStringLiteral("abcdef"));
}

void TestBusGuard::init()
{
    QAccessible::setActive(false);
}

void TestBusGuard::cleanup()
{
    bridgeBus().unregisterObject(ObjectsPath);
    delete placed; // and the guard, its child
    QAccessible::setActive(false);
}

void TestBusGuard::cleanupTestCase()
{
    box.reset();
    QDBusConnection::disconnectFromBus(QStringLiteral("client"));
    QDBusConnection::disconnectFromBus(QStringLiteral("a11y"));
    daemon.kill();
    daemon.waitForFinished();
}

// The bridge takes its place right after it turns accessibility on: a guard
// that looked at once would find nothing and stand in only at its next look,
// leaving the bridge open to the bus till then.
void TestBusGuard::guardStandsInFrontOnceTheEventLoopRuns()
{
    StandardError errors;
    auto *standIn = new StandInBridge;
    placed = standIn;
    subscribeAsQtsBridge(standIn);
    bridgeTakesItsPlace(standIn);
    QVERIFY(!guardIsInFront(standIn));
    QCoreApplication::processEvents();
    QVERIFY2(guardIsInFront(standIn), "the guard stood in front at the event loop's first turn");
    QCOMPARE(standIn->askedAgain, 1);
    QVERIFY2(!errors.said().contains(CannotGuard) && !errors.said().contains(NoReAsk)
                 && !errors.said().contains(NoListenerWatch),
             qPrintable(errors.said()));
}

// Under load the bridge was seen to take its place seconds after it turned
// accessibility on; the guard looks for it for 10 s.
void TestBusGuard::aBridgeNineSecondsLateIsGuarded()
{
    StandardError errors;
    QAccessible::setActive(true);
    QTest::qWait(9000);
    auto *standIn = new StandInBridge;
    placed = standIn;
    subscribeAsQtsBridge(standIn);
    QVERIFY(bridgeBus().registerVirtualObject(ObjectsPath, standIn, QDBusConnection::SubPath));
    QVERIFY2(eventually([&] { return guardIsInFront(standIn); }, std::chrono::seconds(1)),
             "the guard stood in front of a bridge 9 s late");
    QVERIFY2(!errors.said().contains(CannotGuard), qPrintable(errors.said()));
}

void TestBusGuard::aBridgeThatNeverComesIsSaidOnStandardErrorAfterTenSeconds()
{
    StandardError errors;
    QAccessible::setActive(true);
    QTest::qWait(9500);
    QVERIFY2(!errors.said().contains(CannotGuard),
             "nothing said while the guard still looks for the bridge");
    QVERIFY2(
        eventually([&] { return errors.said().contains(CannotGuard); }, std::chrono::seconds(5)),
        "said on standard error that the guard cannot stand in front");
}

// The guard has Qt's bridge ask the registry again through a slot of Qt's
// own, by its name: a Qt without it must be said, not passed over.
void TestBusGuard::aBridgeThatTakesNoSecondAskIsSaidOnStandardError()
{
    StandardError errors;
    auto *withoutSlot = new BridgeWithoutItsSlot;
    placed = withoutSlot;
    bridgeTakesItsPlace(withoutSlot);
    QVERIFY(eventually([&] { return guardIsInFront(withoutSlot); }));
    QVERIFY2(errors.said().contains(NoReAsk), qPrintable(errors.said()));
}

void TestBusGuard::callsAreKeptWithinTheText_data()
{
    QTest::addColumn<QString>("interface");
    QTest::addColumn<QString>("member");
    QTest::addColumn<QVariantList>("arguments");
    QTest::addColumn<QString>("clipboard");
    // The arguments the bridge is handed, or the error the client gets.
    QTest::addColumn<QVariantList>("handed");
    QTest::addColumn<QString>("error");

    const QString text = QStringLiteral("Text");
    const QString editable = QStringLiteral("EditableText");
    const QString invalid = QStringLiteral("org.freedesktop.DBus.Error.InvalidArgs");
    const auto marks = [](int count) { return u'a' + QString(count, QChar(0x0301)); };
    const QString most(longestTextFromTheBus, u'x');
    const QString one = most + u'x';
    // The box holds "abcdef", 6 characters.
    const QString fills(longestTextFromTheBus - 6, u'x');
    const QString overfills = fills + u'x';
    const int far = std::numeric_limits<int>::max();
    const int near = std::numeric_limits<int>::min();

    QTest::newRow("SetTextContents of 32,768 characters")
        << editable << "SetTextContents" << QVariantList{most} << "" << QVariantList{most} << "";
    QTest::newRow("SetTextContents of 32,769 characters")
        << editable << "SetTextContents" << QVariantList{one} << "" << QVariantList{} << invalid;
    QTest::newRow("InsertText that leaves 32,768 characters")
        << editable << "InsertText" << QVariantList{0, fills, int(fills.size())} << ""
        << QVariantList{0, fills, int(fills.size())} << "";
    QTest::newRow("InsertText that leaves 32,769 characters")
        << editable << "InsertText" << QVariantList{0, overfills, int(overfills.size())} << ""
        << QVariantList{} << invalid;
    QTest::newRow("SetTextContents of a letter with 30 combining marks")
        << editable << "SetTextContents" << QVariantList{marks(30)} << "" << QVariantList{marks(30)}
        << "";
    QTest::newRow("SetTextContents of a letter with 31 combining marks")
        << editable << "SetTextContents" << QVariantList{marks(31)} << "" << QVariantList{}
        << invalid;
    QTest::newRow("InsertText of a letter with 30 combining marks")
        << editable << "InsertText" << QVariantList{1, marks(30), 31} << ""
        << QVariantList{1, marks(30), 31} << "";
    QTest::newRow("InsertText of a letter with 31 combining marks, cut to its letter")
        << editable << "InsertText" << QVariantList{1, marks(31), 1} << "" << QVariantList{}
        << invalid;
    QTest::newRow("PasteText of a letter with 30 combining marks")
        << editable << "PasteText" << QVariantList{2} << marks(30) << QVariantList{2} << "";
    QTest::newRow("PasteText of a letter with 31 combining marks")
        << editable << "PasteText" << QVariantList{2} << marks(31) << QVariantList{} << invalid;
    QTest::newRow("PasteText that leaves 32,768 characters")
        << editable << "PasteText" << QVariantList{2} << fills << QVariantList{2} << "";
    QTest::newRow("PasteText that leaves 32,769 characters")
        << editable << "PasteText" << QVariantList{far} << overfills << QVariantList{} << invalid;
    QTest::newRow("PasteText past the end")
        << editable << "PasteText" << QVariantList{far} << "pq" << QVariantList{6} << "";
    QTest::newRow("InsertText past the end, longer than its length")
        << editable << "InsertText" << QVariantList{99, QStringLiteral("xyz"), 2} << ""
        << QVariantList{6, QStringLiteral("xy"), 2} << "";
    QTest::newRow("InsertText with a length past its text")
        << editable << "InsertText" << QVariantList{-4, QStringLiteral("xyz"), far} << ""
        << QVariantList{0, QStringLiteral("xyz"), 3} << "";
    QTest::newRow("DeleteText to before its start")
        << editable << "DeleteText" << QVariantList{2, -1048576} << "" << QVariantList{2, 2} << "";
    QTest::newRow("CutText to the end")
        << editable << "CutText" << QVariantList{3, -1} << "" << QVariantList{3, 6} << "";
    QTest::newRow("GetText of all there is")
        << text << "GetText" << QVariantList{near, far} << "" << QVariantList{0, 6} << "";
    QTest::newRow("GetText to the end")
        << text << "GetText" << QVariantList{2, -1} << "" << QVariantList{2, 6} << "";
    QTest::newRow("SetSelection past the end")
        << text << "SetSelection" << QVariantList{0, 9, 12} << "" << QVariantList{0, 6, 6} << "";
    QTest::newRow("SetCaretOffset far past the end")
        << text << "SetCaretOffset" << QVariantList{far} << "" << QVariantList{6} << "";
    QTest::newRow("ScrollSubstringToPoint keeps its point")
        << text << "ScrollSubstringToPoint" << QVariantList{-1, far, 0u, -7, 9} << ""
        << QVariantList{0, 6, 0u, -7, 9} << "";
    QTest::newRow("GetTextAtOffset is handed on as it came")
        << text << "GetTextAtOffset" << QVariantList{far, 0u} << "" << QVariantList{far, 0u} << "";
    QTest::newRow("GetText with strings for offsets")
        << text << "GetText" << QVariantList{QStringLiteral("0"), QStringLiteral("1")} << ""
        << QVariantList{} << invalid;
}

void TestBusGuard::callsAreKeptWithinTheText()
{
    QFETCH(QString, interface);
    QFETCH(QString, member);
    QFETCH(QVariantList, arguments);
    QFETCH(QString, clipboard);
    QFETCH(QVariantList, handed);
    QFETCH(QString, error);

    auto *standIn = new StandInBridge;
    placed = standIn;
    subscribeAsQtsBridge(standIn);
    bridgeTakesItsPlace(standIn);
    QVERIFY(eventually([&] { return guardIsInFront(standIn); }));
    QGuiApplication::clipboard()->setText(clipboard);

    const QString path = QStringLiteral("%1/%2").arg(
        ObjectsPath,
        QString::number(QAccessible::uniqueId(QAccessible::queryAccessibleInterface(box.get()))));
    QDBusMessage call = QDBusMessage::createMethodCall(
        bridgeBus().baseService(), path, QStringLiteral("org.a11y.atspi.") + interface, member);
    call.setArguments(arguments);
    const QDBusPendingCall pending =
        QDBusConnection(QStringLiteral("client")).asyncCall(call, 10000);
    QVERIFY(eventually([&] { return pending.isFinished(); }, std::chrono::seconds(10)));
    const QDBusMessage reply = pending.reply();
    if (!error.isEmpty()) {
        QCOMPARE(reply.errorName(), error);
        QCOMPARE(standIn->handed.size(), 0);
        return;
    }
    QCOMPARE(reply.type(), QDBusMessage::ReplyMessage);
    QCOMPARE(standIn->handed.size(), 1);
    QCOMPARE(standIn->handed.constFirst().arguments(), handed);
}

// Qt's bridge says on standard error, each time, that it has no Get of a
// property (Qt 6.8.2: Accessible.Locale), and does not take the call: under
// 10,000 GetAll, 10,000 lines. What the bridge refuses, it is not asked again,
// by Get or GetAll. (A refusal the bridge sends a client's Get itself goes to
// the client, unseen by the guard: that one is learnt at the first GetAll.)
void TestBusGuard::aPropertyTheBridgeDoesNotAnswerIsAskedOfItOnce_data()
{
    QTest::addColumn<QString>("refusal"); // the bridge's own error; empty: not taken
    QTest::addColumn<bool>("getFirst");   // a client's Get comes before the GetAll
    QTest::addColumn<QString>("error");   // what a client's Get is told
    const QString unknownMethod = QStringLiteral("org.freedesktop.DBus.Error.UnknownMethod");
    const QString unknownProperty = QStringLiteral("org.freedesktop.DBus.Error.UnknownProperty");
    QTest::newRow("not taken, a Get first") << QString() << true << unknownMethod;
    QTest::newRow("not taken, a GetAll first") << QString() << false << unknownMethod;
    QTest::newRow("refused, a GetAll first") << unknownProperty << false << unknownProperty;
}

void TestBusGuard::aPropertyTheBridgeDoesNotAnswerIsAskedOfItOnce()
{
    QFETCH(QString, refusal);
    QFETCH(bool, getFirst);
    QFETCH(QString, error);

    auto *bridge = new BridgeWithoutLocale(refusal);
    placed = bridge;
    bridgeTakesItsPlace(bridge);
    QVERIFY(eventually([&] { return guardIsInFront(bridge); }));

    const QString path = QStringLiteral("%1/%2").arg(
        ObjectsPath,
        QString::number(QAccessible::uniqueId(QAccessible::queryAccessibleInterface(box.get()))));
    const auto ask = [&](const QString &member, const QVariantList &arguments) {
        QDBusMessage call = QDBusMessage::createMethodCall(
            bridgeBus().baseService(), path, QStringLiteral("org.freedesktop.DBus.Properties"),
            member);
        call.setArguments(arguments);
        QDBusPendingCall pending = QDBusConnection(QStringLiteral("client")).asyncCall(call, 10000);
        // The guard answers in this thread: its event loop must run.
        if (!eventually([&] { return pending.isFinished(); }, std::chrono::seconds(10)))
            return QDBusMessage::createError(QStringLiteral("test.NoAnswer"), member);
        return pending.reply();
    };
    const QString accessible = QStringLiteral("org.a11y.atspi.Accessible");
    const QVariantList locale{accessible, QStringLiteral("Locale")};

    if (getFirst)
        QCOMPARE(ask(QStringLiteral("Get"), locale).errorName(), error);
    for (int round = 0; round < 2; ++round) {
        const QDBusMessage all = ask(QStringLiteral("GetAll"), {accessible});
        QCOMPARE(all.type(), QDBusMessage::ReplyMessage);
        const QVariantMap map = qdbus_cast<QVariantMap>(all.arguments().value(0));
        QVERIFY(map.contains(QStringLiteral("Name")));
        QVERIFY(!map.contains(QStringLiteral("Locale")));
    }
    QCOMPARE(ask(QStringLiteral("Get"), locale).errorName(), error);
    QCOMPARE(bridge->localesAsked(), 1);
}

QTEST_MAIN(TestBusGuard)
#include "test_busguard.moc"
