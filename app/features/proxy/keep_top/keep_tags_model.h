#pragma once

#include "core/provider/provider.h"
#include "features/proxy/data/proxy_repository.h"
#include "features/proxy/keep_top/keep_tags_state.h"
#include "core/dialog/speed_test_target.h"

#include <QAbstractListModel>
#include <QColor>
#include <QPointer>
#include <QTimer>
#include <QtQml/qqmlregistration.h>

#include <QCoro/QCoroTask>

#include <chrono>
#include <deque>
#include <functional>
#include <memory>
#include <optional>

namespace wendrake {

class KeepTagsModel;
class ProfileEntity;
struct ProfileProxy;

// Asks which proxies a speed test covers, given the chosen and the shown live counts.
using SpeedTestAsker = std::function<QCoro::Task<std::optional<SpeedTestTarget>>(int chosen, int shown)>;

// What the dialog does outside itself.
struct KeepTagsHost {
    std::function<QCoro::Task<ProxyResult>(QStringList tags)> urlTest;
    std::function<QCoro::Task<void>(QString tag)> speedTest;
    SpeedTestAsker askSpeedTest;
    // Lets the core load every proxy; and brings back what was in force before.
    std::function<QCoro::Task<void>()> wake;
    std::function<QCoro::Task<void>()> restore;
    std::function<void()> toggleConnection;
    // The proxy's details, from a long press on its row.
    std::function<void(qcore::OutboundInfo)> showInfo;
};

// Pauses of the test runs; tests shorten them and move the clock.
struct KeepTagsTimings {
    std::chrono::milliseconds poll{300};
    std::chrono::microseconds noFlagLimit{4'000'000};
    std::chrono::microseconds runLimit{120'000'000};
    std::chrono::milliseconds pingMarks{30'000};
    // Microseconds on a steady clock.
    std::function<qint64()> now;
};
KeepTagsTimings defaultKeepTagsTimings();

// The shown tags (or the tray's hidden chosen ones) as rows with the roles of the proxy list, so
// that a proxy tile reads them as it reads the page's rows, and the dialog's marks on top. Every
// change is a diff: removes and inserts in runs, a reorder as one layout change, then dataChanged.
class KeepTagsRows : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("comes from the keep-tags dialog")
    Q_PROPERTY(int count READ count NOTIFY countChanged)
public:
    enum Role {
        ChosenRole = Qt::UserRole + 100,
        PausedRole,
        PingingRole,
        LiveRole,
        ShowPingRole,
        TrayNameRole,
        TrayDelayRole,
    };
    KeepTagsRows(const KeepTagsModel &model, QObject *parent);

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;
    int count() const { return int(m_rows.size()); }
    Q_INVOKABLE QString tagAt(int row) const;
    const std::vector<int> &rows() const { return m_rows; }

