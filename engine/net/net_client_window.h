// What the network input and the remote controller need of the receiver program's main
// window: the network message list, the server's configuration from its hello, the news
// that the session ended, the controls that a session start switches back, and the span
// label of the main display. The main window implements it; tests use a recording fake.
//
// AddNetMessage, ApplyServerConfig, OnServerDisconnected and UpdateSpanLabel are called on
// the network receive threads: an implementation that touches windows hands the call to its
// own thread. The others are called on the user-interface thread.
#pragma once

#include <string_view>

#include "engine/net/session_messages.h"

class CNetClientWindow {
public:
    virtual ~CNetClientWindow() = default;
    // One line of the network message list, in order.
    virtual void AddNetMessage(std::string_view text) = 0;
    // The hello's values: server mode, ADC clock (the window passes it on to
    // CAcqBoardOverIp::SetAdcClockHz), down-converter.
    virtual void ApplyServerConfig(const session::ServerHello& hello) = 0;
    // The session ended, for whatever reason (TCP receive thread).
    virtual void OnServerDisconnected() = 0;
    // Automatic notch and CW peak controls, 1 on, 0 off.
    virtual void SetAutoNotch(int on) = 0;
    virtual void SetCwPeak(int on) = 0;
    // The audio delay control, 1 on, 0 off.
    virtual void EnableAudioDelay(int on) = 0;
    // The main display's span changed with the server's spectrum scale (UDP receive thread).
    virtual void UpdateSpanLabel() = 0;
};

// Does nothing: for a network input that has no window.
class CNullNetClientWindow final : public CNetClientWindow {
public:
    void AddNetMessage(std::string_view) override {}
    void ApplyServerConfig(const session::ServerHello&) override {}
    void OnServerDisconnected() override {}
    void SetAutoNotch(int) override {}
    void SetCwPeak(int) override {}
    void EnableAudioDelay(int) override {}
    void UpdateSpanLabel() override {}
};
