#pragma once

#include "core/provider/provider.h"

#include <QByteArray>
#include <QObject>
#include <QCoro/QCoroTask>
#include <QString>
#include <QStringList>

#include <expected>
#include <memory>
#include <optional>

namespace wendrake {

// The platform's save and open dialogs for files of one extension.
class FileDialogs {
public:
    virtual ~FileDialogs() = default;
    // The chosen path; none when cancelled. `extension` without the dot ("json").
    virtual QCoro::Task<std::optional<QString>> saveFile(QString suggestedName, QString extension) = 0;
    // The chosen paths; none when cancelled.
    virtual QCoro::Task<std::optional<QStringList>> openFile(QString extension) = 0;
};

namespace file_dialogs_detail {
// Tells when a dialog closed, or went away unanswered.
class DialogWaiter : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
public slots:
    void finish(bool accepted) { emit done(accepted); }
signals:
    void done(bool accepted);
};
} // namespace file_dialogs_detail

// Qt Quick's file dialogs on the root window; without a window every dialog counts as cancelled.
class QuickFileDialogs : public FileDialogs {
public:
    QCoro::Task<std::optional<QString>> saveFile(QString suggestedName, QString extension) override;
    QCoro::Task<std::optional<QStringList>> openFile(QString extension) override;
};

extern const Provider<std::shared_ptr<FileDialogs>> fileDialogsProvider;

namespace export_file {

// The path ends in exactly "." + `extension` (letter case counts).
bool hasExtension(const QString &path, const QString &extension);
// Creates the missing folders when there is no file yet, then replaces the file whole (a temporary
// file moved into place); readable by its owner only when `ownerOnly`.
std::expected<void, QString> write(const QString &path, const QByteArray &bytes, bool ownerOnly);

// Asks where to save `bytes` (the name proposed, the one extension offered) and writes them there;
// false when the dialog was cancelled or the chosen name does not end in exactly that extension.
// Throws std::runtime_error when the file cannot be written.
QCoro::Task<bool> saveWithDialog(std::shared_ptr<FileDialogs> dialogs, QString suggestedName, QString extension,
                                 QByteArray bytes, bool ownerOnly);

} // namespace export_file

} // namespace wendrake