    // Becomes `next` (tag indices) by a diff.
    void update(const std::vector<int> &next);
    // Every row's marks may have changed.
    void touch();

signals:
    void countChanged();

private:
    const KeepTagsModel &m_model;
    std::vector<int> m_rows;
    std::vector<char> m_in;
};

// One facet's options for its menu: key, label, count, ticked, and whether the menu's search
// finds it.
class KeepTagsFacetModel : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("comes from the keep-tags dialog")
    Q_PROPERTY(QString label READ label WRITE setLabel NOTIFY changed)
    Q_PROPERTY(QString query READ query WRITE setQuery NOTIFY changed)
    Q_PROPERTY(QString title READ title NOTIFY changed)
    Q_PROPERTY(bool hasSelection READ hasSelection NOTIFY changed)
    Q_PROPERTY(int count READ count NOTIFY changed)
public:
    enum Role { KeyRole = Qt::UserRole + 1, LabelRole, CountRole, SelectedRole, MatchesRole };
    struct Option {
        QString key, label, searchText;
        int count = 0;
        bool operator==(const Option &) const = default;
    };
    explicit KeepTagsFacetModel(QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    QString label() const { return m_label; }
    void setLabel(const QString &label);
    QString query() const { return m_query; }
    void setQuery(const QString &query);
    QString title() const;
    bool hasSelection() const { return !m_selected.isEmpty(); }
    int count() const { return int(m_options.size()); }
    const std::vector<Option> &options() const { return m_options; }
    bool matches(int row) const;

    void setOptions(std::vector<Option> options, QStringList selected);

signals:
    void changed();
    // The selection the user made; the dialog makes it its filter.
    void selectionRequested(const QStringList &keys);

public:
    // The selection with `key` added or removed; none for the any-item.
    Q_INVOKABLE void tick(const QString &key);
    Q_INVOKABLE void clear() { emit selectionRequested({}); }

private:
    QString m_label, m_query;
    std::vector<Option> m_options;
    QStringList m_selected;
};

// The title of a facet chip: its label, the one selected option's label (its key when it is not
// among the options), or the first one's label, " +" and the number of the others.
QString facetTitle(const QString &label, const std::vector<KeepTagsFacetModel::Option> &options,
                   const QStringList &selected);
// What a country option is found by: each code of the key (a group's codes, or the key), a blank
// and its English name.
QString countrySearchText(const QString &key, const SmallCountryGroups &groups);
QString countryOptionLabel(const QString &key, const SmallCountryGroups &groups, const QString &othersLabel);
// Below 800 ms green, to 1499 orange, then red; lighter in the dark look.
QColor keepTagsPingColor(int delay, bool dark);

// The keep-tags dialog's logic: state, derived values, actions and test runs over one profile's
// proxies. The view binds to it; everything it needs from outside comes through the host.
class KeepTagsModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the keep-top notifier")
    Q_PROPERTY(KeepTagsRows *rows READ rows CONSTANT)
    Q_PROPERTY(KeepTagsRows *tray READ tray CONSTANT)
    Q_PROPERTY(KeepTagsFacetModel *protocols READ protocols CONSTANT)
    Q_PROPERTY(KeepTagsFacetModel *countries READ countries CONSTANT)
    Q_PROPERTY(int total READ total CONSTANT)
    Q_PROPERTY(bool live READ live NOTIFY changed)
    Q_PROPERTY(bool woke READ woke NOTIFY changed)
    Q_PROPERTY(bool connecting READ connecting NOTIFY changed)
    Q_PROPERTY(int chosenCount READ chosenCount NOTIFY changed)
    Q_PROPERTY(int shownCount READ shownCount NOTIFY changed)
    Q_PROPERTY(int answeringCount READ answeringCount NOTIFY changed)
    Q_PROPERTY(int pausedCount READ pausedCount NOTIFY changed)
    Q_PROPERTY(int asleepCount READ asleepCount NOTIFY changed)
    Q_PROPERTY(bool showBanner READ showBanner NOTIFY changed)
    Q_PROPERTY(bool canPing READ canPing NOTIFY changed)
    Q_PROPERTY(bool canSpeedTest READ canSpeedTest NOTIFY changed)
    Q_PROPERTY(QString sort READ sortName NOTIFY changed)
    Q_PROPERTY(QString search READ search WRITE setSearch NOTIFY changed)
    Q_PROPERTY(bool answeringOn READ answeringOn NOTIFY changed)
    Q_PROPERTY(bool pausedOn READ pausedOn NOTIFY changed)
    Q_PROPERTY(bool showChosen READ showChosen NOTIFY changed)
    // "notShown", "allShown" or "chosenHint".
    Q_PROPERTY(QString trayLine READ trayLine NOTIFY changed)
public:
    KeepTagsModel(const std::vector<KeepTagsState::Proxy> &proxies, const QStringList &keepTags, KeepTagsHost host,
                  KeepTagsTimings timings, QObject *parent = nullptr);
    ~KeepTagsModel() override;

