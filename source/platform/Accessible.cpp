// SPDX-License-Identifier: MIT
#include "platform/Accessible.h"

#include <QAccessibleWidget>
#include <QVariant>
#include <QWidget>

namespace platform {
namespace {

constexpr char kRoleProperty[] = "_quarvel_accessibleRole";

// Carries the press action; a child of the widget, so it goes with it.
class RoleTag : public QObject {
public:
    explicit RoleTag(QWidget* w, std::function<void()> f) : QObject(w), press(std::move(f)) {}
    std::function<void()> press;
};

// A caption without its mnemonic marks ("&Open" reads "Open", "&&" reads "&").
QString withoutMnemonics(const QString& caption)
{
    QString out;
    out.reserve(caption.size());
    for (qsizetype i = 0; i < caption.size(); ++i) {
        if (caption[i] == QLatin1Char('&')) {
            if (i + 1 < caption.size() && caption[i + 1] == QLatin1Char('&'))
                out += caption[++i];
            continue;
        }
        out += caption[i];
    }
    return out;
}

class RoleInterface : public QAccessibleWidget {
public:
    RoleInterface(QWidget* w, QAccessible::Role role, std::function<void()> press)
        : QAccessibleWidget(w, role), m_press(std::move(press))
    {
    }

    QString text(QAccessible::Text t) const override
    {
        QString s = QAccessibleWidget::text(t);
        // A link or button drawn as a label is named by its caption unless it has a name.
        if (t == QAccessible::Name && s.isEmpty() && m_press)
            s = withoutMnemonics(widget()->property("text").toString());
        return s;
    }

    QStringList actionNames() const override
    {
        QStringList names = QAccessibleWidget::actionNames();
        if (m_press)
            names.prepend(pressAction());
        return names;
    }

    void doAction(const QString& action) override
    {
        if (action == pressAction() && m_press) {
            if (widget()->isEnabled())
                m_press();
            return;
        }
        QAccessibleWidget::doAction(action);
    }

private:
    std::function<void()> m_press;
};

QAccessibleInterface* roleFactory(const QString&, QObject* object)
{
    if (!object || !object->isWidgetType())
        return nullptr;
    const QVariant role = object->property(kRoleProperty);
    if (!role.isValid())
        return nullptr;
    std::function<void()> press;
    for (QObject* c : object->children())
        if (auto* tag = dynamic_cast<RoleTag*>(c)) {
            press = tag->press;
            break;
        }
    return new RoleInterface(static_cast<QWidget*>(object), QAccessible::Role(role.toInt()), std::move(press));
}

} // namespace

void setAccessibleRole(QWidget* widget, QAccessible::Role role, std::function<void()> press)
{
    static const bool installed = [] {
        QAccessible::installFactory(&roleFactory);
        return true;
    }();
    (void)installed;
    if (!widget)
        return;
    widget->setProperty(kRoleProperty, int(role));
    if (press)
        new RoleTag(widget, std::move(press));
}

} // namespace platform
