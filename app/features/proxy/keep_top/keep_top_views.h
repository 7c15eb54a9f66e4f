/*
 * Declares the QML-facing state objects of the keep-top feature and the watcher they share.
 * KeepTopActionState and KeepTopFooterState each own an ActiveProfileWatch by value. Each
 * recomputes its properties when the watch emits changed, using a ProviderContainer that QML
 * passes in as a plain QObject. Most read-only properties share one changed signal, so any
 * recompute refreshes every binding, while the footer's QML-set inputs notify inputsChanged.
 * KeepTopDialogState and RegionMenuModel hold only what QML sets and derive their read-only
 * properties on every read.
 */
#pragma once

#include "core/provider/provider.h"
#include "features/profile/model/profile_entity.h"
#include "features/proxy/keep_top/keep_top_footer.h"
#include "features/proxy/overview/outbound_list_model.h"

#include <QColor>
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QTimer>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <QCoro/QCoroTask>

#include <chrono>
#include <functional>
#include <optional>

namespace wendrake {

// The active profile and its proxy count (0 while it loads or after an error), followed.
class ActiveProfileWatch : public QObject {
    Q_OBJECT
public:
    explicit ActiveProfileWatch(QObject *parent = nullptr) : QObject(parent) {}
    // Replaces both subscriptions; a null container clears the profile and the total.
    void setContainer(ProviderContainer *container);
    const std::optional<ProfileEntity> &profile() const { return m_profile; }
    int total() const { return m_total; }

signals:
    // Emitted after every profile or count event, even when nothing changed.
    void changed();

private:
    // Re-reads the active profile and subscribes to the count again when the id differs from
    // m_countOf.
    void onProfile();
    void onCount();

    QPointer<ProviderContainer> m_container;
    // Assigned {} whenever the container changes.
    Subscription m_profileSub;
    Subscription m_countSub;
    std::optional<ProfileEntity> m_profile;
    // The id of the profile whose count is followed; empty when there is none.
    QString m_countOf;
    int m_total = 0;
};

// The app bar's keep-top button.
class KeepTopActionState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QObject *container READ container WRITE setContainer NOTIFY containerChanged)
    Q_PROPERTY(bool visible READ visible NOTIFY changed)
    Q_PROPERTY(bool inForce READ inForce NOTIFY changed)
public:
    explicit KeepTopActionState(QObject *parent = nullptr);
    // Hands the container to QML only as a QObject.
    QObject *container() const { return m_container; }
    void setContainer(QObject *container);
    bool visible() const { return m_look.visible; }
    bool inForce() const { return m_look.inForce; }
    Q_INVOKABLE void choose();

signals:
    void containerChanged();
    void changed();

private:
    void update();

    // Follows the container without owning it, and becomes null once the container is destroyed.
    QPointer<ProviderContainer> m_container;
    ActiveProfileWatch m_watch;
    // Recomputed on every change of the watch.
    KeepTopActionLook m_look;
};

// The keep-top card of the proxies page.
class KeepTopFooterState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QObject *container READ container WRITE setContainer NOTIFY containerChanged)
    Q_PROPERTY(int awake READ awake WRITE setAwake NOTIFY inputsChanged)
    Q_PROPERTY(OutboundListModel *source READ source WRITE setSource NOTIFY inputsChanged)
    Q_PROPERTY(bool dark READ dark WRITE setDark NOTIFY inputsChanged)
    Q_PROPERTY(bool shown READ shown NOTIFY changed)
    Q_PROPERTY(bool busy READ busy NOTIFY changed)
    Q_PROPERTY(bool handPicked READ handPicked NOTIFY changed)
    Q_PROPERTY(bool keeping READ keeping NOTIFY changed)
    Q_PROPERTY(bool testing READ testing NOTIFY changed)
    Q_PROPERTY(QString mode READ mode NOTIFY changed)
    Q_PROPERTY(QString modeText READ modeText NOTIFY changed)
    Q_PROPERTY(QColor amber READ amber NOTIFY changed)
    Q_PROPERTY(QColor green READ green NOTIFY changed)
    Q_PROPERTY(int total READ total NOTIFY changed)
    Q_PROPERTY(int keep READ keep NOTIFY changed)
    Q_PROPERTY(int shownNumber READ shownNumber NOTIFY changed)
    Q_PROPERTY(int running READ running NOTIFY changed)
    Q_PROPERTY(int barTop READ barTop NOTIFY changed)
    Q_PROPERTY(qreal runningShare READ runningShare NOTIFY changed)
    Q_PROPERTY(qreal topShare READ topShare NOTIFY changed)
    Q_PROPERTY(qreal testedShare READ testedShare NOTIFY changed)
    Q_PROPERTY(qreal answeringShare READ answeringShare NOTIFY changed)
    Q_PROPERTY(int answering READ answering NOTIFY changed)
    Q_PROPERTY(int failing READ failing NOTIFY changed)
    Q_PROPERTY(bool showTally READ showTally NOTIFY changed)
    Q_PROPERTY(int faster READ faster NOTIFY changed)
    Q_PROPERTY(int sleeping READ sleeping NOTIFY changed)
    Q_PROPERTY(int waiting READ waiting NOTIFY changed)
    Q_PROPERTY(bool showRestingNote READ showRestingNote NOTIFY changed)
    Q_PROPERTY(QVariantList countChoices READ countChoices NOTIFY changed)
    Q_PROPERTY(QStringList selection READ selection NOTIFY changed)
    Q_PROPERTY(QString regionText READ regionText NOTIFY changed)
    Q_PROPERTY(QVariantList regions READ regions NOTIFY changed)
    Q_PROPERTY(bool regionMenuOpen READ regionMenuOpen NOTIFY changed)
