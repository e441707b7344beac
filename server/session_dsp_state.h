#pragma once

// What the session output reads from the server's DSP controller beyond the controller
// interface: the main spectrum zoom (for an older client's spectrum scale) and the two meter
// flags that every audio datagram carries. The server's controller implements it beside
// CTolvaneDsp; a controller without it gives zoom 0 and both flags clear. Read on the
// spectrum workers and the thread that pushes the chain, so the answers must be safe to read
// from any thread (atomics).

namespace server {

class ISessionDspState {
public:
    virtual ~ISessionDspState() = default;
    // The main spectrum shows the input rate / 2^zoom; zoom 0..8.
    virtual int GetMainSpectrumZoom() const = 0;
    // ADC overload and demodulator lock as the controller last sampled them (every 100 ms).
    virtual bool GetSmeterOverload() const = 0;
    virtual bool GetSmeterLock() const = 0;
};

}  // namespace server
