/*
 * Implements the profile repository: rows go through the data source, files through the path
 * resolver, downloads and row building through the parser, and checking through the core service.
 * Adding or updating follows one order: the content reaches the temporary file, the parser builds
 * the row, validateConfig sends that profile's options to the core and has it validate the
 * temporary file into the configuration, and only then is the row inserted or edited. The
 * temporary file is removed afterwards whatever the outcome. The providers at the end wire these
 * parts together and run init before the repository is handed out.
 */
#include "features/profile/data/profile_repository.h"

#include "core/db/db_provider.h"
#include "core/directories/app_directories.h"
#include "core/directories/private_files.h"
#include "core/http_client/http_client_provider.h"
#include "features/profile/data/profile_dao.h"
#include "features/profile/data/profile_data_mapper.h"
#include "quorvelcore/facade/quorvel_core_service_provider.h"

#include <QDir>
#include <QFile>
#include <QUuid>
#include <QtConcurrent/QtConcurrentRun>

#include <QCoro/QCoroFuture>

namespace wendrake {

namespace {

// Works for any error type with toString, such as the data source's database errors.
template <typename T> ProfileFailure dbFailure(const T &error)
{
    return ProfileFailure::unexpected(Error(error.toString()));
}

// A subscription's text is encoded and written on a worker: on the event loop it would hold it for
// a time that grows with its size.
QCoro::Task<std::expected<void, ProfileFailure>> writeTempFileOffLoop(ProfilePathResolver paths, QString id,
                                                                      QString content)
{
    // QtConcurrent::run keeps its own copies of the arguments, so the worker does not read the
    // coroutine's parameters while it runs.
    auto writing = QtConcurrent::run(
        [](const ProfilePathResolver &p, const QString &i, const QString &c) { return p.writeTempFile(i, c.toUtf8()); },
        paths, id, content);
    // Suspends until the worker is done and returns writeTempFile's result unchanged.
    co_return co_await writing;
}

void removeIfThere(const QString &path)
{
    // A failed removal is ignored: cleanup runs after the result is decided and must not change
    // it.
    if (QFile::exists(path))
        QFile::remove(path);
}

// Carries out one CoreFetch through the core's fetchUrl call, tying the caller's cancel token to
// the call's cancellation.
QCoro::Task<CoreFetchResult> fetchThroughCore(std::shared_ptr<QuorvelCoreService> service, int timeoutMs, QString url,
                                              QString userAgent, std::shared_ptr<CancelToken> token)
{
    // Both early exits use the error side, which CoreFetch keeps for a core that could not be
    // asked at all.
    if (!service || !service->coreInterface().isInitialized())
        co_return CoreFetchResult{std::unexpected(QStringLiteral("the core is not set up"))};
    const auto client = service->coreInterface().fgClient();
    if (!client)
        co_return CoreFetchResult{std::unexpected(QStringLiteral("the core has no client"))};
    qcore::FetchUrlRequest request;
    request.set_url(url.toStdString());
    request.set_useragent(userAgent.toStdString());
    // Every request carries the timeout that was given to coreFetchOver.
    request.set_timeoutms(timeoutMs);
    auto cancellation = std::make_shared<CallCancellation>();
    QMetaObject::Connection link;
    if (token) {
        // A token already cancelled has emitted its signal, so connecting alone would miss it; the
        // call is cancelled before it starts.
        if (token->isCancelled())
            cancellation->cancel();
        // The lambda holds the cancellation by shared_ptr, so it stays valid however long the
        // token outlives this call; the disconnect below ends the link.
        link = QObject::connect(token.get(), &CancelToken::cancelled, [cancellation] { cancellation->cancel(); });
    }
    CallOptions options;
    options.cancellation = cancellation;
    const CallResult<qcore::FetchUrlResponse> reply = co_await client->fetchUrl(request, options);
    // Disconnected after success and failure alike, so a later cancel of the same token does not
    // reach a finished call; with no token the connection is empty.
    QObject::disconnect(link);
    if (!reply)
        co_return CoreFetchResult{std::unexpected(QString::fromStdString(reply.error().error_message()))};
    co_return CoreFetchResult{*reply};
}

} // namespace

CoreFetch coreFetchOver(std::shared_ptr<QuorvelCoreService> service, int timeoutMs)
{
    // The service and timeout are captured by value, so every returned function keeps the service
    // alive.
    return [service, timeoutMs](QString url, QString userAgent, std::shared_ptr<CancelToken> token) {
        return fetchThroughCore(service, timeoutMs, std::move(url), std::move(userAgent), std::move(token));
    };
}

QCoro::Task<std::expected<SingboxConfigOption, ConfigOptionFailure>>
DefaultConnectionOptions::fullOptionsOverrided(QString overrideJson)
{
    try {
        // Starts from the default options as JSON, lays the override over them, and parses the
        // result back; a value that does not parse is reported as "key: message".
        OptionJson json = SingboxConfigOption{}.toJson();
        ProfileParser::applyProfileOverride(json, overrideJson);
        auto options = SingboxConfigOption::fromJson(json);
        if (!options)
            co_return std::unexpected(ConfigOptionFailure::unexpected(
                Error(options.error().key + QStringLiteral(": ") + options.error().message)));
        co_return *options;
    } catch (...) {
        co_return std::unexpected(ConfigOptionFailure::unexpected(Error(std::current_exception())));
    }
}

ProfileRepositoryImpl::ProfileRepositoryImpl(std::shared_ptr<ProfileDataSource> dataSource,
                                             std::shared_ptr<ProfilePathResolver> paths,
                                             std::shared_ptr<QuorvelCoreService> core,
                                             std::shared_ptr<ProfileConnectionOptions> options,
                                             std::shared_ptr<ProfileParser> parser)
    : m_dataSource(std::move(dataSource)), m_paths(std::move(paths)), m_core(std::move(core)),
      m_options(std::move(options)), m_parser(std::move(parser))
{
}

QCoro::Task<ProfileResult<>> ProfileRepositoryImpl::init()
{
    // mkpath also succeeds when the folder already exists, so init can run more than once.
    if (!QDir().mkpath(m_paths->directory()))
        co_return std::unexpected(
            ProfileFailure::unexpected(Error(QStringLiteral("the profile folder can not be created"))));
    co_return ProfileResult<>{};
}

Stream<ProfileResult<ProfileList>> ProfileRepositoryImpl::watchAll(ProfilesSort sort, SortMode sortMode)
{
    // Copied so the stream's lambda keeps the data source alive on its own.
    std::shared_ptr<ProfileDataSource> source = m_dataSource;
    return Stream<ProfileResult<ProfileList>>([source, sort, sortMode](StreamSink<ProfileResult<ProfileList>> sink) {
        // Each subscriber gets its own row stream, owned by the returned subscription and released
        // when it ends.
        std::shared_ptr<ProfileListStream> rows = source->watchAll(sort, sortMode);
        // deliver captures the raw pointer, not the shared_ptr, so the stream does not keep itself
        // alive through its own connections; raw is also the connections' context, so they end
        // when it is destroyed.
        ProfileListStream *raw = rows.get();
        const auto deliver = [raw, sink] {
            const auto &latest = raw->latest();
            // Nothing has been emitted yet, or the subscriber takes no values.
            if (!latest || !sink.onValue)
                return;
            // A database error reaches the subscriber as one failure value; the stream stays open.
            if (!*latest) {
                sink.onValue(std::unexpected(dbFailure(latest->error())));
                return;
            }
            ProfileList list;
            for (const ProfileEntry &row : **latest) {
                // A row that cannot be mapped is logged and left out, so one damaged row does not
                // hide the whole list.
                try {
                    list.profiles.push_back(ProfileEntryMapper::toEntity(row));
                } catch (...) {
                    loggy().warning(
                        QStringLiteral("profile [%1] (%2) can not be read, left out of the list").arg(row.id, row.name),
                        Error(std::current_exception()).toString());
                }
            }
            sink.onValue(std::move(list));
        };
        QObject::connect(raw, &ProfileStreamSignals::emitted, raw, deliver);
        if (sink.onDone)
            QObject::connect(raw, &ProfileStreamSignals::closed, raw, sink.onDone);
        // The current state is delivered at once rather than only on the next emission.
        deliver();
        return StreamSubscription([rows]() mutable { rows.reset(); });
    });
}

QCoro::Task<ProfileResult<std::optional<ProfileEntity>>> ProfileRepositoryImpl::getById(QString id)
{
    // Three outcomes: a database error, no such row (an empty optional, not a failure), or the
    // mapped entity.
    const auto row = co_await m_dataSource->getById(id);
    if (!row)
        co_return std::unexpected(dbFailure(row.error()));
    if (!*row)
        co_return std::optional<ProfileEntity>();
    try {
        co_return std::optional(ProfileEntryMapper::toEntity(**row));
    } catch (...) {
        co_return std::unexpected(ProfileFailure::unexpected(Error(std::current_exception())));
    }
}

QCoro::Task<ProfileResult<QString>> ProfileRepositoryImpl::getRawConfig(QString id)
{
    // An id that is not a UUID fails here, before any file is opened.
    const auto path = m_paths->file(id);
    if (!path)
        co_return std::unexpected(path.error());
    QFile file(*path);
    if (!file.open(QIODevice::ReadOnly))
        co_return std::unexpected(ProfileFailure::unexpected(Error(file.errorString())));
    // The whole file is read into memory and decoded as UTF-8; an empty file gives an empty text.
    co_return QString::fromUtf8(file.readAll());
}

QCoro::Task<ProfileResult<QString>> ProfileRepositoryImpl::generateConfig(QString id)
{
    const auto path = m_paths->file(id);
    if (!path)
        co_return std::unexpected(path.error());
    try {
        // The core builds the full configuration from the validated file; an exception from the
        // call becomes a failure.
        const CoreResult<QString> full = co_await m_core->generateFullConfigByPath(*path);
        if (!full)
            co_return std::unexpected(ProfileFailure::unexpected(Error(full.error())));
        co_return *full;
    } catch (...) {
        co_return std::unexpected(ProfileFailure::unexpected(Error(std::current_exception())));
    }
}

QCoro::Task<ProfileResult<>> ProfileRepositoryImpl::upsertRemote(QString url, std::optional<UserOverride> userOverride,
                                                                 std::shared_ptr<CancelToken> cancelToken,
                                                                 bool activate, OnRetry onRetry)
{
    std::optional<ProfileEntity> found;
    {
        const auto row = co_await m_dataSource->getByUrl(url);
        if (!row)
            co_return std::unexpected(dbFailure(row.error()));
        try {
            if (*row)
                found = ProfileEntryMapper::toEntity(**row);
        } catch (...) {
            co_return std::unexpected(ProfileFailure::unexpected(Error(std::current_exception())));
        }
        // Activation of an existing profile is stored before the download, so it stays in effect
        // even when the update below fails.
        if (activate && found && !found->active()) {
            ProfileEntriesCompanion active;
            active.active = true;
            const QString foundId = found->id();
            const auto edited = co_await m_dataSource->edit(foundId, active);
            if (!edited)
                co_return std::unexpected(dbFailure(edited.error()));
        }
    }
    // An existing profile keeps its id, so the update reaches the same files and row; a new one
    // gets a fresh UUID without braces, the form isProfileId accepts.
    const QString id = found ? found->id() : QUuid::createUuid().toString(QUuid::WithoutBraces);
    const auto path = m_paths->file(id);
    const auto tempPath = m_paths->tempFile(id);
    if (!path || !tempPath)
        co_return std::unexpected(!path ? path.error() : tempPath.error());
    loggy().debug(QStringLiteral("%1 remote profile [%2] from [%3]")
                      .arg(found ? QStringLiteral("updating") : QStringLiteral("adding"), id, urlForLogs(url)));

    ProfileResult<> result;
    try {
        ProfileResult<ProfileEntriesCompanion> row;
        const RemoteProfileEntity *remote = found ? found->asRemote() : nullptr;
        if (!remote) {
            row = co_await m_parser->addRemote(id, url, *tempPath, userOverride, cancelToken, onRetry);
        } else {
            RemoteProfileEntity profile = *remote;
            // A given override replaces the stored one; without one the profile keeps its stored
            // override.
            if (userOverride)
                profile.userOverride = userOverride;
            row = co_await m_parser->updateRemote(profile, *tempPath, cancelToken, onRetry);
        }
        if (!row) {
            result = std::unexpected(row.error());
        } else {
            // The override is built from the row the parser produced, so validation uses the
            // options this row will store.
            const QString overrideJson = ProfileParser::profileOverrideHelper(*row);
            result = co_await validateConfig(*path, *tempPath, overrideJson);
            // The row is written only after the core accepted the file; a rejected profile leaves
            // the database as it was.
            if (result) {
                DbResult<void> stored;
                // An existing remote profile's row is edited in place; any other case inserts a
                // new row.
                if (remote)
                    stored = co_await m_dataSource->edit(id, *row);
                else
                    stored = co_await m_dataSource->insert(*row);
                if (!stored)
                    result = std::unexpected(dbFailure(stored.error()));
            }
        }
    } catch (...) {
        result = std::unexpected(ProfileFailure::fromError(Error(std::current_exception())));
    }
    // Runs after success, failure and caught exceptions alike; the early returns above happen
    // before the temporary file is written.
    removeIfThere(*tempPath);
    co_return result;
}

QCoro::Task<ProfileResult<QString>> ProfileRepositoryImpl::addLocal(QString content,
                                                                    std::optional<UserOverride> userOverride)
{
    // Each local profile gets a new id; its content is never matched against existing profiles.
    const QString id = QUuid::createUuid().toString(QUuid::WithoutBraces);
    const auto path = m_paths->file(id);
    const auto tempPath = m_paths->tempFile(id);
    if (!path || !tempPath)
        co_return std::unexpected(ProfileFailure::unexpected(Error(!path ? path.error() : tempPath.error())));
    // The result starts as the new id and is replaced on the first failure, so success returns the
    // id.
    ProfileResult<QString> result = id;
    try {
        // Written first, because the parser reads the content from the temporary file.
        const auto written = co_await writeTempFileOffLoop(*m_paths, id, content);
        if (!written) {
            result = std::unexpected(ProfileFailure::unexpected(Error(written.error())));
        } else {
            const auto row = co_await m_parser->addLocal(content, id, *tempPath, userOverride);
            // Each step runs only when the one before succeeded; whichever step fails, its failure
            // is wrapped once more as an unexpected failure.
            ProfileResult<> step = row ? ProfileResult<>{} : std::unexpected(row.error());
            if (step) {
                const QString overrideJson = ProfileParser::profileOverrideHelper(*row);
                step = co_await validateConfig(*path, *tempPath, overrideJson);
            }
            if (step) {
                const auto stored = co_await m_dataSource->insert(*row);
                if (!stored)
                    step = std::unexpected(dbFailure(stored.error()));
            }
            if (!step)
                result = std::unexpected(ProfileFailure::unexpected(Error(step.error())));
        }
    } catch (...) {
        result = std::unexpected(ProfileFailure::unexpected(Error(std::current_exception())));
    }
    removeIfThere(*tempPath);
    co_return result;
}

QCoro::Task<ProfileResult<>> ProfileRepositoryImpl::offlineUpdate(ProfileEntity profile, QString content)
{
    const QString id = profile.id();
    const auto stored = co_await getById(id);
    if (!stored)
        co_return std::unexpected(stored.error());
    // A missing profile, or one whose stored type differs from the given profile's, is reported as
    // notFound.
    if (!*stored || (*stored)->type() != profile.type())
        co_return std::unexpected(ProfileFailure::notFound());
    if (!profile.userOverride())
        loggy().warning(QStringLiteral("Updaing profile content with \"userOverride\" == null"));
    const auto path = m_paths->file(profile.id());
    const auto tempPath = m_paths->tempFile(profile.id());
    if (!path || !tempPath)
        co_return std::unexpected(!path ? path.error() : tempPath.error());
    ProfileResult<> result;
    try {
        const auto written = co_await writeTempFileOffLoop(*m_paths, profile.id(), content);
        if (!written) {
            result = std::unexpected(written.error());
        } else {
            // The stored profile is the base and only the caller's userOverride is taken over, so
            // other fields of the argument are not used.
            const ProfileEntity base = (*stored)->copyWith({.userOverride = profile.userOverride()});
            // Builds the row from the temporary file with no download.
            const auto row = ProfileParser::offlineUpdate(base, *tempPath);
            result = row ? ProfileResult<>{} : std::unexpected(row.error());
            if (result) {
                const QString overrideJson = ProfileParser::profileOverrideHelper(*row);
                result = co_await validateConfig(*path, *tempPath, overrideJson);
            }
            if (result) {
                const auto edited = co_await m_dataSource->edit(id, *row);
                if (!edited)
                    result = std::unexpected(dbFailure(edited.error()));
            }
        }
    } catch (...) {
        result = std::unexpected(ProfileFailure::fromError(Error(std::current_exception())));
    }
    removeIfThere(*tempPath);
    co_return result;
}

QCoro::Task<ProfileResult<>> ProfileRepositoryImpl::sendOptions(QString overrideJson)
{
    const auto options = co_await m_options->fullOptionsOverrided(overrideJson);
    // A failure to build the options becomes invalidConfig with no core message; a refusal by the
    // core becomes invalidConfig carrying its message.
    if (!options)
        co_return std::unexpected(ProfileFailure::invalidConfig(std::nullopt, options.error()));
    const CoreResult<> changed = co_await m_core->changeOptions(*options);
    if (!changed)
        co_return std::unexpected(ProfileFailure::invalidConfig(changed.error()));
    co_return ProfileResult<>{};
}

// Sends the profile's options, lets the core validate the temporary file into the configuration,
// then gives a running connection its own options back.
QCoro::Task<ProfileResult<>> ProfileRepositoryImpl::validateConfig(QString path, QString tempPath, QString overrideJson)
{
    // The core validates with the options in force, so they go first; when sending fails,
    // validation is skipped but the restore below still runs.
    ProfileResult<> result = co_await sendOptions(overrideJson);
    if (result) {
        // Parse reads the file named first and writes its result to the second: the core checks the
        // temporary file and writes the configuration.
        const CoreResult<> valid = co_await m_core->validateConfigByPath(tempPath, path);
        if (!valid)
            result = std::unexpected(ProfileFailure::invalidConfig(valid.error()));
        // The core writes with the mode of its own choosing.
        else if (!restrictToOwner(path))
            loggy().warning(QStringLiteral("could not restrict [%1] to its owner").arg(path));
    }
    // The core now holds the validated profile's options; a running connection gets its own back.
    if (const auto running = m_options->runningProfileOverride()) {
        // Runs after success and failure alike; its own failure is only logged, so the result
        // reports the validation alone.
        const ProfileResult<> restored = co_await sendOptions(*running);
        if (!restored)
            loggy().warning(QStringLiteral("the running connection's options could not be sent again"),
                            restored.error().toString());
    }
    co_return result;
}

QCoro::Task<ProfileResult<>> ProfileRepositoryImpl::edit(QString id, ProfileEntriesCompanion row)
{
    // The setters below each fill a row with one field and go through here.
    const auto edited = co_await m_dataSource->edit(id, row);
    if (!edited)
        co_return std::unexpected(dbFailure(edited.error()));
    co_return ProfileResult<>{};
}

QCoro::Task<ProfileResult<>> ProfileRepositoryImpl::setAsActive(QString id)
{
    ProfileEntriesCompanion row;
    row.active = true;
    co_return co_await edit(id, row);
}

QCoro::Task<ProfileResult<>> ProfileRepositoryImpl::setPinned(QString id, bool pinned)
{
    ProfileEntriesCompanion row;
    row.pinned = pinned;
    co_return co_await edit(id, row);
}

QCoro::Task<ProfileResult<>> ProfileRepositoryImpl::setUserOverride(QString id, UserOverride userOverride)
{
    ProfileEntriesCompanion row;
    // The override is stored in the text form toStr gives.
    row.userOverride = std::optional(userOverride.toStr());
    co_return co_await edit(id, row);
}

QCoro::Task<ProfileResult<>> ProfileRepositoryImpl::deleteById(QString id, bool wasActive)
{
    // The row is deleted first: if that fails the files stay; if removing a file then fails, the
    // row is already gone and that failure is returned.
    const auto deleted = co_await m_dataSource->deleteById(id, wasActive);
    if (!deleted)
        co_return std::unexpected(dbFailure(deleted.error()));
    // A configuration that is already gone leaves nothing more to delete.
    const auto files = m_paths->deleteFiles(id);
    if (!files)
        co_return std::unexpected(files.error());
    co_return ProfileResult<>{};
}

// ---- providers ----

const Provider<std::shared_ptr<ProfileDataSource>>
    profileDataSourceProvider(QStringLiteral("profileDataSourceProvider"), Lifetime::keepAlive, [](Ref &ref) {
        std::shared_ptr<Db> db = ref.watch(dbProvider);
        auto dao = new ProfileDao(*db);
        // The deleter captures the database's shared_ptr, so the database lives at least as long
        // as the data source built on it.
        return std::shared_ptr<ProfileDataSource>(dao, [db](ProfileDataSource *d) { delete d; });
    });

const Provider<std::shared_ptr<ProfilePathResolver>>
    profilePathResolverProvider(QStringLiteral("profilePathResolverProvider"), Lifetime::keepAlive, [](Ref &ref) {
        // requireValue expects the app directories to be ready; the resolver gets the absolute
        // working directory.
        const QString working = ref.watch(appDirectoriesProvider).requireValue().workingDir.absolutePath();
        return std::make_shared<ProfilePathResolver>(working);
    });

const Provider<std::shared_ptr<ProfileParser>>
    profileParserProvider(QStringLiteral("profileParserProvider"), Lifetime::keepAlive, [](Ref &ref) {
        // Downloads through the core use the same core service the repository is given.
        return std::make_shared<ProfileParser>(ref.watch(httpClientProvider),
                                               coreFetchOver(ref.watch(quorvelCoreServiceProvider)));
    });


const AsyncProvider<ProfileRepositoryHandle>
    profileRepositoryProvider(QStringLiteral("profileRepositoryProvider"), Lifetime::keepAlive,
                              [](Ref ref) -> QCoro::Task<ProviderResult<ProfileRepositoryHandle>> {
                                  auto repository = std::make_shared<ProfileRepositoryImpl>(
                                      ref.watch(profileDataSourceProvider), ref.watch(profilePathResolverProvider),
                                      ref.watch(quorvelCoreServiceProvider),
                                      ref.watch(profileConnectionOptionsProvider), ref.watch(profileParserProvider));
                                  // The repository is handed out only after init made the profile
                                  // folder; otherwise the provider resolves to an error with the
                                  // failure's text.
                                  const ProfileResult<> ready = co_await repository->init();
                                  if (!ready)
                                      co_return std::unexpected(ProviderError{ready.error().toString()});
                                  co_return ProfileRepositoryHandle{repository};
                              });

} // namespace wendrake
