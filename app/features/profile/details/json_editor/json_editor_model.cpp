/*
 * Presents a JSON document as a flat list model for a tree editor, alongside a text view of the
 * same document. The document sits behind a shared pointer, and each Row points into it. flatten
 * walks the expanded containers to produce rows in display order, and replaceSubtree swaps a
 * rebuilt subtree into the list while keeping unchanged rows at both ends. Edits go through
 * mutate, which queues them while offLoop workers read the document on the pool, and releaseReader
 * runs the queue once the last reader finishes. Tree edits and typed text both end at the change
 * timer; runChange then either parses the text into a new document or writes the document out
 * indented, and passes that text to m_onChanged.
 */
#include "features/profile/details/json_editor/json_editor_model.h"

#include "features/profile/details/editable_config.h"
#include "features/profile/details/json_editor/json_templates.h"
#include "core/utils/free_off_loop.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QRegularExpression>
#include <QtConcurrent/QtConcurrentRun>

#include <QCoro/QCoroFuture>
#include <QCoro/QCoroSignal>
#include <QCoro/QCoroTimer>

#include <memory>
#include <type_traits>
#include <utility>

namespace wendrake {

namespace {

using Kind = JsonEditorModel::Kind;

// All three nlohmann number types map to one kind. Null, binary and discarded values fall to null.
Kind kindOf(const JsonDocument &value)
{
    switch (value.type()) {
    case JsonDocument::value_t::object:
        return Kind::object;
    case JsonDocument::value_t::array:
        return Kind::list;
    case JsonDocument::value_t::string:
        return Kind::text;
    case JsonDocument::value_t::boolean:
        return Kind::boolean;
    case JsonDocument::value_t::number_integer:
    case JsonDocument::value_t::number_unsigned:
    case JsonDocument::value_t::number_float:
        return Kind::number;
    default:
        return Kind::null;
    }
}

// The names the view receives through KindRole. Null is the fallback after the switch.
QString kindName(Kind kind)
{
    switch (kind) {
    case Kind::object:
        return QStringLiteral("object");
    case Kind::list:
        return QStringLiteral("list");
    case Kind::text:
        return QStringLiteral("string");
    case Kind::number:
        return QStringLiteral("number");
    case Kind::boolean:
        return QStringLiteral("bool");
    case Kind::null:
        break;
    }
    return QStringLiteral("null");
}

const QString kNewKey = QStringLiteral("new_key_added");

// Matches "new_key_added" and numbered forms such as "new_key_added_3". Such keys are shown empty
// and flagged as pending, so the user names them.
bool isPlaceholderKey(const std::string &key)
{
    static const QRegularExpression placeholder(QStringLiteral("^new_key_added(_[0-9]+)?$"));
    return placeholder.match(QString::fromStdString(key)).hasMatch();
}

// A key for a new member that no member of the object holds yet.
std::string freshPlaceholder(const JsonDocument &object)
{
    // The first numbered suffix tried is 2. For an object already holding new_key_added and
    // new_key_added_2, the result is new_key_added_3.
    std::string key = kNewKey.toStdString();
    for (int i = 2; object.contains(key); ++i)
        key = kNewKey.toStdString() + '_' + std::to_string(i);
    return key;
}

// Every menu entry carries all four fields, with empty strings for those not given.
QVariantMap entry(const QString &type, const QString &text = {}, const QString &value = {}, const QString &icon = {})
{
    return QVariantMap{{QStringLiteral("type"), type},
                       {QStringLiteral("text"), text},
                       {QStringLiteral("value"), value},
                       {QStringLiteral("icon"), icon}};
}

// The values "string", "num", "bool", "map" and "list" are the choices that select() dispatches
// on.
void addPlainEntries(QVariantList &out)
{
    out << entry(QStringLiteral("item"), QStringLiteral("String"), QStringLiteral("string"), QStringLiteral("T"))
        << entry(QStringLiteral("item"), QStringLiteral("Number"), QStringLiteral("num"), QStringLiteral("#"))
        << entry(QStringLiteral("item"), QStringLiteral("Boolean"), QStringLiteral("bool"), QStringLiteral("\u2713"))
        << entry(QStringLiteral("item"), QStringLiteral("object"), QStringLiteral("map"), QStringLiteral("{}"))
        << entry(QStringLiteral("item"), QStringLiteral("List"), QStringLiteral("list"), QStringLiteral("[]"));
}

// Runs work on the pool with its result behind a pointer: awaiting a QFuture copies its result,
// and a copy of a large document or of a quarter million rows (and freeing the one the future
// kept) stalled the event loop for longer than the work took. The caller moves the result out.
template <typename F> QFuture<std::shared_ptr<std::invoke_result_t<F>>> startOffLoop(F work)
{
    using R = std::invoke_result_t<F>;
    // The result is built once inside the shared pointer, so the future and the awaiting caller
    // share it instead of copying it.
    return QtConcurrent::run([work = std::move(work)]() mutable { return std::make_shared<R>(work()); });
}

// Drops the parent's closing bracket and appends the key. "[config, outbounds]" with key "0"
// becomes "[config, outbounds, 0]".
QString childText(const QString &parentPath, const QString &key)
{
    QString out = parentPath;
    out.chop(1);
    out += QStringLiteral(", ") + key + u']';
    return out;
}

} // namespace

// The document starts as an empty object, and row 0 is always the root row.
JsonEditorModel::JsonEditorModel(QObject *parent)
    : QAbstractListModel(parent), m_document(std::make_shared<JsonDocument>(JsonDocument::object())), m_lines(this)
{
    // Paths are stored as pathText, so these keys name the root and its outbounds and endpoints
    // members.
    m_expanded = {QStringLiteral("[config]"), QStringLiteral("[config, outbounds]"),
                  QStringLiteral("[config, endpoints]")};
    // Single-shot, so each start() restarts the interval and debounces a burst of calls into one
    // timeout.
    for (QTimer *timer : {&m_changeTimer, &m_searchTimer, &m_scrollTimer})
        timer->setSingleShot(true);
    setDelays(std::chrono::milliseconds(500), std::chrono::milliseconds(500), std::chrono::milliseconds(150));
    connect(&m_changeTimer, &QTimer::timeout, this, [this] { runChange(); });
    connect(&m_searchTimer, &QTimer::timeout, this, [this] { runSearch(); });
    connect(&m_scrollTimer, &QTimer::timeout, this, [this] { fireScrollTimer(); });
    // Typing in the text view marks a pending parse and restarts the change timer.
    connect(&m_lines, &JsonLineModel::edited, this, &JsonEditorModel::textEdited);
    m_rows.push_back(rootRow());
}

JsonEditorModel::~JsonEditorModel()
{
    m_changeTimer.stop();
    m_searchTimer.stop();
    m_scrollTimer.stop();
}

void JsonEditorModel::setDelays(std::chrono::milliseconds change, std::chrono::milliseconds search,
                                std::chrono::milliseconds scroll)
{
    m_changeTimer.setInterval(change);
    m_searchTimer.setInterval(search);
    m_scrollTimer.setInterval(scroll);
}

int JsonEditorModel::rowCount(const QModelIndex &parent) const
{
    // A flat list: no index has children.
    return parent.isValid() ? 0 : int(m_rows.size());
}

QHash<int, QByteArray> JsonEditorModel::roleNames() const
{
    return {{KeyRole, "key"},         {KeyEditableRole, "keyEditable"}, {KeyHighlightedRole, "keyHighlighted"},
            {KindRole, "kind"},       {IndentRole, "indent"},           {ExpandedRole, "expanded"},
            {SummaryRole, "summary"}, {ValueRole, "value"},             {ChoicesRole, "choices"},
            {ChoiceHintRole, "choiceHint"}, {PendingKeyRole, "pendingKey"}, {PathTextRole, "pathText"}};
}

QVariant JsonEditorModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() < 0 || std::size_t(index.row()) >= m_rows.size())
        return {};
    const Row &row = m_rows[std::size_t(index.row())];
    // List elements show their index as their key.
    const QString key = row.inList ? QString::number(row.index) : QString::fromStdString(row.key);
    switch (role) {
    case KeyRole:
        return isPlaceholderKey(row.key) && !row.inList ? QString() : key;
    case KeyEditableRole:
        // Only members of an object have an editable key; the root has no parent.
        return row.parent && !row.inList;
    case KeyHighlightedRole:
        // Matches by key text, so every visible row with a matching key name is highlighted, not
        // only the rows on result paths.
        return m_matchedKeys.contains(key);
    case KindRole:
        return kindName(row.kind);
    case IndentRole:
        // 18 units per level, with the root at 18.
        return 18.0 * (row.depth + 1);
    case ExpandedRole:
        return row.expanded;
    case SummaryRole:
        return childSummary(*row.value, row.expanded);
    case ValueRole:
        // Containers show a summary instead of an inline value.
        return row.kind == Kind::object || row.kind == Kind::list ? QVariant() : QVariant(jsonValueText(*row.value));
    case ChoicesRole: {
        auto choices = enumeratedChoices(row.keyPath);
        if (!choices || row.kind == Kind::object || row.kind == Kind::list)
            return QVariant();
        const QString current = jsonValueText(*row.value);
        // A current value outside the choices is put first, so the selector can still show it.
        if (!choices->contains(current))
            choices->prepend(current);
        return *choices;
    }
    case ChoiceHintRole: {
        // Example: keyPath "config.outbounds.network" gives "Select .network".
        QString path = row.keyPath;
        path.remove(QStringLiteral("config.outbounds"));
        return QStringLiteral("Select ") + path;
    }
    case PendingKeyRole:
        return !row.inList && row.parent && isPlaceholderKey(row.key);
    case PathTextRole:
        return row.pathText;
    default:
        return {};
    }
}

