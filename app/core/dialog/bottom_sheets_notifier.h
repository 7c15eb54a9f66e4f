#pragma once

#include "core/provider/provider.h"

#include <QPointer>
#include <QUrl>
#include <QVariant>
#include <QVariantMap>

#include <QCoro/QCoroTask>

#include <memory>
#include <optional>

namespace wendrake {

// Every bottom sheet of the program is shown through this service, on the root window: a drawer
// from the bottom edge, rounded at its top corners, closed by a tap outside or by dragging it down.
class BottomSheetsNotifier : public Notifier {
    Q_OBJECT
public:
    explicit BottomSheetsNotifier(ProviderContainer *container, QObject *parent = nullptr);

    // Shows `content` (an Item with a `route` property, through which it may close the sheet with a
    // value) and waits until the sheet closes. With `fullHeight` the sheet may grow to the whole
    // window; otherwise to 9/16 of it. None without a window, and when dismissed.
    QCoro::Task<std::optional<QVariant>> show(QUrl content, QVariantMap properties, bool fullHeight);

    // The add-profile sheet, which adds `url` at once when one is given (an empty text included);
    // a link that came from outside is first confirmed by the user, naming its host. Ends when
    // the sheet closes, or at once when the question was not confirmed.
    QCoro::Task<void> showAddProfile(std::optional<QString> url, bool triggeredByDeepLink);

private:
    QPointer<ProviderContainer> m_container;
};

extern const Provider<std::shared_ptr<BottomSheetsNotifier>> bottomSheetsNotifierProvider;

// The host a deep link's question names: the host of the address the link parser finds in it (or
// of the text itself), else the whole text.
QString deepLinkHost(const QString &link);

} // namespace wendrake
