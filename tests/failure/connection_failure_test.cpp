/*
 * Checks how ConnectionFailure values present themselves, print themselves, compare, and get built
 * from any Error, and how ConnectionStatus follows a CoreStatus. Each table row pairs a value with
 * the PresentationPair that present() must return (a type text plus an optional detail) and with
 * its exact toString text, and SCOPED_TRACE names the row when a check fails. fromError is checked
 * for three things: keeping a failure as it is, whether held directly or thrown; mapping one
 * platform channel code to a permission failure; and wrapping anything else as unexpected with the
 * given stack trace. The status tests map every core status, including stopped with each alert,
 * and then present one derived failure.
 */
#include "core/failure/error_presenter.h"
#include "core/localization/translations.h"
#include "features/connection/model/connection_status.h"

#include "support/test_support.h"

#include <gtest/gtest.h>

#include <stdexcept>

using namespace wendrake;
using CF = ConnectionFailure;

namespace {

// One row: the failure, the pair its present() must give, and the exact text its toString() must
// give.
struct FailureCase {
    CF failure;
    PresentationPair pair;
    QString text;
};

} // namespace

TEST(ConnectionFailure, PresentsAndPrintsEveryCase)
{
    // Default Translations; every expected string in this file is the English text they produce.
    const Translations t;
    // An absent detail (std::nullopt) and an empty one (QString()) are different here. Null
    // members print as "null", while the empty invalidConfig message prints as nothing after
    // "message: ".
    const std::vector<FailureCase> cases = {
        {CF::unexpected(Error(QStringLiteral("boom")), QStringLiteral("#0 f")),
         {QStringLiteral("Unexpected failure"), QStringLiteral("boom")},
         QStringLiteral("ConnectionFailure.unexpected(error: boom, stackTrace: #0 f)")},
        {CF::unexpected(),
         {QStringLiteral("Unexpected failure"), std::nullopt},
         QStringLiteral("ConnectionFailure.unexpected(error: null, stackTrace: null)")},
        {CF::MissingVpnPermission{{}, QStringLiteral("m")},
         {QStringLiteral("Missing VPN permission"), QStringLiteral("m")},
         QStringLiteral("ConnectionFailure.missingVpnPermission(message: m)")},
        {CF::MissingNotificationPermission{},
         {QStringLiteral("Missing notification permission"), std::nullopt},
         QStringLiteral("ConnectionFailure.missingNotificationPermission(message: null)")},
        {CF::MissingPrivilege{},
         {QStringLiteral("Missing privilege"),
          QStringLiteral("VPN mode can’t start. Relaunch the app as administrator or change service mode.")},
         QStringLiteral("ConnectionFailure.missingPrivilege()")},
        {CF::InvalidConfigOption{{}, std::nullopt, ConfigOptionFailure::unexpected()},
         {QStringLiteral("Unexpected error"), std::nullopt},
         QStringLiteral("ConnectionFailure.invalidConfigOption(message: null, configOptionFailure: "
                        "ConfigOptionFailure.unexpected(error: null, stackTrace: null))")},
        {CF::InvalidConfig{{}, QString()},
         {QStringLiteral("Invalid configuration"), QString()},
         QStringLiteral("ConnectionFailure.invalidConfig(message: )")},
        {CF::MissingWarpLicense{},
         {QStringLiteral("WARP license required"),
          QStringLiteral("This profile uses WARP. Accept the WARP license to continue.")},
         QStringLiteral("ConnectionFailure.missiingWarpLicense()")},
        {CF::MissingPsiphonLicense{},
         {QStringLiteral("Psiphon license required"),
          QStringLiteral("This profile uses Psiphon. Accept the Psiphon license to continue.")},
         QStringLiteral("ConnectionFailure.missingPsiphonLicense()")},
    };
    for (const auto &c : cases) {
        // The expected toString text labels each iteration, so a mismatch names its row.
        SCOPED_TRACE(c.text.toStdString());
        // The whole pair is compared, so a row expecting std::nullopt fails if present() returns
        // an empty detail.
        EXPECT_EQ(c.failure.present(t), c.pair);
        EXPECT_EQ(c.failure.toString(), c.text);
    }
}

