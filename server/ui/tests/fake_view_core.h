/*
 * Stands in for the server core behind the window. Identity, settings and labels come back from
 * public fields the test sets. Each action the window takes is appended to a vector or counted, so
 * the test can read what the window asked for. SetLabel and AddLine act as the core's own threads
 * would: they change the state and then call the window's change listener. The mutex guards only
 * the labels and the listener, because those are the only members touched from other threads.
 */
#pragma once
// A server core in known states for the window's tests: fixed labels and identity, a log ring
// the test fills, and a record of every action the window hands it.

#include <functional>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "server/ui/view_core.h"

namespace server::testing {

class FakeViewCore : public ServerViewCore {
public:
    CLogRing ring;
    // The six label texts, indexed 0 to 5 by SetLabel; the window tests expect index 4 to start as
    // "04:16:11".
    StatusLabelTexts labels{"  14.070000 MHz", "USB", "250 kS/s", "Sun 13-Dec-2026", "04:16:11", "2930 kbps"};
    AboutTexts identity{"00042-0A0B-0C0D-0E0F", "1.2", "v2.0a", "3.10", true};
    ServSettingsDialogValues server;
    SoftwareSettingsValues software;

    std::vector<ServSettingsDialogValues> applied;
    std::vector<SoftwareSettingsValues> softwareApplied;
    std::vector<bool> filterSwitches;
    // ReloadBlacklist returns this count together with blacklistNote, so a test sets both before
    // the window asks for a reload.
    int rulesInFile = 7;
    std::string blacklistNote;
    int reloads = 0;
    std::vector<std::pair<int, int>> positions;
    int shutdowns = 0;

    const CLogRing& LogRing() const override { return ring; }
    StatusLabelTexts StatusLabels() const override {
        // The lock is needed because SetLabel may rewrite labels from a worker thread while the
        // GUI thread reads them here.
        std::lock_guard lock(mutex_);
        return labels;
    }
    AboutTexts Identity() const override { return identity; }
    ServSettingsDialogValues ServerSettings() const override { return server; }
    SoftwareSettingsValues SoftwareSettings() const override { return software; }
    void SetChangeListener(std::function<void()> l) override {
        std::lock_guard lock(mutex_);
        listener_ = std::move(l);
    }

    void ApplyServerSettings(const ServSettingsDialogValues& v) override { applied.push_back(v); }
    void ApplySoftwareSettings(const SoftwareSettingsValues& v) override { softwareApplied.push_back(v); }
    void SetBlacklistEnabled(bool on) override { filterSwitches.push_back(on); }
    BlacklistReload ReloadBlacklist() override {
        ++reloads;
        return {rulesInFile, blacklistNote};
    }
    void SetWindowPosition(int x, int y) override { positions.emplace_back(x, y); }
    void Shutdown() override { ++shutdowns; }

    // As the core does from its own threads: a new label text, then the change report.
    void SetLabel(int i, std::string text) {
        // The listener is copied under the lock and called after the lock is released. A listener
        // that reads StatusLabels would otherwise try to take the same non-recursive mutex and
        // deadlock.
        std::function<void()> l;
        {
            std::lock_guard lock(mutex_);
            labels[i] = std::move(text);
            l = listener_;
        }
        if (l) l();
    }
    void AddLine(const std::string& text, bool highlight) {
        ring.Add(text, highlight);
        std::function<void()> l;
        {
            std::lock_guard lock(mutex_);
            l = listener_;
        }
        if (l) l();
    }
    bool HasListener() const {
        std::lock_guard lock(mutex_);
        return static_cast<bool>(listener_);
    }

private:
    // Guards labels and listener_ only; the record vectors and counters are written by the
    // window's own calls, without this lock.
    mutable std::mutex mutex_;
    std::function<void()> listener_;
};

}  // namespace server::testing
