#pragma once
// The three notification sounds: 0 an incoming message, 1 a sent message, 2 a friend coming
// online. They are loaded once at start from the program folder's "Sound" and played at full
// volume on demand. Sound is never worth an error: a missing file or no audio device only
// means silence.

#include <QString>
#include <QStringList>

#include <memory>

// Where the sound comes out. Playing a slot starts it from its beginning at once, over a play
// of it that has not ended; a slot without a sound does nothing.
class TSoundOutput {
public:
    virtual ~TSoundOutput() = default;
    virtual void Play(int slot) = 0;
    // Whether the slot's file is loaded (decoded), or is still being loaded. The device is
    // looked for at each play.
    virtual bool HasSound(int slot) const = 0;
    virtual bool Loading(int) const { return false; }
};

class TSound {
public:
    static constexpr int kSlots = 3;
    explicit TSound(std::unique_ptr<TSoundOutput> output);
    ~TSound();
    TSound(const TSound&) = delete;
    TSound& operator=(const TSound&) = delete;

    // Plays the slot unless UseSound or the slot's own switch is off (asked on every call).
    void Play(int slot);
    TSoundOutput* Output() const { return output_.get(); }

private:
    std::unique_ptr<TSoundOutput> output_;
};

// The slots' files in the folder (with its trailing separator): message, sent, online.
QStringList SoundFiles(const QString& programFolder);

// The program's output: the files decoded once into memory, every play mixed into the default
// audio device. Without a device a play is silent; a device that appears later is used.
std::unique_ptr<TSoundOutput> OpenSoundOutput(const QStringList& files);

// The program's sounds, opened at module start from the program folder (or into the given
// output) and closed at module shutdown. PlaySound does nothing while none is open.
void OpenSound(std::unique_ptr<TSoundOutput> output = nullptr);
void CloseSound();
TSound* Sound();
void PlaySound(int slot);
