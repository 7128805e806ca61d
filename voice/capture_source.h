// Where captured audio waits until an exchange takes it: the platform microphone's capture buffer
// and the native Android bridge both offer these three operations.
#pragma once

#include "voice/voice_frame.h"

#include <vector>

class capture_source {
  public:
    virtual ~capture_source() = default;
    virtual int get_frames_available() const = 0;
    // Takes up to count of the oldest frames and removes them.
    virtual std::vector<voice_pair> get_buffer(int count) = 0;
    virtual void clear_buffer() = 0;
};
