#pragma once

// Runs frames through a port without a line: commands run at once on the calling thread
// and what the port writes is collected.

#include <cstdint>
#include <string>
#include <vector>

#include "ui/vcom/tests/fake_vcom_owner.h"
#include "ui/vcom/vcom.h"

namespace ui::vcom::testing {

using Bytes = std::vector<std::uint8_t>;

struct LinelessPort {
    explicit LinelessPort(VComOwner& owner)
        : vcom(owner, VComHooks{[](const std::function<void()>& fn) { fn(); return true; },
                                [this](const std::string& text) { errors.push_back(text); },
                                [this](const std::uint8_t* d, std::size_t n) -> long {
                                    if (writeFails) return 0;
                                    written.insert(written.end(), d, d + n);
                                    return static_cast<long>(n);
                                }}) {}
    void Feed(const Bytes& bytes) { vcom.OnBytes(bytes.data(), bytes.size()); }

    Bytes written;
    std::vector<std::string> errors;
    bool writeFails = false;
    VCom vcom;
};

// FE FE to from <body> FD.
inline Bytes Frame(const Bytes& body, std::uint8_t to = 0xE1, std::uint8_t from = 0xE0) {
    Bytes f{0xFE, 0xFE, to, from};
    f.insert(f.end(), body.begin(), body.end());
    f.push_back(0xFD);
    return f;
}

}  // namespace ui::vcom::testing
