#pragma once

// Name lookups that answer when the test says so: each runs on a lookup thread of its own, as
// the system's do, and its resolver waits there until the test gives the answer, which every
// lookup held then or started later receives. A test's way to have a host name answer late.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/net/resolve.h"
#include "platform/net/tests/watched.h"

namespace platform::testing {

class HeldLookups {
public:
    HeldLookups() = default;
    // A lookup still held is let go with no address: its thread must not wait for ever.
    ~HeldLookups() { Answer(std::nullopt); }
    HeldLookups(const HeldLookups&) = delete;
    HeldLookups& operator=(const HeldLookups&) = delete;

    // How the code under test starts its lookups.
    Ipv4LookupStart Start() {
        // The lookup's thread keeps its resolver, and with it the state, until it ends.
        return [state = state_](const std::string& host, Ipv4Found found) {
            Ipv4Resolver resolve = [state](const std::string& name) {
                state->Update([&](State& s) { s.asked.push_back(name); });
                std::optional<std::uint32_t> address;
                const auto answered = [&](const State& s) {
                    address = s.answer.value_or(std::nullopt);
                    return s.answer.has_value();
                };
                while (!state->WaitFor(answered)) {
                }
                return address;
            };
            return std::make_unique<Ipv4Lookup>(host, std::move(found), std::move(resolve));
        };
    }
    // True once `host` has been asked for, within kWait.
    bool WaitAsked(const std::string& host) {
        return state_->WaitFor([&](const State& s) {
            for (const std::string& name : s.asked)
                if (name == host) return true;
            return false;
        });
    }
    // Lets every lookup answer with `address` (nothing: the name does not resolve).
    void Answer(std::optional<std::uint32_t> address) {
        state_->Update([&](State& s) {
            if (!s.answer) s.answer = address;
        });
    }

private:
    struct State {
        std::vector<std::string> asked;
        std::optional<std::optional<std::uint32_t>> answer;
    };
    std::shared_ptr<Watched<State>> state_ = std::make_shared<Watched<State>>();
};

}  // namespace platform::testing
