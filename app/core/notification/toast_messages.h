#pragma once

#include "core/provider/provider.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QString>

#include <memory>

namespace wendrake {

class Translations;

// The catalogue the user chose; English while it loads or when it failed.
QCoro::Task<std::shared_ptr<const Translations>> currentTranslations(QPointer<ProviderContainer> container);

enum class ToastKind { success, info, error };

// Shows the text of a catalogue key ("common.msg.import.success") in the locale the user chose,
// English while the catalogue loads or fails.
QCoro::Task<void> showToastText(QPointer<ProviderContainer> container, ToastKind kind, QString key);

} // namespace wendrake
