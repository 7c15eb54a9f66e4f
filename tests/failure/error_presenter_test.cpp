/*
 * Checks ErrorPresenter, which turns any Error into a type and detail pair, a short text or alert
 * text, and shows it as a toast or through an alert callback. It also checks the failure kind an
 * Error reports. One table runs plain text, thrown exceptions, gRPC statuses and client
 * exceptions, nested unexpected wrappers, expected connection failures, HTTP exceptions and an
 * option failure. For every row, errorToPair must return the pair and presentShortError must
 * return its type. The delivery test builds a presenter over a host-attached toast controller and
 * a lambda that collects alerts into a vector.
 */
#include "core/failure/error_presenter.h"
#include "quorvelcore/grpc_call.h"
#include "core/http_client/http_error.h"
#include "core/localization/translations.h"
#include "core/notification/in_app_notification_controller.h"
#include "features/connection/model/connection_failure.h"

#include "support/test_support.h"

#include <gtest/gtest.h>

#include <stdexcept>

using namespace wendrake;

namespace {

// Wraps an inner Error in an unexpected ConnectionFailure, so nested cases can be built in one
// expression.
ConnectionFailure wrap(Error inner)
{
    return ConnectionFailure::unexpected(std::move(inner));
}

// One row: a name for the trace, the error, and the pair it must present as.
struct PairCase {
    const char *name;
    Error error;
    PresentationPair expected;
};

} // namespace

