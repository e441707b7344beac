/*
 * Checks that one SessionCipher shared by three threads produces, for every message, the same
 * bytes a single thread produced beforehand. The expected ciphertexts are made on the main thread
 * first. Each worker then enciphers and deciphers all 60 messages three times, starting at its own
 * offset, and keeps its results in its own vector. The results are compared only after every
 * thread has joined.
 */
#include "engine/net/session_cipher.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <thread>
#include <vector>

namespace {

// The server enciphers on its accept, receive and timer threads with one cipher.
TEST(SessionCipherThreads, ThreeThreadsSharingOneCipherGiveTheSingleThreadBytes) {
    const SessionCipher cipher;
    std::mt19937 rng(7);
    std::vector<std::vector<std::uint8_t>> plain(60);
    for (std::size_t i = 0; i < plain.size(); ++i) {
        // Lengths run from 14 bytes up in steps of 5, so message 59 is 309 bytes and every tail
        // length differs.
        plain[i].resize(14 + i * 5);
        for (auto& b : plain[i]) b = static_cast<std::uint8_t>(rng());
    }
    std::vector<std::vector<std::uint8_t>> expected = plain;
    // Single-threaded reference: each message enciphered once, before any worker starts.
    for (auto& m : expected) cipher.EncryptMessage(m.data(), m.size());

    constexpr int kThreads = 3;
    std::vector<std::vector<std::vector<std::uint8_t>>> results(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        // t is captured by value. Each thread appends only to results[t], so the workers share the
        // cipher but no output vector.
        threads.emplace_back([&, t] {
            for (int round = 0; round < 3; ++round) {
                for (std::size_t i = 0; i < plain.size(); ++i) {
                    // An offset of t·7 puts the threads on different messages at the same moment:
                    // thread 1 starts at message 7 and thread 2 at 14.
                    std::vector<std::uint8_t> m = plain[(i + static_cast<std::size_t>(t) * 7) % plain.size()];
                    cipher.EncryptMessage(m.data(), m.size());
                    results[t].push_back(m);
                    std::vector<std::uint8_t> back = m;
                    cipher.DecryptMessage(back.data(), back.size());
                    results[t].push_back(back);
                }
            }
        });
    }
    // Joining first makes every push_back visible before the results are read.
    for (auto& th : threads) th.join();

    for (int t = 0; t < kThreads; ++t) {
        std::size_t k = 0;
        for (int round = 0; round < 3; ++round) {
            for (std::size_t i = 0; i < plain.size(); ++i) {
                const std::size_t j = (i + static_cast<std::size_t>(t) * 7) % plain.size();
                // k walks the results in push order. The even entries are ciphertexts and must
                // match the reference. The odd entries are deciphered copies and must match the
                // plain text.
                ASSERT_EQ(results[t][k++], expected[j]) << t << " " << j;
                ASSERT_EQ(results[t][k++], plain[j]) << t << " " << j;
            }
        }
    }
}

}  // namespace
