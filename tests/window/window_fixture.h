/*
 * Serves as a base test fixture: it builds a provider container with a real preference store, plus
 * a WindowNotifier for either the fixture's own QQuickWindow or a window the test passes in.
 * make() can seed the store file, then overrides the directories, process end, tray availability
 * and notifier providers, opens the store and only then creates the notifier. Process end is only
 * counted in processEnds, followed by atProcessEnd when one is set. storedText reads the JSON file
 * straight from disk, so tests see what was actually written.
 */
#pragma once

#include "core/preferences/general_preferences.h"
#include "core/preferences/preferences_store.h"
#include "features/window/notifier/window_notifier.h"
#include "preferences/preferences_fixture.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QQuickWindow>

#include <memory>

namespace wendrake::test {

// A window of its own on the two offscreen displays (1920 x 1080 at the origin, 1280 x 1024 to its
// right), a real preference store, the end of the process counted instead of done.
class WindowFixture : public PreferencesFixture {
protected:
    // `stored`: the preference file's JSON before the store opens.
    void make(const char *stored = nullptr, std::vector<Override> extra = {}, QQuickWindow *own = nullptr)
    {
        // Written before openStore, so this JSON is what the store reads at start; nullptr leaves
        // any existing file alone.
        if (stored) {
            QFile file(storePath());
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write(stored);
        }
        const QDir dir(dirPath());
        std::vector<Override> overrides{
            appDirectoriesProvider.overrideWithValue(Directories{dir, QDir::temp(), dir}),
            processEndProvider.overrideWithValue([this] {
                ++processEnds;
                if (atProcessEnd)
                    atProcessEnd();
            }),
            systemTrayAvailableProvider.overrideWith([this](Ref &) { return trayAvailable; }),
            windowNotifierProvider.overrideWith([this](Ref) { return handleOf(notifier); }),
        };
        // Extra overrides are appended after the defaults.
        overrides.insert(overrides.end(), extra.begin(), extra.end());
        container = std::make_unique<ProviderContainer>(std::move(overrides));
        ASSERT_TRUE(openStore(*container));
        // A window passed in is not owned, and `window` stays null in that case.
        if (!own) {
            window = std::make_unique<QQuickWindow>();
            own = window.get();
        }
        notifier = makeNotifier<WindowNotifier>(own, container.get());
    }

    // The notifier goes before the window it refers to, then the container, and a final turn()
    // follows.
    void TearDown() override
    {
        notifier.reset();
        window.reset();
        container.reset();
        turn();
    }

    template <typename P> auto stored(const P &preference) { return container->read(preference)->state(); }
    QString storedText(const QString &key)
    {
        QFile file(storePath());
        if (!file.open(QIODevice::ReadOnly))
            return QStringLiteral("<none>");
        const QJsonObject object = QJsonDocument::fromJson(file.readAll()).object();
        return object.contains(key) ? object.value(key).toVariant().toString() : QStringLiteral("<none>");
    }

    // Wraps the notifier in an already completed coroutine result, the form the
    // windowNotifierProvider override returns.
    static QCoro::Task<ProviderResult<WindowNotifierHandle>> handleOf(std::shared_ptr<WindowNotifier> n)
    {
        co_return WindowNotifierHandle{std::move(n)};
    }

    // Where a window of `size` centred on its display lies.
    QPoint centred(QSize size = {868, 668}) const
    {
        const QRect area = notifier->window()->screen()->availableGeometry();
        return QPoint(area.x() + (area.width() - size.width()) / 2, area.y() + (area.height() - size.height()) / 2);
    }

    bool trayAvailable = true;
    int processEnds = 0;
    std::function<void()> atProcessEnd;
    std::unique_ptr<ProviderContainer> container;
    std::unique_ptr<QQuickWindow> window;
    std::shared_ptr<WindowNotifier> notifier;
};

} // namespace wendrake::test