TEST(ErrorPresenter, TurnsEveryKindOfErrorIntoItsPair)
{
    const Translations t;
    // Type text for errors outside the HTTP and connection-failure families, and for wrapped ones.
    const QString unexpected = QStringLiteral("Unexpected error");
    // Nested unexpected wrappers are looked through down to the innermost gRPC message "inner". An
    // HTTP time-out inside a wrapper reports "Connection timeout" with no detail, even though it
    // carries "slow". InvalidConfigOption presents its option failure, so its own "ignored"
    // message never appears.
    const std::vector<PairCase> cases = {
        {"plain text", Error(QStringLiteral("boom")), {unexpected, QStringLiteral("boom")}},
        {"thrown exception",
         Error(std::make_exception_ptr(std::runtime_error("disk full"))),
         {unexpected, QStringLiteral("disk full")}},
        {"grpc with message",
         Error(grpc::Status(grpc::StatusCode::UNAVAILABLE, "core gone")),
         {unexpected, QStringLiteral("core gone")}},
        // Without a message the status is presented by its text form.
        {"grpc without message",
         Error(grpc::Status(grpc::StatusCode::UNAVAILABLE, "")),
         {unexpected, QStringLiteral("gRPC error (code: 14)")}},
        {"grpc client exception",
         Error(GrpcError(grpc::Status(grpc::StatusCode::UNKNOWN, "parse failed"))),
         {unexpected, QStringLiteral("parse failed")}},
        {"thrown grpc client exception",
         Error(std::make_exception_ptr(GrpcError(grpc::Status(grpc::StatusCode::INTERNAL, "thrown")))),
         {unexpected, QStringLiteral("thrown")}},
        {"unexpected wraps unexpected wraps grpc",
         Error(wrap(Error(wrap(Error(grpc::Status(grpc::StatusCode::INTERNAL, "inner")))))),
         {unexpected, QStringLiteral("inner")}},
        // An unexpected failure without an inner error speaks with its own family's texts.
        {"unexpected without error",
         Error(ConnectionFailure::unexpected()),
         {QStringLiteral("Unexpected failure"), std::nullopt}},
        {"expected failure",
         Error(ConnectionFailure(ConnectionFailure::MissingPrivilege{})),
         {QStringLiteral("Missing privilege"),
          QStringLiteral("VPN mode can’t start. Relaunch the app as administrator or change service mode.")}},
        {"unexpected wrapping an http time-out",
         Error(wrap(Error(std::make_exception_ptr(HttpException({HttpErrorKind::receiveTimeout, {}, "slow"}))))),
         {QStringLiteral("Connection timeout"), std::nullopt}},
        {"http bad response",
         Error(HttpException({HttpErrorKind::badResponse, 502, "bad gateway"})),
         {QStringLiteral("Invalid server response"), QStringLiteral("bad gateway")}},
        {"http certificate",
         Error(HttpException({HttpErrorKind::badCertificate, {}, "expired"})),
         {QStringLiteral("Invalid certificate"), QStringLiteral("expired")}},
        {"http connection error without message",
         Error(HttpException({HttpErrorKind::connectionError, {}, ""})),
         {QStringLiteral("Connection error"), std::nullopt}},
        {"http cancelled",
         Error(HttpException({HttpErrorKind::cancel, {}, "cancelled"})),
         {QStringLiteral("Unexpected connection error"), QStringLiteral("cancelled")}},
        {"invalid option presents its option failure",
         Error(ConnectionFailure(ConnectionFailure::InvalidConfigOption{
             {}, QStringLiteral("ignored"), ConfigOptionFailure::unexpected(Error(QStringLiteral("x")))})),
         {unexpected, std::nullopt}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Each row is checked twice: the full pair here, and just the type through the short form
        // below.
        EXPECT_EQ(ErrorPresenter::errorToPair(t, c.error), c.expected);
        EXPECT_EQ(ErrorPresenter::presentShortError(t, c.error), c.expected.type);
    }
}

TEST(ErrorPresenter, AlertTextsJoinTypeAndDetail)
{
    const Translations t;
    const Error privilege(ConnectionFailure(ConnectionFailure::MissingPrivilege{}));
    // The third argument becomes the alert title. The body is the type, a line break, then the
    // detail.
    EXPECT_EQ(ErrorPresenter::presentError(t, privilege, QStringLiteral("Could not connect")),
              (AlertPresentation{QStringLiteral("Could not connect"),
                                 QStringLiteral("Missing privilege\nVPN mode can’t start. Relaunch the app as "
                                                "administrator or change service mode.")}));
    // No detail: the body is the type alone, no trailing line break; no action: no title.
    EXPECT_EQ(ErrorPresenter::presentError(t, Error(ConnectionFailure::unexpected())),
              (AlertPresentation{std::nullopt, QStringLiteral("Unexpected failure")}));
}

TEST(ErrorPresenter, ShowsThroughTheToastsAndTheAlertCallback)
{
    const Translations t;
    // The controller is marked host-attached before any toast is requested.
    InAppNotificationController toasts;
    toasts.setHostAttached(true);
    std::vector<AlertPresentation> alerts;
    // The callback pushes into the local vector by reference, which outlives the presenter.
    const ErrorPresenter presenter(t, &toasts, [&](const AlertPresentation &a) { alerts.push_back(a); });

    const Error warp(ConnectionFailure(ConnectionFailure::MissingWarpLicense{}));
    // A toast carries only the short type text, with the error notification kind.
    presenter.showErrorToast(warp);
    EXPECT_TRUE(toasts.showing());
    EXPECT_EQ(toasts.kind(), InAppNotificationController::NotificationType::error);
    EXPECT_EQ(toasts.message(), QStringLiteral("WARP license required"));

    // The alert takes the passed title as its type and joins type and detail with a line break, as
    // presentError does.
    presenter.showErrorAlert(warp, QStringLiteral("Profile"));
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_EQ(alerts[0].type, QStringLiteral("Profile"));
    EXPECT_EQ(alerts[0].message,
              QStringLiteral("WARP license required\nThis profile uses WARP. Accept the WARP license to continue."));
}

// FailureKind separates unexpected connection failures, expected ones such as InvalidConfig
// (expectedMeasured), and plain errors (none).
TEST(Failure, CapabilitiesOfTheConnectionCases)
{
    EXPECT_EQ(Error(ConnectionFailure::unexpected()).failureKind(), FailureKind::unexpected);
    EXPECT_EQ(Error(ConnectionFailure(ConnectionFailure::InvalidConfig{})).failureKind(),
              FailureKind::expectedMeasured);
    EXPECT_EQ(Error(QStringLiteral("text")).failureKind(), FailureKind::none);
    // unexpected() gives access to the wrapper; an unexpected failure built with no argument holds
    // a null inner error.
    EXPECT_EQ(Error(ConnectionFailure::unexpected()).unexpected()->error, nullptr);
}
