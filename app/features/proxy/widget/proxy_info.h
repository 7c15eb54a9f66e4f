#pragma once

#include "core/provider/provider.h"
#include "features/proxy/keep_top/keep_top_views.h"
#include "quorvelcore/proto/qcore.pb.h"

#include <QByteArray>
#include <QColor>
#include <QObject>
#include <QPointer>
#include <QVariantList>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

#include <QCoro/QCoroTask>

#include <expected>
#include <optional>
#include <vector>

namespace wendrake {

// The outbound as the streams know it now: the proxies page's group first, then the main groups'
// chain hop and members; the opened one when neither has it any more.
qcore::OutboundInfo liveOutbound(const qcore::OutboundGroup *overview, const qcore::OutboundGroupList *main,
                                 const qcore::OutboundInfo &opened);

// Neither a group, nor hidden, nor a direct, block or dns route.
bool canShareProxy(const qcore::OutboundInfo &outbound);
// The display tag (the tag when that is empty) before its " § " mark.
QString proxyShareName(const qcore::OutboundInfo &outbound);

struct StatusChipLook {
    QString textKey;
    QColor colour;
    bool operator==(const StatusChipLook &) const = default;
};
StatusChipLook statusChipOf(const qcore::OutboundInfo &outbound, bool dark, const QColor &primary,
                            const QColor &error);

// One row of the facts box: a glyph name, a catalogue key and the value.
struct InfoFact {
    QString icon, labelKey, value;
    bool operator==(const InfoFact &) const = default;
};
std::vector<InfoFact> infoFactsOf(const qcore::OutboundInfo &outbound);

// One speed tile as it is drawn.
struct SpeedTileLook {
    QString valueText;
    QColor valueColour;
    bool failed = false;
    bool stale = false;
    bool testing = false;
    // Empty: the tile shows "—" when it has no value.
    QString hintKey;
    bool tappable = false;
    // Derived for the view.
    QColor accent;
    bool dim = false;
    // "spinner", "cross", "hint", "dash" or "value".
    QString centre;
    double backgroundAlpha = 0.12;
};
SpeedTileLook pingTileOf(int urlTestDelay, int sortDelay, bool dark, const QColor &primary, const QColor &error);
SpeedTileLook speedTileOf(qint64 speed, bool cached, bool testing, bool isGroup, bool dark, const QColor &primary,
                          const QColor &error);

// The proxy's own configuration cut out of the active profile's (stored, else generated).
QCoro::Task<std::expected<QString, QString>> loadProxyConfig(QPointer<ProviderContainer> container,
                                                             qcore::OutboundInfo outbound);

// What the proxy information dialog shows, followed live, and its actions.
class ProxyInfoModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QObject *container READ container WRITE setContainer NOTIFY inputsChanged)
    // The outbound the dialog was opened with, as base64 of its message.
    Q_PROPERTY(QString opened READ opened WRITE setOpened NOTIFY inputsChanged)
    Q_PROPERTY(bool dark MEMBER m_dark WRITE setDark NOTIFY inputsChanged)
    Q_PROPERTY(QColor primary MEMBER m_primary WRITE setPrimary NOTIFY inputsChanged)
    Q_PROPERTY(QColor error MEMBER m_error WRITE setError NOTIFY inputsChanged)
    Q_PROPERTY(QString tag READ tag NOTIFY changed)
    Q_PROPERTY(QString title READ title NOTIFY changed)
    Q_PROPERTY(QString countryCode READ countryCode NOTIFY changed)
    Q_PROPERTY(QString organisation READ organisation NOTIFY changed)
    Q_PROPERTY(QString typeText READ typeText NOTIFY changed)
    Q_PROPERTY(QString statusKey READ statusKey NOTIFY changed)
    Q_PROPERTY(QColor statusColour READ statusColour NOTIFY changed)
    Q_PROPERTY(QString failure READ failure NOTIFY changed)
    Q_PROPERTY(bool notSecure READ notSecure NOTIFY changed)
    Q_PROPERTY(QString insecureReason READ insecureReason NOTIFY changed)
    Q_PROPERTY(QVariantList facts READ facts NOTIFY changed)
    Q_PROPERTY(QVariantList tiles READ tiles NOTIFY changed)
    Q_PROPERTY(bool canShare READ canShare NOTIFY changed)
    Q_PROPERTY(bool showPsiphon READ showPsiphon NOTIFY changed)
    Q_PROPERTY(QString psiphonRegion READ psiphonRegion NOTIFY changed)
    Q_PROPERTY(QString psiphonFlag READ psiphonFlag NOTIFY changed)
    Q_PROPERTY(bool showKeepLoaded READ showKeepLoaded NOTIFY changed)
    Q_PROPERTY(bool pinned READ pinned NOTIFY changed)
    Q_PROPERTY(bool pinBusy READ pinBusy NOTIFY changed)
public:
    explicit ProxyInfoModel(QObject *parent = nullptr);

    QObject *container() const { return m_container; }
    void setContainer(QObject *container);
    QString opened() const { return m_openedText; }
    void setOpened(const QString &base64);
    void setDark(bool dark);
    void setPrimary(const QColor &c);
    void setError(const QColor &c);

    const qcore::OutboundInfo &live() const { return m_live; }
    QString tag() const { return QString::fromStdString(m_live.tag()); }
    QString title() const { return QString::fromStdString(m_live.tagdisplay()); }
    QString countryCode() const { return QString::fromStdString(m_live.ipinfo().country_code()); }
    QString organisation() const { return QString::fromStdString(m_live.ipinfo().org()); }
    QString typeText() const;
    QString statusKey() const;
    QColor statusColour() const;
    QString failure() const { return QString::fromStdString(m_live.error()); }
    bool notSecure() const;
    QString insecureReason() const { return QString::fromStdString(m_live.insecurereason()); }
    QVariantList facts() const;
    QVariantList tiles() const;
    bool canShare() const { return canShareProxy(m_live); }
    bool showPsiphon() const;
    QString psiphonRegion() const;
    QString psiphonFlag() const;
    bool showKeepLoaded() const;
    bool pinned() const;
    bool pinBusy() const { return m_pinBusy; }

    Q_INVOKABLE void testPing();
    Q_INVOKABLE void testUpload();
    Q_INVOKABLE void testDownload();
    Q_INVOKABLE void chooseSize();
    // True once the clipboard holds the failure text.
    Q_INVOKABLE bool copyFailure();
    Q_INVOKABLE void setPinned(bool pinned);
    Q_INVOKABLE void pickPsiphonRegion();
    Q_INVOKABLE void share();
    Q_INVOKABLE void edit();

    QCoro::Task<void> pingFlow();
    QCoro::Task<void> pinFlow(bool pinned);
    QCoro::Task<void> psiphonFlow();
    QCoro::Task<void> editFlow();

signals:
    void inputsChanged();
    void changed();
    // The edit made its profile: the dialog closes.
    void closeRequested();

private:
    void follow();
    void refresh();
    std::optional<ChainStatus> psiphonHop() const;

    QPointer<ProviderContainer> m_container;
    QString m_openedText;
    qcore::OutboundInfo m_opened;
    qcore::OutboundInfo m_live;
    std::string m_liveBytes;
    std::vector<Subscription> m_inputs;
    ActiveProfileWatch m_profile;
    bool m_dark = false;
    QColor m_primary, m_error;
    bool m_pinBusy = false;
};

} // namespace wendrake
