// The details page's configuration editor on a 5 MB configuration of about 12,000 outbounds: from
// the generated text to the first frame of the tree (the reduction, decoding and the rows), with the
// longest stall of the event loop, then Expand All, a search, the switch to the text view, typing
// into it and the parse that follows. Arguments: the number of outbounds (12,000), then "cold" to
// leave the first loading of the controls and fonts to the editor, or "first-frame" to stop there.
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

#include <QKeyEvent>

#include <algorithm>
#include <cstdio>
#include <string_view>
#include <nlohmann/json.hpp>

// Registers the application's QML types; main calls it before any component that uses them is
// created.
void qml_register_types_Wendrake();

using namespace wendrake;

namespace {

QString bigConfiguration(int outbounds)
{
    nlohmann::ordered_json config;
    config["log"] = {{"level", "warn"}};
    auto &list = config["outbounds"];
    // The selector is element 0, so list[0] below always refers to it when members are appended.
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
        // The tag is appended before o is moved into the list, while o still holds it.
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
    // Each pass processes events for at most 5 ms and then checks done again. It does not sleep,
    // so the thread stays busy while it waits.
    while (!done())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

QCoro::Task<void> reduce(QString text, EditableConfig *out, bool *done)
{
    // The reduction runs on a pool thread. The coroutine continues after co_await only while the
    // event loop turns, which spinUntil keeps doing.
    QFuture<EditableConfig> reducing = QtConcurrent::run([](const QString &t) { return editableConfig(t); }, text);
    *out = co_await reducing;
    *done = true;
}

QCoro::Task<void> loadEditor(JsonEditorModel *editor, QString text, bool *done)
{
    co_await editor->load(text);
    *done = true;
}

// window.update asks for a picture, so at least one frame is swapped even when nothing has
// changed.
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
    // Both are set before QGuiApplication is created, because the platform and scene graph backend
    // are chosen then. This lets the benchmark run without a display or GPU.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("QT_QUICK_BACKEND", "software");
    QGuiApplication app(argc, argv);
    QQuickStyle::setStyle(QStringLiteral("Material"));
    qml_register_types_Wendrake();

    // The first argument is read with atoi, so a non-numeric value gives 0 outbounds.
    const int outbounds = argc > 1 ? std::atoi(argv[1]) : 12000;
    const QString generated = bigConfiguration(outbounds);
    // Size in MB is the UTF-8 byte count divided by 1,048,576.
    std::printf("configuration: %d outbounds, %.1f MB\n", outbounds, generated.toUtf8().size() / 1048576.0);

    QQmlEngine engine;
    engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
    QQuickWindow window;
    window.resize(1280, 720);
    window.show();
    window.requestActivate();
    // Two frames make sure the window is exposed and drawing before anything is measured.
    spinFrames(window, 2);
    // The application has loaded the controls, their style and the fonts, and drawn with them,
    // long before a profile is opened ("cold" as the second argument leaves that to the editor).
    if (argc <= 2 || std::string_view(argv[2]) != "cold") {
        QQmlComponent warm(&engine);
        // One instance of each control kind, plus a monospace text, makes Qt load the controls,
        // their style and the fonts before the timer starts.
        warm.setData("import QtQuick\nimport QtQuick.Controls\nimport QtQuick.Layouts\nimport QtQuick.Shapes\n"
                     "Item { Label { text: 'Aa' } ToolButton { text: 'Aa' } TextField { text: 'Aa' } ComboBox {} Menu {} Popup {}"
                     " ListView {} Text { text: 'Aa'; font.family: 'monospace' } }",
                     QUrl(QStringLiteral("qrc:/warm.qml")));
        std::unique_ptr<QQuickItem> item(qobject_cast<QQuickItem *>(warm.create()));
        if (!item) {
            std::fprintf(stderr, "%s\n", qPrintable(warm.errorString()));
            return 1;
        }
        item->setParentItem(window.contentItem());
        spinFrames(window, 2);
    }
    // One more frame, so the warm items' picture is drawn before the clock starts.
    spinFrames(window, 1);

    JsonEditorModel editor;
    test::LoopGapDetector gaps(5);
    QElapsedTimer clock;
    gaps.start();
    clock.start();

    // As the notifier does: the reduction on a worker, then the editor decodes its own copy.
    bool reduced = false;
    EditableConfig config;
    // The returned tasks are held while spinUntil waits on the flags they set.
    auto reduction = reduce(generated, &config, &reduced);
    spinUntil([&] { return reduced; });
    const qint64 reducedAt = clock.elapsed();
    bool loaded = false;
    // The editor loads the reduced text, not the generated one.
    auto loading = loadEditor(&editor, config.text, &loaded);
    spinUntil([&] { return loaded; });
    const qint64 loadedAt = clock.elapsed();

    QElapsedTimer step;
    step.start();
    QQmlComponent component(&engine, QUrl(QStringLiteral("qrc:/qt/qml/Wendrake/features/profile/details/json_editor/JsonEditor.qml")));
    // Compiling the component and creating the view are timed separately, so the printout can tell
    // type loading from item creation.
    const qint64 compiled = step.restart();
    std::unique_ptr<QQuickItem> view(qobject_cast<QQuickItem *>(
        component.createWithInitialProperties({{QStringLiteral("editor"), QVariant::fromValue<QObject *>(&editor)}})));
    if (!view) {
        std::fprintf(stderr, "%s\n", qPrintable(component.errorString()));
        return 1;
    }
    view->setParentItem(window.contentItem());
    view->setSize(window.size());
    const qint64 created = step.restart();
    spinFrames(window, 1);
    const qint64 frame = step.elapsed();
    // Counted from the start of the clock, so it includes the reduction and loading as well as the
    // view.
    const qint64 firstFrame = clock.elapsed();
    gaps.stop();
    std::printf("text to first tree frame: %lld ms (reduction %lld ms, editor document and rows %lld ms, view %lld ms "
                "after %lld ms of loading its types, first frame %lld ms); longest loop stall %lld ms (%.1f ms of it busy on this thread)\n",
                firstFrame, reducedAt, loadedAt - reducedAt, created, compiled, frame, gaps.longestGapMs(), gaps.longestBusyMs());

    // Returning here leaves a short run that ends at the first frame.
    if (argc > 2 && std::string_view(argv[2]) == "first-frame")
        return 0; // for a profiler
    // Runs the action, spins until done holds, then waits for one more frame so the result is on
    // screen. It prints the elapsed time and the longest stall.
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
        // Fires the search timer at once, so its delay is not part of the measurement.
        editor.fireSearchTimer();
    }, [&] { return !editor.busy() && editor.resultCount() >= 0; });
    std::printf("  results: %d\n", editor.resultCount());
    timed("Collapse All", [&] { editor.collapseAll(); }, [&] { return !editor.busy(); });
    timed("switch to the text view", [&] { editor.setEditor(QStringLiteral("text")); },
          [&] { return !editor.busy() && editor.editor() == u"text"; });
    std::printf("  lines: %d\n", editor.lines()->rowCount());

    // Typing into a line in the middle of the text: each key until the frame that shows it.
    auto *area = view->findChild<QQuickItem *>(QStringLiteral("jsonTextArea"));
    if (!area) {
        std::fprintf(stderr, "no text view\n");
        return 1;
    }
    // Before a member of an outbound halfway down, so that the text still parses.
    int middle = editor.lines()->rowCount() / 2;
    while (middle < editor.lines()->rowCount() && !editor.lines()->lines().at(middle).contains(u"\"type\": \"vless\""))
        ++middle;
    // The column of the first quote, which is the indentation; at two spaces per level an
    // outbound's member line gives 6. Typing there puts the text before the key.
    const int column = int(editor.lines()->lines().at(middle).indexOf(u'"'));
    // Calls the text area's placeCursor function with line and column as variants, then waits two
    // frames for the cursor to settle.
    QMetaObject::invokeMethod(area, "placeCursor", Q_ARG(QVariant, middle), Q_ARG(QVariant, column));
    spinFrames(window, 2);
    std::vector<double> keys;
    test::LoopGapDetector typing(5);
    typing.start();
    // Inserted before an existing member, the twelve characters form a complete member, so the
    // text still parses afterwards.
    const QString typed = QStringLiteral("\"typed\": 12,");
    for (const QChar c : typed) {
        QElapsedTimer t;
        t.start();
        // Each event carries the character as text with key code 0, so the text area receives it
        // as typed input.
        QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
        QKeyEvent release(QEvent::KeyRelease, 0, Qt::NoModifier, QString(c));
        QCoreApplication::sendEvent(&window, &press);
        QCoreApplication::sendEvent(&window, &release);
        spinFrames(window, 1);
        // Each key is timed from its press until the frame that shows it.
        keys.push_back(double(t.nsecsElapsed()) / 1e6);
    }
    typing.stop();
    // Sorted so keys[size / 2] is the median: with 12 keys, index 6.
    std::sort(keys.begin(), keys.end());
    // Checks that the text actually reached the chosen line, so a report of fast keys is not
    // mistaken for working typing.
    const bool landed = editor.lines()->lines().at(middle).contains(typed);
    std::printf("typing %lld keys in the text view: median %.1f ms, slowest %.1f ms to the frame; longest loop stall %lld ms "
                "(%.1f ms busy)%s\n",
                qint64(keys.size()), keys[keys.size() / 2], keys.back(), typing.longestGapMs(), typing.longestBusyMs(),
                landed ? "" : " (the keys did not reach the line)");
    // Fires the change timer at once, then waits until no change is pending and reports whether
    // the edited text parsed.
    timed("the parse after typing", [&] { editor.fireChangeTimer(); }, [&] { return !editor.hasPendingChange(); });
    std::printf("  parse error: %s\n", editor.parseError() ? "yes" : "no");
    return 0;
}