// Built anew from m_document each time, so its value pointer and expanded flag are always current.
JsonEditorModel::Row JsonEditorModel::rootRow() const
{
    Row row;
    row.value = m_document.get();
    row.key = "config";
    row.kind = kindOf(*m_document);
    row.pathText = QStringLiteral("[config]");
    row.keyPath = QStringLiteral("config");
    row.expanded = m_expanded.contains(row.pathText);
    return row;
}

// Depth-first pre-order. Only containers whose pathText is in the given set count as expanded and
// have their children added. flatten reads only its arguments, which lets it run on a worker.
void JsonEditorModel::flatten(const Row &row, const QSet<QString> &expanded, std::vector<Row> &out) const
{
    out.push_back(row);
    out.back().expanded = (row.kind == Kind::object || row.kind == Kind::list) && expanded.contains(row.pathText);
    if (!out.back().expanded)
        return;
    JsonDocument &value = *row.value;
    const auto child = [&](JsonDocument &v, std::string key, std::size_t index, bool inList) {
        Row c;
        c.value = &v;
        c.parent = &value;
        c.inList = inList;
        c.index = index;
        c.depth = row.depth + 1;
        c.kind = kindOf(v);
        const QString keyText = inList ? QString::number(index) : QString::fromStdString(key);
        c.pathText = childText(row.pathText, keyText);
        // List indices are left out of keyPath, so a list and all of its elements share one
        // keyPath. Choices and option blocks rely on this.
        c.keyPath = inList ? row.keyPath : row.keyPath + u'.' + keyText;
        c.key = std::move(key);
        flatten(c, expanded, out);
    };
    // An ordered_json object yields its members in stored order, so the tree shows keys as
    // written.
    if (value.is_object()) {
        for (auto it = value.begin(); it != value.end(); ++it)
            child(it.value(), it.key(), 0, false);
    } else {
        for (std::size_t i = 0; i < value.size(); ++i)
            child(value[i], std::string(), i, true);
    }
}

