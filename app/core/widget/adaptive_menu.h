#pragma once

#include <QJSValue>
#include <QList>
#include <QObject>
#include <QQmlComponent>
#include <QUrl>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <vector>

class QQmlEngine;
class QJSEngine;

namespace wendrake {

// One entry of an AdaptiveMenu: a title with an optional leading view and trailing icon, an
// optional divider after it and an optional action (without one the entry is disabled).
class AdaptiveMenuItem : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString title READ title WRITE setTitle NOTIFY changed)
    Q_PROPERTY(QQmlComponent *leading READ leading WRITE setLeading NOTIFY changed)
    Q_PROPERTY(QUrl trailingIcon READ trailingIcon WRITE setTrailingIcon NOTIFY changed)
    Q_PROPERTY(bool dividerAfter READ dividerAfter WRITE setDividerAfter NOTIFY changed)
    Q_PROPERTY(QJSValue action READ action WRITE setAction NOTIFY changed)
    Q_PROPERTY(bool hasAction READ hasAction NOTIFY changed)
public:
    using QObject::QObject;

    QString title() const { return m_title; }
    void setTitle(const QString &title) { set(m_title, title); }
    QQmlComponent *leading() const { return m_leading; }
    void setLeading(QQmlComponent *leading) { set(m_leading, leading); }
    QUrl trailingIcon() const { return m_trailing; }
    void setTrailingIcon(const QUrl &icon) { set(m_trailing, icon); }
    bool dividerAfter() const { return m_dividerAfter; }
    void setDividerAfter(bool divider) { set(m_dividerAfter, divider); }
    QJSValue action() const { return m_action; }
    void setAction(const QJSValue &action);
    bool hasAction() const { return m_action.isCallable(); }

    // Runs the action; its result is not used.
    Q_INVOKABLE void trigger();

    // All five values equal; actions compare as the same function.
    bool sameAs(const AdaptiveMenuItem &other) const;

signals:
    void changed();

private:
    template <typename T> void set(T &field, const T &value)
    {
        if (field == value)
            return;
        field = value;
        emit changed();
    }

    QString m_title;
    QQmlComponent *m_leading = nullptr;
    QUrl m_trailing;
    bool m_dividerAfter = false;
    QJSValue m_action;
};

size_t qHash(const AdaptiveMenuItem &item, size_t seed = 0);

// What the menu shows, in order: each item, and a divider after an item that asks for one.
struct MenuEntry {
    enum class Kind { item, divider };
    Kind kind;
    AdaptiveMenuItem *item = nullptr; // the item, or the one the divider follows
    bool operator==(const MenuEntry &) const = default;
};
std::vector<MenuEntry> buildMenuItems(const QList<AdaptiveMenuItem *> &items);

// The views' side of the shared widgets.
class WidgetSupport : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
public:
    using QObject::QObject;
    // [{divider: bool, item: AdaptiveMenuItem}] of buildMenuItems.
    Q_INVOKABLE QVariantList menuEntries(const QVariantList &items) const;
    // The system bars over the overlay as rectangles; a desktop window has none.
    Q_INVOKABLE QVariantList systemBars(bool hasOverlay, double overlayTop, double overlayWidth,
                                        double overlayHeight, double viewHeight) const;
};

} // namespace wendrake
