/*
 * Declares the QML element for the download-failure dialog, with five writable inputs and many
 * read-only properties derived from them. Every property shares the single changed notifier, so
 * any write, language change or theme change makes QML re-read all of them. The tone and path stay
 * private C++ values and reach QML only as colours, maps and a label.
 */
#pragma once

#include "download_failure_logic.h"

#include <QColor>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

namespace wendrake {

// A forward declaration is enough because only a QPointer to it is stored here.
class ProviderContainer;

// What the download-failure dialog shows of one failure, in the current theme and language.
class DownloadFailureModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QObject *container READ container WRITE setContainer NOTIFY changed)
    Q_PROPERTY(int problem READ problem WRITE setProblem NOTIFY changed)
    // -1 for none.
    Q_PROPERTY(int statusCode READ statusCode WRITE setStatusCode NOTIFY changed)
    Q_PROPERTY(QString detail READ detail WRITE setDetail NOTIFY changed)
    Q_PROPERTY(QString caption READ caption WRITE setCaption NOTIFY changed)

    Q_PROPERTY(QString title READ title NOTIFY changed)
    Q_PROPERTY(QString why READ why NOTIFY changed)
    Q_PROPERTY(QStringList tips READ tips NOTIFY changed)
    Q_PROPERTY(QString chipText READ chipText NOTIFY changed)
    Q_PROPERTY(QString chipLabel READ chipLabel NOTIFY changed)
    Q_PROPERTY(QString badgeIcon READ badgeIcon NOTIFY changed)
    Q_PROPERTY(QColor containerColor READ containerColor NOTIFY changed)
    Q_PROPERTY(QColor onContainerColor READ onContainerColor NOTIFY changed)
    Q_PROPERTY(QColor accentColor READ accentColor NOTIFY changed)
    // Three maps {icon, label, circle, iconColor, mark ("", "check", "cross"), markFill, labelColor, bold}.
    Q_PROPERTY(QVariantList stops READ stops NOTIFY changed)
    Q_PROPERTY(QVariantList connectors READ connectors NOTIFY changed)
    Q_PROPERTY(QString pathLabel READ pathLabel NOTIFY changed)
    Q_PROPERTY(QString technicalText READ technicalText NOTIFY changed)

public:
    explicit DownloadFailureModel(QObject *parent = nullptr);

    QObject *container() const;
    void setContainer(QObject *container);
    // The problem is exposed as its int; setProblem maps values outside the enum back to unknown.
    int problem() const { return int(m_failure.problem); }
    void setProblem(int problem);
    // -1 stands for an absent status code, as in downloadFailureProperties.
    int statusCode() const { return m_failure.statusCode.value_or(-1); }
    void setStatusCode(int code);
    QString detail() const { return m_failure.detail; }
    void setDetail(const QString &detail);
    QString caption() const { return m_caption; }
    void setCaption(const QString &caption);

    QString title() const;
    QString why() const;
    QStringList tips() const;
    QString chipText() const;
    QString chipLabel() const;
    // The badge and the three colours depend only on the problem's kind and side; each colour
    // getter recomputes the whole tone.
    QString badgeIcon() const { return downloadBadgeIcon(m_failure.problem); }
    QColor containerColor() const { return tone().container; }
    QColor onContainerColor() const { return tone().onContainer; }
    QColor accentColor() const { return tone().accent; }
    QVariantList stops() const;
    QVariantList connectors() const;
    QString pathLabel() const;
    QString technicalText() const;
    QString copyText() const;

    // Puts the copy text on the clipboard and shows the toast.
    Q_INVOKABLE void copyDetails() const;

signals:
    void changed();

private:
    DownloadTone tone() const;
    // Builds the full path on every call, so stops, connectors and pathLabel each compute it
    // separately.
    DownloadPath path() const;

    // copyDetails checks this guarded pointer before showing the toast.
    QPointer<ProviderContainer> m_container;
    // The failure the setters edit, and the source of every computed property.
    ProfileFailure::Download m_failure;
    // Used only by copyText.
    QString m_caption;
};

} // namespace wendrake
