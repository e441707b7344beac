#include "server/acq_board.h"

#include "engine/control/status.h"

namespace server {

int CAcqBoard::Stop(int park) {
    ::CAcqBoard::Stop();
    if (park == 1) {
        SetAttenuator(3);
        if (::CStatus* settings = Settings()) {
            settings->CenterFreq = 0;
            settings->Preselector = 1;
        }
        // The stop forgot the band, so the tuning below sends band 0 again.
        ApplyFrequency();
    }
    return 1;
}

int CAcqBoard::SetAttenuator(int index) {
    SendAttenuator(index);
    return 1;
}

void StopAndPark(CDspInput* input) {
    if (auto* board = dynamic_cast<CAcqBoard*>(input)) {
        board->Stop(1);
    } else if (input != nullptr) {
        input->Stop();
    }
}

}  // namespace server
