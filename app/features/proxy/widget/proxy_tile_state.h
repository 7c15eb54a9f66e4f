#pragma once

#include "features/proxy/overview/proxy_grid_model.h"
#include "features/proxy/widget/proxy_tile_logic.h"

#include <QAbstractListModel>
#include <QColor>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

namespace wendrake {

// Everything one proxy row shows, from its cell of the page's grid. It remembers the row state
// and address of the outbound it showed last, so a change of the same outbound pops its mark and
// a newly found address plays its arrival; a recycled cell showing another outbound does neither.
class ProxyTileState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    // Inputs.
    Q_PROPERTY(ProxyGridModel *grid READ grid WRITE setGrid NOTIFY inputsChanged)
    Q_PROPERTY(int section READ section WRITE setSection NOTIFY inputsChanged)
    Q_PROPERTY(int position READ position WRITE setPosition NOTIFY inputsChanged)
    Q_PROPERTY(QString pingStyle READ pingStyle WRITE setPingStyle NOTIFY inputsChanged)
    Q_PROPERTY(bool dark READ dark WRITE setDark NOTIFY inputsChanged)
    Q_PROPERTY(QColor onSurfaceVariant MEMBER m_onSurfaceVariant WRITE setOnSurfaceVariant NOTIFY inputsChanged)
    Q_PROPERTY(QColor primary MEMBER m_primary WRITE setPrimary NOTIFY inputsChanged)
    Q_PROPERTY(bool showPing MEMBER m_showPing WRITE setShowPing NOTIFY inputsChanged)
    Q_PROPERTY(bool delayTesting MEMBER m_delayTesting WRITE setDelayTesting NOTIFY inputsChanged)
    Q_PROPERTY(QStringList pinnedTags MEMBER m_pinnedTags WRITE setPinnedTags NOTIFY inputsChanged)
    // Instead of the grid's cell: a row of a list with the proxy list's roles, selected when chosen.
    Q_PROPERTY(QAbstractListModel *rows READ rows WRITE setRows NOTIFY inputsChanged)
    Q_PROPERTY(int row READ row WRITE setRow NOTIFY inputsChanged)
    Q_PROPERTY(bool chosen MEMBER m_chosen WRITE setChosen NOTIFY inputsChanged)
    // Outputs.
    Q_PROPERTY(bool valid READ valid NOTIFY namesChanged)
    Q_PROPERTY(QString tag MEMBER m_tag NOTIFY namesChanged)
    Q_PROPERTY(QString title MEMBER m_title NOTIFY namesChanged)
    // The title's leading emoji, drawn as a picture, and the text after it.
    Q_PROPERTY(QString titleEmoji MEMBER m_titleEmoji NOTIFY namesChanged)
    Q_PROPERTY(QString titleText MEMBER m_titleText NOTIFY namesChanged)
    Q_PROPERTY(QString typeText MEMBER m_typeText NOTIFY namesChanged)
    Q_PROPERTY(bool hasScanner MEMBER m_hasScanner NOTIFY namesChanged)
    Q_PROPERTY(QString scannerHead MEMBER m_scannerHead NOTIFY namesChanged)
    Q_PROPERTY(QString scannerEndpoint MEMBER m_scannerEndpoint NOTIFY namesChanged)
    Q_PROPERTY(QString scannerTail MEMBER m_scannerTail NOTIFY namesChanged)
    Q_PROPERTY(QString groupSelected MEMBER m_groupSelected NOTIFY namesChanged)
    Q_PROPERTY(QString statusTextKey MEMBER m_statusTextKey NOTIFY lookChanged)
    Q_PROPERTY(QString rowState MEMBER m_rowState NOTIFY lookChanged)
    Q_PROPERTY(bool selected MEMBER m_selected NOTIFY lookChanged)
    Q_PROPERTY(bool dimmed MEMBER m_dimmed NOTIFY lookChanged)
    Q_PROPERTY(bool pinned MEMBER m_pinned NOTIFY lookChanged)
    Q_PROPERTY(bool quiet MEMBER m_quiet NOTIFY lookChanged)
    Q_PROPERTY(bool notSecure MEMBER m_notSecure NOTIFY lookChanged)
    Q_PROPERTY(QString markKind MEMBER m_markKind NOTIFY markChanged)
    Q_PROPERTY(QString markKey MEMBER m_markKey NOTIFY markChanged)
    Q_PROPERTY(QColor markColor MEMBER m_markColor NOTIFY markChanged)
    Q_PROPERTY(int markDelay MEMBER m_markDelay NOTIFY markChanged)
    Q_PROPERTY(int markLit MEMBER m_markLit NOTIFY markChanged)
    Q_PROPERTY(qreal markOpacity MEMBER m_markOpacity NOTIFY markChanged)
    Q_PROPERTY(bool markBadge MEMBER m_markBadge NOTIFY markChanged)
    Q_PROPERTY(bool markBadgeClose MEMBER m_markBadgeClose NOTIFY markChanged)
    Q_PROPERTY(QColor restingDelayColor MEMBER m_restingDelayColor NOTIFY markChanged)
    Q_PROPERTY(bool restingClose MEMBER m_restingClose NOTIFY markChanged)
    Q_PROPERTY(int popMs MEMBER m_popMs NOTIFY markChanged)
    Q_PROPERTY(QString slotState MEMBER m_slotState NOTIFY flagChanged)
    Q_PROPERTY(bool waiting MEMBER m_waiting NOTIFY flagChanged)
    Q_PROPERTY(bool fresh MEMBER m_fresh NOTIFY flagChanged)
    Q_PROPERTY(QString countryCode MEMBER m_countryCode NOTIFY flagChanged)
    Q_PROPERTY(QString org MEMBER m_org NOTIFY flagChanged)
    Q_PROPERTY(bool showSpeeds MEMBER m_showSpeeds NOTIFY speedsChanged)
    Q_PROPERTY(qint64 uploadSpeed MEMBER m_up NOTIFY speedsChanged)
    Q_PROPERTY(qint64 downloadSpeed MEMBER m_down NOTIFY speedsChanged)
    Q_PROPERTY(bool uploadTesting MEMBER m_upTesting NOTIFY speedsChanged)
    Q_PROPERTY(bool downloadTesting MEMBER m_downTesting NOTIFY speedsChanged)
    Q_PROPERTY(bool uploadCached MEMBER m_upCached NOTIFY speedsChanged)
    Q_PROPERTY(bool downloadCached MEMBER m_downCached NOTIFY speedsChanged)
    // Ready-made texts: the views bind them straight, so a refresh builds no script strings.
    Q_PROPERTY(QString tileName MEMBER m_tileName NOTIFY namesChanged)
    Q_PROPERTY(QString firstLine MEMBER m_firstLine NOTIFY namesChanged)
    Q_PROPERTY(QString endpointLine MEMBER m_endpointLine NOTIFY namesChanged)
    Q_PROPERTY(QString tailLine MEMBER m_tailLine NOTIFY namesChanged)
    Q_PROPERTY(QString statusText MEMBER m_statusText NOTIFY lookChanged)
    Q_PROPERTY(QString markText MEMBER m_markText NOTIFY markChanged)
    // The scanner's endpoint is shown; a row showing another outbound hides it again.
    Q_PROPERTY(bool revealed MEMBER m_revealed NOTIFY namesChanged)
    Q_PROPERTY(QColor mutedColor READ mutedColor NOTIFY lookChanged)
    Q_PROPERTY(QColor accentColor READ accentColor NOTIFY lookChanged)
    Q_PROPERTY(QColor waitingColor READ waitingColor NOTIFY lookChanged)
    Q_PROPERTY(QColor errorColor READ errorColor NOTIFY lookChanged)
public:
    explicit ProxyTileState(QObject *parent = nullptr);

