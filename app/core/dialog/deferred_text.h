#pragma once

#include <QObject>
#include <QString>

#include <QCoro/QCoroTask>

#include <expected>
#include <functional>

namespace wendrake {

// A text that a dialog's view obtains later (a profile's full configuration): a failure carries
// its short message.
class DeferredText : public QObject {
    Q_OBJECT
public:
    using Load = std::function<QCoro::Task<std::expected<QString, QString>>()>;

    explicit DeferredText(Load load, QObject *parent = nullptr) : QObject(parent), m_load(std::move(load)) {}

    // A new task at each call; nothing runs before.
    QCoro::Task<std::expected<QString, QString>> load() const { return m_load(); }

private:
    Load m_load;
};

} // namespace wendrake
