/*
 * Drives one proxy tile from a row of an outbound list model: either a rows model with an explicit
 * row index, or the grid's source model reached through section and position. Every setter and
 * model signal funnels into input(), which emits inputsChanged at once and queues a single
 * refresh. refresh reads the row's roles, derives the mark, flag, speed and text outputs through
 * the tile-logic helpers, and then tell compares five grouped snapshots so that only the groups
 * that changed emit their signals. The m_last* members remember the previous pass of the same tag,
 * so popped and markReplaced fire only on real transitions.
 */
#include "features/proxy/widget/proxy_tile_state.h"

#include "core/localization/l10n.h"
#include "core/model/enum_traits.h"

#include <tuple>

namespace wendrake {

namespace {

// resting, and any unlisted value, falls through to the last return.
QString markKindName(DelayMark::Kind kind)
{
    switch (kind) {
    case DelayMark::Kind::none:
        return QStringLiteral("none");
    case DelayMark::Kind::number:
        return QStringLiteral("number");
    case DelayMark::Kind::close:
        return QStringLiteral("close");
    case DelayMark::Kind::signal:
        return QStringLiteral("signal");
    case DelayMark::Kind::loading:
        return QStringLiteral("loading");
    case DelayMark::Kind::searching:
        return QStringLiteral("searching");
    case DelayMark::Kind::failedText:
        return QStringLiteral("failedText");
    case DelayMark::Kind::resting:
        break;
    }
    return QStringLiteral("resting");
}

// Reads one role of one row; a QVariant that does not convert gives T's default value, such as an
// empty string or 0.
template <typename T> T roleOf(const QAbstractListModel &m, int row, OutboundListModel::Role role)
{
    return m.data(m.index(row), role).value<T>();
}

} // namespace

ProxyTileState::ProxyTileState(QObject *parent) : QObject(parent)
{
    // The state's text follows the language.
    connect(L10n::instance(), &L10n::changed, this, &ProxyTileState::input);
}

void ProxyTileState::setGrid(ProxyGridModel *grid)
{
    if (m_grid == grid)
        return;
    // Drops every connection from the old grid to this object, including the lambda below.
    if (m_grid)
        disconnect(m_grid, nullptr, this, nullptr);
    m_grid = grid;
    if (m_grid) {
        connect(m_grid, &ProxyGridModel::mappingChanged, this, &ProxyTileState::refresh);
        // Runs only in grid mode, and only when the touched cells include the row shown by the
        // last refresh; it refreshes at once instead of queueing.
        connect(m_grid, &ProxyGridModel::cellsChanged, this, [this] {
            if (!m_rows && m_grid->touched(m_row))
                refresh();
        });
    }
    input();
}

void ProxyTileState::setSection(int section)
{
    if (section != m_section) {
        m_section = section;
        input();
    }
}

void ProxyTileState::setPosition(int position)
{
    if (position != m_position) {
        m_position = position;
        input();
    }
}

void ProxyTileState::setPingStyle(const QString &style)
{
    if (style != m_pingStyle) {
        m_pingStyle = style;
        input();
    }
}

void ProxyTileState::setDark(bool dark)
{
    if (dark != m_dark) {
        m_dark = dark;
        input();
    }
}

void ProxyTileState::setOnSurfaceVariant(const QColor &c)
{
    if (c != m_onSurfaceVariant) {
        m_onSurfaceVariant = c;
        input();
    }
}

void ProxyTileState::setPrimary(const QColor &c)
{
    if (c != m_primary) {
        m_primary = c;
        input();
    }
}

void ProxyTileState::setShowPing(bool on)
{
    if (on != m_showPing) {
        m_showPing = on;
        input();
    }
}

void ProxyTileState::setDelayTesting(bool on)
{
    if (on != m_delayTesting) {
        m_delayTesting = on;
        input();
    }
}

void ProxyTileState::setPinnedTags(const QStringList &tags)
{
    if (tags != m_pinnedTags) {
        m_pinnedTags = tags;
        input();
    }
}

void ProxyTileState::setRows(QAbstractListModel *rows)
{
    if (m_rows == rows)
        return;
    // Drops every connection from the old rows model, so its later changes no longer reach this
    // tile.
    if (m_rows)
        disconnect(m_rows, nullptr, this, nullptr);
    m_rows = rows;
    if (m_rows) {
        // Any change may move or change the row shown: read it again once per turn.
        connect(m_rows, &QAbstractItemModel::dataChanged, this, &ProxyTileState::input);
        connect(m_rows, &QAbstractItemModel::layoutChanged, this, &ProxyTileState::input);
        connect(m_rows, &QAbstractItemModel::rowsInserted, this, &ProxyTileState::input);
        connect(m_rows, &QAbstractItemModel::rowsRemoved, this, &ProxyTileState::input);
        connect(m_rows, &QAbstractItemModel::modelReset, this, &ProxyTileState::input);
    }
    input();
}

void ProxyTileState::setRow(int row)
{
    if (row != m_rowInput) {
        m_rowInput = row;
        input();
    }
}

void ProxyTileState::setChosen(bool chosen)
{
    if (chosen != m_chosen) {
        m_chosen = chosen;
        input();
    }
}

void ProxyTileState::input()
{
    // inputsChanged fires at once for the input properties; the read of the row is deferred.
    emit inputsChanged();
    // Several inputs change together when a cell is bound: one read for all of them.
    if (m_refreshQueued)
        return;
    // The flag is cleared at the start of refresh, so an input arriving during or after a refresh
    // queues a new one.
    m_refreshQueued = true;
    QMetaObject::invokeMethod(this, [this] { refresh(); }, Qt::QueuedConnection);
}

QColor ProxyTileState::colourOf(RowColour colour, int delay) const
{
    // Only the delay role needs the delay; the other roles read m_colours, which refresh sets
    // first.
    switch (colour) {
    case RowColour::delay:
        return delayColor(delay, m_dark);
    case RowColour::error:
        return m_colours.error;
    case RowColour::muted:
        return m_colours.muted;
    case RowColour::accent:
        return m_colours.accent;
    case RowColour::waiting:
        break;
    }
    return m_colours.waiting;
}

auto ProxyTileState::outputs() const
{
    // Five groups, one per change signal: names, look, mark, flag, speeds. A member left out of
    // every tuple never triggers a signal. Because m_row >= 0 sits in the first group, losing or
    // finding the row emits namesChanged.
    return std::make_tuple(
        std::make_tuple(m_row >= 0, m_tag, m_title, m_titleEmoji, m_titleText, m_typeText, m_hasScanner, m_scannerHead, m_scannerEndpoint,
                        m_scannerTail, m_groupSelected, m_tileName, m_firstLine, m_endpointLine, m_tailLine, m_revealed),
        std::make_tuple(m_statusTextKey, m_rowState, m_selected, m_dimmed, m_pinned, m_quiet, m_notSecure, m_statusText,
                        m_colours.muted, m_colours.accent, m_colours.waiting, m_colours.error),
        std::make_tuple(m_markKind, m_markKey, m_markColor, m_markDelay, m_markLit, m_markOpacity, m_markBadge,
                        m_markBadgeClose, m_restingDelayColor, m_restingClose, m_popMs, m_markText),
        std::make_tuple(m_slotState, m_waiting, m_fresh, m_countryCode, m_org),
        std::make_tuple(m_showSpeeds, m_up, m_down, m_upTesting, m_downTesting, m_upCached, m_downCached));
}

// Each group's bindings run again only when one of its values changed: a cell that shows new
// delays leaves its names, flag and speeds alone.
template <typename Outputs> void ProxyTileState::tell(const Outputs &before)
{
    // before must be captured before any member changes, which refresh does as its first step.
    const auto now = outputs();
    if (std::get<0>(now) != std::get<0>(before))
        emit namesChanged();
    if (std::get<1>(now) != std::get<1>(before))
        emit lookChanged();
    if (std::get<2>(now) != std::get<2>(before))
        emit markChanged();
    if (std::get<3>(now) != std::get<3>(before))
        emit flagChanged();
    if (std::get<4>(now) != std::get<4>(before))
        emit speedsChanged();
}

void ProxyTileState::refresh()
{
    // Cleared first, so inputs set while reading queue a fresh pass.
    m_refreshQueued = false;
    const auto before = outputs();
    // Recomputed on every pass because dark, onSurfaceVariant and primary are all inputs.
    m_colours = rowColours(m_dark, m_onSurfaceVariant, m_primary);
    const OutboundListModel *source = m_grid ? m_grid->source() : nullptr;
    const QAbstractListModel *rows = m_rows ? m_rows.data() : source;
    // A rows model takes the row input as it is; otherwise the grid maps section and position to a
    // source row; with neither model, the row is -1.
    m_row = m_rows ? m_rowInput : source ? m_grid->sourceRow(m_section, m_position) : -1;
    // Out of range leaves every other output at its old value. Only m_row changes, so namesChanged
    // fires if the row was shown before.
    if (!rows || m_row < 0 || m_row >= rows->rowCount()) {
        m_row = -1;
        tell(before);
        return;
    }
    using R = OutboundListModel;
    const QAbstractListModel &m = *rows;
    m_tag = roleOf<QString>(m, m_row, R::TagRole);
    m_title = roleOf<QString>(m, m_row, R::NameWithDetourRole);
    auto [emoji, text] = splitLeadingEmoji(m_title);
    m_titleEmoji = std::move(emoji);
    m_titleText = std::move(text);
    m_typeText = roleOf<QString>(m, m_row, R::TypeRole);
    const auto scanner = splitScannerEndpoint(m_typeText);
    m_hasScanner = scanner.has_value();
    m_scannerHead = scanner ? scanner->head : QString();
    m_scannerEndpoint = scanner ? scanner->endpoint : QString();
    m_scannerTail = scanner ? scanner->tail : QString();
    // Only groups show their selected member, trimmed; other rows get an empty string, so
    // composeLines adds no brackets.
    m_groupSelected =
        roleOf<bool>(m, m_row, R::IsGroupRole) ? roleOf<QString>(m, m_row, R::GroupSelectedDisplayRole).trimmed() : QString();
    const ProxyRowState state =
        enumFromName<ProxyRowState>(roleOf<QString>(m, m_row, R::RowStateRole)).value_or(ProxyRowState::untested);
    m_rowState = enumName(state);
    m_statusTextKey = statusTextKey(state);
    // With a rows model the chosen input decides. In grid mode the row is selected when its
    // non-empty tag equals the source's selected tag.
    m_selected = m_rows ? m_chosen : !m_tag.isEmpty() && source->selectedTag() == m_tag;
    m_dimmed = state == ProxyRowState::failed || state == ProxyRowState::resting;
    m_pinned = m_pinnedTags.contains(m_tag);
    // Quiet only in grid mode, while the source is picking a keep-top entry; quiet rows skip pops,
    // fresh addresses and mark replacement.
    m_quiet = !m_rows && source->keepTopPicking();
    m_notSecure = roleOf<bool>(m, m_row, R::NotSecureRole);

    // Any style text other than "signal" counts as number.
    const ProxyPingStyle style = m_pingStyle == QLatin1String("signal") ? ProxyPingStyle::signal : ProxyPingStyle::number;
    const int delay = roleOf<int>(m, m_row, R::DelayRole);
    const int sortDelay = roleOf<int>(m, m_row, R::SortDelayRole);
    const DelayMark mark = delayMarkOf({state, style, m_showPing, m_delayTesting, delay, sortDelay});
    m_markKind = markKindName(mark.kind);
    // Identifies the mark: a new one cross-fades from the old.
    m_markKey = m_rowState + u'/' + m_pingStyle + u'/' + (m_delayTesting ? u'1' : u'0');
    m_markColor = colourOf(mark.colour, mark.delay);
    m_markDelay = mark.delay;
    m_markLit = mark.lit;
    m_markOpacity = mark.opacity;
    m_markBadge = mark.badge;
    m_markBadgeClose = mark.badgeClose;
    m_restingClose = mark.restingClose;
    // Computed from the mark's delay whatever the mark's kind; a mark with no delay (0) gets the
    // under-800 colour.
    m_restingDelayColor = delayColor(mark.delay, m_dark);
    m_popMs = mark.popMs;

    const bool hasIp = roleOf<bool>(m, m_row, R::HasIpRole);
    m_countryCode = roleOf<QString>(m, m_row, R::CountryCodeRole);
    m_org = roleOf<QString>(m, m_row, R::OrgRole);
    // The reconnecting slot is used only in number style; signal style already shows a waiting
    // badge on the mark.
    const bool reconnecting = state == ProxyRowState::reconnecting && style == ProxyPingStyle::number;
    m_slotState = flagSlotStateName(
        flagSlotStateOf(reconnecting, m_countryCode, hasIp, roleOf<QString>(m, m_row, R::IpRole), state));
    // With quiet and reduced motion forced false, this is true exactly for the waiting states.
    m_waiting = !flagSlotStill(state, false, false);

    m_up = roleOf<qint64>(m, m_row, R::UploadSpeedRole);
    m_down = roleOf<qint64>(m, m_row, R::DownloadSpeedRole);
    m_upTesting = roleOf<bool>(m, m_row, R::UploadTestingRole);
    m_downTesting = roleOf<bool>(m, m_row, R::DownloadTestingRole);
    m_upCached = roleOf<bool>(m, m_row, R::UploadCachedRole);
    m_downCached = roleOf<bool>(m, m_row, R::DownloadCachedRole);
    m_showSpeeds = showSpeeds(state, m_up, m_down, m_upTesting, m_downTesting);

    // The same outbound as before: a new state pops, a new address arrives.
    const bool same = m_tag == m_lastTag;
    // Pops and fresh addresses need the same tag as the last pass. The first pass has no last
    // state, so nothing pops then.
    const bool changedState = !m_quiet && same && m_lastState && *m_lastState != state;
    const bool replacedMark = !m_quiet && same && m_lastMarkKey != m_markKey;
    // True only on the pass where the address first arrives: hasIp was false last time and is true
    // now.
    m_fresh = !m_quiet && same && !m_lastHasIp && hasIp;
    // A different outbound hides its endpoint again; this reset comes before composeLines reads
    // the flag.
    if (!same)
        m_revealed = false;
    m_lastTag = m_tag;
    m_lastState = state;
    m_lastHasIp = hasIp;
    m_lastMarkKey = m_markKey;

    m_tileName = QStringLiteral("proxyTile_") + m_tag;
    // Translated on each refresh; a language change queues a refresh through the constructor's
    // connection.
    m_statusText = m_statusTextKey.isEmpty() ? QString() : L10n::instance()->translations().text(m_statusTextKey);
    // Written even when the mark is not a number.
    m_markText = QString::number(m_markDelay);
    composeLines();
    tell(before);
    // With the same tag, going from untested to ready emits popped (popMs 450). Going into a
    // loading state does not, because its popMs is 0.
    if (changedState && m_popMs > 0)
        emit popped();
    if (replacedMark)
        emit markReplaced();
}

void ProxyTileState::composeLines()
{
    // A group of type "Selector" with "A" selected gives "Selector (A)". For a scanner type, the
    // bracket moves to the tail line instead.
    const QString trailing = m_groupSelected.isEmpty() ? QString() : QStringLiteral(" (") + m_groupSelected + u')';
    m_firstLine = m_hasScanner ? m_scannerHead + QStringLiteral(" \u00B7 ") : m_typeText + trailing;
    // The endpoint shows only after toggleRevealed, with a leading space to separate it from the
    // head.
    m_endpointLine = m_hasScanner && m_revealed ? u' ' + m_scannerEndpoint : QString();
    m_tailLine = m_hasScanner ? m_scannerTail + trailing : QString();
}

void ProxyTileState::toggleRevealed()
{
    // Rebuilds the lines without a full refresh. The flag survives refreshes of the same tag and
    // resets when the tag changes.
    m_revealed = !m_revealed;
    composeLines();
    emit namesChanged();
}

} // namespace wendrake