// One past the last row that is deeper than the given row: the end of its subtree.
int JsonEditorModel::subtreeEnd(int row) const
{
    std::size_t end = std::size_t(row) + 1;
    while (end < m_rows.size() && m_rows[end].depth > m_rows[std::size_t(row)].depth)
        ++end;
    return int(end);
}

// The nearest earlier row that is shallower. The root, having no such row, gives 0.
int JsonEditorModel::parentRow(int row) const
{
    const int depth = m_rows[std::size_t(row)].depth;
    for (int i = row - 1; i >= 0; --i)
        if (m_rows[std::size_t(i)].depth < depth)
            return i;
    return 0;
}

int JsonEditorModel::rowOf(const QString &pathText) const
{
    for (std::size_t i = 0; i < m_rows.size(); ++i)
        if (m_rows[i].pathText == pathText)
            return int(i);
    return -1;
}

// The root is re-seeded from rootRow. Other rows reuse their existing Row with the kind re-read,
// because an edit may have changed the value's type.
void JsonEditorModel::rebuild(int row)
{
    Row seed = row == 0 ? rootRow() : m_rows[std::size_t(row)];
    seed.kind = kindOf(*seed.value);
    std::vector<Row> fresh;
    flatten(seed, m_expanded, fresh);
    replaceSubtree(row, std::move(fresh));
}

