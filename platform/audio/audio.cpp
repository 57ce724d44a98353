/*
 * Plays mono float sound through SDL's push queue, with no audio callback. Opening first takes a
 * reference on SDL's audio subsystem and then the device; the returned object owns both and gives
 * them back in reverse order when destroyed. The device starts out paused, so the queue has to be
 * created before samples are accepted or reported as playing.
 */
#include "platform/audio/audio.hpp"

#include <SDL2/SDL.h>

#include <cstdint>

namespace platform::audio {

namespace {

// The audio subsystem is reference-counted by SDL: each output holds one reference, so a process
// that never opens an output never starts it.
class SdlOutput final : public Output {
public:
    explicit SdlOutput(SDL_AudioDeviceID device) : device_(device) {}
    ~SdlOutput() override {
        SDL_CloseAudioDevice(device_);
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
    }
    SdlOutput(const SdlOutput&) = delete;
    SdlOutput& operator=(const SdlOutput&) = delete;

    bool create_queue() override {
        // A freshly opened device is paused, not stopped; SDL reports stopped for a device it can
        // no longer use.
        if (SDL_GetAudioDeviceStatus(device_) == SDL_AUDIO_STOPPED) return false;
        // Sounds left from an earlier start are dropped before unpausing, else they would be heard
        // first.
        SDL_ClearQueuedAudio(device_);
        SDL_PauseAudioDevice(device_, 0);
        queue_ready_ = SDL_GetAudioDeviceStatus(device_) == SDL_AUDIO_PLAYING;
        return queue_ready_;
    }

    bool append(std::span<const float> samples) override {
        if (!queue_ready_ || samples.empty()) return false;
        // SDL counts the queue in bytes: 480 samples are 1,920 bytes, or 10 ms.
        const auto bytes = static_cast<std::uint32_t>(samples.size_bytes());
        return SDL_QueueAudio(device_, samples.data(), bytes) == 0;
    }

    bool is_playing() const override { return queue_ready_ && SDL_GetQueuedAudioSize(device_) > 0; }

    void cut() override {
        // The device stays unpaused, so the next append plays without another create_queue.
        if (queue_ready_) SDL_ClearQueuedAudio(device_);
    }

private:
    SDL_AudioDeviceID device_;
    bool queue_ready_ = false;
};

}  // namespace

tl::expected<std::unique_ptr<Output>, std::string> open_default_output() {
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        return tl::unexpected(std::string("audio system unavailable: ") + SDL_GetError());
    }
    SDL_AudioSpec wanted{};
    wanted.freq = kSampleRate;
    wanted.format = AUDIO_F32SYS;
    wanted.channels = 1;
    // 512 frames at 48 kHz make device buffers of about 10.7 ms.
    wanted.samples = 512;
    wanted.callback = nullptr;  // queued playback
    SDL_AudioSpec obtained{};
    // No allowed changes: SDL converts our mono 48 kHz floats to whatever the device plays.
    const SDL_AudioDeviceID device = SDL_OpenAudioDevice(nullptr, 0, &wanted, &obtained, 0);
    if (device == 0) {
        // The text is copied out first, since SDL's error buffer can change during shutdown.
        std::string why = std::string("no output device: ") + SDL_GetError();
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return tl::unexpected(std::move(why));
    }
    return std::make_unique<SdlOutput>(device);
}

void release_thread_state() { SDL_TLSCleanup(); }

}  // namespace platform::audio
