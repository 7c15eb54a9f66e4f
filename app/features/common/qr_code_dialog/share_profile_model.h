#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

#include <QCoro/QCoroTask>

namespace wendrake {

class DeferredText;
class ProviderContainer;

// What the share dialog shows of the configuration: it runs the dialog's loader once, keeps the
// text without our inbounds' accounts, and copies or saves it. The text itself stays here: views
// get its size, whether it may be copied, and its compact form for a QR code.
class ShareProfileModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QObject *container READ container WRITE setContainer NOTIFY containerChanged)
    Q_PROPERTY(QObject *loader READ loader WRITE setLoader NOTIFY loaderChanged)
    Q_PROPERTY(bool showConfigQr READ showConfigQr WRITE setShowConfigQr NOTIFY changed)
    Q_PROPERTY(QString name READ name WRITE setName NOTIFY changed)
    // "loading", "loaded" or "failed".
    Q_PROPERTY(QString status READ status NOTIFY changed)
    Q_PROPERTY(QString sizeText READ sizeText NOTIFY changed)
    Q_PROPERTY(bool canCopy READ canCopy NOTIFY changed)
    Q_PROPERTY(bool tooLargeToCopy READ tooLargeToCopy NOTIFY changed)
    // The compact configuration for the QR code; empty when none is shown.
    Q_PROPERTY(QString configQr READ configQr NOTIFY changed)
    Q_PROPERTY(QString fileName READ fileName NOTIFY changed)
public:
    explicit ShareProfileModel(QObject *parent = nullptr);

    QObject *container() const;
    void setContainer(QObject *container);
    QObject *loader() const;
    // The first loader given is run; later ones are ignored.
    void setLoader(QObject *loader);
    bool showConfigQr() const { return m_showConfigQr; }
    void setShowConfigQr(bool show);
    QString name() const { return m_name; }
    void setName(const QString &name);

    QString status() const { return m_status; }
    QString sizeText() const { return m_sizeText; }
    bool canCopy() const { return m_status == QLatin1String("loaded") && !tooLargeToCopy(); }
    bool tooLargeToCopy() const;
    QString configQr() const;
    QString fileName() const;
    const QString &config() const { return m_config; }

    // The configuration on the clipboard: true when it holds it; otherwise the too-large note.
    Q_INVOKABLE bool copyConfig();
    // A link or value on the clipboard: true when it holds it.
    Q_INVOKABLE bool copyText(const QString &text) const;
    // Writes the configuration as UTF-8, whole or not at all; the toast tells the outcome.
    Q_INVOKABLE bool saveTo(const QUrl &file);

signals:
    void containerChanged();
    void loaderChanged();
    void changed();

private:
    static QCoro::Task<void> load(QPointer<ShareProfileModel> self, QPointer<DeferredText> loader);
    void showToast(const QString &kind, const QString &key) const;

    QPointer<ProviderContainer> m_container;
    QPointer<DeferredText> m_loader;
    bool m_started = false;
    bool m_showConfigQr = false;
    QString m_name;
    QString m_status = QStringLiteral("loading");
    QString m_config;
    QString m_sizeText;
    QString m_compact;
};

} // namespace wendrake