// Replaces the rows of one subtree by the fresh ones: rows that keep their place at either end stay
// (and are refreshed), the rest are removed and inserted.
void JsonEditorModel::replaceSubtree(int row, std::vector<Row> fresh)
{
    const std::size_t begin = std::size_t(row);
    const std::size_t oldLength = std::size_t(subtreeEnd(row)) - begin;
    const std::size_t newLength = fresh.size();
    // Compares shape, not value, so a kept row whose value changed is still refreshed by the
    // dataChanged emitted below.
    const auto same = [](const Row &a, const Row &b) {
        return a.depth == b.depth && a.kind == b.kind && a.expanded == b.expanded && a.inList == b.inList &&
               (a.inList || a.key == b.key);
    };
    // Example: an old subtree of 10 rows, a new one of 12, with 3 matching at the front and 5 at
    // the back: 2 rows are removed and 4 are inserted at begin+3.
    std::size_t prefix = 0;
    const std::size_t shorter = std::min(oldLength, newLength);
    while (prefix < shorter && same(m_rows[begin + prefix], fresh[prefix]))
        ++prefix;
    std::size_t suffix = 0;
    // Limited to shorter - prefix, so the prefix and suffix never count the same row twice.
    while (suffix < shorter - prefix &&
           same(m_rows[begin + oldLength - 1 - suffix], fresh[newLength - 1 - suffix]))
        ++suffix;
    const std::size_t oldMiddle = oldLength - prefix - suffix;
    const std::size_t newMiddle = newLength - prefix - suffix;
    const std::size_t at = begin + prefix;
    // The root's subtree is every row: large changes of it swap whole lists instead of moving a
    // quarter million rows one by one, and the old list is freed on the pool.
    const bool whole = begin == 0 && oldLength == m_rows.size();
    // Above 4096 changed rows, the discarded vectors are handed to freeOffLoop instead of being
    // destroyed in place.
    const bool large = oldMiddle > 4096 || newMiddle > 4096;
    if (oldMiddle > 0) {
        beginRemoveRows({}, int(at), int(at + oldMiddle - 1));
        const auto first = m_rows.begin() + qsizetype(at);
        const auto last = first + qsizetype(oldMiddle);
        // The kept ends are moved into a new vector, and the old list with its removed middle goes
        // to freeOffLoop as a whole.
        if (whole && large) {
            std::vector<Row> kept;
            kept.reserve(prefix + suffix);
            kept.insert(kept.end(), std::make_move_iterator(m_rows.begin()), std::make_move_iterator(first));
            kept.insert(kept.end(), std::make_move_iterator(last), std::make_move_iterator(m_rows.end()));
            freeOffLoop(std::exchange(m_rows, std::move(kept)));
        } else {
            if (large)
                freeOffLoop(std::vector<Row>(std::make_move_iterator(first), std::make_move_iterator(last)));
            m_rows.erase(first, last);
        }
        endRemoveRows();
    }
    // Set when fresh became the whole list, which leaves nothing to copy back into the kept rows.
    bool taken = false;
    if (newMiddle > 0) {
        beginInsertRows({}, int(at), int(at + newMiddle - 1));
        // Here fresh already holds every row in place, including the kept ends, so it replaces the
        // list outright.
        if (whole && large) {
            m_rows = std::move(fresh);
            taken = true;
        } else {
            m_rows.insert(m_rows.begin() + qsizetype(at), std::make_move_iterator(fresh.begin() + qsizetype(prefix)),
                          std::make_move_iterator(fresh.begin() + qsizetype(prefix + newMiddle)));
        }
        endInsertRows();
    }
    if (!taken) {
        // The kept rows at both ends are refreshed; the middle was moved in above.
        const auto from = fresh.begin();
        std::move(from, from + qsizetype(prefix), m_rows.begin() + qsizetype(begin));
        std::move(from + qsizetype(prefix + newMiddle), fresh.end(), m_rows.begin() + qsizetype(at + newMiddle));
    }
    // Every row of the new subtree is reported, since kept rows may point at changed values.
    if (newLength > 0)
        emit dataChanged(index(int(begin)), index(int(begin + newLength - 1)));
    if (fresh.size() > 4096)
        freeOffLoop(std::move(fresh));
}

void JsonEditorModel::rowChanged(int row)
{
    // The kind is re-read because commitValue can turn a string or null into a number.
    m_rows[std::size_t(row)].kind = kindOf(*m_rows[std::size_t(row)].value);
    emit dataChanged(index(row), index(row));
}

// A worker from offLoop reads the same document object, so edits wait in m_waiting until the
// reader count reaches zero.
void JsonEditorModel::mutate(std::function<void()> edit)
{
    if (m_readers > 0) {
        m_waiting.push_back(std::move(edit));
        return;
    }
    edit();
}

// The old document is handed to freeOffLoop. The row pointers into it are cleared before the list
// is rebuilt from the new one.
void JsonEditorModel::setDocument(JsonDocument document)
{
    freeOffLoop(std::exchange(m_document, std::make_shared<JsonDocument>(std::move(document))));
    // Every row pointed into the old document.
    for (Row &r : m_rows)
        r.value = r.parent = nullptr;
    std::vector<Row> fresh;
    flatten(rootRow(), m_expanded, fresh);
    m_rows.front() = fresh.front();
    replaceSubtree(0, std::move(fresh));
    // loadedChanged fires only on the first load.
    if (!m_loaded) {
        m_loaded = true;
        emit loadedChanged();
    }
}

// Decodes on the pool. Text that is not editable JSON is shown line by line in the text view with
// the parse error set. Returns whether a document was loaded.
QCoro::Task<bool> JsonEditorModel::load(QString text)
{
    struct Loaded {
        std::optional<JsonDocument> document;
        // The text's lines, for the text view, when it is not JSON the editor can take.
        QStringList lines;
    };
    // The model can be destroyed while the decode runs; the result is then dropped and false
    // returned.
    QPointer<JsonEditorModel> self(this);
    QFuture<std::shared_ptr<Loaded>> decoding = startOffLoop([text] {
        Loaded out;
        if (auto decoded = decodeEditableJson(text.toStdString()))
            out.document = std::move(*decoded);
        else
            out.lines = JsonLineModel::split(text);
        return out;
    });
    const std::shared_ptr<Loaded> done = co_await decoding;
    Loaded loaded = std::move(*done);
    if (!self)
        co_return false;
    if (!loaded.document) {
        m_lines.setLines(std::move(loaded.lines));
        m_textView = true;
        emit editorChanged();
        setParseError(true);
        m_loaded = true;
        emit loadedChanged();
        co_return false;
    }
    setDocument(std::move(*loaded.document));
    co_return true;
}

