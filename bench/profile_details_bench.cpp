// The details page's configuration editor on a 5 MB configuration of about 12,000 outbounds: from
// the generated text to the first frame of the tree (the reduction, decoding and the rows), with the
// longest stall of the event loop, then Expand All, a search and the switch to the text view.
#include "features/profile/details/editable_config.h"
#include "features/profile/details/json_editor/json_editor_model.h"

#include "../tests/profile/loop_gap.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QtConcurrent/QtConcurrentRun>

#include <QCoro/QCoroFuture>
#include <QCoro/QCoroTask>

#include <cstdio>
#include <nlohmann/json.hpp>

void qml_register_types_Wendrake();

using namespace wendrake;

namespace {

QString bigConfiguration(int outbounds)
{
    nlohmann::ordered_json config;
    config["log"] = {{"level", "warn"}};
    auto &list = config["outbounds"];
    list.push_back({{"type", "selector"}, {"tag", "select"}, {"outbounds", nlohmann::ordered_json::array()}});
    for (int i = 0; i < outbounds; ++i) {
        nlohmann::ordered_json o;
        o["type"] = "vless";
        o["tag"] = "\U0001F1E9\U0001F1EA de-node-" + std::to_string(i);
        o["server"] = "10." + std::to_string(i / 65536) + "." + std::to_string(i / 256 % 256) + "." + std::to_string(i % 256);
        o["server_port"] = 443;
        o["uuid"] = "00000000-0000-4000-8000-" + std::to_string(100000000000 + i);
        o["flow"] = "xtls-rprx-vision";
        o["packet_encoding"] = "xudp";
        o["tls"] = {{"enabled", true},
                    {"server_name", "cdn-" + std::to_string(i) + ".example.com"},
                    {"utls", {{"enabled", true}, {"fingerprint", "chrome"}}},
                    {"reality", {{"enabled", true}, {"public_key", "jNXHt1yRo0vDuchQlIP6Z0ZvjT3KtzVI-T4E7RoLJS0"}, {"short_id", "0123abcd"}}}};
        o["transport"] = {{"type", "ws"}, {"path", "/ws-" + std::to_string(i)}, {"headers", {{"Host", "cdn.example.com"}}}};
        list[0]["outbounds"].push_back(o["tag"]);
        list.push_back(std::move(o));
    }
    list.push_back({{"type", "direct"}, {"tag", "direct"}});
    config["route"] = {{"final", "select"}};
    return QString::fromStdString(config.dump(2));
}

// Waits on the event loop until `done` holds, rendering frames meanwhile.
void spinUntil(const std::function<bool()> &done)
{
    while (!done())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

QCoro::Task<void> reduce(QString text, EditableConfig *out, bool *done)
{
    QFuture<EditableConfig> reducing = QtConcurrent::run([](const QString &t) { return editableConfig(t); }, text);
    *out = co_await reducing;
    *done = true;
}

QCoro::Task<void> loadEditor(JsonEditorModel *editor, QString text, bool *done)
{
    co_await editor->load(text);
    *done = true;
}

void spinFrames(QQuickWindow &window, int frames)
{
    int seen = 0;
    auto c = QObject::connect(&window, &QQuickWindow::frameSwapped, [&] { ++seen; });
    window.update();
    spinUntil([&] { return seen >= frames; });
    QObject::disconnect(c);
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("QT_QUICK_BACKEND", "software");
    QGuiApplication app(argc, argv);
    QQuickStyle::setStyle(QStringLiteral("Material"));
    qml_register_types_Wendrake();

    const int outbounds = argc > 1 ? std::atoi(argv[1]) : 12000;
    const QString generated = bigConfiguration(outbounds);
    std::printf("configuration: %d outbounds, %.1f MB\n", outbounds, generated.toUtf8().size() / 1048576.0);

    QQmlEngine engine;
    engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
    QQuickWindow window;
    window.resize(1280, 720);
    window.show();
    spinFrames(window, 2);

    JsonEditorModel editor;
    test::LoopGapDetector gaps(5);
    QElapsedTimer clock;
    gaps.start();
    clock.start();

    // As the notifier does: the reduction on a worker, then the editor decodes its own copy.
    bool reduced = false;
    EditableConfig config;
    auto reduction = reduce(generated, &config, &reduced);
    spinUntil([&] { return reduced; });
    const qint64 reducedAt = clock.elapsed();
    bool loaded = false;
    auto loading = loadEditor(&editor, config.text, &loaded);
    spinUntil([&] { return loaded; });
    const qint64 loadedAt = clock.elapsed();

    QQmlComponent component(&engine, QUrl(QStringLiteral("qrc:/qt/qml/Wendrake/features/profile/details/json_editor/JsonEditor.qml")));
    std::unique_ptr<QQuickItem> view(qobject_cast<QQuickItem *>(
        component.createWithInitialProperties({{QStringLiteral("editor"), QVariant::fromValue<QObject *>(&editor)}})));
    if (!view) {
        std::fprintf(stderr, "%s\n", qPrintable(component.errorString()));
        return 1;
    }
    view->setParentItem(window.contentItem());
    view->setSize(window.size());
    spinFrames(window, 1);
    const qint64 firstFrame = clock.elapsed();
    gaps.stop();
    std::printf("text to first tree frame: %lld ms (reduction %lld ms, editor document and rows %lld ms); "
                "longest loop stall %lld ms (%.1f ms of it busy on this thread)\n",
                firstFrame, reducedAt, loadedAt - reducedAt, gaps.longestGapMs(), gaps.longestBusyMs());

    const auto timed = [&](const char *what, const std::function<void()> &action, const std::function<bool()> &done) {
        test::LoopGapDetector g(5);
        g.start();
        QElapsedTimer t;
        t.start();
        action();
        spinUntil(done);
        spinFrames(window, 1);
        g.stop();
        std::printf("%s: %lld ms, longest loop stall %lld ms (%.1f ms busy)\n", what, t.elapsed(), g.longestGapMs(),
                    g.longestBusyMs());
    };
    timed("Expand All", [&] { editor.expandAll(); }, [&] { return !editor.busy(); });
    std::printf("  rows after Expand All: %d\n", editor.rowCount());
    timed("search \"de-node-11999\"", [&] {
        editor.search(QStringLiteral("de-node-11999"));
        editor.fireSearchTimer();
    }, [&] { return !editor.busy() && editor.resultCount() >= 0; });
    std::printf("  results: %d\n", editor.resultCount());
    timed("Collapse All", [&] { editor.collapseAll(); }, [&] { return !editor.busy(); });
    timed("switch to the text view", [&] { editor.setEditor(QStringLiteral("text")); },
          [&] { return !editor.busy() && editor.editor() == u"text"; });
    return 0;
}
