/*
 * Bridges the details page's QML to a ProfileDetailsNotifier. Once both a container and a profile
 * id are set, attach reads the notifier for that id and refreshes on each state change. refresh
 * fires loadedProfile and loadedConfig once each, and loads the configuration into the JSON editor
 * or the plain line model. The getters derive every shown text from the loaded state. The setters
 * send edits through changeOverride or setContent. saveNow checks the name, flushes the editor's
 * pending change, saves through the notifier, and asks to close when no change arrived during the
 * save.
 */
#include "features/profile/details/profile_details_page_model.h"

#include "core/failure/error_presenter.h"
#include "core/localization/l10n.h"
#include "core/notification/in_app_notification_provider.h"
#include "features/profile/widget/slider_text.h"
#include "utils/byte_formatter.h"
#include "utils/date_time_formatter.h"

#include <QDateTime>

namespace wendrake {

namespace {

// The current translations of the L10n singleton, read again on each call so a language change
// takes effect.
const Translations &texts() { return L10n::instance()->translations(); }

// Converts to whole milliseconds since the epoch, dropping finer parts, then to local time.
QDateTime localTimeOf(const IsoDateTime &time)
{
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(time.instant.time_since_epoch()).count();
    return QDateTime::fromMSecsSinceEpoch(ms).toLocalTime();
}

} // namespace

// The editor and the line model are children of this object. A language change or editor state
// change only emits changed so QML reads the properties again. Edited lines are sent as the whole
// text. Editor changes are ignored until a notifier is attached.
ProfileDetailsPageModel::ProfileDetailsPageModel(QObject *parent)
    : QObject(parent), m_editor(new JsonEditorModel(this)), m_plainLines(new JsonLineModel(this))
{
    connect(L10n::instance(), &L10n::changed, this, &ProfileDetailsPageModel::changed);
    connect(m_editor, &JsonEditorModel::parseErrorChanged, this, &ProfileDetailsPageModel::changed);
    connect(m_plainLines, &JsonLineModel::edited, this, [this] { setPlainContent(m_plainLines->text()); });
    connect(m_editor, &JsonEditorModel::pendingChanged, this, &ProfileDetailsPageModel::changed);
    m_editor->setOnChanged([this](QString text) {
        if (m_notifier)
            m_notifier->setContent(std::move(text));
    });
}

ProfileDetailsPageModel::~ProfileDetailsPageModel() = default;

// An object that is not a ProviderContainer is stored as null, which leaves the model unattached.
void ProfileDetailsPageModel::setContainer(QObject *container)
{
    auto *typed = qobject_cast<ProviderContainer *>(container);
    if (typed == m_container)
        return;
    m_container = typed;
    emit containerChanged();
    attach();
}

void ProfileDetailsPageModel::setProfileId(const QString &id)
{
    if (id == m_id)
        return;
    m_id = id;
    emit profileIdChanged();
    attach();
}

// Runs at most once. After a notifier is attached, later container or id changes return here
// without replacing it. An empty id also keeps it from attaching.
void ProfileDetailsPageModel::attach()
{
    if (!m_container || m_id.isEmpty() || m_notifier)
        return;
    const auto &provider = profileDetailsNotifierProvider(m_id);
    m_listening = m_container->listen(provider, [this](const auto &, const auto &) { refresh(); });
    m_notifier = m_container->read(provider);
    connect(m_notifier.get(), &Notifier::stateChanged, this, &ProfileDetailsPageModel::refresh);
    refresh();
}

// Null while there is no notifier or its state is loading or an error. The pointer refers into the
// notifier's state and is valid only until that state is next set.
const ProfileDetailsState *ProfileDetailsPageModel::loadedState() const
{
    if (!m_notifier || !m_notifier->state().hasValue() || m_notifier->state().isLoading())
        return nullptr;
    return &*m_notifier->state().value();
}

// loadedProfile and loadedConfig each fire only once, the second when the configuration first
// holds data. Later updates only emit changed.
void ProfileDetailsPageModel::refresh()
{
    const ProfileDetailsState *state = loadedState();
    if (state && !m_profileShown) {
        m_profileShown = true;
        emit loadedProfile();
    }
    if (state && !m_configShown && state->config.hasValue() && !state->config.isLoading()) {
        m_configShown = true;
        if (!state->config.value()->isJson)
            m_plainLines->setText(state->config.value()->text);
        emit loadedConfig();
        // The editor keeps its own document from here on.
        if (state->config.value()->isJson)
            m_editor->load(state->config.value()->text);
    }
    emit changed();
}

// An override that is not set reads as a default-constructed UserOverride, so the field getters
// need no null checks.
UserOverride ProfileDetailsPageModel::currentOverride() const
{
    const ProfileDetailsState *state = loadedState();
    if (state && state->profile.userOverride())
        return *state->profile.userOverride();
    return UserOverride{};
}

// Changes a copy of the current override and sends the whole of it. Nothing happens before a state
// is loaded.
void ProfileDetailsPageModel::changeOverride(const std::function<void(UserOverride &)> &edit)
{
    if (!loadedState())
        return;
    UserOverride next = currentOverride();
    edit(next);
    m_notifier->setUserOverride(next);
}

// Without a notifier the page reports loading. Otherwise the notifier's state chooses between
// error and data.
QString ProfileDetailsPageModel::status() const
{
    if (!m_notifier || m_notifier->state().isLoading())
        return QStringLiteral("loading");
    return m_notifier->state().hasError() ? QStringLiteral("error") : QStringLiteral("data");
}

QString ProfileDetailsPageModel::errorShort() const
{
    if (!m_notifier || !m_notifier->state().hasError())
        return {};
    return ErrorPresenter::presentShortError(texts(), Error(*m_notifier->state().error()));
}

QString ProfileDetailsPageModel::errorText() const
{
    if (!m_notifier || !m_notifier->state().hasError())
        return {};
    return m_notifier->state().error()->toString();
}

// A name in the override wins even when it is empty. An override name of "" gives "", not the
// profile's own name.
QString ProfileDetailsPageModel::initialName() const
{
    const ProfileDetailsState *state = loadedState();
    if (!state)
        return {};
    const auto &user = state->profile.userOverride();
    return user && user->name ? *user->name : state->profile.name();
}

bool ProfileDetailsPageModel::isRemote() const
{
    const ProfileDetailsState *state = loadedState();
    return state && state->profile.asRemote();
}

QString ProfileDetailsPageModel::url() const
{
    const ProfileDetailsState *state = loadedState();
    return state && state->profile.asRemote() ? state->profile.asRemote()->url : QString();
}

// The override's hours come first. Otherwise the remote options' interval is used in whole hours,
// truncated, so 90 minutes gives 1. Otherwise the value is 0.
double ProfileDetailsPageModel::sliderValue() const
{
    const UserOverride user = currentOverride();
    if (user.updateInterval)
        return *user.updateInterval;
    const ProfileDetailsState *state = loadedState();
    if (state && state->profile.asRemote() && state->profile.asRemote()->options)
        return double(std::chrono::duration_cast<std::chrono::hours>(
                          state->profile.asRemote()->options->updateInterval)
                          .count());
    return 0;
}

// Reads only the override, so with no override interval this shows 0 even when sliderValue comes
// from the remote options.
QString ProfileDetailsPageModel::sliderLabel() const
{
    return QString::number(currentOverride().updateInterval.value_or(0));
}

QString ProfileDetailsPageModel::intervalText() const
{
    return genSliderText(texts(), currentOverride().updateInterval.value_or(0));
}

// unset, and any value outside the two preferences, shows the ask-each-time text.
QString ProfileDetailsPageModel::adminText() const
{
    const auto &form = texts().pages.profileDetails.form;
    switch (currentOverride().adminPreference) {
    case UserAdminPreference::preferAdmin:
        return form.adminPreferencePreferAdmin();
    case UserAdminPreference::preferNoAdmin:
        return form.adminPreferencePreferNoAdmin();
    case UserAdminPreference::unset:
        break;
    }
    return form.adminPreferenceAskEachTime();
}

QString ProfileDetailsPageModel::lastUpdateText() const
{
    const ProfileDetailsState *state = loadedState();
    return state ? DateTimeFormatter::format(localTimeOf(state->profile.lastUpdate())) : QString();
}

bool ProfileDetailsPageModel::hasSubInfo() const
{
    const ProfileDetailsState *state = loadedState();
    return state && state->profile.asRemote() && state->profile.asRemote()->subInfo;
}

// hasSubInfo has already checked the loaded state, remote profile and subscription info, so the
// dereferences here hold.
QString ProfileDetailsPageModel::uploadText() const
{
    return hasSubInfo() ? ByteFormatter::size(double(loadedState()->profile.asRemote()->subInfo->upload)) : QString();
}

QString ProfileDetailsPageModel::downloadText() const
{
    return hasSubInfo() ? ByteFormatter::size(double(loadedState()->profile.asRemote()->subInfo->download)) : QString();
}

QString ProfileDetailsPageModel::totalText() const
{
    return hasSubInfo() ? ByteFormatter::size(double(loadedState()->profile.asRemote()->subInfo->total)) : QString();
}

QString ProfileDetailsPageModel::expireText() const
{
    return hasSubInfo() ? DateTimeFormatter::format(localTimeOf(loadedState()->profile.asRemote()->subInfo->expire))
                        : QString();
}

// m_saving covers the editor flush before the notifier's save starts. After that, the notifier's
// loadingState carries the saving state.
bool ProfileDetailsPageModel::saving() const
{
    const ProfileDetailsState *state = loadedState();
    return m_saving || (state && state->loadingState.isLoading());
}

// Enabled only with a loaded state, no save running, no JSON parse error, and a change either in
// the state or pending in the editor.
bool ProfileDetailsPageModel::saveEnabled() const
{
    const ProfileDetailsState *state = loadedState();
    if (!state || saving())
        return false;
    // A text the editor could not read would be saved as the last document that parsed.
    if (configStatus() == u"json" && m_editor->parseError())
        return false;
    return state->isDetailsChanged || m_editor->hasPendingChange();
}

// A JSON configuration reports "json" only after refresh has loaded it into the editor. Until then
// it reports "text".
QString ProfileDetailsPageModel::configStatus() const
{
    const ProfileDetailsState *state = loadedState();
    if (!state || state->config.isLoading())
        return QStringLiteral("loading");
    if (state->config.hasError())
        return QStringLiteral("error");
    return state->config.value()->isJson && m_configShown ? QStringLiteral("json") : QStringLiteral("text");
}

QString ProfileDetailsPageModel::configError() const
{
    const ProfileDetailsState *state = loadedState();
    return state && state->config.hasError() ? state->config.error()->message : QString();
}

// The notifier's current text, which after edits is the last text sent through setContent.
QString ProfileDetailsPageModel::configText() const
{
    const ProfileDetailsState *state = loadedState();
    return state && state->config.value() ? state->config.value()->text : QString();
}

void ProfileDetailsPageModel::setName(const QString &name)
{
    changeOverride([&](UserOverride &o) { o.name = name; });
}

void ProfileDetailsPageModel::setAutoUpdateDisabled(bool disabled)
{
    changeOverride([&](UserOverride &o) { o.isAutoUpdateDisable = disabled; });
}

void ProfileDetailsPageModel::setInterval(double hours)
{
    // Hours are truncated toward zero, so 2.7 becomes 2.
    changeOverride([&](UserOverride &o) { o.updateInterval = int(hours); });
}

void ProfileDetailsPageModel::resetAdmin()
{
    changeOverride([](UserOverride &o) { o.adminPreference = UserAdminPreference::unset; });
}

void ProfileDetailsPageModel::setPlainContent(const QString &text)
{
    if (m_notifier)
        m_notifier->setContent(text);
}

// Starts the save without waiting for its result.
void ProfileDetailsPageModel::save() { saveNow(); }

// Validates the name that would be saved: the override name if one is set, else the profile name.
// An empty name sets nameError and stops the save.
QCoro::Task<bool> ProfileDetailsPageModel::saveNow()
{
    const ProfileDetailsState *state = loadedState();
    if (!state || !saveEnabled())
        co_return false;
    const QString name = state->profile.userOverride() && state->profile.userOverride()->name
                             ? *state->profile.userOverride()->name
                             : state->profile.name();
    const QString error = name.isEmpty() ? texts().pages.profileDetails.form.emptyName() : QString();
    // nameErrorChanged is emitted only when the error text actually changes.
    if (error != m_nameError) {
        m_nameError = error;
        emit nameErrorChanged();
    }
    if (!error.isEmpty())
        co_return false;
    QPointer<ProfileDetailsPageModel> self(this);
    // Saving is shown during the flush so the page can't start a second save.
    m_saving = true;
    emit changed();
    // The flush can call setContent, which increments the change counter. That happens before the
    // counter is read below, so the flushed change counts as part of this save.
    co_await m_editor->flush();
    if (!self)
        co_return false;
    const std::shared_ptr<ProfileDetailsNotifier> notifier = m_notifier;
    // A text that still fails to parse after the flush stops the save and clears the saving flag.
    if (m_editor->parseError() && configStatus() == u"json") {
        m_saving = false;
        emit changed();
        co_return false;
    }
    const quint64 before = notifier->changeCount();
    // Cleared before the notifier's save, whose loading state makes saving() true from here on.
    m_saving = false;
    const bool saved = co_await notifier->save();
    if (!self)
        co_return false;
    emit changed();
    if (!saved)
        co_return false;
    // This save toast is shown in addition to the update toast that saveAction shows on success.
    if (m_container)
        m_container->read(inAppNotificationControllerProvider)->showSuccessToast(texts().pages.profiles.msg.save.success());
    // A change made while the save ran is not saved yet: the page stays open with it.
    if (notifier->changeCount() != before)
        co_return false;
    // Sent only after a successful save during which no edit was reported.
    emit closeRequested();
    co_return true;
}

} // namespace wendrake