// The captured shared pointer keeps the document alive for the worker. Each call increments
// m_readers, and the caller must call releaseReader after using the result; when the model is
// gone, nullopt comes back and nothing is released.
template <typename R>
QCoro::Task<std::optional<R>> JsonEditorModel::offLoop(std::function<R(const JsonDocument &)> work)
{
    QPointer<JsonEditorModel> self(this);
    const std::shared_ptr<const JsonDocument> document = m_document;
    if (++m_readers == 1)
        emit busyChanged();
    QFuture<std::shared_ptr<R>> running = startOffLoop([document, work] { return work(*document); });
    const std::shared_ptr<R> done = co_await running;
    R result = std::move(*done);
    if (!self)
        co_return std::nullopt;
    co_return std::optional<R>(std::move(result));
}

void JsonEditorModel::releaseReader()
{
    // Queued edits run only after the last reader. The loop checks again in case a queued edit
    // started another reader, in which case the rest keep waiting.
    if (--m_readers > 0)
        return;
    // Edits that waited for the workers run in the order they came.
    while (!m_waiting.empty() && m_readers == 0) {
        auto next = std::move(m_waiting.front());
        m_waiting.pop_front();
        next();
    }
    emit busyChanged();
    emit readersDone();
}

void JsonEditorModel::toggle(int row)
{
    mutate([this, row] {
        if (row < 0 || std::size_t(row) >= m_rows.size())
            return;
        const Row &r = m_rows[std::size_t(row)];
        // Scalars cannot expand; only containers toggle.
        if (r.kind != Kind::object && r.kind != Kind::list)
            return;
        if (r.expanded)
            m_expanded.remove(r.pathText);
        else
            m_expanded.insert(r.pathText);
        rebuild(row);
    });
}

// A string stays a string, and is trimmed. Any other scalar becomes a number if readJsonNumber
// accepts the trimmed text, else a string. A null row given "42" becomes 42; given "abc" it
// becomes "abc".
void JsonEditorModel::commitValue(int row, const QString &text)
{
    mutate([this, row, text] {
        if (row < 0 || std::size_t(row) >= m_rows.size())
            return;
        Row &r = m_rows[std::size_t(row)];
        JsonDocument &value = *r.value;
        // Containers and booleans are not edited here; booleans go through setBool. Unchanged text
        // reports nothing.
        if (value.is_structured() || value.is_boolean() || text == jsonValueText(value))
            return; // only clicked: nothing changed, nothing is reported
        const QString trimmed = text.trimmed();
        if (value.is_string()) {
            value = trimmed.toStdString();
        } else if (auto number = readJsonNumber(trimmed)) {
            value = std::move(*number);
        } else {
            value = trimmed.toStdString();
        }
        rowChanged(row);
        callOnChanged();
    });
}

void JsonEditorModel::setBool(int row, bool on)
{
    mutate([this, row, on] {
        if (row < 0 || std::size_t(row) >= m_rows.size() || !m_rows[std::size_t(row)].value->is_boolean())
            return;
        *m_rows[std::size_t(row)].value = on;
        rowChanged(row);
        callOnChanged();
    });
}

// Always stores a string. Choosing the value that is already set reports nothing.
void JsonEditorModel::chooseValue(int row, const QString &text)
{
    mutate([this, row, text] {
        if (row < 0 || std::size_t(row) >= m_rows.size())
            return;
        JsonDocument &value = *m_rows[std::size_t(row)].value;
        if (value.is_string() && value.get_ref<const std::string &>() == text.toStdString())
            return;
        value = text.toStdString();
        rowChanged(row);
        callOnChanged();
    });
}

// Returns false for the root, for list elements, and for a key a sibling already holds. Confirming
// a placeholder under the same name only refreshes the row, so its pending flag is re-read.
bool JsonEditorModel::renameKey(int row, const QString &key)
{
    if (row <= 0 || std::size_t(row) >= m_rows.size())
        return false;
    const Row &r = m_rows[std::size_t(row)];
    if (r.inList || !r.parent)
        return false;
    const std::string next = key.toStdString();
    if (next == r.key && !isPlaceholderKey(r.key))
        return true;
    if (next != r.key && r.parent->contains(next)) {
        // Taking an existing key would silently drop that member.
        emit dataChanged(index(row), index(row));
        return false;
    }
    mutate([this, row, next] {
        const Row &target = m_rows[std::size_t(row)];
        if (next == target.key) {
            emit dataChanged(index(row), index(row));
            return;
        }
        JsonDocument &parent = *target.parent;
        // The value is moved out and re-added under the new key, so ordered_json places the
        // renamed member last.
        JsonDocument moved = std::move(*target.value);
        parent.erase(target.key);
        parent[next] = std::move(moved);
        rebuild(parentRow(row));
        callOnChanged();
    });
    return true;
}

