#pragma once

#include <QString>
#include <QStringList>

namespace wendrake {

// The URL schemes the program answers, in the order they are registered.
const QStringList &appLinkSchemes();

// Whether `text` is a link with one of those schemes (letter case of the scheme ignored).
bool isAppLink(const QString &text);

// The links among command-line arguments, in their order; everything else is ignored.
QStringList appLinksAmong(const QStringList &arguments);

// The base of a URL-scheme registrar.
class ProtocolHandler {
public:
    virtual ~ProtocolHandler() = default;
    virtual void registerScheme(const QString &scheme) = 0;
    // The argument templates of the registered command; "%s" is the place of the link.
    static QStringList getArguments() { return {QStringLiteral("%s")}; }
};

// Registers every scheme of appLinkSchemes() for the running executable with the platform.
void registerAppLinkSchemes();

} // namespace wendrake
