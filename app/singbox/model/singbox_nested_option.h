/*
 * Plain value records for the blocks nested in the core's options: TLS tricks, WARP endpoint
 * settings with optional scanner, MASQUE and AWG sub-blocks, a Psiphon region and a profile id.
 * They are grouped under two parallel top records, an extra-security hop and an unblocker. Each
 * holds a mode string beside one sub-record per kind, and all of those sub-records are present
 * whatever the mode. The two WARP records differ: the unblocker's adds a scanner block and noise
 * settings and defaults its endpoint to scanning, while the extra-security one defaults to the
 * profile. Each record declares its members through WENDRAKE_OPTION_RECORD_API, and the three WARP
 * sub-blocks also declare orNull.
 */
#pragma once

#include "core/model/optional_range.h"
#include "singbox/model/option_json.h"
#include "singbox/model/singbox_config_enum.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>

// The records nested in the core's options document. Defaults of the members are the values
// that an absent key reads as, where the document has one.
namespace wendrake {

struct SingboxTlsTricks {
    bool enableFragment = false;
    OptionalRange fragmentSize{};
    OptionalRange fragmentSleep{};
    bool mixedSniCase = false;
    bool enablePadding = false;
    OptionalRange paddingSize{};

    WENDRAKE_OPTION_RECORD_API(SingboxTlsTricks)
};

// The WARP endpoint scanner; a block equal to the default counts as not set.
struct SingboxWarpScannerOption {
    bool searchNoise = true;
    std::int64_t maxRtt = 0;  // ms
    std::int64_t timeout = 0; // ms
    std::int64_t count = 0;
    std::int64_t concurrency = 0;
    QList<std::int64_t> ports{};
    QStringList cidrs{};

    WENDRAKE_OPTION_RECORD_API(SingboxWarpScannerOption)
    std::optional<SingboxWarpScannerOption> orNull() const;
};

struct SingboxWarpMasqueOption {
    // The only string member in these records with a non-empty default.
    QString vhttp = QStringLiteral("auto");
    QString serverName{};
    bool useIpv6 = false;
    std::int64_t udpTimeout = 0;   // s
    std::int64_t udpKeepalive = 0; // s
    std::int64_t udpInitialPacketSize = 0;
    std::int64_t reconnectDelay = 0; // s
    bool tlsInsecure = false;
    bool tlsFragment = false;
    std::int64_t tlsFragmentFallbackDelay = 0; // ms
    bool tlsRecordFragment = false;
    bool echEnabled = false;
    QString echConfig{};
    QString echQueryServerName{};

    WENDRAKE_OPTION_RECORD_API(SingboxWarpMasqueOption)
    std::optional<SingboxWarpMasqueOption> orNull() const;
};

struct SingboxWarpAwgOption {
    // All counts default to zero and all strings to empty, so a default-built block holds no AWG
    // values.
    std::int64_t jc = 0;
    std::int64_t jmin = 0;
    std::int64_t jmax = 0;
    std::int64_t s1 = 0;
    std::int64_t s2 = 0;
    std::int64_t s3 = 0;
    std::int64_t s4 = 0;
    QString h1{};
    QString h2{};
    QString h3{};
    QString h4{};
    QString i1{};
    QString i2{};
    QString i3{};
    QString i4{};
    QString i5{};

    WENDRAKE_OPTION_RECORD_API(SingboxWarpAwgOption)
    std::optional<SingboxWarpAwgOption> orNull() const;
};

struct SingboxExtraSecurityWarpOption {
    QString licenseKey{}; // a user secret
    WarpEndpointSource endpoint = WarpEndpointSource::profile;
    QString cleanIp{};
    std::int64_t cleanPort = 0;
    std::int64_t mtu = 0;
    // An empty optional stands for an absent block, which is not the same as a present block
    // holding default values.
    std::optional<SingboxWarpMasqueOption> masque{};
    std::optional<SingboxWarpAwgOption> awg{};

    WENDRAKE_OPTION_RECORD_API(SingboxExtraSecurityWarpOption)
};

struct SingboxUnblockerWarpOption {
    QString licenseKey{}; // a user secret
    WarpEndpointSource endpoint = WarpEndpointSource::scan;
    QString cleanIp{};
    std::int64_t cleanPort = 0;
    std::int64_t mtu = 0;
    // Only the unblocker's WARP record has a scanner block; the extra-security one has neither it
    // nor the noise fields.
    std::optional<SingboxWarpScannerOption> scanner{};
    std::optional<SingboxWarpMasqueOption> masque{};
    std::optional<SingboxWarpAwgOption> awg{};
    OptionalRange noise{};
    OptionalRange noiseSize{};
    OptionalRange noiseDelay{};
    QString noiseMode{};

    WENDRAKE_OPTION_RECORD_API(SingboxUnblockerWarpOption)
};

struct SingboxExtraSecurityPsiphonOption {
    // The enumerator has a trailing underscore because auto is a C++ keyword.
    PsiphonRegion region = PsiphonRegion::auto_;
    QString conduitPairingId{};

    WENDRAKE_OPTION_RECORD_API(SingboxExtraSecurityPsiphonOption)
};

struct SingboxUnblockerPsiphonOption {
    PsiphonRegion region = PsiphonRegion::auto_;
    QString conduitPairingId{};

    WENDRAKE_OPTION_RECORD_API(SingboxUnblockerPsiphonOption)
};

struct SingboxExtraSecurityProfileOption {
    // Optional, so no id and an empty-string id are separate values.
    std::optional<QString> id{};

    WENDRAKE_OPTION_RECORD_API(SingboxExtraSecurityProfileOption)
};

struct SingboxUnblockerProfileOption {
    std::optional<QString> id{};

    WENDRAKE_OPTION_RECORD_API(SingboxUnblockerProfileOption)
};

// A chain hop: `mode` is a `ChainMode` key, or for WARP the chosen `WarpTunnel` key.
struct SingboxExtraSecurityOption {
    // A string rather than an enum, since it holds keys of two different enums.
    QString mode{};
    SingboxExtraSecurityWarpOption warp{};
    SingboxExtraSecurityPsiphonOption psiphon{};
    SingboxExtraSecurityProfileOption profile{};

    WENDRAKE_OPTION_RECORD_API(SingboxExtraSecurityOption)
};

struct SingboxUnblockerOption {
    QString mode{};
    SingboxUnblockerWarpOption warp{};
    SingboxUnblockerPsiphonOption psiphon{};
    SingboxUnblockerProfileOption profile{};

    WENDRAKE_OPTION_RECORD_API(SingboxUnblockerOption)
};

} // namespace wendrake
