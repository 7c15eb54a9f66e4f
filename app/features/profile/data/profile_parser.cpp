/*
 * Downloads, reads and names subscription profiles. downloadProfile retries downloadOnce, which
 * first tries the core fetch and then the app HTTP client, writing the body to a file;
 * fetchIntoFile then reads headers from the file content and the response and expands inner
 * subscription links in that file with four workers that share one job. parse picks the profile's
 * name, update interval, traffic and page links from the user's override and the headers, and
 * completedRow maps the result to an insert or update row. File reading, scanning, joining and
 * writing run through QtConcurrent; the downloads and the decisions run in the coroutines.
 */
#include "features/profile/data/profile_parser.h"

#include "core/directories/private_files.h"
#include "features/profile/data/profile_data_mapper.h"
#include "singbox/model/singbox_config_enum.h"
#include "utils/link_parser.h"
#include "utils/validators.h"

#include <QFile>
#include <QHostAddress>
#include <QHostInfo>
#include <QRegularExpression>
#include <QSaveFile>
#include <QStringDecoder>
#include <QUrl>
#include <QtConcurrent/QtConcurrentRun>

#include <QCoro/QCoroFuture>
#include <QCoro/QCoroSignal>

#include <cmath>

namespace wendrake {

namespace {

// The failure text when the user cancels the profile download itself.
const QString contentCanceled = QStringLiteral("HTTP request for getting profile content canceled by user.");
// The failure text when the user cancels while inner links are being fetched.
const QString innerCanceled = QStringLiteral("HTTP request for getting an inner subscription link canceled by user.");

// The lastUpdate stamp given to every parsed profile: the current time cut to microseconds.
IsoDateTime localNow()
{
    return IsoDateTime{std::chrono::time_point_cast<std::chrono::microseconds>(std::chrono::system_clock::now()),
                       false};
}

// Malformed input gives none instead of replacement characters; a lone byte 0xFF, for example,
// makes the whole result none.
std::optional<QString> strictUtf8(const QByteArray &bytes)
{
    QStringDecoder decoder(QStringDecoder::Utf8);
    QString text = decoder.decode(bytes);
    if (decoder.hasError())
        return std::nullopt;
    return text;
}

// A header seen once becomes a plain string, one seen more often stays an array:
// {"a":["x"],"b":["y","z"]} becomes {"a":"x","b":["y","z"]}. singleText accepts only strings, so
// parse ignores repeated headers.
HeaderMap flatten(const HeaderMap &lists)
{
    HeaderMap out = HeaderMap::object();
    for (auto it = lists.begin(); it != lists.end(); ++it)
        out[it.key()] = it.value().size() == 1 ? it.value()[0] : it.value();
    return out;
}

// Values gather under their name in arrival order.
void addHeader(HeaderMap &lists, const std::string &name, const std::string &value)
{
    if (!lists.contains(name))
        lists[name] = HeaderMap::array();
    lists[name].push_back(value);
}

// Details may name the URL; logs and dialogs show only its scheme and host.
QString scrub(QString text, const QString &url)
{
    // An empty URL leaves the text unchanged.
    if (!url.isEmpty())
        text.replace(url, urlForLogs(url));
    return text;
}

std::optional<QString> singleText(const ProfileHeaders &headers, const char *name)
{
    // A missing header or a non-string one, such as the array a repeated header becomes, gives
    // none.
    const auto it = headers.find(name);
    if (it == headers.end() || !it->is_string())
        return std::nullopt;
    return QString::fromStdString(it->get<std::string>());
}

bool blank(const QString &s)
{
    return s.trimmed().isEmpty();
}

bool badAddress(const QHostAddress &a)
{
    // Loopback, link-local, null and wildcard addresses are refused outright.
    if (a.isLoopback() || a.isLinkLocal() || a.isNull() || a == QHostAddress::AnyIPv4 || a == QHostAddress::AnyIPv6)
        return true;
    bool mapped = false;
    const quint32 v4 = a.toIPv4Address(&mapped);
    if (mapped) {
        const QHostAddress four(v4);
        return four.isLoopback() || four.isLinkLocal() || v4 == 0;
    }
    return false;
}

// Name lookups run off the event loop; a name that resolves to a forbidden address is refused.
QCoro::Task<bool> resolvesOutside(QString host)
{
    // QHostInfo::fromName blocks, so it runs on a pool thread.
    const QHostInfo info = co_await QtConcurrent::run([](const QString &h) { return QHostInfo::fromName(h); }, host);
    if (info.error() != QHostInfo::NoError || info.addresses().isEmpty())
        co_return true; // the download itself reports the failure
    // A single forbidden address refuses the host, even when its other addresses are public.
    for (const QHostAddress &a : info.addresses())
        if (badAddress(a))
            co_return false;
    co_return true;
}

} // namespace

// The only header names kept by mergeAndValidateHeaders, compared exactly: a name in any other
// case is dropped.
const QStringList ProfileParser::acceptedHeaders{QStringLiteral("profile-title"),
                                                 QStringLiteral("content-disposition"),
                                                 QStringLiteral("subscription-userinfo"),
                                                 QStringLiteral("profile-update-interval"),
                                                 QStringLiteral("support-url"),
                                                 QStringLiteral("profile-web-page-url"),
                                                 QStringLiteral("ipinfo-url"),
                                                 QStringLiteral("extra-security"),
                                                 QStringLiteral("fragment"),
                                                 QStringLiteral("keep-top")};

ProfileHeaders storedHeaders(const HeaderMap &headers)
{
    return ProfileHeaders(headers);
}

// None, or a value that is not an object, gives an empty object.
HeaderMap headerMapOf(const std::optional<ProfileHeaders> &headers)
{
    return headers && headers->is_object() ? HeaderMap(*headers) : HeaderMap::object();
}

ProfileParser::ProfileParser(std::shared_ptr<AppHttpClient> http, CoreFetch coreFetch)
    : m_http(std::move(http)), m_coreFetch(std::move(coreFetch))
{
}

// ---- download ----

QCoro::Task<ProfileResult<Headers>> ProfileParser::downloadProfile(QString url, QString path,
                                                                   std::shared_ptr<CancelToken> token, OnRetry onRetry)
{
    // A token always exists afterwards, so the cancel checks below need no null test.
    if (!token)
        token = CancelToken::create();
    int attempt = 1;
    try {
        while (true) {
            ProfileResult<Headers> result = co_await downloadOnce(url, path, token);
            if (result)
                co_return result;
            const auto *download = result.error().as<ProfileFailure::Download>();
            // The loop ends with the failure when it is not a download failure, when attempt has
            // reached attempts, or when the problem's mayPass says no retry can help.
            if (!download || attempt >= attempts || !download->problem.mayPass())
                co_return result;
            // onRetry hears of the failure and the coming attempt number before the wait.
            attempt = 2;
            if (onRetry)
                onRetry(result.error(), attempt, attempts);
            // Waits for m_retryDelay or until the token is cancelled, whichever comes first.
            if (!token->isCancelled())
                co_await qCoro(token.get(), &CancelToken::cancelled, m_retryDelay);
            // A cancel during the wait ends with a cancel failure instead of another attempt.
            if (token->isCancelled())
                co_return std::unexpected(ProfileFailure::cancelByUser(contentCanceled));
        }
    } catch (...) {
        // Every exception becomes a failure, so the task returns a result instead of throwing.
        co_return std::unexpected(ProfileFailure::fromError(Error(std::current_exception())));
    }
}

QCoro::Task<ProfileResult<Headers>> ProfileParser::downloadOnce(QString url, QString path,
                                                                std::shared_ptr<CancelToken> token)
{
    // Trimming applies to both fetches and to scrub, which must find the same text in error
    // details.
    url = url.trimmed();
    std::vector<DownloadProblem> problems;
    std::vector<std::optional<int>> statuses;
    QStringList details;
    const auto cancelled = [] { return std::unexpected(ProfileFailure::cancelByUser(contentCanceled)); };

    // Stays null unless the core fetch gave an error or threw; the isNull test below tells the two
    // outcomes apart.
    QString coreError;
    try {
        const QString userAgent = m_http->userAgent();
        CoreFetchResult core = co_await m_coreFetch(url, userAgent, token);
        if (!core.value) {
            coreError = core.value.error();
        } else {
            const qcore::FetchUrlResponse &response = *core.value;
            const auto problem = DownloadProblem::ofCore(response);
            // Without a problem the body goes through QSaveFile, which replaces the target only on
            // commit, so a failed write leaves any earlier file in place.
            if (!problem) {
                QSaveFile file(path);
                const std::string &body = response.body();
                // The throw lands in the catch below as a core error, so the app download is still
                // tried.
                if (!file.open(QIODevice::WriteOnly) ||
                    file.write(body.data(), qint64(body.size())) != qint64(body.size()) || !file.commit())
                    throw std::runtime_error("the downloaded profile can not be written: " +
                                             file.errorString().toStdString());
                HeaderMap lists = HeaderMap::object();
                for (const auto &h : response.headers())
                    addHeader(lists, h.name(), h.value());
                co_return Headers{flatten(lists)};
            }
            // The HTTP status is kept only when the transport itself worked; otherwise the core's
            // error detail is kept with the URL scrubbed.
            const bool transportOk = response.error() == qcore::FETCH_URL_ERROR_NONE;
            problems.push_back(*problem);
            statuses.push_back(transportOk ? std::optional(int(response.statuscode())) : std::nullopt);
            details << QStringLiteral("core: ") + (transportOk
                                                       ? QStringLiteral("HTTP %1").arg(response.statuscode())
                                                       : scrub(QString::fromStdString(response.errordetail()), url));
        }
    } catch (const std::exception &e) {
        coreError = QString::fromUtf8(e.what());
    } catch (...) {
        coreError = QStringLiteral("unknown error");
    }
    // A cancel ends here; any other core failure is noted and the app client takes over.
    if (!coreError.isNull()) {
        if (token->isCancelled())
            co_return cancelled();
        details << QStringLiteral("core: unavailable");
        loggy().debug(QStringLiteral("core download of the profile failed: ") + scrub(coreError, url));
    }
    // details always has an entry here: either the core problem or "core: unavailable".
    loggy().debug(QStringLiteral("core download of the profile failed, downloading it here: ") + details.last());

    DownloadOptions options;
    options.cancelToken = token;
    // Retries are left to downloadProfile.
    options.retry = false;
    const QUrl target(url);
    const HttpResult<HttpResponse> http = co_await m_http->download(target, path, options);
    if (http) {
        HeaderMap lists = HeaderMap::object();
        for (const auto &[name, value] : http->headers)
            addHeader(lists, name.toLower().toStdString(), value.toStdString());
        co_return Headers{flatten(lists)};
    }
    if (http.error().kind == HttpErrorKind::cancel || token->isCancelled())
        co_return cancelled();
    const HttpFailure failure = HttpFailure::of(http.error());
    problems.push_back(DownloadProblem::ofHttpError(failure));
    statuses.push_back(http.error().statusCode);
    details << QStringLiteral("app: ") + scrub(DownloadProblem::detailOfHttpError(failure), url);

    // Of the one or two problems, mostTelling picks one, and the status recorded with the first
    // matching problem goes with it; with a core 404 and an app connection error, whichever is
    // picked keeps its own status.
    const DownloadProblem problem = DownloadProblem::mostTelling(problems);
    std::optional<int> status;
    for (size_t i = 0; i < problems.size(); ++i)
        if (problems[i] == problem) {
            status = statuses[i];
            break;
        }
    loggy().warning(QStringLiteral("profile download failed: ") + problem.name() + QStringLiteral("; ") +
                    details.join(QStringLiteral("; ")));
    // The dialog gets both attempts' details, one per line.
    co_return std::unexpected(ProfileFailure::download(problem, status, details.join(u'\n')));
}

HeaderMap ProfileParser::parseHeadersFromContent(const QString &content)
{
    // Header lines are looked for only in the first ten lines of the decoded content, marked or
    // not; for two lines with the same name the later one wins.
    const QString decoded = safeDecodeBase64(content);
    HeaderMap out = HeaderMap::object();
    // Removes the first leading # or the first //, so "//Support-Url" becomes "Support-Url".
    static const QRegularExpression marker(QStringLiteral("^#|//"));
    qsizetype start = 0;
    // The <= test lets a last line without a newline be read; after it start passes the size and
    // the loop ends.
    for (int n = 0; n < 10 && start <= decoded.size(); ++n) {
        qsizetype end = decoded.indexOf(u'\n', start);
        if (end < 0)
            end = decoded.size();
        const QString line = decoded.mid(start, end - start);
        start = end + 1;
        if (!line.startsWith(u'#') && !line.startsWith(QStringLiteral("//")))
            continue;
        const qsizetype colon = line.indexOf(u':');
        if (colon < 0)
            continue;
        QString name = line.left(colon);
        const auto match = marker.match(name);
        if (match.hasMatch())
            name.remove(match.capturedStart(), match.capturedLength());
        name = name.trimmed().toLower();
        out[name.toStdString()] = line.mid(colon + 1).trimmed().toStdString();
    }
    return out;
}

HeaderMap ProfileParser::mergeAndValidateHeaders(const HeaderMap &contentHeaders, HeaderMap responseHeaders)
{
    // Response headers win: a content header is used only for a name the response lacks.
    for (auto it = contentHeaders.begin(); it != contentHeaders.end(); ++it)
        if (!responseHeaders.contains(it.key()))
            responseHeaders[it.key()] = it.value();
    HeaderMap out = HeaderMap::object();
    for (auto it = responseHeaders.begin(); it != responseHeaders.end(); ++it) {
        const auto &v = it.value();
        // Keeps only accepted names whose value is neither null nor an empty string.
        if (!acceptedHeaders.contains(QString::fromStdString(it.key())) || v.is_null())
            continue;
        if (v.is_string() && v.get<std::string>().empty())
            continue;
        out[it.key()] = v;
    }
    return out;
}

ProfileResult<HeaderMap> ProfileParser::populateHeaders(const QString &content,
                                                        const std::optional<HeaderMap> &remoteHeaders)
{
    try {
        // Remote headers that are not an object count as none.
        return mergeAndValidateHeaders(parseHeadersFromContent(content), remoteHeaders && remoteHeaders->is_object()
                                                                             ? *remoteHeaders
                                                                             : HeaderMap::object());
    } catch (...) {
        // Any exception from building the JSON becomes a failure.
        return std::unexpected(ProfileFailure::unexpected(Error(std::current_exception())));
    }
}

std::optional<SubscriptionInfo> ProfileParser::parseSubscriptionInfo(const QString &text)
{
    std::map<QString, std::optional<std::int64_t>> values;
    // Reads "key=value" pieces split at ';'; a later piece with the same key overwrites an earlier
    // one.
    for (const QString &piece : text.split(u';')) {
        const QStringList parts = piece.split(u'=');
        if (parts.size() < 2)
            continue;
        const QString key = parts[0].trimmed();
        if (key.isEmpty())
            continue;
        const QString raw = parts[1].trimmed();
        std::optional<std::int64_t> value;
        bool ok = false;
        const qlonglong whole = raw.toLongLong(&ok);
        // An integer must be non-negative; otherwise a finite non-negative number below 9.2e18 is
        // cut to an integer, so "5.7" gives 5. Anything else leaves the key with no value.
        if (ok) {
            if (whole >= 0)
                value = whole;
        } else {
            const double real = raw.toDouble(&ok);
            if (ok && std::isfinite(real) && real >= 0 && real < 9.2e18)
                value = std::int64_t(real);
        }
        values[key] = value;
    }
    const auto has = [&](const char *k) { return values.contains(QString::fromLatin1(k)); };
    const auto get = [&](const char *k) { return values[QString::fromLatin1(k)]; };
    // upload and download need values, while total and expire need only be present; "upload=0;
    // download=5; total=; expire=0" passes.
    if (!has("upload") || !get("upload") || !has("download") || !get("download") || !has("total") || !has("expire"))
        return std::nullopt;
    constexpr std::int64_t infiniteTotal = 1099511627776001LL;
    constexpr std::int64_t farExpire = 92233720368LL;
    SubscriptionInfo info;
    info.upload = *get("upload");
    info.download = *get("download");
    const auto total = get("total");
    // A total with no value or zero becomes infiniteTotal.
    info.total = !total || *total == 0 ? infiniteTotal : *total;
    auto expire = get("expire");
    // Expire with no value, zero, or beyond farExpire becomes farExpire; the value counts seconds
    // from the epoch.
    const std::int64_t seconds = !expire || *expire == 0 || *expire > farExpire ? farExpire : *expire;
    info.expire = IsoDateTime{std::chrono::sys_time<std::chrono::microseconds>(std::chrono::seconds(seconds)), false};
    return info;
}

QString ProfileParser::filenameFromContentDisposition(const QString &text)
{
    // The filename* form takes an optional charset'language' prefix and a percent-encoded value:
    // "attachment; filename*=UTF-8''My%20List" gives "My List".
    static const QRegularExpression extended(QStringLiteral("filename\\*\\s*=\\s*(?:[^']*'[^']*')?([^;]+)"),
                                             QRegularExpression::CaseInsensitiveOption);
    // This plain form is matched case-sensitively, unlike the filename* form.
    static const QRegularExpression quoted(QStringLiteral("filename=\"([^\"]*)\""));
    const auto e = extended.match(text);
    if (e.hasMatch()) {
        const QString captured = e.captured(1).trimmed();
        // A value that does not decode to UTF-8 falls through to the quoted form.
        if (!captured.isEmpty())
            if (auto decoded = strictUtf8(QByteArray::fromPercentEncoding(captured.toUtf8())))
                return *decoded;
    }
    const auto q = quoted.match(text);
    return q.hasMatch() ? q.captured(1) : QString();
}

QString ProfileParser::decodeBase64Title(const QString &text)
{
    QByteArray b = text.trimmed().toLatin1();
    // Base64url letters are mapped and padding added to a multiple of four, so "TXk" becomes
    // "TXk=" and decodes to "My".
    b.replace('-', '+').replace('_', '/');
    while (b.size() % 4 != 0)
        b.append('=');
    const auto decoded = QByteArray::fromBase64Encoding(b, QByteArray::AbortOnBase64DecodingErrors);
    // Invalid base64 or non-UTF-8 bytes give an empty title, which parse treats as blank.
    if (!decoded)
        return {};
    const auto textOf = strictUtf8(*decoded);
    return textOf ? textOf->trimmed() : QString();
}

bool ProfileParser::isSubscriptionLink(const QString &line)
{
    // The scheme prefix is matched in lower case only.
    if (!line.startsWith(QStringLiteral("http://")) && !line.startsWith(QStringLiteral("https://")))
        return false;
    qsizetype end = line.size();
    // Trailing whitespace, such as the \r of CRLF lines, is dropped before strict parsing.
    while (end > 0 && line[end - 1].isSpace())
        --end;
    const QUrl url(line.left(end), QUrl::StrictMode);
    return url.isValid() && !url.path().isEmpty() && url.path() != u"/";
}

bool ProfileParser::mayFetchInnerLink(const QUrl &url)
{
    const QString scheme = url.scheme().toLower();
    if (scheme != u"http" && scheme != u"https")
        return false;
    const QString host = url.host().toLower();
    // localhost names are refused by text; other host names pass here and are resolved later by
    // expandWorker.
    if (host.isEmpty() || host == u"localhost" || host.endsWith(QStringLiteral(".localhost")))
        return false;
    QHostAddress address;
    if (address.setAddress(host))
        return !badAddress(address);
    return true;
}

struct Expansion {
    QStringList lines;
    // The numbers of the lines that are inner links, the only ones the workers visit.
    std::vector<qsizetype> links;
    // A copy of lines in which each link line is replaced by the fetched text or by an empty line.
    QStringList outputs;
    // The shared cursor into links: each worker takes the entry at next and advances it.
    qsizetype next = 0;
    std::shared_ptr<CancelToken> token;
};

namespace {

// Splitting, scanning and joining run on workers: on the event loop they would hold it for a time
// that grows with the number of links.
std::shared_ptr<Expansion> scanForInnerLinks(const QString &content)
{
    auto job = std::make_shared<Expansion>();
    // Splitting only at '\n' keeps any \r at line ends; isSubscriptionLink and expandWorker strip
    // it.
    job->lines = content.split(u'\n');
    for (qsizetype i = 0; i < job->lines.size(); ++i)
        if (ProfileParser::isSubscriptionLink(job->lines[i]))
            job->links.push_back(i);
    // The copy is made only when some link will be replaced.
    if (!job->links.empty()) {
        job->outputs = job->lines;
        job->outputs.detach(); // here, not at the first answer on the loop
    }
    return job;
}

QString joinedOutputs(const std::shared_ptr<Expansion> &job)
{
    return job->outputs.join(u'\n');
}

} // namespace

QCoro::Task<void> ProfileParser::expandWorker(ProfileParser *self, std::shared_ptr<Expansion> job)
{
    // Each pass takes the next unvisited link; the loop ends when links run out or the token is
    // cancelled.
    while (!job->token->isCancelled()) {
        const qsizetype k = job->next++;
        if (k >= qsizetype(job->links.size()))
            break;
        const qsizetype i = job->links[std::size_t(k)];
        const QString &line = job->lines[i];
        qsizetype end = line.size();
        while (end > 0 && line[end - 1].isSpace())
            --end;
        const QUrl link(line.left(end));
        bool allowed = mayFetchInnerLink(link);
        const QString host = link.host();
        // A literal IP was already judged by mayFetchInnerLink; only names need a lookup.
        if (allowed && QHostAddress(host).isNull())
            allowed = co_await resolvesOutside(host);
        if (!allowed) {
            loggy().warning(QStringLiteral("refused an inner subscription link to a local address: ") + link.host());
            // A refused link becomes an empty line, not the URL.
            job->outputs[i] = QString();
            continue;
        }
        GetOptions options;
        options.cancelToken = job->token;
        options.responseType = ResponseType::plain;
        const HttpResult<HttpResponse> got = co_await self->m_http->get(link, options);
        if (!got) {
            // Cancellation stops this worker; the others stop on their next check of the token.
            if (got.error().kind == HttpErrorKind::cancel || job->token->isCancelled())
                break;
            loggy().warning(QStringLiteral("dropped an inner subscription link that failed to download: ") +
                            link.host());
            job->outputs[i] = QString();
            continue;
        }
        // The trimmed body replaces the link line and is not scanned again for links.
        job->outputs[i] = got->text.trimmed();
    }
}

QCoro::Task<ProfileResult<QString>> ProfileParser::expandLinks(QString content, std::shared_ptr<CancelToken> token)
{
    // Scanning runs off the event loop; content without links comes back unchanged.
    auto scanning = QtConcurrent::run(scanForInnerLinks, content);
    const std::shared_ptr<Expansion> job = co_await scanning;
    if (job->links.empty())
        co_return content;
    job->token = token ? token : CancelToken::create();
    std::vector<QCoro::Task<void>> workers;
    // Four workers share one job, so at most four inner downloads run at a time.
    for (int w = 0; w < 4; ++w)
        workers.push_back(expandWorker(this, job));
    // Every worker is already running; awaiting them in turn only waits until all have finished.
    for (auto &w : workers)
        co_await w;
    // A cancel discards all the fetched text.
    if (job->token->isCancelled())
        co_return std::unexpected(ProfileFailure::cancelByUser(innerCanceled));
    auto joining = QtConcurrent::run(joinedOutputs, job);
    co_return co_await joining;
}

QCoro::Task<ProfileResult<>> ProfileParser::expandLinksInFile(QString path, std::shared_ptr<CancelToken> token)
{
    try {
        struct Read {
            std::optional<QString> decoded;
            bool hasInnerLinks = false;
            QString error;
        };
        // Read, decoded and scanned on a worker: without inner links the loop sees none of it.
        auto reading = QtConcurrent::run(
            [](const QString &p) -> Read {
                QFile file(p);
                if (!file.open(QIODevice::ReadOnly))
                    return {std::nullopt, false, file.errorString()};
                const auto text = strictUtf8(file.readAll());
                if (!text)
                    return {std::nullopt, false, QStringLiteral("the profile content is not UTF-8 text")};
                QString decoded = safeDecodeBase64(text->trimmed());
                // This scan only decides whether expansion is needed; expandLinks scans the
                // decoded text again.
                const bool links = !scanForInnerLinks(decoded)->links.empty();
                return {std::move(decoded), links, {}};
            },
            path);
        const Read read = co_await reading;
        if (!read.decoded)
            co_return std::unexpected(ProfileFailure::unexpected(Error(read.error)));
        // Without inner links the file is left exactly as downloaded, even when its content was
        // base64.
        if (!read.hasInnerLinks)
            co_return ProfileResult<>{};
        ProfileResult<QString> expanded = co_await expandLinks(*read.decoded, token);
        if (!expanded)
            co_return std::unexpected(expanded.error());
        auto writing = QtConcurrent::run(
            [](const QString &p, const QString &text) -> QString {
                const auto written = writeOwnerOnlyFile(p, text.toUtf8());
                // An empty string means the write succeeded.
                return written ? QString() : written.error();
            },
            path, *expanded);
        const QString error = co_await writing;
        if (!error.isEmpty())
            co_return std::unexpected(ProfileFailure::unexpected(Error(error)));
        co_return ProfileResult<>{};
    } catch (...) {
        co_return std::unexpected(ProfileFailure::fromError(Error(std::current_exception())));
    }
}

QCoro::Task<ProfileResult<Headers>> ProfileParser::readHeaders(QString path, std::optional<HeaderMap> remote)
{
    // The raw text goes to populateHeaders, which decodes base64 content itself before looking for
    // header lines.
    const ProfileResult<HeaderMap> read = co_await QtConcurrent::run(
        [](const QString &p, const std::optional<HeaderMap> &r) -> ProfileResult<HeaderMap> {
            QFile file(p);
            if (!file.open(QIODevice::ReadOnly))
                return std::unexpected(ProfileFailure::unexpected(Error(file.errorString())));
            const auto text = strictUtf8(file.readAll());
            if (!text)
                return std::unexpected(
                    ProfileFailure::unexpected(Error(QStringLiteral("the profile content is not UTF-8 text"))));
            return populateHeaders(*text, r);
        },
        path, remote);
    if (!read)
        co_return std::unexpected(read.error());
    co_return Headers{*read};
}

// ---- profiles and rows ----

ProfileResult<ProfileEntity> ProfileParser::parse(const ProfileEntity &profile, const QString &path)
{
    try {
        // Headers that are none or not an object count as an empty object.
        const ProfileHeaders headers = profile.populatedHeaders() && profile.populatedHeaders()->is_object()
                                           ? *profile.populatedHeaders()
                                           : ProfileHeaders::object();
        const auto &user = profile.userOverride();
        const RemoteProfileEntity *remote = profile.asRemote();

        // Name order: the user's name, profile-title, the content-disposition filename, the URL
        // fragment, the last URL path segment, then a fallback; each candidate must be non-blank.
        QString name;
        if (user && user->name && !blank(*user->name))
            name = *user->name;
        if (name.isEmpty())
            if (auto title = singleText(headers, "profile-title")) {
                const QString t =
                    title->startsWith(QStringLiteral("base64:")) ? decodeBase64Title(title->mid(7)) : title->trimmed();
                if (!blank(t))
                    name = t;
            }
        if (name.isEmpty())
            if (auto disposition = singleText(headers, "content-disposition")) {
                const QString f = filenameFromContentDisposition(*disposition);
                if (!blank(f))
                    name = f;
            }
        if (name.isEmpty() && remote) {
            const QUrl url(remote->url);
            // The fragment keeps its percent-encoding: "#My%20List" gives "My%20List".
            const QString fragment = url.fragment(QUrl::FullyEncoded);
            if (!blank(fragment))
                name = fragment;
            if (name.isEmpty()) {
                // The extension and everything after it are removed: "sub.yaml?token=1" gives
                // "sub".
                static const QRegularExpression extension(QStringLiteral("\\.(json|yaml|yml|txt)[\\s\\S]*"));
                QString last = remote->url.split(u'/').last();
                const auto m = extension.match(last);
                if (m.hasMatch())
                    last.remove(m.capturedStart(), m.capturedLength());
                if (!blank(last))
                    name = last;
            }
        }
        if (name.isEmpty()) {
            // Remote profiles fall back to a fixed name; local ones keep their current name, or
            // else take the protocol read from the file.
            if (remote)
                name = QStringLiteral("Remote Profile");
            else if (!blank(profile.name()))
                name = profile.name();
            else {
                QFile file(path);
                if (!file.open(QIODevice::ReadOnly))
                    return std::unexpected(ProfileFailure::unexpected(Error(file.errorString())));
                name = protocol(QString::fromUtf8(file.readAll()));
            }
        }

        // For a local profile only the name and the stamp change.
        if (!remote)
            return profile.copyWith({.name = name, .lastUpdate = localNow()});

        std::optional<ProfileOptions> options;
        // Turning auto-update off leaves options none; a positive user interval wins over the
        // header.
        if (!(user && user->isAutoUpdateDisable)) {
            std::optional<int> hours;
            if (user && user->updateInterval && *user->updateInterval > 0)
                hours = *user->updateInterval;
            else if (auto header = singleText(headers, "profile-update-interval")) {
                bool ok = false;
                const qlonglong h = header->trimmed().toLongLong(&ok);
                // The header must be a positive integer of hours and is capped at 8760: "24" gives
                // 24, "99999" gives 8760.
                if (ok && h > 0)
                    hours = int(std::min<qlonglong>(h, 8760));
            }
            if (hours)
                options = ProfileOptions{std::chrono::hours(*hours)};
        }
        // An unreadable subscription-userinfo header gives no traffic.
        const auto info = singleText(headers, "subscription-userinfo");
        const auto urlHeader = [&](const char *key) -> std::optional<QString> {
            auto v = singleText(headers, key);
            // A page link is kept only when isUrl accepts it.
            return v && isUrl(*v) ? v : std::nullopt;
        };
        return ProfileEntity(remote->copyWith({
            .name = name,
            .lastUpdate = localNow(),
            .options = options,
            .subInfo = info ? parseSubscriptionInfo(*info) : std::nullopt,
            .webPageUrl = urlHeader("profile-web-page-url"),
            .supportUrl = urlHeader("support-url"),
        }));
    } catch (...) {
        return std::unexpected(ProfileFailure::unexpected(Error(std::current_exception())));
    }
}

QString ProfileParser::protocol(const QString &text)
{
    // A WireGuard section marker, or an OpenVPN <ca> block together with a "remote" line, decides
    // before any line is read as a URI.
    if (text.contains(QStringLiteral("[Interface]")))
        return QStringLiteral("WireGuard");
    static const QRegularExpression remoteLine(QStringLiteral("^\\s*remote\\s"), QRegularExpression::MultilineOption);
    if (text.contains(QStringLiteral("<ca>")) && remoteLine.match(text).hasMatch())
        return QStringLiteral("OpenVPN");
    static const std::map<QString, QString> fixed{{QStringLiteral("ss"), QStringLiteral("Shadowsocks")},
                                                  {QStringLiteral("ssconf"), QStringLiteral("Shadowsocks")},
                                                  {QStringLiteral("vless"), QStringLiteral("VLESS")},
                                                  {QStringLiteral("trojan"), QStringLiteral("Trojan")},
                                                  {QStringLiteral("tuic"), QStringLiteral("TUIC")},
                                                  {QStringLiteral("hy2"), QStringLiteral("Hysteria2")},
                                                  {QStringLiteral("hysteria2"), QStringLiteral("Hysteria2")},
                                                  {QStringLiteral("hy"), QStringLiteral("Hysteria")},
                                                  {QStringLiteral("hysteria"), QStringLiteral("Hysteria")},
                                                  {QStringLiteral("ssh"), QStringLiteral("SSH")},
                                                  {QStringLiteral("wg"), QStringLiteral("WireGuard")},
                                                  {QStringLiteral("awg"), QStringLiteral("AWG")},
                                                  {QStringLiteral("shadowtls"), QStringLiteral("ShadowTLS")},
                                                  {QStringLiteral("mieru"), QStringLiteral("Mieru")},
                                                  {QStringLiteral("warp"), QStringLiteral("Warp")},
                                                  {QStringLiteral("ovpn"), QStringLiteral("OpenVPN")}};
    qsizetype start = 0;
    // Lines are read in order, and the first line with a recognised scheme decides.
    while (start <= text.size()) {
        qsizetype end = text.indexOf(u'\n', start);
        if (end < 0)
            end = text.size();
        const QString line = text.mid(start, end - start);
        start = end + 1;
        const QUrl uri(line, QUrl::TolerantMode);
        if (!uri.isValid())
            continue;
        const std::optional<QString> label =
            uri.hasFragment() ? std::optional(uri.fragment(QUrl::FullyDecoded)) : std::nullopt;
        const QString scheme = uri.scheme();
        // vmess gives "VMess" even when the line has a fragment.
        if (scheme == u"vmess")
            return QStringLiteral("VMess");
        if (auto it = fixed.find(scheme); it != fixed.end())
            return label ? *label : it->second;
        // Other schemes count only when written with "://"; the label wins, then the proxy type of
        // the part before '+', then that part with its first letter upper-cased.
        if (!scheme.isEmpty() && line.trimmed().startsWith(scheme + QStringLiteral("://"))) {
            if (label)
                return *label;
            const QString part = scheme.section(u'+', 0, 0);
            const ProxyType type = proxyTypeFromJson(part);
            if (type != ProxyType::unknown)
                return wendrake::label(type);
            return part.left(1).toUpper() + part.mid(1);
        }
    }
    return QStringLiteral("Unknown");
}

QCoro::Task<ProfileResult<Headers>> ProfileParser::fetchIntoFile(QString url, QString tempPath,
                                                                 std::shared_ptr<CancelToken> token, OnRetry onRetry)
{
    if (!token)
        token = CancelToken::create();
    // Headers are read before links are expanded, so header lines inside fetched inner content are
    // never seen.
    const ProfileResult<Headers> downloaded = co_await downloadProfile(url, tempPath, token, std::move(onRetry));
    if (!downloaded)
        co_return std::unexpected(downloaded.error());
    const ProfileResult<Headers> headers = co_await readHeaders(tempPath, downloaded->map);
    if (!headers)
        co_return std::unexpected(headers.error());
    const ProfileResult<> expanded = co_await expandLinksInFile(tempPath, token);
    if (!expanded)
        co_return std::unexpected(expanded.error());
    // The headers come from before the expansion, which changes only the file.
    co_return headers;
}

ProfileResult<ProfileEntriesCompanion> ProfileParser::completedRow(const ProfileEntity &profile, const QString &path,
                                                                  Row row)
{
    // Parsing failures pass through; insert rows get every column, update rows only the changeable
    // ones.
    const auto parsed = parse(profile, path);
    if (!parsed)
        return std::unexpected(parsed.error());
    try {
        return row == Row::insert ? ProfileEntityMapper::toInsertEntry(*parsed)
                                  : ProfileEntityMapper::toUpdateEntry(*parsed);
    } catch (...) {
        return std::unexpected(ProfileFailure::unexpected(Error(std::current_exception())));
    }
}

QCoro::Task<ProfileResult<ProfileEntriesCompanion>> ProfileParser::addRemote(QString id, QString url, QString tempPath,
                                                                             std::optional<UserOverride> userOverride,
                                                                             std::shared_ptr<CancelToken> token,
                                                                             OnRetry onRetry)
{
    const ProfileResult<Headers> headers = co_await fetchIntoFile(url, tempPath, token, std::move(onRetry));
    if (!headers)
        co_return std::unexpected(headers.error());
    // A new remote profile starts active; parse then fills its name, options, traffic and page
    // links.
    RemoteProfileEntity entity;
    entity.id = id;
    entity.active = true;
    entity.url = url;
    entity.lastUpdate = localNow();
    entity.populatedHeaders = storedHeaders(headers->map);
    entity.userOverride = userOverride;
    co_return completedRow(ProfileEntity(entity), tempPath, Row::insert);
}

QCoro::Task<ProfileResult<ProfileEntriesCompanion>> ProfileParser::updateRemote(RemoteProfileEntity profile,
                                                                                QString tempPath,
                                                                                std::shared_ptr<CancelToken> token,
                                                                                OnRetry onRetry)
{
    const ProfileResult<Headers> headers = co_await fetchIntoFile(profile.url, tempPath, token, std::move(onRetry));
    if (!headers)
        co_return std::unexpected(headers.error());
    // Only the headers are replaced before parsing; the stored override and URL are kept.
    profile.populatedHeaders = storedHeaders(headers->map);
    co_return completedRow(ProfileEntity(profile), tempPath, Row::update);
}

QCoro::Task<ProfileResult<ProfileEntriesCompanion>>
ProfileParser::addLocal(QString content, QString id, QString tempPath, std::optional<UserOverride> userOverride)
{
    const ProfileResult<HeaderMap> read =
        co_await QtConcurrent::run([](const QString &c) { return populateHeaders(c); }, content);
    if (!read)
        co_return std::unexpected(read.error());
    // Adding local content can not be cancelled.
    std::shared_ptr<CancelToken> uncancelled = CancelToken::create();
    const ProfileResult<> expanded = co_await expandLinksInFile(tempPath, uncancelled);
    if (!expanded)
        co_return std::unexpected(expanded.error());
    LocalProfileEntity entity;
    entity.id = id;
    entity.active = true;
    entity.lastUpdate = localNow();
    entity.populatedHeaders = storedHeaders(*read);
    entity.userOverride = userOverride;
    co_return completedRow(ProfileEntity(entity), tempPath, Row::insert);
}

ProfileResult<ProfileEntriesCompanion> ProfileParser::offlineUpdate(const ProfileEntity &profile, const QString &path)
{
    // Parses the file already on disk again without downloading and builds an update row.
    return completedRow(profile, path, Row::update);
}

QString ProfileParser::profileOverrideHelper(const ProfileEntriesCompanion &row)
{
    // An absent column counts as none, just like a null one.
    const auto headers =
        decodeProfileHeaders(row.populatedHeaders.present() ? row.populatedHeaders.value() : std::nullopt);
    const auto user = decodeUserOverride(row.userOverride.present() ? row.userOverride.value() : std::nullopt);
    std::optional<HeaderMap> ordered;
    if (headers)
        ordered = HeaderMap(*headers);
    // Header keys are copied into a HeaderMap for ProfileOverride::build.
    return ProfileOverride::build(ordered, user);
}

} // namespace wendrake
