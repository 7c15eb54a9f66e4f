#pragma once

#include <QAbstractListModel>
#include <QPoint>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

namespace wendrake {

// The text view's text as a list of lines, for a view that edits each line in its own one-line
// field: only the lines in sight are ever laid out, so a text of hundreds of thousands of lines
// opens and types at once. Every edit the user makes goes through here and is announced by edited().
class JsonLineModel : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The editor owns its lines")
    Q_PROPERTY(int longestLine READ longestLine NOTIFY longestLineChanged)
public:
    enum Role { LineRole = Qt::UserRole + 1 };

    explicit JsonLineModel(QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    // A text split at its line breaks ("\r\n" and "\n"); an empty text is one empty line.
    static QStringList split(const QString &text);
    // Replaces every line at once, without announcing an edit.
    void setLines(QStringList lines);
    void setText(const QString &text) { setLines(split(text)); }
    const QStringList &lines() const { return m_lines; }
    QString text() const { return m_lines.join(u'\n'); }
    // The length of the longest line, in characters, for the width of the view.
    int longestLine() const { return m_longest; }

    // The line's new text, as typed into its field.
    Q_INVOKABLE void setLine(int row, const QString &text);
    // Enter: the line breaks at the cursor (or in place of the selection [from, to)) and the new
    // line starts with the indentation of the broken one. Gives the cursor's column on the new line.
    Q_INVOKABLE int breakLine(int row, int from, int to);
    // Backspace at the start of a line: it joins the previous one. Gives the column where they met.
    Q_INVOKABLE int joinWithPrevious(int row);
    // Puts text, which may hold line breaks, in place of [from, to) of one line. Gives the end of
    // the inserted text (x the column, y the row), where the cursor goes.
    Q_INVOKABLE QPoint replace(int row, int from, int to, const QString &text);
    // replace() with the clipboard's text.
    Q_INVOKABLE QPoint paste(int row, int from, int to);

signals:
    void edited();
    void longestLineChanged();

private:
    bool valid(int row) const { return row >= 0 && row < m_lines.size(); }
    void noteLength(qsizetype length);

    QStringList m_lines;
    int m_longest = 0;
};

} // namespace wendrake
