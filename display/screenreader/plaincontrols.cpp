/*
 * Describes labels and push buttons to assistive tools outside Windows; on Windows all but the
 * factory is compiled out, and the factory gives null. Both interfaces answer what they can from
 * the widget and leave the rest, empty answers included, to QAccessibleWidget. They keep no copy
 * of the widget's text or state, so each question is answered from the widget as it is at that
 * moment.
 */
#include "screenreader/plaincontrols.h"

#include "screenreader/devicepixels.h"

#include <QAccessibleWidget>
#include <QKeySequence>
#include <QLabel>
#include <QPushButton>
#include <QTextDocument>

#ifndef Q_OS_WIN
namespace {

// A text without the ampersands that mark a mnemonic ("&&" is an ampersand).
QString withoutMnemonic(const QString &text)
{
    QString plain;
    plain.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        // A lone ampersand is dropped, also at the very end; of a pair the first is skipped and
        // the second kept, so "Save && &Quit" becomes "Save & Quit".
        if (text[i] == u'&') {
            if (i + 1 < text.size() && text[i + 1] == u'&')
                ++i;
            else
                continue;
        }
        plain += text[i];
    }
    return plain;
}

class LabelAccessible : public QAccessibleWidget
{
public:
    explicit LabelAccessible(QLabel *label)
        : QAccessibleWidget(label, QAccessible::StaticText)
    { }

    QRect rect() const override { return screenRect(widget()); }

    QString text(QAccessible::Text t) const override
    {
        QString str;
        if (t == QAccessible::Name) {
            str = widget()->accessibleName();
            if (str.isEmpty()) {
                str = label()->text();
                // Under the automatic format the text itself decides, as it does for the label's
                // drawing, so that markup is read as the words it shows and not as tags.
                if (label()->textFormat() == Qt::RichText
                    || (label()->textFormat() == Qt::AutoText && Qt::mightBeRichText(str))) {
                    QTextDocument document;
                    document.setHtml(str);
                    str = document.toPlainText();
                }
                // A label without a buddy shows its ampersands as they are, so they are taken out
                // only when there is one.
                if (label()->buddy())
                    str = withoutMnemonic(str);
            }
        }
        return str.isEmpty() ? QAccessibleWidget::text(t) : str;
    }

    // It is the label for its buddy.
    QList<QPair<QAccessibleInterface *, QAccessible::Relation>> relations(
        QAccessible::Relation match) const override
    {
        auto list = QAccessibleWidget::relations(match);
        // The relations asked for come as a set of flags, so this one is added only when it is
        // among them. Without a buddy the query gives null and nothing is added.
        if (match & QAccessible::Labelled)
            if (QAccessibleInterface *buddy =
                    QAccessible::queryAccessibleInterface(label()->buddy()))
                list.append({buddy, QAccessible::Labelled});
        return list;
    }

private:
    QLabel *label() const { return static_cast<QLabel *>(widget()); }
};

class ButtonAccessible : public QAccessibleWidget
{
public:
    explicit ButtonAccessible(QPushButton *button)
        : QAccessibleWidget(button, QAccessible::Button)
    {
        // Lets Qt report the objects connected to clicked() as controlled by this button.
        addControllingSignal(QStringLiteral("clicked()"));
    }

    QRect rect() const override { return screenRect(widget()); }

    QString text(QAccessible::Text t) const override
    {
        QString str;
        if (t == QAccessible::Name) {
            str = widget()->accessibleName();
            if (str.isEmpty())
                str = withoutMnemonic(button()->text());
        } else if (t == QAccessible::Accelerator && button()->isDefault()) {
            str = QKeySequence(Qt::Key_Enter).toString(QKeySequence::NativeText);
        }
        return str.isEmpty() ? QAccessibleWidget::text(t) : str;
    }

    QAccessible::State state() const override
    {
        QAccessible::State s = QAccessibleWidget::state();
        s.pressed = button()->isDown();
        s.defaultButton = button()->isDefault();
        return s;
    }

    QStringList actionNames() const override
    {
        QStringList names;
        // A disabled button does not offer the press, in step with doAction, which then ignores
        // whatever action it is given.
        if (widget()->isEnabled())
            names << pressAction();
        return names + QAccessibleWidget::actionNames();
    }

    void doAction(const QString &action) override
    {
        if (!widget()->isEnabled())
            return;
        // animateClick shows the button pressed and clicks it a moment later, so this returns
        // before the slots of clicked() have run.
        if (action == pressAction())
            button()->animateClick();
        else
            QAccessibleWidget::doAction(action);
    }

    QStringList keyBindingsForAction(const QString &action) const override
    {
        if (action == pressAction())
            return {button()->shortcut().toString()};
        return {};
    }

private:
    QPushButton *button() const { return static_cast<QPushButton *>(widget()); }
};

} // namespace
#endif

// The name is compared and then the object cast, so a subclass is accepted too when it is asked
// for under its base class's name. The new interface passes to the caller.
QAccessibleInterface *accessiblePlainControl(const QString &className, QObject *object)
{
#ifdef Q_OS_WIN
    Q_UNUSED(className);
    Q_UNUSED(object);
    return nullptr;
#else
    // A label that shows a picture, and a button with a menu or a state of
    // its own, are left to Qt.
    if (className == QLatin1String("QLabel"))
        if (auto *label = qobject_cast<QLabel *>(object);
            label && label->pixmap().isNull() && !label->movie())
            return new LabelAccessible(label);
    if (className == QLatin1String("QPushButton"))
        if (auto *button = qobject_cast<QPushButton *>(object);
            button && !button->menu() && !button->isCheckable())
            return new ButtonAccessible(button);
    return nullptr;
#endif
}
