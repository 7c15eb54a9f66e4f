#pragma once

#include "features/profile/model/user_override.h"
#include "features/profile/widget/slider_text.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <optional>

namespace wendrake {

class ProviderContainer;
class Translations;

// The manual form's checks: the message, or none when the entry passes. The name is not trimmed.
std::optional<QString> manualNameError(const QString &name, const Translations &t);
std::optional<QString> manualUrlError(const QString &url, const Translations &t);
// What the form sends for its entries; an interval below one hour leaves the subscription's own.
UserOverride manualUserOverride(const QString &name, bool noAutoUpdate, double interval);

// The manual form's checks and its submit, for the view.
class AddProfileManualModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QObject *container READ container WRITE setContainer NOTIFY containerChanged)
public:
    explicit AddProfileManualModel(QObject *parent = nullptr);

    QObject *container() const;
    void setContainer(QObject *container);

    // The empty text when the entry passes.
    Q_INVOKABLE QString nameError(const QString &name) const;
    Q_INVOKABLE QString urlError(const QString &url) const;
    Q_INVOKABLE QString sliderText(double value) const;
    // A field lays its text out right to left when the text reads that way.
    Q_INVOKABLE bool rightToLeft(const QString &text) const;
    // Sends the entries when both pass; false (nothing sent) otherwise.
    Q_INVOKABLE bool submit(const QString &name, const QString &url, bool noAutoUpdate, double interval);
    Q_INVOKABLE void close();

signals:
    void containerChanged();

private:
    QPointer<ProviderContainer> m_container;
};

} // namespace wendrake