TEST(ConnectionFailure, ComparesTheInnerErrorByValue)
{
    // Equality compares the inner Error by value: two separately built errors with the same text
    // are equal.
    EXPECT_EQ(CF::unexpected(Error(QStringLiteral("a"))), CF::unexpected(Error(QStringLiteral("a"))));
    EXPECT_NE(CF::unexpected(Error(QStringLiteral("a"))), CF::unexpected(Error(QStringLiteral("b"))));
    // An unexpected failure with an inner error never equals one without.
    EXPECT_NE(CF::unexpected(Error(QStringLiteral("a"))), CF::unexpected());
    // An explicit empty message compares unequal to the message of a default-built InvalidConfig.
    EXPECT_NE(CF(CF::InvalidConfig{{}, QString()}), CF(CF::InvalidConfig{}));
}

TEST(ConnectionFailure, FromErrorKeepsFailuresAndWrapsTheRest)
{
    const CF privilege = CF::MissingPrivilege{};
    // A ConnectionFailure held in an Error comes back unchanged rather than wrapped as unexpected.
    EXPECT_EQ(CF::fromError(Error(privilege)), privilege);
    // Thrown as an exception it is recognised too.
    EXPECT_EQ(CF::fromError(Error(std::make_exception_ptr(privilege))), privilege);

    // The approval-required channel code becomes MissingVpnPermission, carrying the channel
    // error's message.
    EXPECT_EQ(CF::fromError(Error(
                  PlatformChannelError(QStringLiteral("MACOS_VPN_APPROVAL_REQUIRED"), QStringLiteral("approve")))),
              CF(CF::MissingVpnPermission{{}, QStringLiteral("approve")}));
    // Any other channel code that has a message becomes unexpected, with the message as a plain
    // text error; the stack trace passed in ("st") is kept.
    EXPECT_EQ(CF::fromError(Error(PlatformChannelError(QStringLiteral("MACOS_VPN"), QStringLiteral("vpn down"))),
                            QStringLiteral("st")),
              CF::unexpected(Error(QStringLiteral("vpn down")), QStringLiteral("st")));
    const PlatformChannelError silent(QStringLiteral("MACOS_VPN"), std::nullopt);
    // Without a message, the channel error itself is wrapped, not converted to text.
    EXPECT_EQ(CF::fromError(Error(silent)), CF::unexpected(Error(silent)));

    const Error thrown(std::make_exception_ptr(std::runtime_error("start failed")));
    const CF wrapped = CF::fromError(thrown, QStringLiteral("#0 start"));
    // A thrown exception is wrapped as the same Error value, together with the given trace.
    EXPECT_EQ(wrapped, CF::unexpected(thrown, QStringLiteral("#0 start")));
    // Through ErrorPresenter, the wrapper reports the generic "Unexpected error" with the
    // exception's what() as detail. Calling present() on an unexpected failure says "Unexpected
    // failure" instead.
    EXPECT_EQ(ErrorPresenter::errorToPair(Translations(), Error(wrapped)),
              (PresentationPair{QStringLiteral("Unexpected error"), QStringLiteral("start failed")}));
}