    const KeepTagsState &state() const { return m_state; }
    KeepTagsRows *rows() const { return m_rows; }
    KeepTagsRows *tray() const { return m_tray; }
    KeepTagsFacetModel *protocols() const { return m_protocols; }
    KeepTagsFacetModel *countries() const { return m_countries; }
    int total() const { return m_state.count(); }
    bool live() const { return m_state.live(); }
    bool woke() const { return m_woke; }
    bool connecting() const { return m_connecting; }
    int chosenCount() const { return m_state.chosenCount(); }
    int shownCount() const { return int(m_state.shown().size()); }
    int answeringCount() const { return m_state.statusCount(KeepTagsStatus::answering); }
    int pausedCount() const { return m_state.statusCount(KeepTagsStatus::paused); }
    int asleepCount() const { return m_state.asleepCount(); }
    bool showBanner() const { return live() && asleepCount() > 0 && !m_woke; }
    bool canPing() const { return live() && !m_state.shownLive().empty(); }
    bool canSpeedTest() const { return live() && (!m_state.shownLive().empty() || !m_state.chosenLive().empty()); }
    QString sortName() const;
    QString search() const { return m_state.search(); }
    bool answeringOn() const { return m_state.statusOn(KeepTagsStatus::answering); }
    bool pausedOn() const { return m_state.statusOn(KeepTagsStatus::paused); }
    bool showChosen() const { return m_state.showChosen(); }
    QString trayLine() const;
    quint64 generation() const { return m_generation; }
    bool beingPinged(int index) const;
    const QHash<int, qint64> &pingMarks() const { return m_pingMarks; }

    // Inputs from outside.
    void setLive(KeepTagsState::Group group);
    void setConnecting(bool connecting);

    Q_INVOKABLE void toggle(const QString &tag);
    Q_INVOKABLE void selectAll();
    Q_INVOKABLE void selectFastest();
    Q_INVOKABLE void clear();
    Q_INVOKABLE void setSort(const QString &sort);
    void setSort(KeepTagsSort sort);
    void setSearch(const QString &text);
    void setCountryFilter(const QStringList &keys);
    void setProtocolFilter(const QStringList &keys);
    Q_INVOKABLE void flipShowChosen();
    Q_INVOKABLE void flipStatus(const QString &status);
    void flipStatus(KeepTagsStatus status);
    Q_INVOKABLE void wakeAll() { wake(); }
    Q_INVOKABLE void ping() { pingTags(m_state.shownLive()); }
    Q_INVOKABLE void startSpeedTest() { speedTest(); }
    Q_INVOKABLE void toggleConnection();
    Q_INVOKABLE void showInfo(const QString &tag);
    // What the run button closes the dialog with: the chosen tags in profile order.
    Q_INVOKABLE QStringList answer() const { return m_state.chosenTags(); }
    Q_INVOKABLE QColor pingColor(int delay, bool dark) const { return keepTagsPingColor(delay, dark); }
    // The view keeps its model until the view itself is gone, after its closing transition.
    Q_INVOKABLE void stayWith(QObject *view) { setParent(view); }

    QCoro::Task<void> wake();
    QCoro::Task<void> pingTags(std::vector<int> indices);
    QCoro::Task<void> speedTest();
    QCoro::Task<void> speedTestTags(std::vector<int> indices);
    // The dialog closed: without a result after a wake, what was in force before comes back.
    // Every run stops at its next check and the ping marks go.
    void close(bool withResult);

    // Derives everything again now (a live change waits for the next turn of the loop).
    void rebuild();

signals:
    void changed();

private:
    static QCoro::Task<void> worker(QPointer<KeepTagsModel> self, quint64 generation,
                                    std::shared_ptr<std::deque<int>> queue);
    void scheduleRebuild();
    void updateFacets();
    void clearPingMarks();

    KeepTagsState m_state;
    KeepTagsHost m_host;
    KeepTagsTimings m_timings;
    KeepTagsRows *m_rows;
    KeepTagsRows *m_tray;
    KeepTagsFacetModel *m_protocols;
    KeepTagsFacetModel *m_countries;
    bool m_woke = false;
    bool m_connecting = false;
    bool m_closed = false;
    bool m_built = false;
    bool m_lastLive = false;
    bool m_rebuildQueued = false;
    quint64 m_generation = 0;
    QHash<int, qint64> m_pingMarks;
    QTimer m_pingTimer;
};

// The speed-test picker the dialog asks; tests replace it.
extern const Provider<SpeedTestAsker> keepTagsSpeedTestAskerProvider;
extern const Provider<KeepTagsTimings> keepTagsTimingsProvider;

// The dialog's model for one profile, following the proxies overview and the connection, with
// the keep-top notifier, the overview's tests and the connection as its host.
std::unique_ptr<KeepTagsModel> makeKeepTagsModel(ProviderContainer &container, const ProfileEntity &profile,
                                                 const std::vector<ProfileProxy> &proxies);

} // namespace wendrake
