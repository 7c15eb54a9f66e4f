#pragma once

#include "core/localization/translations.h"
#include "core/localization/toolkit_translations.h"
#include "core/provider/provider.h"

#include <QObject>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

#include <memory>

class QQmlEngine;
class QJSEngine;

namespace wendrake {

// The catalogue for QML. Bind through `tr`, so a binding is evaluated again when the locale changes:
//   text: L10n.tr.text("pages.home.title")
//   text: L10n.tr.rich("intro.info"); onLinkActivated: (tap) => ...   (StyledText, a link per tap)
class L10n : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(L10n)
    QML_SINGLETON
    Q_PROPERTY(wendrake::L10n *tr READ tr NOTIFY changed)
    Q_PROPERTY(QString locale READ locale NOTIFY changed)
    Q_PROPERTY(QString languageCode READ languageCode NOTIFY changed)
    Q_PROPERTY(bool reloading READ reloading NOTIFY reloadingChanged)

public:
    // The process's instance; QML gets this one.
    static L10n *instance();
    static L10n *create(QQmlEngine *, QJSEngine *);

    L10n *tr() { return this; }
    QString locale() const;
    QString languageCode() const;
    bool reloading() const { return m_reloading; }

    Q_INVOKABLE QString text(const QString &key, const QVariantMap &params = {}) const;
    // A rich text as StyledText: each tappable piece a link whose address is its tap's name.
    Q_INVOKABLE QString rich(const QString &key, const QVariantMap &params = {}) const;
    Q_INVOKABLE bool has(const QString &key) const;

    const Translations &translations() const { return *m_translations; }
    std::shared_ptr<const Translations> current() const { return m_translations; }
    // A new catalogue (or the same one, reloading) to serve; Qt's component texts follow its locale.
    void setTranslations(std::shared_ptr<const Translations> translations, bool reloading = false);
    // Serves what translationsProvider holds in `container`, from now on.
    void follow(ProviderContainer &container);

signals:
    void changed();
    void reloadingChanged();

private:
    explicit L10n(QObject *parent = nullptr);

    std::shared_ptr<const Translations> m_translations;
    bool m_reloading = false;
    ToolkitTranslations m_toolkit;
    Subscription m_following;
};

} // namespace wendrake
