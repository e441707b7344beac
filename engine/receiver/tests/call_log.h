// A thread-safe log of calls made on a fake, each kept as text such as
// `SetPassband(-0.05, 0.05)`: tests compare whole calls, arguments included, with CallText.
// Reals are written in the shortest form that reads back to the same double, so equal text
// means equal values.
#pragma once

#include <charconv>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

namespace call_log_detail {

inline void Append(std::string& out, double v) {
    char buffer[32];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, v);
    out.append(buffer, result.ptr);
}

inline void Append(std::string& out, std::string_view v) {
    out += '"';
    out += v;
    out += '"';
}

inline void Append(std::string& out, const std::string& v) { Append(out, std::string_view(v)); }
inline void Append(std::string& out, const char* v) {
    if (v == nullptr) {
        out += "null";
    } else {
        Append(out, std::string_view(v));
    }
}
inline void Append(std::string& out, const std::filesystem::path& v) { Append(out, v.string()); }

template <class T>
void Append(std::string& out, const T& v) {
    if constexpr (std::is_integral_v<T>) {
        out += std::to_string(v);
    } else if constexpr (std::is_pointer_v<T>) {
        char buffer[24];
        const auto result = std::to_chars(
            buffer, buffer + sizeof buffer,
            static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(v)), 16);
        out += v == nullptr ? std::string("null") : "0x" + std::string(buffer, result.ptr);
    } else {
        static_assert(std::is_pointer_v<T>, "no text form for this argument type");
    }
}

}  // namespace call_log_detail

// The text a call is logged as: its name, then its arguments in parentheses.
template <class... Args>
std::string CallText(std::string_view name, const Args&... args) {
    std::string text(name);
    text += '(';
    [[maybe_unused]] bool first = true;
    ((text += first ? "" : ", ", first = false, call_log_detail::Append(text, args)), ...);
    text += ')';
    return text;
}

class CCallLog {
public:
    template <class... Args>
    void Add(std::string_view name, const Args&... args) {
        std::string text = CallText(name, args...);
        std::lock_guard<std::mutex> hold(lock_);
        calls_.push_back(std::move(text));
    }

    std::vector<std::string> Calls() const {
        std::lock_guard<std::mutex> hold(lock_);
        return calls_;
    }
    // The last call, or "" when none was made.
    std::string Last() const {
        std::lock_guard<std::mutex> hold(lock_);
        return calls_.empty() ? std::string() : calls_.back();
    }
    std::size_t Size() const {
        std::lock_guard<std::mutex> hold(lock_);
        return calls_.size();
    }
    // Calls of the operation `name`, whatever their arguments.
    int Count(std::string_view name) const {
        std::lock_guard<std::mutex> hold(lock_);
        int n = 0;
        for (const auto& c : calls_) {
            if (c.size() > name.size() && c.compare(0, name.size(), name) == 0 &&
                c[name.size()] == '(') {
                ++n;
            }
        }
        return n;
    }
    void Clear() {
        std::lock_guard<std::mutex> hold(lock_);
        calls_.clear();
    }

private:
    mutable std::mutex lock_;
    std::vector<std::string> calls_;
};
