#include "core/dialog/consent_text.h"

#include "core/logger/logger.h"

#include <QRegularExpression>

namespace wendrake {

QString consentMarkdown(const QString &text)
{
    QString out = text;
    if (out.size() > consentLimit) {
        // A document this long is no consent anyone reads, and it would stall the frame.
        appLogger(QStringLiteral("DialogNotifier"))
            .warning(QStringLiteral("free profile consent of %1 characters cut to %2").arg(out.size()).arg(consentLimit));
        out.truncate(consentLimit);
    }
    static const QRegularExpression spacedLink(QStringLiteral("\\]\\s+\\((https?://)"));
    out.replace(spacedLink, QStringLiteral("](\\1"));
    return out;
}

bool consentLinkOpens(const QUrl &link)
{
    const QString scheme = link.scheme().toLower();
    return link.isValid() && (scheme == QLatin1String("http") || scheme == QLatin1String("https")) &&
           !link.host().isEmpty();
}

} // namespace wendrake