// Row 0 gets no menu. Lists whose keyPath is config.outbounds or config.endpoints offer only
// templates and no Delete. Objects offer option blocks, then the plain entries. Scalars offer only
// Delete.
QVariantList JsonEditorModel::menuEntries(int row) const
{
    QVariantList out;
    if (row <= 0 || std::size_t(row) >= m_rows.size())
        return out;
    const Row &r = m_rows[std::size_t(row)];
    const QString divider = QStringLiteral("divider");
    if (r.kind == Kind::list) {
        out << entry(QStringLiteral("heading"), QStringLiteral("Append"));
        if (r.keyPath == u"config.outbounds" || r.keyPath == u"config.endpoints") {
            for (const QString &name : outboundTemplateNames())
                out << entry(QStringLiteral("item"), name, name, QStringLiteral("+"));
            return out;
        }
        addPlainEntries(out);
    } else if (r.kind == Kind::object) {
        out << entry(QStringLiteral("heading"), QStringLiteral("Insert"));
        const auto blocks = optionBlocks(r.keyPath);
        for (const auto &[name, block] : blocks)
            out << entry(QStringLiteral("item"), name, r.keyPath + QStringLiteral("___") + name, QStringLiteral("\u2699"));
        if (!blocks.empty())
            out << entry(divider);
        addPlainEntries(out);
    }
    if (!out.isEmpty())
        out << entry(divider);
    out << entry(QStringLiteral("item"), QStringLiteral("Delete"), QStringLiteral("delete"), QStringLiteral("\u2715"));
    return out;
}

// The caller must pass a container row. An object receives a fresh placeholder key; a list
// appends.
void JsonEditorModel::insertInto(int row, JsonDocument value)
{
    Row &r = m_rows[std::size_t(row)];
    JsonDocument &container = *r.value;
    if (container.is_object())
        container[freshPlaceholder(container)] = std::move(value);
    else
        container.push_back(std::move(value));
    // The new member shows at once, its key field open.
    m_expanded.insert(r.pathText);
    rebuild(row);
}

void JsonEditorModel::select(int row, const QString &choice)
{
    mutate([this, row, choice] {
        if (row <= 0 || std::size_t(row) >= m_rows.size())
            return;
        const Row &r = m_rows[std::size_t(row)];
        if (choice == u"delete") {
            // Lists and their elements share this keyPath, so the kind tells them apart: the list
            // itself stays, while its object elements can be deleted.
            if (r.keyPath == u"config.outbounds" || r.keyPath == u"config.endpoints") {
                if (r.kind == Kind::list)
                    return;
            }
            // The parent row is found before the erase, while the rows still match the document.
            const int parent = parentRow(row);
            if (r.inList)
                r.parent->erase(r.index);
            else
                r.parent->erase(r.key);
            rebuild(parent);
        } else if (r.kind != Kind::object && r.kind != Kind::list) {
            return;
        } else if (choice == u"map") {
            insertInto(row, JsonDocument::object());
        } else if (choice == u"list") {
            insertInto(row, JsonDocument::array());
        } else if (choice == u"string") {
            insertInto(row, "");
        } else if (choice == u"num") {
            insertInto(row, 0);
        } else if (choice == u"bool") {
            insertInto(row, false);
        } else if (const qsizetype cut = choice.indexOf(QStringLiteral("___")); cut >= 0 && r.kind == Kind::object) {
            const auto block = optionBlock(choice.left(cut), choice.mid(cut + 3));
            if (!block)
                return;
            for (auto it = block->begin(); it != block->end(); ++it)
                (*r.value)[it.key()] = it.value();
            rebuild(row);
        } else if (r.kind == Kind::list) {
            auto made = outboundTemplate(choice);
            if (!made)
                return;
            r.value->push_back(std::move(*made));
            rebuild(row);
        } else {
            return;
        }
        // Reached only after a real change; every early return reports nothing.
        callOnChanged();
    });
}

// Starts the task without awaiting it.
void JsonEditorModel::expandAll() { loadExpandedAll(); }

