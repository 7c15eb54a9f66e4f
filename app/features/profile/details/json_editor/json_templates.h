#pragma once

#include "features/profile/details/json_editor/json_tree.h"

#include <QString>
#include <QStringList>

#include <optional>
#include <utility>
#include <vector>

namespace wendrake {

// The 18 outbound templates offered on the lists of outbounds and endpoints, by name.
const QStringList &outboundTemplateNames();
// A fresh copy of a template: its identifiers, passwords and keys are new at every call, drawn
// from the system's secure random source. None for an unknown name.
std::optional<JsonDocument> outboundTemplate(const QString &name);

// The option blocks offered on objects of a key path, by name, in menu order.
std::vector<std::pair<QString, JsonDocument>> optionBlocks(const QString &keyPath);
std::optional<JsonDocument> optionBlock(const QString &keyPath, const QString &name);

// The choices of an enumerated value's key path; none for a free value.
std::optional<QStringList> enumeratedChoices(const QString &keyPath);

// Fresh secrets for the templates.
QString randomUuidV4(bool upperCase = false);
QString randomBase64(int bytes);
QString randomLowerWord(int letters);

} // namespace wendrake
