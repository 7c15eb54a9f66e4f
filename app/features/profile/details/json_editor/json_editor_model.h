#pragma once

#include "features/profile/details/json_editor/json_line_model.h"
#include "features/profile/details/json_editor/json_tree.h"

#include <QAbstractListModel>
#include <QPointer>
#include <QSet>
#include <QTimer>
#include <QtQml/qqmlregistration.h>

#include <QCoro/QCoroTask>

#include <chrono>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace wendrake {

// The configuration editor: the document, its visible rows as one flat list (a row per member or
// element of every expanded object and list), the text view's text, search and the row menus.
// Decoding, copying, writing and searching the document run on workers; edits that arrive while one
// reads the document wait until it is done.
class JsonEditorModel : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString editor READ editor NOTIFY editorChanged)
    Q_PROPERTY(wendrake::JsonLineModel *lines READ lines CONSTANT)
    Q_PROPERTY(bool parseError READ parseError NOTIFY parseErrorChanged)
    Q_PROPERTY(int resultCount READ resultCount NOTIFY searchChanged)
    Q_PROPERTY(int currentResult READ currentResult NOTIFY searchChanged)
    Q_PROPERTY(bool busy READ busy NOTIFY busyChanged)
    Q_PROPERTY(bool loaded READ loaded NOTIFY loadedChanged)
    Q_PROPERTY(bool hasPendingChange READ hasPendingChange NOTIFY pendingChanged)
public:
    enum Role {
        KeyRole = Qt::UserRole + 1,
        KeyEditableRole,
        KeyHighlightedRole,
        KindRole,
        IndentRole,
        ExpandedRole,
        SummaryRole,
        ValueRole,
        ChoicesRole,
        ChoiceHintRole,
        PendingKeyRole,
        PathTextRole,
    };
    enum class Kind { object, list, text, number, boolean, null };

    static constexpr int rowHeight = 30;

    explicit JsonEditorModel(QObject *parent = nullptr);
    ~JsonEditorModel() override;

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    // The document of a text, decoded on a worker; false (and the text view) when it is not JSON.
    QCoro::Task<bool> load(QString text);
    void setDocument(JsonDocument document);
    const JsonDocument &document() const { return *m_document; }
    // Receives the changed document as JSON indented by two blanks.
    void setOnChanged(std::function<void(QString)> onChanged) { m_onChanged = std::move(onChanged); }
    // 500 ms for parsing and change reports, 500 ms for searching, 150 ms before a scroll.
    void setDelays(std::chrono::milliseconds change, std::chrono::milliseconds search, std::chrono::milliseconds scroll);

    QString editor() const { return m_textView ? QStringLiteral("text") : QStringLiteral("tree"); }
    // The text view's text; its lines are what the view edits.
    QString text() const { return m_lines.text(); }
    JsonLineModel *lines() { return &m_lines; }
    bool parseError() const { return m_parseError; }
    int resultCount() const { return m_resultCount; }
    int currentResult() const { return m_current; }
    bool busy() const { return m_readers > 0; }
    bool loaded() const { return m_loaded; }
    bool hasPendingChange() const { return m_changeTimer.isActive() || m_reporting; }
    const QSet<QString> &expanded() const { return m_expanded; }
    const std::vector<JsonPath> &results() const { return m_results; }
    const QSet<QString> &matchedKeys() const { return m_matchedKeys; }
    // The row of a path text, -1 when it is not shown.
    int rowOf(const QString &pathText) const;

    Q_INVOKABLE void toggle(int row);
    Q_INVOKABLE void commitValue(int row, const QString &text);
    Q_INVOKABLE void setBool(int row, bool value);
    Q_INVOKABLE void chooseValue(int row, const QString &text);
    // False, with the key unchanged, when the object already has a member of that key.
    Q_INVOKABLE bool renameKey(int row, const QString &key);
    Q_INVOKABLE QVariantList menuEntries(int row) const;
    Q_INVOKABLE void select(int row, const QString &choice);
    Q_INVOKABLE void expandAll();
    Q_INVOKABLE void collapseAll();
    Q_INVOKABLE void setEditor(const QString &editor);
    // Replaces the whole text, as if typed.
    void editText(const QString &text);
    Q_INVOKABLE void format();
    Q_INVOKABLE void copy();
    Q_INVOKABLE void search(const QString &query);
    Q_INVOKABLE void searchNext();
    Q_INVOKABLE void searchPrevious();

    // Runs a pending timer at once; false when none was pending. The page delivers a pending
    // change before it saves; tests drive the timers.
    bool fireChangeTimer();
    bool fireSearchTimer();
    bool fireScrollTimer();
    // Delivers a pending change (or parse) and waits until it reached the page.
    QCoro::Task<void> flush();
    // Waits until no worker reads the document.
    QCoro::Task<void> settle();

signals:
    void editorChanged();
    void parseErrorChanged();
    void searchChanged();
    void busyChanged();
    void loadedChanged();
    void pendingChanged();
    // The tree's new vertical position, animated by the view.
    void scrollRequested(qreal y);
    void readersDone();

private:
    struct Row {
        JsonDocument *value = nullptr;
        // The containing object or list; none for the root row.
        JsonDocument *parent = nullptr;
        std::string key;
        std::size_t index = 0;
        bool inList = false;
        int depth = 0;
        Kind kind = Kind::null;
        bool expanded = false;
        QString pathText;
        QString keyPath;
    };

    Row rootRow() const;
    void flatten(const Row &row, const QSet<QString> &expanded, std::vector<Row> &out) const;
    int subtreeEnd(int row) const;
    int parentRow(int row) const;
    void rebuild(int row);
    void replaceSubtree(int row, std::vector<Row> fresh);
    void rowChanged(int row);
    // Runs now, or after the workers that read the document are done.
    void mutate(std::function<void()> edit);
    void releaseReader();
    void callOnChanged();
    void insertInto(int row, JsonDocument value);
    void scrollTo(int result);
    void setParseError(bool error);
    void textEdited();

    template <typename R> QCoro::Task<std::optional<R>> offLoop(std::function<R(const JsonDocument &)> work);
    QCoro::Task<void> runChange();
    QCoro::Task<void> runSearch();
    QCoro::Task<void> showText();
    QCoro::Task<void> loadExpandedAll();
    QCoro::Task<void> copyOut();

    std::shared_ptr<JsonDocument> m_document;
    std::vector<Row> m_rows;
    QSet<QString> m_expanded;
    std::function<void(QString)> m_onChanged;
    bool m_textView = false;
    JsonLineModel m_lines;
    bool m_parseError = false;
    bool m_loaded = false;
    // The change timer either parses the text view's text or reports the tree's document.
    QTimer m_changeTimer;
    bool m_pendingParse = false;
    bool m_reporting = false;
    QTimer m_searchTimer;
    QTimer m_scrollTimer;
    QString m_query;
    QSet<QString> m_matchedKeys;
    std::vector<JsonPath> m_results;
    int m_resultCount = -1;
    int m_current = -1;
    std::optional<JsonPath> m_scrollTarget;
    int m_readers = 0;
    std::deque<std::function<void()>> m_waiting;
};

} // namespace wendrake
