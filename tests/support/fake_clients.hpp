/*
 * Keeps the game-service and advertising traffic of a test in memory. The game-service double
 * queues the callbacks of authentications and progress reports, so a test can look at the state
 * between a request and its answer. The advertising double holds a set of ready placements and a
 * list of listeners, and its fire methods send events to those listeners in the order they were
 * added.
 */
#pragma once
// Test doubles of the game-service and advertising clients: they record every call and answer only
// when a test tells them to. Only tests link them.

#include <algorithm>
#include <deque>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "platform/online_clients.hpp"

namespace cp {

class FakeGameServiceClient : public GameServiceClient {
  public:
    struct Report {
        std::string id;
        double progress;
    };

    /// Every call in order: "activate", "authenticate", "report <id>", "showAchievements", "signOut".
    std::vector<std::string> calls;
    // Holds the progress values, which the text entries in calls leave out.
    std::vector<Report> reports;
    int activations = 0;
    int screensShown = 0;
    int signOuts = 0;

    void activate() override {
        calls.push_back("activate");
        ++activations;
    }
    // Returns before the callback has run; completeAuthentication() runs it later, oldest first.
    void authenticate(std::function<void(bool)> done) override {
        calls.push_back("authenticate");
        pendingAuthentications_.push_back(std::move(done));
    }
    void reportProgress(const std::string& achievementId, double progress,
                        std::function<void(bool)> done) override {
        calls.push_back("report " + achievementId);
        reports.push_back({achievementId, progress});
        pendingReports_.push_back(std::move(done));
    }
    void showAchievements() override {
        calls.push_back("showAchievements");
        ++screensShown;
    }
    void signOut() override {
        calls.push_back("signOut");
        ++signOuts;
    }

    std::size_t pendingAuthentications() const { return pendingAuthentications_.size(); }
    /// Answers the oldest pending authentication; false when none is pending.
    bool completeAuthentication(bool success) {
        if (pendingAuthentications_.empty()) return false;
        // Taken off the queue before it runs, so a callback that authenticates again adds a fresh
        // entry and the answered one cannot be answered twice.
        auto done = std::move(pendingAuthentications_.front());
        pendingAuthentications_.pop_front();
        // Calling an empty std::function would throw, so an empty one is skipped; it still counts
        // as answered.
        if (done) done(success);
        return true;
    }
    /// Answers every pending progress report.
    void completeReports(bool success) {
        // The queue is moved out first, so a report made inside a callback waits for the next call
        // instead of changing the deque being walked.
        auto pending = std::move(pendingReports_);
        // A moved-from deque has unspecified contents, so it is emptied explicitly.
        pendingReports_.clear();
        for (auto& done : pending)
            if (done) done(success);
    }
    /// Identifiers reported so far, in order.
    std::vector<std::string> reportedIds() const {
        std::vector<std::string> ids;
        for (const auto& r : reports) ids.push_back(r.id);
        return ids;
    }
    // Clears the two lists only: the counters keep their totals and pending callbacks can still be
    // answered.
    void clearRecords() {
        calls.clear();
        reports.clear();
    }

  private:
    std::deque<std::function<void(bool)>> pendingAuthentications_;
    std::deque<std::function<void(bool)>> pendingReports_;
};

class FakeAdsClient : public AdsClient {
  public:
    std::string gameId;
    bool testMode = false;
    int initializations = 0;
    std::vector<std::string> shown;
    // Not owned. A listener has to be removed before it is destroyed, since events are sent
    // through these pointers.
    std::vector<AdsListener*> listeners;

    void initialize(const std::string& id, bool test) override {
        gameId = id;
        testMode = test;
        ++initializations;
    }
    void addListener(AdsListener* listener) override { listeners.push_back(listener); }
    void removeListener(AdsListener* listener) override { std::erase(listeners, listener); }
    bool isReady(const std::string& placementId) override { return ready_.count(placementId) != 0; }
    // Showing uses up the placement: isReady() is false afterwards until a test marks it ready
    // again. No started or finished event follows by itself; the test fires those.
    void show(const std::string& placementId) override {
        shown.push_back(placementId);
        ready_.erase(placementId);
    }

    /// Marks the placement ready (or not) without telling the listeners.
    void setReady(const std::string& placementId, bool ready) {
        if (ready)
            ready_.insert(placementId);
        else
            ready_.erase(placementId);
    }
    /// Marks the placement ready and sends the ready event.
    void fireReady(const std::string& placementId) {
        // Set before the event goes out, so a listener that asks isReady() or shows the ad in its
        // handler finds it ready.
        setReady(placementId, true);
        forEach([&](AdsListener& l) { l.onAdReady(placementId); });
    }
    void fireFinished(const std::string& placementId, ShowResult result) {
        forEach([&](AdsListener& l) { l.onAdFinished(placementId, result); });
    }
    void fireError(const std::string& message) {
        forEach([&](AdsListener& l) { l.onAdError(message); });
    }
    void fireStarted(const std::string& placementId) {
        forEach([&](AdsListener& l) { l.onAdStarted(placementId); });
    }

  private:
    template <class F>
    void forEach(F f) {
        // A handler may add or remove listeners, which could invalidate iterators into the live
        // list, so a copy is walked. The look-up in the live list skips those removed meanwhile:
        // if the first of two listeners removes the second, the second is not called. One added
        // during the event waits for the next.
        const auto copy = listeners;
        for (AdsListener* l : copy)
            if (std::find(listeners.begin(), listeners.end(), l) != listeners.end()) f(*l);
    }
    std::set<std::string> ready_;
};

}  // namespace cp
