#pragma once

#include "core/localization/app_locale.h"
#include "core/logger/logger.h"
#include "core/model/region.h"
#include "core/provider/provider.h"

#include <QColor>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QUrl>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

#include <QCoro/QCoroTask>

namespace wendrake {

// The first-run page: the automatic region and language on its first showing in the program, the
// language and region picks, the project's pages by mouse and keyboard, and Start.
class IntroPageModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    WENDRAKE_APP_LOGGER(IntroPage)
    Q_PROPERTY(QObject *container READ container WRITE setContainer NOTIFY containerChanged)
    Q_PROPERTY(bool starting READ starting NOTIFY startingChanged)
    // The region option, for its choice tile.
    Q_PROPERTY(QObject *regionPreference READ regionPreference NOTIFY containerChanged)
    // The eight regions' names in the tile's order, and their labels.
    Q_PROPERTY(QStringList regionChoices READ regionChoices CONSTANT)
    Q_PROPERTY(QStringList regionLabels READ regionLabels NOTIFY textsChanged)
    // The stored region's name.
    Q_PROPERTY(QString region READ region NOTIFY regionChanged)
public:
    explicit IntroPageModel(QObject *parent = nullptr);

    QObject *container() const { return m_container; }
    void setContainer(QObject *container);
    bool starting() const { return m_starting; }
    QObject *regionPreference() const;
    static QStringList regionChoices();
    QStringList regionLabels() const;
    QString region() const;

    // Start: once; the opt-out stored first when error reporting is off, then the first run done.
    Q_INVOKABLE void start();
    QCoro::Task<void> startIntro();

    // The language tile stored a new locale ("ptBr"): the region it suggests, unless the user
    // chose one.
    Q_INVOKABLE void languageChosen(const QString &locale);
    QCoro::Task<void> applyLanguage(AppLocale locale);
    // A region picked in the region tile: it wins over everything automatic from now on.
    Q_INVOKABLE void regionChosen(const QString &region);
    QCoro::Task<void> applyRegion(Region region);

    // The page behind a focus stop ("terms-and-conditions", "privacy-policy", "github", "license")
    // or a tap of the rich texts ("tap", "tap_source", "tap_license"); empty for anything else.
    Q_INVOKABLE static QUrl pageOf(const QString &stopOrTap);
    // Opens it in the browser; only http and https pages are opened.
    Q_INVOKABLE void open(const QString &stopOrTap) const;
    // Select, Enter, keypad Enter and Space.
    Q_INVOKABLE static bool isActivationKey(int key);
    // A rich text of the catalogue whose links are coloured by their focus: green for the taps
    // named in `focusedTaps`, blue otherwise.
    Q_INVOKABLE static QString linkedText(const QString &key, const QStringList &focusedTaps);
    Q_INVOKABLE static QColor linkColor(bool focused);

signals:
    void containerChanged();
    void startingChanged();
    void textsChanged();
    void regionChanged();

private:
    QPointer<ProviderContainer> m_container;
    bool m_starting = false;
    Subscription m_regionWatch;
};

} // namespace wendrake
