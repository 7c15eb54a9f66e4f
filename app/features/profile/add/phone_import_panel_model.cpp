/*
 * Turns the phone import held in the provider container into the panel's status, message and
 * address. Setting a container subscribes to the import provider and follows each import it gives,
 * connecting that import's state signal to changed. Every property is computed afresh from the
 * import's current state when read, so the one changed signal serves them all. A language change
 * also emits changed, so the message is translated again.
 */
#include "phone_import_panel_model.h"

#include "features/profile/add/phone_import/phone_import_notifier.h"

#include "core/failure/error_presenter.h"
#include "core/localization/l10n.h"
#include "core/localization/translations.h"

namespace wendrake {

PhoneImportPanelModel::PhoneImportPanelModel(QObject *parent) : ContainerModel(parent)
{
    connect(L10n::instance(), &L10n::changed, this, &PhoneImportPanelModel::changed);
}

void PhoneImportPanelModel::containerSet()
{
    // The old subscription and connection go first, so an import from a previous container no
    // longer emits changed here.
    m_link = Subscription();
    if (m_import)
        disconnect(m_import, nullptr, this, nullptr);
    m_import = nullptr;
    if (ProviderContainer *c = providers()) {
        m_link = c->listen(phoneImportProvider,
                           [this](const auto &, const std::shared_ptr<PhoneImport> &next) { follow(next); });
        follow(c->read(phoneImportProvider));
    }
    emit changed();
}

void PhoneImportPanelModel::follow(const std::shared_ptr<PhoneImport> &notifier)
{
    // The same import again is ignored, so it is never connected twice and no extra signal goes
    // out.
    if (m_import == notifier.get())
        return;
    if (m_import)
        disconnect(m_import, nullptr, this, nullptr);
    m_import = notifier.get();
    if (m_import)
        connect(m_import, &Notifier::stateChanged, this, &PhoneImportPanelModel::changed);
    emit changed();
}

QString PhoneImportPanelModel::status() const
{
    // No import yet reads as starting, the same as a loading state.
    if (!m_import || m_import->state().isLoading())
        return QStringLiteral("starting");
    if (m_import->state().hasError())
        return QStringLiteral("error");
    return m_import->state().value()->locked ? QStringLiteral("locked") : QStringLiteral("running");
}

QString PhoneImportPanelModel::message() const
{
    const Translations &t = L10n::instance()->translations();
    if (!m_import || m_import->state().isLoading())
        return {};
    if (const auto &error = m_import->state().error()) {
        // Only the no-network failure has its own text; any other failure holds a QString that is
        // shown as a short error.
        if (std::holds_alternative<PhoneImportNoNetwork>(*error))
            return t.text(QStringLiteral("pages.profiles.fromPhone.noNetwork"));
        return ErrorPresenter::presentShortError(t, Error(std::get<QString>(*error)));
    }
    if (m_import->state().value()->locked)
        return t.text(QStringLiteral("pages.profiles.fromPhone.locked"));
    return {};
}

QString PhoneImportPanelModel::url() const
{
    // Only the running and locked states carry a value with a URL; starting and error give an
    // empty text.
    if (status() != QLatin1String("running") && status() != QLatin1String("locked"))
        return {};
    return m_import->state().value()->url.toString(QUrl::FullyEncoded);
}

QString PhoneImportPanelModel::address() const
{
    const QString full = url();
    return full.startsWith(QLatin1String("http://")) ? full.mid(7) : full;
}

double PhoneImportPanelModel::heightOf(double textScale)
{
    return phoneImportPanelHeight(textScale);
}

} // namespace wendrake