TEST(ConnectionStatus, FollowsTheCoreStatus)
{
    using CS = ConnectionStatus;
    const QString m = QStringLiteral("listen failed");
    // Each row holds a core status and the status fromCoreStatus must return. The startService,
    // startFailed and alreadyStarted alerts become unexpected failures with the text "<alert> -
    // <message>". When there is no message, "null" takes its place, e.g. "startFailed - null".
    const std::vector<std::pair<CoreStatus, CS>> cases = {
        {CoreStatus::stopped(), CS::disconnected()},
        // A failed reload's message does not reach the user through the status.
        {CoreStatus::stopped(std::nullopt, m), CS::disconnected()},
        {CoreStatus::stopped(CoreAlert::emptyConfiguration, QString()),
         CS::disconnected(CF::InvalidConfig{{}, QString()})},
        {CoreStatus::stopped(CoreAlert::requestNotificationPermission, m),
         CS::disconnected(CF::MissingNotificationPermission{{}, m})},
        {CoreStatus::stopped(CoreAlert::requestVPNPermission, m), CS::disconnected(CF::MissingVpnPermission{{}, m})},
        {CoreStatus::stopped(CoreAlert::startService, m),
         CS::disconnected(CF::unexpected(Error(QStringLiteral("startService - listen failed"))))},
        {CoreStatus::stopped(CoreAlert::startFailed),
         CS::disconnected(CF::unexpected(Error(QStringLiteral("startFailed - null"))))},
        {CoreStatus::stopped(CoreAlert::alreadyStarted, m),
         CS::disconnected(CF::unexpected(Error(QStringLiteral("alreadyStarted - listen failed"))))},
        {CoreStatus::starting(), CS::connecting()},
        {CoreStatus::waiting(), CS::waiting()},
        {CoreStatus::noAvailableProxies(), CS::noAvailableProxies()},
        {CoreStatus::started(), CS::connected()},
        {CoreStatus::stopping(), CS::disconnecting()},
        {CoreStatus::hotReloading(), CS::hotReloading()},
    };
    for (const auto &[core, expected] : cases) {
        // Rows are labelled by the core status's own toString.
        SCOPED_TRACE(core.toString().toStdString());
        EXPECT_EQ(CS::fromCoreStatus(core), expected);
    }
    const Translations t;
    // The derived status is disconnected, so asDisconnected() and its connectionFailure are both
    // present for the dereferences below.
    const auto failed = CS::fromCoreStatus(CoreStatus::stopped(CoreAlert::startService, m));
    // The combined alert text shows up as the detail under the "Unexpected failure" type.
    EXPECT_EQ(failed.asDisconnected()->connectionFailure->present(t),
              (PresentationPair{QStringLiteral("Unexpected failure"), QStringLiteral("startService - listen failed")}));
}

TEST(ConnectionStatus, LabelsAndLogForms)
{
    using CS = ConnectionStatus;
    const Translations t;
    // One row: label is the user-facing present() text, format the upper-case log form, and text
    // the toString form.
    struct Row {
        CS status;
        const char *label;
        const char *format;
        const char *text;
    };
    // A disconnected status with a failure keeps the plain disconnected label. Only its log form
    // changes, to "CONNECTION FAILURE: " followed by the failure's toString.
    const std::vector<Row> rows = {
        {CS::disconnected(), "Tap to connect", "DISCONNECTED",
         "ConnectionStatus.disconnected(connectionFailure: null)"},
        {CS::disconnected(CF::MissingPrivilege{}), "Tap to connect",
         "CONNECTION FAILURE: ConnectionFailure.missingPrivilege()",
         "ConnectionStatus.disconnected(connectionFailure: ConnectionFailure.missingPrivilege())"},
        {CS::connecting(), "Connecting…", "CONNECTING", "ConnectionStatus.connecting()"},
        {CS::waiting(), "Searching for freedom…", "WAITING", "ConnectionStatus.waiting()"},
        {CS::noAvailableProxies(), "Connection failed", "NO AVAILABLE PROXIES",
         "ConnectionStatus.noAvailableProxies()"},
        {CS::connected(), "Connected", "CONNECTED", "ConnectionStatus.connected()"},
        {CS::disconnecting(), "Disconnecting…", "DISCONNECTING", "ConnectionStatus.disconnecting()"},
        {CS::hotReloading(), "Applying changes…", "HOT RELOADING", "ConnectionStatus.hotReloading()"},
    };
    for (const auto &r : rows) {
        SCOPED_TRACE(r.text);
        // fromUtf8 is needed because several labels contain the non-ASCII ellipsis.
        EXPECT_EQ(r.status.present(t), QString::fromUtf8(r.label));
        EXPECT_EQ(r.status.format(), QString::fromUtf8(r.format));
        EXPECT_EQ(r.status.toString(), QString::fromUtf8(r.text));
    }
}
