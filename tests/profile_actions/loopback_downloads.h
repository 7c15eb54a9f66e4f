#pragma once

// Subscription downloads as the profile tests run them: the HTTP client with short limits that
// never reaches a local proxy, the core's fetch cut off after half a second, and ZIP archives.

#include "../http/loopback_servers.h"
#include "core/http_client/http_client_provider.h"
#include "features/profile/data/profile_repository.h"
#include "quorvelcore/facade/quorvel_core_service_provider.h"
#include "support/test_support.h"

#include <QTemporaryDir>

#include <zip.h>

#include <vector>

namespace wendrake::test {

inline std::vector<Override> loopbackDownloadOverrides()
{
    using namespace std::chrono_literals;
    return {
        httpClientProvider.overrideWith([](Ref &) {
            HttpClientSettings settings;
            settings.timeout = 400ms;
            settings.retryDelays = {10ms, 10ms, 10ms};
            auto http = std::make_shared<AppHttpClient>(QStringLiteral("WendrakeTest/1"), settings);
            http->setProxyPort(closedPort());
            return http;
        }),
        // A hanging origin answers the core's fetch within half a second.
        profileParserProvider.overrideWith([](Ref &ref) {
            auto parser = std::make_shared<ProfileParser>(ref.watch(httpClientProvider),
                                                          coreFetchOver(ref.watch(quorvelCoreServiceProvider), 500));
            parser->setRetryDelay(10ms);
            return parser;
        }),
    };
}

// An archive holding one file.
inline QByteArray makeZip(const QString &entry, const QByteArray &content)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("a.zip"));
    int error = 0;
    zip_t *archive = zip_open(path.toUtf8().constData(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    if (!archive)
        return {};
    zip_source_t *source = zip_source_buffer(archive, content.constData(), zip_uint64_t(content.size()), 0);
    zip_file_add(archive, entry.toUtf8().constData(), source, ZIP_FL_ENC_UTF_8);
    zip_close(archive);
    return readFile(path);
}

} // namespace wendrake::test