    ProxyGridModel *grid() const { return m_grid; }
    void setGrid(ProxyGridModel *grid);
    int section() const { return m_section; }
    void setSection(int section);
    int position() const { return m_position; }
    void setPosition(int position);
    QString pingStyle() const { return m_pingStyle; }
    void setPingStyle(const QString &style);
    bool dark() const { return m_dark; }
    void setDark(bool dark);
    void setOnSurfaceVariant(const QColor &c);
    void setPrimary(const QColor &c);
    void setShowPing(bool on);
    void setDelayTesting(bool on);
    void setPinnedTags(const QStringList &tags);
    QAbstractListModel *rows() const { return m_rows; }
    void setRows(QAbstractListModel *rows);
    int row() const { return m_rowInput; }
    void setRow(int row);
    void setChosen(bool chosen);
    bool valid() const { return m_row >= 0; }
    QColor mutedColor() const { return m_colours.muted; }
    QColor accentColor() const { return m_colours.accent; }
    QColor waitingColor() const { return m_colours.waiting; }
    QColor errorColor() const { return m_colours.error; }

    // Reads the cell's outbound again.
    void refresh();
    Q_INVOKABLE void toggleRevealed();

signals:
    void inputsChanged();
    // The outputs in groups that change together, each told only when one of its values changed.
    void namesChanged();
    void lookChanged();
    void markChanged();
    void flagChanged();
    void speedsChanged();
    // The mark of the same outbound changed: play its pop-in.
    void popped();
    // The same outbound shows another kind of mark: fade it in.
    void markReplaced();

private:
    void input();
    void composeLines();
    // The outputs of each notify group, in the order of the signals.
    auto outputs() const;
    template <typename Outputs> void tell(const Outputs &before);
    QColor colourOf(RowColour colour, int delay) const;

    QPointer<ProxyGridModel> m_grid;
    int m_section = 0;
    int m_position = -1;
    QString m_pingStyle = QStringLiteral("number");
    bool m_dark = false;
    QColor m_onSurfaceVariant, m_primary;
    bool m_showPing = true;
    bool m_delayTesting = false;
    QStringList m_pinnedTags;
    QPointer<QAbstractListModel> m_rows;
    int m_rowInput = -1;
    bool m_chosen = false;
    bool m_refreshQueued = false;

    int m_row = -1;
    RowColours m_colours;
    QString m_tag, m_title, m_titleEmoji, m_titleText, m_typeText, m_scannerHead, m_scannerEndpoint, m_scannerTail, m_groupSelected,
        m_statusTextKey, m_rowState, m_markKind, m_markKey, m_slotState, m_countryCode, m_org;
    bool m_hasScanner = false, m_selected = false, m_dimmed = false, m_pinned = false, m_quiet = false,
         m_notSecure = false, m_markBadge = false, m_markBadgeClose = false, m_restingClose = false, m_waiting = false,
         m_fresh = false, m_showSpeeds = false, m_upTesting = false, m_downTesting = false, m_upCached = false,
         m_downCached = false;
    QColor m_markColor, m_restingDelayColor;
    int m_markDelay = 0, m_markLit = 0, m_popMs = 0;
    qreal m_markOpacity = 1;
    qint64 m_up = 0, m_down = 0;
    QString m_tileName, m_firstLine, m_endpointLine, m_tailLine, m_statusText, m_markText;
    bool m_revealed = false;
    // What the last outbound shown was.
    QString m_lastTag, m_lastMarkKey;
    std::optional<ProxyRowState> m_lastState;
    bool m_lastHasIp = false;
};

} // namespace wendrake
