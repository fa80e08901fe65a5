#pragma once
// A mixer of short sounds that an audio output pulls from: every play of a sound is a voice of
// its own that starts at the next pull, voices that overlap are added together (and clipped),
// and while nothing plays the output gets silence. After a quiet spell of a set length the
// mixer says so once, so that whoever owns the output can close it until the next play.

#include "platform/sound/uPcm.h"

#include <QAudioFormat>
#include <QIODevice>

#include <functional>
#include <vector>

class TSoundMixer : public QIODevice {
    Q_OBJECT
public:
    // A sound that already plays this many times restarts the play that has gone on longest.
    static constexpr int MaxVoicesPerSound = 3;

    explicit TSoundMixer(QObject* parent = nullptr);

    // The format of the bytes the output pulls; the sounds are converted to it and every voice
    // stops. False (and no format) for a sample format the mixer cannot write.
    bool SetFormat(const QAudioFormat& format);
    QAudioFormat Format() const { return format_; }
    // Sets a slot's sound (an empty one clears it).
    void SetSound(int slot, TPcm pcm);
    bool HasSound(int slot) const;
    // Starts the slot's sound from its beginning, over whatever plays. False when the slot has
    // no sound or there is no format yet.
    bool Play(int slot);
    int VoiceCount() const { return int(voices_.size()); }

    // Frames of silence after the last voice ends before OnQuiet is called (once per spell).
    qint64 QuietFrames = 0;
    std::function<void()> OnQuiet;

    bool isSequential() const override { return true; }
    qint64 bytesAvailable() const override;

protected:
    qint64 readData(char* data, qint64 maxSize) override;
    qint64 writeData(const char*, qint64) override { return -1; }

private:
    struct TSound {
        TPcm source;
        TPcm converted; // in the mixer's rate and channels
    };
    struct TVoice {
        int slot;
        qint64 frame; // the next frame of the sound to play
    };
    std::vector<TSound> sounds_;
    std::vector<TVoice> voices_;
    std::vector<float> mix_;
    QAudioFormat format_;
    qint64 quietSoFar_ = 0;
    bool quietTold_ = true;
};
