#pragma once
// Plays short sounds that are decoded once into memory: each slot's file is decoded in the
// background at load, and every play of it is mixed into one audio output at once, also over
// plays that have not ended. The output is opened on the default device at a play when none is
// open, and closed again after a second of silence, so a device that appears later (or a new
// default device) is used at the next play. Without a device or a decodable file a play does
// nothing; no failure ever reaches the caller.

#include "platform/sound/uSoundMixer.h"

#include <QAudioFormat>
#include <QObject>
#include <QString>

#include <memory>
#include <optional>
#include <vector>

class QAudioDecoder;

class TSamplePlayer : public QObject {
    Q_OBJECT
public:
    // The format asked of a device first; a device that does not take it plays its own.
    static QAudioFormat WantedFormat();

    explicit TSamplePlayer(QObject* parent = nullptr);
    ~TSamplePlayer() override;

    // Starts decoding the file into the slot (a play asked for meanwhile waits for it). A file
    // that does not exist or does not decode leaves the slot silent.
    void Load(int slot, const QString& fileName);
    // The slot's sound is decoded, or still being decoded.
    bool Loaded(int slot) const;
    bool Loading(int slot) const;
    // Puts decoded sound into a slot directly.
    void SetSound(int slot, TPcm pcm);
    void Play(int slot);

    bool OutputOpen() const { return output_ != nullptr; }
    TSoundMixer& Mixer() { return mixer_; }
    // Silence after the last play before the output closes.
    int QuietMs = 1000;

protected:
    // The format the default output device plays in; nothing when there is no device.
    virtual std::optional<QAudioFormat> OutputFormat() const;
    // Opens the default device in that format, pulling from source; null when it fails. The
    // object returned is the open output: releasing it closes the device.
    virtual std::unique_ptr<QObject> OpenOutput(const QAudioFormat& format, QIODevice* source);
    // The open output failed (a device that went away): it is closed, the next play reopens.
    void OutputFailed();

private:
    void DecoderDone(int slot, bool ok);
    void CloseWhenQuiet();
    void CloseOutput();

    TSoundMixer mixer_;
    std::unique_ptr<QObject> output_;
    struct TLoad {
        QAudioDecoder* decoder = nullptr; // owned by this object while it decodes
        TPcm pcm;
        bool playWanted = false;
    };
    std::vector<TLoad> loads_;
};