public:
    explicit KeepTopFooterState(QObject *parent = nullptr);

    QObject *container() const { return m_container; }
    void setContainer(QObject *container);
    int awake() const { return m_awake; }
    void setAwake(int awake);
    OutboundListModel *source() const { return m_source; }
    void setSource(OutboundListModel *source);
    bool dark() const { return m_dark; }
    void setDark(bool dark);

    const KeepTopFooterValues &values() const { return m_values; }
    // Hidden without an active profile, even when the last values said shown.
    bool shown() const { return m_values.shown && m_watch.profile().has_value(); }
    bool busy() const { return m_busy; }
    bool handPicked() const { return m_values.handPicked; }
    bool keeping() const { return m_values.keeping; }
    bool testing() const { return m_values.testing; }
    QString mode() const { return m_values.mode; }
    QString modeText() const;
    QColor amber() const;
    QColor green() const;
    // The active profile's proxy count, used by the share bars and the count choices.
    int total() const { return m_watch.total(); }
    // Updated only while a profile is active.
    int keep() const { return m_keep; }
    int shownNumber() const { return m_values.shownNumber; }
    int running() const { return m_values.running; }
    // Zero while a test runs, so topShare is 0 during a test.
    int barTop() const { return m_values.testing ? 0 : m_values.target; }
    qreal runningShare() const;
    qreal topShare() const;
    qreal testedShare() const;
    qreal answeringShare() const;
    int answering() const { return m_answering; }
    int failing() const { return m_failing; }
    // Shown during a test, or once any outbound has a result.
    bool showTally() const { return m_values.testing || m_failing + m_answering > 0; }
    int faster() const { return m_values.faster; }
    int sleeping() const { return m_values.sleeping; }
    int waiting() const;
    // Hidden during a test.
    bool showRestingNote() const { return m_values.sleeping > 0 && !m_values.testing; }
    QVariantList countChoices() const;
    QStringList selection() const;
    QString regionText() const;
    // Filled by loadRegions with {code, count} maps.
    QVariantList regions() const { return m_regions; }
    bool regionMenuOpen() const { return m_regionMenuOpen; }

    // The mode chip in hand-picked mode: the keep-tags dialog again.
    Q_INVOKABLE void pickAgain();
    // A pick in the count menu; the current value stores nothing.
    Q_INVOKABLE void pickCount(int value);
    Q_INVOKABLE void choose();
    // The region chip's face: loads the profile's countries, then the view opens the menu.
    Q_INVOKABLE void openRegions();
    Q_INVOKABLE void closeRegions();
    Q_INVOKABLE void changeRegions(const QStringList &codes);
    // Stores no filter at once, bypassing the pending list, and then clears any pending edit.
    Q_INVOKABLE void anyRegion() { setRegions({}); }
    Q_INVOKABLE void testAgain();

    // Footer commands, for tests to await.
    QCoro::Task<void> apply(std::function<QCoro::Task<void>(ProfileEntity)> action);
    // Writes only when the set of codes differs from the stored one, then drops the pending edit.
    QCoro::Task<void> setRegions(QStringList codes);
    // Tests the plain outbounds of the shown group after taking a snapshot of their test times.
    QCoro::Task<void> retest();
    // The re-test snapshot is forgotten after this (120 s).
    void setForgetAfter(std::chrono::milliseconds after) { m_forget.setInterval(after); }
    bool snapshotEmpty() const { return m_snapshot.isEmpty(); }

signals:
    void containerChanged();
    void inputsChanged();
    void changed();
    // The region list is loaded: the view opens the menu.
    void regionsReady();