QCoro::Task<void> JsonEditorModel::loadExpandedAll()
{
    struct Expanded {
        QSet<QString> paths;
        std::vector<Row> rows;
    };
    const JsonEditorModel *model = this;
    const Row root = rootRow();
    // Paths and rows are both built on the worker from the shared document. flatten touches no
    // member state, so calling it through this pointer off the loop leaves the model's fields
    // alone.
    const std::function<Expanded(const JsonDocument &)> work = [model, root](const JsonDocument &document) {
        Expanded out;
        out.paths = allContainerPaths(document);
        model->flatten(root, out.paths, out.rows);
        return out;
    };
    auto made = co_await offLoop<Expanded>(work);
    if (!made)
        co_return;
    freeOffLoop(std::exchange(m_expanded, std::move(made->paths)));
    replaceSubtree(0, std::move(made->rows));
    releaseReader();
}

// Clears every expanded path, including the defaults from the constructor, so only the root row
// remains.
void JsonEditorModel::collapseAll()
{
    mutate([this] {
        freeOffLoop(std::exchange(m_expanded, {}));
        rebuild(0);
    });
}

void JsonEditorModel::setParseError(bool error)
{
    // Emits only on a real change.
    if (m_parseError == error)
        return;
    m_parseError = error;
    emit parseErrorChanged();
}

void JsonEditorModel::textEdited()
{
    m_pendingParse = true;
    m_changeTimer.start();
    emit pendingChanged();
}

void JsonEditorModel::setEditor(const QString &editor)
{
    // Switching to the tree only flips the flag, and the tree keeps the last document that parsed.
    // Switching to text writes that document out on the pool.
    const bool toText = editor == u"text";
    if (toText == m_textView)
        return;
    if (!toText) {
        m_textView = false;
        emit editorChanged();
        return;
    }
    showText();
}

QCoro::Task<void> JsonEditorModel::showText()
{
    // Written and split on the worker; the view then takes the lines in one step.
    const std::function<QStringList(const JsonDocument &)> work = [](const JsonDocument &d) {
        return JsonLineModel::split(stringifyData(d));
    };
    auto lines = co_await offLoop<QStringList>(work);
    if (!lines)
        co_return;
    m_lines.setLines(std::move(*lines));
    m_textView = true;
    emit editorChanged();
    releaseReader();
}

void JsonEditorModel::format()
{
    // The text becomes the last document that parsed, so it reads again.
    setParseError(false);
    showText();
}

void JsonEditorModel::copy() { copyOut(); }

QCoro::Task<void> JsonEditorModel::copyOut()
{
    const std::function<QString(const JsonDocument &)> work = [](const JsonDocument &d) {
        // One-space indent; invalid UTF-8 is replaced rather than thrown.
        return QString::fromStdString(d.dump(1, ' ', false, JsonDocument::error_handler_t::replace));
    };
    const auto text = co_await offLoop<QString>(work);
    if (!text)
        co_return;
    if (QGuiApplication::clipboard())
        QGuiApplication::clipboard()->setText(*text);
    releaseReader();
}

void JsonEditorModel::editText(const QString &text)
{
    m_lines.setText(text);
    textEdited();
}

void JsonEditorModel::callOnChanged()
{
    // A tree edit: no text is pending, so runChange writes the document out instead of parsing the
    // text.
    m_pendingParse = false;
    m_changeTimer.start();
    emit pendingChanged();
}

// Runs a pending change at once. Returns false when none is waiting.
bool JsonEditorModel::fireChangeTimer()
{
    if (!m_changeTimer.isActive())
        return false;
    m_changeTimer.stop();
    runChange();
    return true;
}

QCoro::Task<void> JsonEditorModel::runChange()
{
    QPointer<JsonEditorModel> self(this);
    // Stays true while this change is being worked on, so flush and settle can wait for it.
    m_reporting = true;
    if (m_pendingParse) {
        struct Parsed {
            std::optional<JsonDocument> document;
            QString indented;
        };
        // The lines are shared with the worker, not copied; typing meanwhile detaches them.
        const QStringList lines = m_lines.lines();
        QFuture<std::shared_ptr<Parsed>> parsing = startOffLoop([lines] {
            Parsed out;
            auto decoded = decodeEditableJson(lines.join(u'\n').toStdString());
            if (decoded) {
                out.indented = QString::fromStdString(decoded->dump(2, ' ', false, JsonDocument::error_handler_t::replace));
                out.document = std::move(*decoded);
            }
            return out;
        });
        const std::shared_ptr<Parsed> done = co_await parsing;
        Parsed parsed = std::move(*done);
        if (!self)
            co_return;
        m_reporting = false;
        // The timer restarted during the parse, so this result is dropped and the newer text is
        // parsed when the timer fires.
        if (m_changeTimer.isActive()) {
            emit pendingChanged();
            co_return; // a newer text waits
        }
        // A failed parse keeps the last document and only sets the error.
        if (!parsed.document) {
            setParseError(true);
        } else {
            setParseError(false);
            setDocument(std::move(*parsed.document));
            if (m_onChanged)
                m_onChanged(parsed.indented);
        }
        emit pendingChanged();
        co_return;
    }
    // A tree edit: the document is written out indented on the pool and passed to m_onChanged.
    const std::function<QString(const JsonDocument &)> work = [](const JsonDocument &d) {
        return QString::fromStdString(d.dump(2, ' ', false, JsonDocument::error_handler_t::replace));
    };
    const auto indented = co_await offLoop<QString>(work);
    if (!indented)
        co_return;
    m_reporting = false;
    if (m_onChanged)
        m_onChanged(*indented);
    emit pendingChanged();
    releaseReader();
}

