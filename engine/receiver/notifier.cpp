/*
 * Keeps the messages under one lock, so threads may notify while a test reads or clears them.
 */
#include "engine/receiver/notifier.h"

void CRecordingNotifier::Notify(const std::string& caption, const std::string& text) {
    std::lock_guard<std::mutex> hold(lock_);
    messages_.push_back({caption, text});
}

std::vector<CRecordingNotifier::Message> CRecordingNotifier::Messages() const {
    std::lock_guard<std::mutex> hold(lock_);
    return messages_;
}

void CRecordingNotifier::Clear() {
    std::lock_guard<std::mutex> hold(lock_);
    messages_.clear();
}

// There is one shared instance for the whole program, and it lives until exit, so references to it
// stay valid.
CNotifier& NullNotifier() {
    static CNullNotifier instance;
    return instance;
}

