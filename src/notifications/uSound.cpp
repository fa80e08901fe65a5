/*
 * Plays short sounds by slot number through one program-wide TSound, which OpenSound creates and
 * CloseSound destroys. PlaySound passes the slot to that object, which checks it against the range
 * and the options, and then to the output, by default a sample player holding the files.
 */
#include "notifications/uSound.h"

#include "core/uPaths.h"
#include "platform/sound/uSamplePlayer.h"
#include "settings/uOptions.h"

TSound::TSound(std::unique_ptr<TSoundOutput> output) : output_(std::move(output)) {}

TSound::~TSound() = default;

void TSound::Play(int slot) {
    if (slot < 0 || slot >= kSlots || !output_)
        return;
    // With no options object the sound plays; settings can just silence it.
    if (Options() && !Options()->SoundWanted(slot))
        return;
    output_->Play(slot);
}

// The index in this list becomes the slot number, so a new order would swap the sounds.
QStringList SoundFiles(const QString& programFolder) {
    return {programFolder + QStringLiteral("Sound/message.mp3"), programFolder + QStringLiteral("Sound/sent.mp3"),
            programFolder + QStringLiteral("Sound/online.mp3")};
}

namespace {
// The program's output: the three files decoded once into memory at start, each play mixed
// into the default audio device at once (see TSamplePlayer).
class TSampleSoundOutput : public TSoundOutput {
public:
    explicit TSampleSoundOutput(const QStringList& files) {
        // A shorter list leaves the remaining slots empty, and names past the last slot are
        // ignored.
        for (int slot = 0; slot < TSound::kSlots && slot < files.size(); ++slot)
            player_.Load(slot, files[slot]);
    }

    void Play(int slot) override {
        if (slot >= 0 && slot < TSound::kSlots)
            player_.Play(slot);
    }

    bool HasSound(int slot) const override { return player_.Loaded(slot); }
    bool Loading(int slot) const override { return player_.Loading(slot); }

private:
    TSamplePlayer player_;
};

std::unique_ptr<TSound>& ProgramSound() {
    static std::unique_ptr<TSound> sound;
    return sound;
}
} // namespace

std::unique_ptr<TSoundOutput> OpenSoundOutput(const QStringList& files) {
    return std::make_unique<TSampleSoundOutput>(files);
}

void OpenSound(std::unique_ptr<TSoundOutput> output) {
    if (!output)
        output = OpenSoundOutput(SoundFiles(ProgramFolder()));
    // Destroys the TSound opened before, so a pointer got from Sound() must not be kept across
    // this call.
    ProgramSound() = std::make_unique<TSound>(std::move(output));
}

void CloseSound() { ProgramSound().reset(); }

TSound* Sound() { return ProgramSound().get(); }

void PlaySound(int slot) {
    if (TSound* sound = Sound())
        sound->Play(slot);
}
