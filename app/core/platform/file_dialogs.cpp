/*
 * Runs Qt Quick FileDialogs, built from inline QML on the root window, and awaits their answer
 * inside coroutines; also writes exported bytes to disk. saveFile and openFile set the dialog's
 * properties and pass through runDialog, which yields the chosen local paths. It yields none when
 * the dialog is cancelled, there is no window, or the dialog is destroyed. saveWithDialog chains
 * the save dialog, the extension check and write, and throws when writing fails.
 */
#include "core/platform/file_dialogs.h"

#include "core/directories/private_files.h"
#include "core/router/root_nav_key.h"

#include <QCoro/QCoroSignal>
#include <QDir>
#include <QFileInfo>
#include <QQmlComponent>
#include <QSaveFile>
#include <QUrl>

#include <stdexcept>

namespace wendrake {

namespace {

// The QML wrapper folds onAccepted and onRejected into one finished(bool) signal that the C++ side
// can await.
constexpr char kDialogQml[] = R"(import QtQuick
import QtQuick.Dialogs
FileDialog {
    signal finished(bool accepted)
    onAccepted: finished(true)
    onRejected: finished(false)
})";

QString filterFor(const QString &extension)
{
    // For "json" this gives "JSON (*.json)".
    return QStringLiteral("%1 (*.%2)").arg(extension.toUpper(), extension);
}

// Opens a file dialog on the root window and waits until it closes; the chosen files' paths.
QCoro::Task<std::optional<QStringList>> runDialog(QVariantMap properties)
{
    RootNavKey &nav = rootNavKey();
    if (!nav.hasCurrentContext())
        co_return std::nullopt;
    QQmlEngine *engine = nav.engine();
    QQmlComponent component(engine);
    component.setData(QByteArray(kDialogQml), QUrl(QStringLiteral("qrc:/wendrake/file_dialog.qml")));
    properties.insert(QStringLiteral("parentWindow"), QVariant::fromValue(nav.window()));
    // Held in a QPointer because the window that owns the dialog may destroy it while the
    // coroutine is suspended.
    QPointer<QObject> dialog(component.createWithInitialProperties(properties));
    if (!dialog)
        co_return std::nullopt;
    // Owned by the window, so it goes with it.
    dialog->setParent(nav.window());
    file_dialogs_detail::DialogWaiter waiter;
    QObject::connect(dialog, SIGNAL(finished(bool)), &waiter, SLOT(finish(bool)));
    // Destruction before an answer counts as a rejection, so the await below also resumes in that
    // case.
    QObject::connect(dialog, &QObject::destroyed, &waiter, [&waiter] { waiter.finish(false); });
    QMetaObject::invokeMethod(dialog.data(), "open");
    const bool accepted = co_await qCoro(&waiter, &file_dialogs_detail::DialogWaiter::done);
    // Checked again after resuming, because the dialog may have been destroyed during the wait.
    if (!dialog)
        co_return std::nullopt;
    std::optional<QStringList> chosen;
    if (accepted) {
        QStringList paths;
        for (const QUrl &url : dialog->property("selectedFiles").value<QList<QUrl>>())
            paths << url.toLocalFile();
        chosen = paths;
    }
    dialog->deleteLater();
    co_return chosen;
}

} // namespace

QCoro::Task<std::optional<QString>> QuickFileDialogs::saveFile(QString suggestedName, QString extension)
{
    QVariantMap properties{
        {QStringLiteral("fileMode"), 2}, // FileDialog.SaveFile
        {QStringLiteral("defaultSuffix"), extension},
        {QStringLiteral("nameFilters"), QStringList{filterFor(extension)}},
        {QStringLiteral("selectedFile"), QUrl::fromLocalFile(QDir::home().filePath(suggestedName))},
    };
    const std::optional<QStringList> chosen = co_await runDialog(std::move(properties));
    // An accepted dialog with no selected file also counts as cancelled.
    if (!chosen || chosen->isEmpty())
        co_return std::nullopt;
    co_return chosen->first();
}

QCoro::Task<std::optional<QStringList>> QuickFileDialogs::openFile(QString extension)
{
    QVariantMap properties{
        {QStringLiteral("fileMode"), 0}, // FileDialog.OpenFile
        {QStringLiteral("nameFilters"), QStringList{filterFor(extension)}},
    };
    co_return co_await runDialog(std::move(properties));
}

const Provider<std::shared_ptr<FileDialogs>> fileDialogsProvider(
    QStringLiteral("fileDialogsProvider"), Lifetime::keepAlive,
    [](Ref &) -> std::shared_ptr<FileDialogs> { return std::make_shared<QuickFileDialogs>(); });

namespace export_file {

bool hasExtension(const QString &path, const QString &extension)
{
    const QString name = QFileInfo(path).fileName();
    const QString suffix = QLatin1Char('.') + extension;
    // The name must be strictly longer than the suffix, so a bare ".json" with no stem fails,
    // while "a.json" passes.
    return name.size() > suffix.size() && name.endsWith(suffix, Qt::CaseSensitive);
}

std::expected<void, QString> write(const QString &path, const QByteArray &bytes, bool ownerOnly)
{
    const QFileInfo info(path);
    // Folders are only created when the file is missing; an existing file implies that its folder
    // exists.
    if (!info.exists() && !QDir().mkpath(info.absolutePath()))
        return std::unexpected(QStringLiteral("cannot create the folder [%1]").arg(info.absolutePath()));
    if (ownerOnly)
        return writeOwnerOnlyFile(path, bytes);
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return std::unexpected(file.errorString());
    // On a short write or a failed commit, the old file stays untouched, because QSaveFile only
    // replaces it on commit.
    if (file.write(bytes) != bytes.size() || !file.commit())
        return std::unexpected(file.errorString());
    return {};
}

QCoro::Task<bool> saveWithDialog(std::shared_ptr<FileDialogs> dialogs, QString suggestedName, QString extension,
                                 QByteArray bytes, bool ownerOnly)
{
    const std::optional<QString> path = co_await dialogs->saveFile(suggestedName, extension);
    if (!path || !hasExtension(*path, extension))
        co_return false;
    const auto written = write(*path, bytes, ownerOnly);
    // Write failures leave as an exception, so false only ever means the dialog was cancelled or
    // the extension was wrong.
    if (!written)
        throw std::runtime_error(written.error().toStdString());
    co_return true;
}

} // namespace export_file

} // namespace wendrake
