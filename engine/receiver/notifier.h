// The engine's way of telling the user something went wrong. Engine objects never show UI:
// they pass a caption and a text to a notifier, which the user interface (or the server's log)
// implements. Calls may come from any thread; an implementation that touches windows must
// hand the message to its GUI thread itself.
#pragma once

#include <mutex>
#include <string>
#include <vector>

class CNotifier {
public:
    virtual ~CNotifier() = default;
    virtual void Notify(const std::string& caption, const std::string& text) = 0;
};

// Drops every message: for tools and tests that do not care.
class CNullNotifier final : public CNotifier {
public:
    void Notify(const std::string&, const std::string&) override {}
};

// Keeps every message in order, for tests to read.
class CRecordingNotifier final : public CNotifier {
public:
    struct Message {
        std::string caption;
        std::string text;
    };

    void Notify(const std::string& caption, const std::string& text) override;
    std::vector<Message> Messages() const;
    void Clear();

private:
    mutable std::mutex lock_;
    std::vector<Message> messages_;
};

// The notifier for code that was given none.
CNotifier& NullNotifier();

