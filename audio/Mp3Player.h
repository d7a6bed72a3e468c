// The player the document holds: a decode-and-play thread behind IMp3Player3. Created with
// CreateMp3Player (nullptr when it cannot be built) and destroyed with Release after
// StopThread. Threads as in IMp3Player3.
#pragma once

#include <memory>

#include "audio/DecodePlayThread.h"
#include "audio/IMp3Player3.h"

namespace kestrune {

class Mp3Player final : public IMp3Player3 {
 public:
  Mp3Player() = default;
  ~Mp3Player() = default;

  void Release() override { delete this; }
  void SetVolume(uint16_t volume) override { thread_->SetVolume(volume); }
  bool StartThread(int priority) override { return thread_->Start(priority); }
  void StopThread() override { thread_->Stop(); }
  bool Start(int device) override { return thread_->Open(device); }
  void Stop() override { thread_->Close(); }
  bool Write(const void* data, uint32_t size) override { return thread_->Write(data, size); }
  void GetMeterRange(int16_t& low, int16_t& high) override { thread_->GetMeterRange(low, high); }
  bool GetLevels(uint16_t& left, uint16_t& right) override {
    thread_->GetLevels(left, right);
    return true;
  }
  uint32_t GetBufferMs() override { return thread_->GetBufferMs(); }
  uint32_t GetPlayedTime() override { return thread_->GetPositionMs(); }
  void Finish() override { thread_->Finish(); }
  bool IsPlaying() override { return thread_->IsPlaying(); }
  void SetFailureHandler(std::function<void()> handler) override { thread_->SetFailureHandler(std::move(handler)); }
  bool TakeDeviceFailure(std::string& reason) override { return thread_->TakeDeviceFailure(reason); }
  void SetSpeed(int percent) override { thread_->SetSpeed(percent); }
  void SetSkipSilence(uint16_t threshold, uint32_t minGapMs) override { thread_->SetSkipSilence(threshold, minGapMs); }

 private:
  std::unique_ptr<DecodePlayThread> thread_ = std::make_unique<DecodePlayThread>();
};

// A new player with its thread not yet started; nullptr when memory runs out.
[[nodiscard]] IMp3Player3* CreateMp3Player();

}  // namespace kestrune
