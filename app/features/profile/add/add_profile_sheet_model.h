#pragma once

#include "core/provider/provider.h"

#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

#include <QCoro/QCoroTask>

#include <memory>
#include <optional>
#include <vector>

namespace wendrake {

class AddProfileNotifier;
class AddProfileRetry;
class AddProfilePageNotifier;
class PhoneImport;
struct PhoneEntry;

// The add-profile sheet's state and ways in: its own link 200 ms after it opened, the clipboard,
// a file and the manual form all reach the one add notifier of `container`, which the sheet keeps
// alive while it is open. `closeRequested` tells the view that an add succeeded.
class AddProfileSheetModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QObject *container READ container WRITE setContainer NOTIFY containerChanged)
    // The link to add at once; `hasUrl` false for none (an empty link is still added).
    Q_PROPERTY(QString url READ url WRITE setUrl NOTIFY urlChanged)
    Q_PROPERTY(bool hasUrl READ hasUrl WRITE setHasUrl NOTIFY urlChanged)
    Q_PROPERTY(bool loading READ loading NOTIFY changed)
    Q_PROPERTY(bool manual READ manual NOTIFY changed)
    Q_PROPERTY(bool retrying READ retrying NOTIFY changed)
    Q_PROPERTY(QString retryFailed READ retryFailed NOTIFY changed)
    Q_PROPERTY(QString retryNext READ retryNext NOTIFY changed)
    // Neither shows in this build: the free switch is off and a desktop is no television.
    Q_PROPERTY(bool showFreeGrid READ showFreeGrid NOTIFY changed)
    Q_PROPERTY(bool showPhonePanel READ showPhonePanel NOTIFY changed)
    Q_PROPERTY(QStringList fileExtensions READ fileExtensions CONSTANT)

public:
    explicit AddProfileSheetModel(QObject *parent = nullptr);
    ~AddProfileSheetModel() override;

    QObject *container() const;
    void setContainer(QObject *container);
    QString url() const { return m_url; }
    void setUrl(const QString &url);
    bool hasUrl() const { return m_hasUrl; }
    void setHasUrl(bool has);

    bool loading() const;
    bool manual() const;
    bool retrying() const;
    QString retryFailed() const;
    QString retryNext() const;
    bool showFreeGrid() const { return m_freeSwitch; }
    bool showPhonePanel() const { return m_television && !m_freeSwitch; }
    QStringList fileExtensions() const;

    // The tiles' height for the sheet's width: three square-or-taller tiles, four 16-pixel gaps.
    Q_INVOKABLE static double buttonHeight(double width);
    // The sheet's share of the available height: min(1, content ÷ height).
    Q_INVOKABLE double sheetFraction(double width, double height) const;

    // The sheet was built: its link is added 200 ms later unless an add was running then.
    Q_INVOKABLE void opened();
    Q_INVOKABLE void pasteClipboard();
    // The file the picker gave; none ends here.
    Q_INVOKABLE void importFile(const QUrl &file);
    Q_INVOKABLE void goManual();
    Q_INVOKABLE void help();
    // Ends the running add: a new add notifier starts idle.
    Q_INVOKABLE void cancel();

    // One link a phone sent: the user imports or discards it; either way its place is freed.
    static QCoro::Task<void> reviewPhoneEntry(QPointer<AddProfileSheetModel> sheet,
                                              std::shared_ptr<const PhoneEntry> entry);

signals:
    void containerChanged();
    void urlChanged();
    void changed();
    void closeRequested();

private:
    void follow();
    void followTelevision();
    void followPhone();
    void onPhoneState();
    void followAdder();
    void addOwnLink();

    QPointer<ProviderContainer> m_container;
    QString m_url;
    bool m_hasUrl = false;
    bool m_freeSwitch = false;
    bool m_opened = false;
    bool m_loadingAtOpen = false;
    bool m_saved = false;
    Subscription m_adderLink;
    Subscription m_retryLink;
    Subscription m_pageLink;
    Subscription m_freeLink;
    Subscription m_tvLink;
    Subscription m_phoneLink;
    bool m_television = false;
    QPointer<PhoneImport> m_phone;
    std::vector<std::shared_ptr<const PhoneEntry>> m_phoneEntries;
    QPointer<AddProfileNotifier> m_adder;
    QPointer<AddProfileRetry> m_retry;
    QPointer<AddProfilePageNotifier> m_page;
    QMetaObject::Connection m_adderState;
};

} // namespace wendrake
