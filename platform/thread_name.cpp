/*
 * Names the calling thread through pthreads, cutting the name into a zero-filled buffer so that it
 * always ends with a terminating zero.
 */
#include "platform/thread_name.h"

#include <pthread.h>

#include <algorithm>
#include <array>

namespace platform {

void NameCurrentThread(std::string_view name) {
    std::array<char, kMaxThreadNameChars + 1> text{};
    // At most 15 characters are copied and the last element stays zero, so "sixteen-chars-xx"
    // becomes "sixteen-chars-x".
    name.copy(text.data(), std::min(name.size(), kMaxThreadNameChars));
    pthread_setname_np(pthread_self(), text.data());
}

std::string CurrentThreadName() {
    std::array<char, kMaxThreadNameChars + 1> text{};
    if (pthread_getname_np(pthread_self(), text.data(), text.size()) != 0) return {};
    return text.data();
}

}  // namespace platform