// Runs a waiting change now, then waits on pendingChanged until no report is in flight.
QCoro::Task<void> JsonEditorModel::flush()
{
    QPointer<JsonEditorModel> self(this);
    if (m_changeTimer.isActive()) {
        m_changeTimer.stop();
        co_await runChange();
    }
    while (self && m_reporting)
        co_await qCoro(self.data(), &JsonEditorModel::pendingChanged);
}

QCoro::Task<void> JsonEditorModel::settle()
{
    QPointer<JsonEditorModel> self(this);
    // Polls every 2 ms until no worker reads the document and no report is in flight.
    while (self && (m_readers > 0 || m_reporting))
        co_await QCoro::sleepFor(std::chrono::milliseconds(2));
}

void JsonEditorModel::search(const QString &query)
{
    m_query = query;
    m_searchTimer.start();
}

bool JsonEditorModel::fireSearchTimer()
{
    if (!m_searchTimer.isActive())
        return false;
    m_searchTimer.stop();
    runSearch();
    return true;
}

QCoro::Task<void> JsonEditorModel::runSearch()
{
    // Old results are cleared before the new search starts, so stale highlights go away at once.
    m_matchedKeys.clear();
    m_results.clear();
    m_current = -1;
    const QString query = m_query;
    if (query.isEmpty()) {
        // -1 marks that no search is active; 0 marks a search still running.
        m_resultCount = -1;
        emit searchChanged();
        if (!m_rows.empty())
            emit dataChanged(index(0), index(int(m_rows.size()) - 1), {KeyHighlightedRole});
        co_return;
    }
    m_resultCount = 0;
    const std::function<JsonSearch(const JsonDocument &)> work = [query](const JsonDocument &d) {
        return findMatchingKeys(d, query);
    };
    auto found = co_await offLoop<JsonSearch>(work);
    if (!found)
        co_return;
    // A result for an older query is dropped, but the reader is still released.
    if (query == m_query) {
        m_matchedKeys = std::move(found->matchedKeys);
        m_results = std::move(found->results);
        m_resultCount = int(m_results.size());
        if (!m_rows.empty())
            emit dataChanged(index(0), index(int(m_rows.size()) - 1), {KeyHighlightedRole});
        if (!m_results.empty()) {
            m_current = 0;
            scrollTo(0);
        }
        emit searchChanged();
    }
    releaseReader();
}

void JsonEditorModel::searchNext()
{
    if (m_matchedKeys.isEmpty() || m_results.empty())
        return;
    // Wraps around: with 3 results, index 2 and the initial -1 both go to 0.
    m_current = m_current < 0 || m_current + 1 >= int(m_results.size()) ? 0 : m_current + 1;
    emit searchChanged();
    scrollTo(m_current);
}

void JsonEditorModel::searchPrevious()
{
    if (m_matchedKeys.isEmpty() || m_results.empty())
        return;
    // Index 0 wraps to the last result.
    m_current = m_current <= 0 ? int(m_results.size()) - 1 : m_current - 1;
    emit searchChanged();
    scrollTo(m_current);
}

// Every ancestor prefix of the result path, from length size-1 down to 1, is expanded so the
// matched row becomes visible. A 4-element path expands its prefixes of length 3, 2 and 1.
void JsonEditorModel::scrollTo(int result)
{
    const JsonPath path = m_results[std::size_t(result)];
    bool added = false;
    for (std::size_t length = path.size() - 1; length >= 1; --length) {
        const QString text = jsonPathText(JsonPath(path.begin(), path.begin() + qsizetype(length)));
        if (!m_expanded.contains(text)) {
            m_expanded.insert(text);
            added = true;
        }
    }
    if (added)
        mutate([this] { rebuild(0); });
    m_scrollTarget = path;
    m_scrollTimer.start();
}

bool JsonEditorModel::fireScrollTimer()
{
    if (!m_scrollTarget)
        return false;
    m_scrollTimer.stop();
    // The offset is computed from the document and the expanded set, not from m_rows. The result
    // is moved up 90 units and clamped at 0; if offset times rowHeight is 60, the view is asked to
    // scroll to 0.
    const int offset = getOffset(*m_document, m_expanded, *m_scrollTarget);
    m_scrollTarget.reset();
    emit scrollRequested(qMax(0, offset * rowHeight - 90));
    return true;
}

} // namespace wendrake
