// The server's acquisition: the receiver program's CAcqBoard delivering through its ring
// (the library's stream thread only copies; a consumer thread converts and pushes into the
// server's chain), with the server's differences: a stop that can park the receiver between
// sessions, and an attenuator that is sent without being stored, since the settings keep the
// server's configuration, not a client's.
#pragma once

#include "engine/receiver/acq_board.h"

namespace server {

class CAcqBoard : public ::CAcqBoard {
public:
    CAcqBoard() : ::CAcqBoard(Delivery::kThroughRing) {}

    using ::CAcqBoard::Stop;
    // Stops the stream; with park 1 also leaves the receiver at its highest attenuation
    // (index 3), tuned to CenterFreq 0 with the preselector on (band 0 at 0 Hz). 1.
    int Stop(int park);

    // Sends the attenuator index 0..3 as the receiver program does, without storing it. 1.
    int SetAttenuator(int index) override;
};

// Stops an input between sessions: the server's acquisition object also parks the receiver
// (Stop with park 1); any other input only stops. Nothing for a null input.
void StopAndPark(CDspInput* input);

}  // namespace server