private:
    void update();
    void setSnapshot(QHash<QString, qint64> snapshot);
    // openRegions does not await this; the menu opens when the list arrives.
    QCoro::Task<void> loadRegions();

    QPointer<ProviderContainer> m_container;
    ActiveProfileWatch m_watch;
    QPointer<OutboundListModel> m_source;
    // Set from QML and fed both into the footer values and into the short mode text.
    int m_awake = 0;
    bool m_dark = false;
    KeepTopFooterValues m_values;
    // Mirrors the stored keep so pickCount can skip a repeat; it is 5 until the first profile
    // arrives.
    int m_keep = 5;
    int m_failing = 0;
    int m_answering = 0;
    // Set by apply. pickAgain, pickCount, choose, openRegions and testAgain refuse to start while
    // it is true.
    bool m_busy = false;
    QVariantList m_regions;
    // The region edit not yet stored. changeRegions sets it and setRegions clears it.
    std::optional<QStringList> m_pending;
    bool m_regionMenuOpen = false;
    // Maps each outbound tag to its test time, in seconds, as of when the last re-test began.
    QHash<QString, qint64> m_snapshot;
    // Single-shot; it clears the snapshot when it fires.
    QTimer m_forget;
};

// The keep-top dialog's own state, from its arguments.
class KeepTopDialogState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(int count READ count WRITE setCount NOTIFY changed)
    Q_PROPERTY(int keep READ keep WRITE setKeep NOTIFY changed)
    Q_PROPERTY(bool quick READ quick WRITE setQuick NOTIFY changed)
    Q_PROPERTY(QStringList chosen READ chosen WRITE setChosen NOTIFY changed)
    Q_PROPERTY(QVariantList countries READ countries WRITE setCountries NOTIFY changed)
    Q_PROPERTY(QVariantList choices READ choices NOTIFY changed)
    Q_PROPERTY(QString keepLabel READ keepLabel NOTIFY changed)
    Q_PROPERTY(QString figures READ figures NOTIFY changed)
    Q_PROPERTY(int kept READ kept NOTIFY changed)
    Q_PROPERTY(bool shimmer READ shimmer NOTIFY changed)
    Q_PROPERTY(bool showQuick READ showQuick NOTIFY changed)
    Q_PROPERTY(QString subtitle READ subtitle NOTIFY changed)
public:
    explicit KeepTopDialogState(QObject *parent = nullptr) : QObject(parent) {}

    int count() const { return m_count; }
    void setCount(int count);
    int keep() const { return m_keep; }
    void setKeep(int keep);
    bool quick() const { return m_quick; }
    void setQuick(bool quick);
    QStringList chosen() const { return m_chosen; }
    void setChosen(const QStringList &chosen);
    QVariantList countries() const { return m_countries; }
    void setCountries(const QVariantList &countries);
    QVariantList choices() const;
    QString keepLabel() const;
    QString figures() const;
    int kept() const;
    bool shimmer() const;
    // The quick option is hidden only when keep is -1.
    bool showQuick() const { return m_keep != -1; }
    QString subtitle() const;

    // The answer of the keep button, and of "Choose the proxies yourself" (keep 0).
    Q_INVOKABLE QVariantMap answer() const;
    Q_INVOKABLE QVariantMap pickByHandAnswer() const;

signals:
    void changed();

private:
    int m_count = 0;
    // The default of 5 matches the keep fallback in KeepTopProfile::keepTop.
    int m_keep = 5;
    bool m_quick = true;
    QStringList m_chosen;
    QVariantList m_countries;
};

// The rows of a region menu: {code, flag, name, count, chosen} for the search text.
class RegionMenuModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QVariantList countries READ countries WRITE setCountries NOTIFY changed)
    Q_PROPERTY(QStringList chosen READ chosen WRITE setChosen NOTIFY changed)
    Q_PROPERTY(QString query READ query WRITE setQuery NOTIFY changed)
    Q_PROPERTY(QVariantList rows READ rows NOTIFY changed)
    Q_PROPERTY(QString faceText READ faceText NOTIFY changed)
public:
    explicit RegionMenuModel(QObject *parent = nullptr) : QObject(parent) {}
    QVariantList countries() const { return m_countries; }
    void setCountries(const QVariantList &countries);
    QStringList chosen() const { return m_chosen; }
    void setChosen(const QStringList &chosen);
    QString query() const { return m_query; }
    void setQuery(const QString &query);
    QVariantList rows() const;
    // The chosen flags joined by a blank; empty when none is chosen.
    QString faceText() const;
    // The chosen set with `code` added or removed.
    Q_INVOKABLE QStringList toggled(const QString &code) const;

signals:
    void changed();

private:
    // Holds {code, count} maps; rows reads exactly these two keys.
    QVariantList m_countries;
    QStringList m_chosen;
    // The search text handed to regionCandidates.
    QString m_query;
};

// Small shapes of the keep-top views.
class KeepTopSupport : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
public:
    using QObject::QObject;
    // {dots, lit, more} of KeepTopDots.
    Q_INVOKABLE QVariantMap dots(int kept, int total) const;
};

} // namespace wendrake
