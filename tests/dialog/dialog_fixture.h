#pragma once

#include "core/dialog/bottom_sheets_notifier.h"
#include "core/dialog/dialog_notifier.h"
#include "core/provider/provider.h"
#include "core/router/root_nav_key.h"

#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

#include <QCoro/QCoroTask>

#include <gtest/gtest.h>

#include <exception>
#include <memory>
#include <optional>
#include <stdexcept>

namespace wendrake::test {

namespace detail {
template <typename T> struct Outcome {
    std::optional<T> value;
    std::exception_ptr error;
    bool done = false;
};

template <typename T> QCoro::Task<void> collect(QCoro::Task<T> task, std::shared_ptr<Outcome<T>> outcome)
{
    try {
        outcome->value.emplace(co_await std::move(task));
    } catch (...) {
        outcome->error = std::current_exception();
    }
    outcome->done = true;
}
inline QCoro::Task<void> collect(QCoro::Task<void> task, std::shared_ptr<Outcome<bool>> outcome)
{
    try {
        co_await std::move(task);
        outcome->value.emplace(true);
    } catch (...) {
        outcome->error = std::current_exception();
    }
    outcome->done = true;
}
} // namespace detail

// The task's value once it is done, or its error raised here; a task still waiting after a few
// seconds fails the test instead of hanging it. (QCoro::waitFor loses a task's error and then
// waits for ever.)
template <typename T> T answered(QCoro::Task<T> task)
{
    auto outcome = std::make_shared<detail::Outcome<T>>();
    detail::collect<T>(std::move(task), outcome);
    if (!QTest::qWaitFor([&] { return outcome->done; }, 5000)) {
        ADD_FAILURE() << "the dialog was not answered";
        throw std::runtime_error("not answered");
    }
    if (outcome->error)
        std::rethrow_exception(outcome->error);
    return std::move(*outcome->value);
}

// The same for a task without a value: returns once it has ended.
inline void answered(QCoro::Task<void> task)
{
    auto outcome = std::make_shared<detail::Outcome<bool>>();
    detail::collect(std::move(task), outcome);
    if (!QTest::qWaitFor([&] { return outcome->done; }, 5000)) {
        ADD_FAILURE() << "the dialog was not answered";
        throw std::runtime_error("not answered");
    }
    if (outcome->error)
        std::rethrow_exception(outcome->error);
}

// A root window in the Material style, light or dark, attached as the root navigator's window.
class DialogFixture : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    void setDark(bool dark);

    // The route on top, once its view has finished opening.
    DialogRoute *openedTop(int expectedCount = -1);
    // A control of a route's view, found by its object name.
    QQuickItem *item(DialogRoute *route, const char *name);
    void click(QQuickItem *target);
    void click(DialogRoute *route, const char *name);
    void clickAt(QPointF scenePoint);
    // Views of closed routes that are still fading out.
    int closingViews() const;
    void key(Qt::Key key);
    void type(const QString &text);
    // A PNG of the window under the shot directory.
    void shoot(const QString &name);

    QQmlEngine engine;
    std::unique_ptr<QObject> root;
    QQuickWindow *window = nullptr;
    ProviderContainer container;
    std::shared_ptr<DialogNotifier> dialogs;
};

// The text a view item shows, empty when the item is missing.
inline QString textOf(QQuickItem *item)
{
    return item ? item->property("text").toString() : QString();
}

} // namespace wendrake::test
