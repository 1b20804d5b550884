#include "app/runtime.hpp"

#include "online/local_clients.hpp"
#include "online/online_settings.hpp"
#include "platform/application.hpp"
#include "platform/background.hpp"
#include "platform/clock.hpp"
#include "platform/files.hpp"
#include "platform/log.hpp"
#include "platform/prefs_sqlite.hpp"
#include "scenes/board.hpp"

namespace cp {

namespace {
// Where the rating prompt sends a player who chooses to rate the game; a setting of the build.
constexpr const char* kStorePageUrl = "https://example.com/coinpusher/rate";
}  // namespace

Result<std::unique_ptr<GameRuntime>> GameRuntime::create(const RuntimeOptions& options) {
    std::unique_ptr<GameRuntime> rt(new GameRuntime());
    rt->log_ = std::make_unique<StderrLog>(!options.quietLog);
    rt->log_->setShowDebug(options.showDebug);
    // The caller prints a failure once; the log would print it a second time. Only opening writes
    // here: the store and everything after keep the runtime's own log, which outlives them.
    HeldWarningsLog opening(*rt->log_);
    Result<std::filesystem::path> dir = resolveDataDirectory(options.dataDir, opening);
    if (!dir) {
        opening.release(dir.message());
        return dir.status();
    }
    rt->dataDirectory_ = dir->string();
    auto prefs = SqlitePreferenceStore::open(*dir / SqlitePreferenceStore::kFileName, *rt->log_, &opening);
    opening.release(prefs.message());
    // Never start over an unreadable store: that would lose the player's progress.
    if (!prefs) return Status::failure(prefs.status().messageWithAdvice());
    rt->prefs_ = std::move(prefs).value();
    rt->clock_ = std::make_unique<SystemClock>();
    rt->random_ = options.seed ? std::make_unique<Random>(*options.seed) : std::make_unique<Random>();
    rt->files_ = std::make_unique<DiskFiles>(*dir, *rt->log_);
    rt->app_ = std::make_unique<LocalApplication>(*rt->log_);
    rt->rating_ =
        std::make_unique<LocalRatingPrompt>(*rt->prefs_, *rt->clock_, *rt->app_, *rt->log_, kStorePageUrl);
    rt->gameService_ = std::make_unique<LocalGameServiceClient>(*rt->prefs_, *rt->log_, rt->clock_.get());
    rt->ads_ = std::make_unique<LocalAdsClient>(*rt->log_);
    const OnlineSettings online = OnlineSettings::read(*rt->prefs_, *rt->log_);
    rt->gameService_->setReachable(!online.serviceUnreachable);
    rt->ads_->setNeverReady(online.adsNeverReady);
    if (online.adsFail) rt->ads_->setResult(ShowResult::Failed);

    Services services;
    services.log = rt->log_.get();
    services.prefs = rt->prefs_.get();
    services.clock = rt->clock_.get();
    services.random = rt->random_.get();
    services.files = rt->files_.get();
    services.app = rt->app_.get();
    services.rating = rt->rating_.get();
    services.gameService = rt->gameService_.get();
    services.ads = rt->ads_.get();
    if (options.backgroundSaves) {
        rt->background_ = std::make_unique<ThreadWork>();
        services.background = rt->background_.get();
    }
    rt->engine_ = std::make_unique<Engine>(services, gameScenes());
    return rt;
}

// After the engine, the remaining members go in reverse order of declaration, so the log outlives
// the services built on it.
GameRuntime::~GameRuntime() {
    // Components talk to the services while they end.
    engine_.reset();
}

// Only the ads client is given the frame's time; the game service is pumped without it.
void GameRuntime::pumpClients(float seconds) {
    gameService_->pump();
    ads_->pump(seconds);
}

}  // namespace cp
