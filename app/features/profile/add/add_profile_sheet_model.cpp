/*
 * Drives the add-profile sheet from the providers of one container. setContainer calls follow,
 * which listens to the add notifier, its retry record, the page, the free switch and the
 * television flag; each listener refreshes a cached pointer or flag and emits changed. followAdder
 * watches the add notifier's state and emits closeRequested when it turns into a saved result.
 * Every way in (the sheet's own link after opened, a paste, a picked file, a phone entry on a
 * television) ends in a call on the add notifier.
 */
#include "add_profile_sheet_model.h"

#include "profile_file.h"

#include "core/crash/uncaught_error_hooks.h"
#include "core/dialog/dialog_notifier.h"
#include "core/localization/l10n.h"
#include "core/logger/logger.h"
#include "core/notification/in_app_notification_provider.h"
#include "features/profile/add/phone_import/phone_import_notifier.h"
#include "features/profile/notifier/add_profile_notifier.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QTimer>

#include <algorithm>

namespace wendrake {

namespace {
Logger &sheetLog()
{
    return appLogger(QStringLiteral("AddProfileModal"));
}
} // namespace

AddProfileSheetModel::AddProfileSheetModel(QObject *parent) : QObject(parent)
{
    // The retry texts are built from the current translations, so a language change must make the
    // view read them again.
    QObject::connect(L10n::instance(), &L10n::changed, this, &AddProfileSheetModel::changed);
}

AddProfileSheetModel::~AddProfileSheetModel()
{
    QObject::disconnect(m_adderState);
}

QObject *AddProfileSheetModel::container() const
{
    return m_container.data();
}

void AddProfileSheetModel::setContainer(QObject *container)
{
    // Any object that is not a ProviderContainer casts to null and counts as no container; passing
    // the same container again returns before follow, so nothing is subscribed twice.
    auto *typed = qobject_cast<ProviderContainer *>(container);
    if (typed == m_container)
        return;
    m_container = typed;
    follow();
    emit containerChanged();
    emit changed();
}

void AddProfileSheetModel::setUrl(const QString &url)
{
    if (m_url == url)
        return;
    m_url = url;
    emit urlChanged();
}

// Both url and hasUrl notify through urlChanged, so one signal covers either change.
void AddProfileSheetModel::setHasUrl(bool has)
{
    if (m_hasUrl == has)
        return;
    m_hasUrl = has;
    emit urlChanged();
}

void AddProfileSheetModel::follow()
{
    if (!m_container)
        return;
    // Listening keeps the add state, the retry record, the page and the free switch alive for as
    // long as the sheet is open.
    m_adderLink = m_container->listen(addProfileNotifierProvider,
                                      [this](const auto &, const std::shared_ptr<AddProfileNotifier> &) { followAdder(); });
    m_retryLink = m_container->listen(addProfileRetryProvider,
                                      [this](const auto &, const std::shared_ptr<AddProfileRetry> &next) {
                                          m_retry = next.get();
                                          emit changed();
                                      });
    m_pageLink = m_container->listen(addProfilePageNotifierProvider,
                                     [this](const auto &, const std::shared_ptr<AddProfilePageNotifier> &next) {
                                         m_page = next.get();
                                         emit changed();
                                     });
    m_freeLink = m_container->listen(freeSwitchNotifierProvider, [this](const auto &, const bool &next) {
        m_freeSwitch = next;
        emit changed();
    });
    // The current values are read directly, so the getters have something to return before any
    // listener is called.
    m_retry = m_container->read(addProfileRetryProvider).get();
    m_page = m_container->read(addProfilePageNotifierProvider).get();
    m_freeSwitch = m_container->read(freeSwitchNotifierProvider);
    // The listener ignores the value it is passed and lets followTelevision read the provider
    // again.
    m_tvLink = m_container->listen(isAndroidTvProvider, [this](const auto &, const auto &) { followTelevision(); });
    followTelevision();
    followAdder();
}

void AddProfileSheetModel::followTelevision()
{
    if (!m_container)
        return;
    const AsyncValue<bool> tv = m_container->read(isAndroidTvProvider);
    // A value that is still loading or failed counts as no television.
    const bool television = tv.value().value_or(false);
    // Only a change goes on, so a repeated answer neither emits nor calls followPhone again.
    if (television == m_television)
        return;
    m_television = television;
    // Only a television starts the phone import; a desktop opens no port.
    if (m_television)
        followPhone();
    emit changed();
}

void AddProfileSheetModel::followPhone()
{
    m_phoneLink = m_container->listen(phoneImportProvider, [this](const auto &, const std::shared_ptr<PhoneImport> &next) {
        // A replaced PhoneImport loses its connections to this sheet before the new one is
        // connected, so only the current instance reaches onPhoneState.
        if (m_phone)
            QObject::disconnect(m_phone, nullptr, this, nullptr);
        m_phone = next.get();
        QObject::connect(m_phone, &Notifier::stateChanged, this, &AddProfileSheetModel::onPhoneState);
        onPhoneState();
    });
    m_phone = m_container->read(phoneImportProvider).get();
    QObject::connect(m_phone, &Notifier::stateChanged, this, &AddProfileSheetModel::onPhoneState);
    // Called at once so entries that are already waiting are reviewed without waiting for the next
    // state change.
    onPhoneState();
}

void AddProfileSheetModel::onPhoneState()
{
    std::vector<std::shared_ptr<const PhoneEntry>> entries;
    if (m_phone && m_phone->state().value())
        entries = m_phone->state().value()->entries;
    // Entries are compared by pointer identity. If the previous list was [A] and the new one is
    // [A, B], only B starts a review, so each entry gets exactly one dialog while it stays in the
    // list.
    for (const auto &entry : entries)
        if (std::find(m_phoneEntries.begin(), m_phoneEntries.end(), entry) == m_phoneEntries.end())
            launchDetached(reviewPhoneEntry(QPointer<AddProfileSheetModel>(this), entry));
    // The list is replaced, not merged, so an entry that leaves and comes back would be reviewed
    // again.
    m_phoneEntries = std::move(entries);
}

QCoro::Task<void> AddProfileSheetModel::reviewPhoneEntry(QPointer<AddProfileSheetModel> sheet,
                                                         std::shared_ptr<const PhoneEntry> entry)
{
    // The coroutine owns a copy of the entry's pointer, but the sheet is reached only through the
    // QPointer, which is null once the sheet is destroyed.
    if (!sheet || !sheet->m_container)
        co_return;
    const auto dialogs = sheet->m_container->read(dialogNotifierProvider);
    const QString shown = phoneEntryDisplayText(entry->link);
    const QString from = entry->remoteAddress.toString();
    const bool import = co_await dialogs->showPhoneEntry(shown, from);
    // An answer after the sheet closed changes nothing.
    if (!sheet || !sheet->m_container)
        co_return;
    // The entry is marked handled whether the user imported it or not, but only while the sheet
    // still exists.
    if (sheet->m_phone)
        sheet->m_phone->handled(entry);
    if (!import)
        co_return;
    // An accepted link takes the same path as a pasted one.
    const auto adder = sheet->m_container->read(addProfileNotifierProvider);
    const QString link = entry->link;
    co_await adder->addClipboard(link);
}

void AddProfileSheetModel::followAdder()
{
    if (!m_container)
        return;
    const auto adder = m_container->read(addProfileNotifierProvider);
    // Only a new add-notifier instance is rewired; for the same instance only changed is emitted.
    if (adder.get() != m_adder) {
        QObject::disconnect(m_adderState);
        m_adder = adder.get();
        // Starts from whether the new notifier already holds a saved result, so an earlier success
        // does not close the sheet again.
        m_saved = adder->state().value() && adder->state().value()->has_value();
        m_adderState = QObject::connect(adder.get(), &Notifier::stateChanged, this, [this] {
            if (!m_adder)
                return;
            const bool saved = !m_adder->loading() && m_adder->state().value() && m_adder->state().value()->has_value();
            // closeRequested fires only on the step from not saved to saved. A loading notifier
            // that ends with a value closes the sheet once; a later state change that is still
            // saved does not.
            const bool justSaved = saved && !m_saved;
            m_saved = saved;
            emit changed();
            if (justSaved)
                emit closeRequested();
        });
    }
    // Emitted even for the same instance, because the provider's listener called this.
    emit changed();
}

bool AddProfileSheetModel::loading() const
{
    return m_adder && m_adder->loading();
}

bool AddProfileSheetModel::manual() const
{
    return m_page && m_page->manual();
}

bool AddProfileSheetModel::retrying() const
{
    return m_retry && m_retry->retrying();
}

QString AddProfileSheetModel::retryFailed() const
{
    if (!m_retry || !m_retry->state())
        return {};
    const Translations &t = L10n::instance()->translations();
    const AddProfileRetryReport &report = *m_retry->state();
    // report.next is the attempt about to run, so next − 1 names the one that failed. With next 3,
    // the failure text speaks of attempt 2 and retryNext speaks of 3 of report.of.
    return t.pages.profileDetails.form.retrying(report.next - 1, report.failure.present(t).type);
}

QString AddProfileSheetModel::retryNext() const
{
    if (!m_retry || !m_retry->state())
        return {};
    const AddProfileRetryReport &report = *m_retry->state();
    return L10n::instance()->translations().pages.profileDetails.form.retryingNext(report.next, report.of);
}

QStringList AddProfileSheetModel::fileExtensions() const
{
    return profileFileExtensions();
}

double AddProfileSheetModel::buttonHeight(double width)
{
    // Example: a width of 400 gives (400 − 64) / 3 = 112.
    return (width - 4 * 16) / 3;
}

double AddProfileSheetModel::sheetFraction(double width, double height) const
{
    // A height of zero or less cannot be divided by, so the sheet takes the whole height.
    if (height <= 0)
        return 1;
    // Example: a width of 400 with no panels gives 112 + 84 = 196; in a height of 800 that is
    // 0.245, and with the free grid (376) it is 0.47.
    double content = buttonHeight(width) + 52 + 32;
    if (showPhonePanel())
        content += phoneImportPanelHeight(1) + 16;
    if (showFreeGrid())
        content += 180;
    return std::min(1.0, content / height);
}

void AddProfileSheetModel::opened()
{
    // Only the first call counts, so rebuilding the view does not add the link twice.
    if (m_opened)
        return;
    m_opened = true;
    // Loading is taken when the sheet opens, not when the timer fires. An add that was running
    // then blocks the sheet's own link even if it ends within the 200 ms.
    m_loadingAtOpen = loading();
    // With this as the timer's context, the call is dropped if the sheet is destroyed first.
    QTimer::singleShot(200, this, &AddProfileSheetModel::addOwnLink);
}

void AddProfileSheetModel::addOwnLink()
{
    if (!m_hasUrl || m_loadingAtOpen || !m_container)
        return;
    // The sheet's own link goes through addClipboard, the same path as a paste.
    launchDetached(m_container->read(addProfileNotifierProvider)->addClipboard(m_url));
}

void AddProfileSheetModel::pasteClipboard()
{
    if (!m_container)
        return;
    const QClipboard *clipboard = QGuiApplication::clipboard();
    // With no clipboard the empty text is still passed on to the add notifier.
    const QString text = clipboard ? clipboard->text() : QString();
    launchDetached(m_container->read(addProfileNotifierProvider)->addClipboard(text));
}

void AddProfileSheetModel::importFile(const QUrl &file)
{
    // An empty URL is what a cancelled picker gives.
    if (!m_container || file.isEmpty())
        return;
    const ProfileFileRead read = readProfileFile(file.toLocalFile());
    const auto adder = m_container->read(addProfileNotifierProvider);
    switch (read.kind) {
    // A file that cannot be found ends here without a message.
    case ProfileFileRead::Kind::missing:
        return;
    case ProfileFileRead::Kind::tooLarge:
        sheetLog().warning(QStringLiteral("profile file over the size limit"));
        m_container->read(inAppNotificationControllerProvider)
            ->showErrorToast(L10n::instance()->translations().errors.download.tooLarge.title());
        return;
    // An archive goes on as bytes with its name, while text is added as if it had been pasted.
    case ProfileFileRead::Kind::archive:
        launchDetached(adder->addArchive(read.bytes, read.name));
        return;
    case ProfileFileRead::Kind::text:
        launchDetached(adder->addClipboard(read.text));
        return;
    }
}

void AddProfileSheetModel::goManual()
{
    if (m_page)
        m_page->goManual();
}

void AddProfileSheetModel::help()
{
    if (m_container)
        launchDetached(m_container->read(dialogNotifierProvider)->showNoActiveProfile());
}

void AddProfileSheetModel::cancel()
{
    // Invalidating the provider drops the running notifier; the listener set up in follow leads to
    // followAdder, which compares the instance it reads against the cached one.
    if (m_container)
        m_container->invalidate(addProfileNotifierProvider);
}

} // namespace wendrake
